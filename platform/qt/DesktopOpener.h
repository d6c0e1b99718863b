#pragma once
// Opening a file with the program the desktop chose for its type.
#include <QString>

#include <functional>

class QObject;

namespace torvo
{

// Hands `path` to the desktop's launcher. `onFailure` runs later, from the event loop, when no
// program takes the file: the launcher is missing, or it reports that nothing opens that type.
// The launch belongs to `owner`; once `owner` is gone nothing more is reported.
void OpenWithDesktop(const QString& path, QObject* owner, std::function<void()> onFailure);

} // namespace torvo
