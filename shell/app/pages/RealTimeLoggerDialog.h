#pragma once
// Where the miscellaneous page finds the real-time logger dialog: a function that runs it modally
// over `parent` and returns 1 when it ended with OK (the program then goes to the start page).
// The logger's page installs itself here; until then the button tells the operator the logger is
// not available.
#include <functional>

class QWidget;

using RealTimeLoggerDialogRunner = std::function<int(QWidget* parent)>;

// The installed runner; an empty one means there is no logger dialog.
RealTimeLoggerDialogRunner& RealTimeLoggerDialog();
