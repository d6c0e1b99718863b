#pragma once
// Writing a whole buffer to a file descriptor: write(2) may take less than it is given, and a
// signal may interrupt it.
#include <cstddef>

namespace torvo
{

// True once every byte is written; false on an error (errno tells which).
bool WriteAllToFd(int fd, const void* data, size_t size);

} // namespace torvo
