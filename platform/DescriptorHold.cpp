/*
 * Owns one close-on-exec duplicate of a socket descriptor. Moves hand it over and leave the source
 * empty, Release and the destructor close it, and Unacknowledged asks the system how many bytes
 * are still queued for sending.
 */
#include "platform/DescriptorHold.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace torvo
{

DescriptorHold::DescriptorHold(intptr_t descriptor)
{
    // A negative descriptor, or a failed duplication, leaves m_fd at -1.
    if (descriptor >= 0)
        m_fd = ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
}

DescriptorHold& DescriptorHold::operator=(DescriptorHold&& other) noexcept
{
    // Without this check, a self-move would close the descriptor it then keeps.
    if (this != &other) {
        Release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

int64_t DescriptorHold::Unacknowledged() const
{
    int pending = 0;
    if (m_fd < 0 || ::ioctl(m_fd, SIOCOUTQ, &pending) != 0)
        return -1;
    return pending;
}

void DescriptorHold::Release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace torvo
