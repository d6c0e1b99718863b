#pragma once
// PC paths in the viewer's windows keep the bytes of every name, also of one that is not UTF-8:
// such a byte stands as an unpaired surrogate in the QString, which Qt's own file classes would
// turn into another name. The file system is reached through these, never through QFile/QDir.
#include "platform/Utf.h"

#include <QString>

#include <optional>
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

// The bytes of `path` for a call of the system, or nothing for a path that can name no file: an
// empty one, or one holding a NUL (a saved setting may), which the call would end there and so
// reach another file ("/\0x" would be "/").
inline std::optional<std::string> SystemPath(const QString& path)
{
    std::string local = LocalPath(path);
    if (local.empty() || local.find('\0') != std::string::npos)
        return std::nullopt;
    return local;
}

// Whether `path` names a folder (a link to one too). Every folder the windows list, watch or keep
// passes here first.
inline bool IsFolder(const QString& path)
{
    struct stat st {
    };
    const std::optional<std::string> local = SystemPath(path);
    return local && ::stat(local->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace torvo::viewer
