#pragma once
// The operating program as a process: start-up, the modal main window, and shut-down.
#include <QStringList>

class CVeloraM1App
{
  public:
    // Runs the program; the process's exit status. 0 also when another copy runs already.
    int InitInstance(const QStringList& arguments);
};
