/*
 * Loops write(2) until every byte is out, retrying interrupted calls.
 */
#include "platform/FdWrite.h"

#include <cerrno>
#include <unistd.h>

namespace torvo
{

bool WriteAllToFd(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes no bytes counts as a failure, so a descriptor that accepts nothing
        // cannot make the loop spin forever.
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace torvo
