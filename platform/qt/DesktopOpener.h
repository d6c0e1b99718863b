#pragma once
// Opening a file with the program the desktop chose for its type.
#include <QString>

#include <functional>

class QObject;

namespace torvo
{

enum class DesktopOpening {
    Opened,    // a program took the file
    NoProgram, // nothing on this computer opens it (or there is no launcher)
    Unknown,   // the launch went wrong in another way: a program may have shown the file
};

// Hands `path` to the desktop's launcher. `done` runs once, later, from the event loop, with what
// became of it. The launch belongs to `owner`; once `owner` is gone nothing more is reported.
void OpenWithDesktop(const QString& path, QObject* owner, std::function<void(DesktopOpening)> done);

} // namespace torvo
