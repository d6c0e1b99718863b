#pragma once
// Opening a file that outside input names, for reading: a FIFO or a device under that name must not
// hold up the caller, so the open does not wait, and only a regular file is kept open.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace torvo
{

// A descriptor for reading `path` (blocking reads again, close-on-exec), or -1: errno tells why,
// EINVAL when the name is not a regular file.
int OpenRegularFile(const std::string& path);

// The whole of the regular file at `path`, opened as OpenRegularFile opens it, when it holds at most
// `maxBytes`; a larger file is read no further than one piece past that. False with `bytes` empty and errno
// telling why: that of the open or the read, EFBIG for a file larger than `maxBytes`.
bool ReadRegularFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes);

} // namespace torvo
