/*
 * Maps an errno value to FileError. Pairs of errors fold into one reason (EACCES/EPERM,
 * ENOENT/ENOTDIR, ENOSPC/EDQUOT), and any value not listed, 0 included, gives Other.
 */
#include "platform/FileError.h"

#include <cerrno>

namespace torvo
{

FileError ClassifyFileError(int errorNumber)
{
    switch (errorNumber) {
    case EACCES:
    case EPERM:
        return FileError::NoPermission;
    case ENOENT:
    case ENOTDIR:
        return FileError::NoSuchFile;
    case ENOSPC:
    case EDQUOT:
        return FileError::NoSpace;
    case ENAMETOOLONG:
        return FileError::NameTooLong;
    case EROFS:
        return FileError::ReadOnly;
    case ESTALE:
        return FileError::Replaced;
    default:
        return FileError::Other;
    }
}

} // namespace torvo
