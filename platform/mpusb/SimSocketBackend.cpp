#include "platform/mpusb/SimSocketBackend.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace torvo::mpusb
{

SimSocketBackend::SimSocketBackend(std::vector<std::string> socketPaths) : m_paths(std::move(socketPaths)) {}

SimSocketBackend::~SimSocketBackend()
{
    for (auto& [instance, c] : m_connections)
        if (c.fd >= 0)
            ::close(c.fd);
}

std::vector<std::string> SimSocketBackend::SplitPaths(const std::string& list)
{
    std::vector<std::string> out;
    std::stringstream in(list);
    std::string piece;
    while (std::getline(in, piece, ':'))
        if (!piece.empty())
            out.push_back(piece);
    return out;
}

int SimSocketBackend::Connect(uint32_t instance) const
{
    if (instance >= m_paths.size())
        return -1;
    return ConnectTo(m_paths[instance]);
}

int SimSocketBackend::ConnectTo(const std::string& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

uint32_t SimSocketBackend::DeviceCount()
{
    // An instrument is attached when its daemon accepts a connection. A connection without an
    // exchange is not a session for the instrument.
    uint32_t count = 0;
    for (uint32_t i = 0; i < m_paths.size(); ++i) {
        const auto it = m_connections.find(i);
        if (it != m_connections.end() && it->second.fd >= 0) {
            ++count;
            continue;
        }
        const int fd = Connect(i);
        if (fd >= 0) {
            ++count;
            ::close(fd);
        }
    }
    return count;
}

bool SimSocketBackend::Acquire(uint32_t instance, uint32_t endpoint)
{
    if (endpoint != 1)
        return false;
    Connection& c = m_connections[instance];
    if (c.fd < 0) {
        c.fd = Connect(instance);
        if (c.fd < 0) {
            m_connections.erase(instance);
            return false;
        }
    }
    ++c.users;
    return true;
}

void SimSocketBackend::Release(uint32_t instance)
{
    const auto it = m_connections.find(instance);
    if (it == m_connections.end())
        return;
    if (--it->second.users <= 0) {
        if (it->second.fd >= 0)
            ::close(it->second.fd);
        m_connections.erase(it);
    }
}

namespace
{

// Waits for `events` on `fd` at most `timeoutMs`; true when they came.
bool WaitFor(int fd, short events, uint32_t timeoutMs)
{
    pollfd p{fd, events, 0};
    int ready = 0;
    do {
        ready = ::poll(&p, 1, static_cast<int>(timeoutMs));
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (p.revents & events) != 0;
}

} // namespace

bool SimSocketBackend::Write(uint32_t instance, uint32_t /*endpoint*/, const uint8_t* data, uint32_t length,
                             uint32_t timeoutMs)
{
    const auto it = m_connections.find(instance);
    if (it == m_connections.end() || it->second.fd < 0)
        return false;
    Connection& c = it->second;
    // A reply that came after its reader gave up would be taken for the next one: drop it. Only a
    // read that timed out, or a request whose reply nobody read, can leave one behind.
    if (c.replyMayBeStale) {
        uint8_t stale[128];
        while (::recv(c.fd, stale, sizeof stale, MSG_DONTWAIT) > 0) {
        }
        c.replyMayBeStale = false;
    }
    ssize_t n = 0;
    for (;;) {
        n = ::send(c.fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            break;
        if (errno == EINTR)
            continue;
        // A full socket buffer: wait for room within the time-out, then try once more.
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || timeoutMs == 0 || !WaitFor(c.fd, POLLOUT, timeoutMs))
            return false;
        timeoutMs = 0;
    }
    c.replyMayBeStale = true; // until a read takes the reply
    return n == static_cast<ssize_t>(length);
}

void SimSocketBackend::SetReceiveTimeout(Connection& c, uint32_t timeoutMs)
{
    // The link asks for what is left of its budget, a millisecond or two less from one exchange to
    // the next, and the kernel counts the time-out in scheduler ticks anyway: a setting up to a
    // sixteenth shorter than asked stays, which spares a system call on most exchanges. A longer
    // one never stays.
    if (c.receiveTimeoutMs != 0 && c.receiveTimeoutMs <= timeoutMs &&
        c.receiveTimeoutMs >= timeoutMs - timeoutMs / 16)
        return;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeoutMs / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeoutMs % 1000) * 1000);
    if (::setsockopt(c.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0)
        c.receiveTimeoutMs = timeoutMs;
}

int SimSocketBackend::Read(uint32_t instance, uint32_t /*endpoint*/, uint8_t* packet, uint32_t timeoutMs)
{
    const auto it = m_connections.find(instance);
    if (it == m_connections.end() || it->second.fd < 0)
        return -1;
    Connection& c = it->second;
    // One blocking receive bounded by the socket's receive time-out (0 there would mean forever).
    int flags = 0;
    if (timeoutMs == 0)
        flags = MSG_DONTWAIT;
    else
        SetReceiveTimeout(c, timeoutMs);
    ssize_t n = 0;
    do {
        n = ::recv(c.fd, packet, 64, flags);
    } while (n < 0 && errno == EINTR);
    if (n > 0)
        c.replyMayBeStale = false;
    // 0 is the daemon hanging up (it never sends an empty packet).
    return n > 0 ? static_cast<int>(n) : -1;
}

} // namespace torvo::mpusb
