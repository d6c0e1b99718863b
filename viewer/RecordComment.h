#pragma once
// The comment that may follow a set-up record: the bytes after the record and its A-scan, read only from
// a regular file (never a FIFO or device that happens to carry a record's name).
#include <string>

namespace torvo::viewer
{

// True for the record types that carry a comment; `type` is the plug-in's number of the type.
bool TypeHasComment(int type);

// The comment of the record at `path`: its text up to the first zero byte, or empty when the file
// is too short, cannot be read or is not a regular file.
std::string ReadRecordComment(const std::string& path);

} // namespace torvo::viewer
