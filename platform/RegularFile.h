#pragma once
// Opening a file that outside input names, for reading: a FIFO or a device under that name must not
// hold up the caller, so the open does not wait, and only a regular file is kept open.
#include <string>

namespace torvo
{

// A descriptor for reading `path` (blocking reads again, close-on-exec), or -1: errno tells why,
// EINVAL when the name is not a regular file.
int OpenRegularFile(const std::string& path);

} // namespace torvo
