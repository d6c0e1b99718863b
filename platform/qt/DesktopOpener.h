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
    NotAsRoot, // nothing was started: root runs none of the desktop's programs; say where the file is
};

// Hands `path` to the desktop's launcher. Root hands it to none: the launcher, the handler it picks
// and whatever that handler starts would run as root with the desktop's settings, the handlers a
// user put there included, and leave root's files in the user's folders. `done` runs once, later, from the
// event loop, with what became of it. The launch belongs to `owner`; once `owner` is gone nothing more is
// reported.
void OpenWithDesktop(const QString& path, QObject* owner, std::function<void(DesktopOpening)> done);
// The same, for the running account's being root (`asRoot`) given.
void OpenWithDesktop(const QString& path, QObject* owner, std::function<void(DesktopOpening)> done,
                     bool asRoot);

} // namespace torvo
