#pragma once
// PC paths in the viewer's windows keep the bytes of every name, also of one that is not UTF-8:
// such a byte stands as an unpaired surrogate in the QString, which Qt's own file classes would
// turn into another name. The file system is reached through these, never through QFile/QDir.
#include "platform/Utf.h"

#include <QString>

#include <string>
#include <sys/stat.h>

namespace torvo::viewer
{

inline std::string LocalPath(const QString& path)
{
    return torvo::FileNameFromUtf16(path.toStdU16String());
}

inline QString FromLocalPath(const std::string& path)
{
    return QString::fromStdU16String(torvo::FileNameToUtf16(path));
}

// The path as the operator reads it: each byte that is no character as U+FFFD.
inline QString ShownPath(const QString& path)
{
    return QString::fromStdU16String(torvo::ShownFileName(path.toStdU16String()));
}

// Whether `path` names a folder (a link to one too).
inline bool IsFolder(const QString& path)
{
    struct stat st {
    };
    return !path.isEmpty() && ::stat(LocalPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace torvo::viewer
