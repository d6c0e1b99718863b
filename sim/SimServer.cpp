/*
 * Serves the simulated instrument over a Unix SOCK_SEQPACKET socket. Listen binds the path after
 * probing any existing socket file, and Run waits in ppoll on the listener and every client. Each
 * readable client goes through Serve, which passes one datagram to Exchange and sends back the
 * reply. SIGINT and SIGTERM end the loop, and SIGUSR1 plugs the instrument back in. The instrument
 * hears HostConnected on a client's first datagram and HostDisconnected when Drop removes that
 * client.
 */
#include "sim/SimServer.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace torvo::sim
{

namespace
{

// Set by the signal handler, which reaches nothing but process-wide state; the serving loop reads them.
volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_replug = 0;

// Installed only for SIGINT, SIGTERM and SIGUSR1, so anything other than SIGUSR1 means stop.
void OnSignal(int signal)
{
    if (signal == SIGUSR1)
        g_replug = 1;
    else
        g_stop = 1;
}

bool MakeAddress(const std::string& path, sockaddr_un* addr)
{
    *addr = {};
    addr->sun_family = AF_UNIX;
    // The terminating NUL must fit too, so a path exactly as long as sun_path is refused.
    if (path.empty() || path.size() >= sizeof addr->sun_path)
        return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

// Closes client sockets directly, without the HostDisconnected call that Drop makes.
SimServer::~SimServer()
{
    for (auto& c : m_clients)
        ::close(c.fd);
    StopListening();
}

// The socket file is unlinked only when a listener was open; m_path is kept so a replug can bind
// the same path again.
void SimServer::StopListening()
{
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(m_path.c_str());
    }
    m_listenFd = -1;
}

bool SimServer::Listen(const std::string& path, std::string* error)
{
    sockaddr_un addr{};
    if (!MakeAddress(path, &addr)) {
        *error = "socket path empty or too long: " + path;
        return false;
    }
    struct stat st {
    };
    // lstat does not follow links, so a symlink at the path counts as "not a socket".
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            *error = path + " exists and is not a socket";
            return false;
        }
        const int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        // A successful connect means some process still accepts on the file; a refused one marks
        // it stale, and it is unlinked so bind can succeed.
        const bool live =
            probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (probe >= 0)
            ::close(probe);
        if (live) {
            *error = path + " is served by another instrument";
            return false;
        }
        ::unlink(path.c_str());
    }
    // Non-blocking, so an accept4 after a readiness report with nothing queued returns at once
    // instead of stalling the loop.
    m_listenFd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listenFd, 16) != 0) {
        *error = path + ": " + std::strerror(errno);
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    ::chmod(path.c_str(), 0600); // the instrument belongs to the user who started it
    m_path = path;
    return true;
}

void SimServer::Drop(size_t index)
{
    // Read before erase, which invalidates the element; erasing shifts later clients down one
    // index.
    const bool exchanged = m_clients[index].exchanged;
    ::close(m_clients[index].fd);
    m_clients.erase(m_clients.begin() + static_cast<std::ptrdiff_t>(index));
    if (exchanged)
        m_instrument.HostDisconnected();
}

bool SimServer::Serve(Client& client)
{
    uint8_t request[256];
    ssize_t n = 0;
    do {
        // MSG_TRUNC makes recv return the datagram's real length even when it exceeds the 256-byte
        // buffer.
        n = ::recv(client.fd, request, sizeof request, MSG_TRUNC | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n == 0)
        return false; // hung up
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK;
    if (!client.exchanged) {
        client.exchanged = true;
        m_instrument.HostConnected();
    }
    // An oversize datagram is handed over at its real length so that it is refused as such.
    const auto size = static_cast<size_t>(n);
    std::vector<uint8_t> packet(request, request + std::min(size, sizeof request));
    // A 300-byte datagram copies 256 bytes and is cut to 65, which is still over 64 and so
    // refused; a 100-byte one passes at 100 and is refused too.
    packet.resize(size > sizeof request ? 65 : size);
    const SimReply reply = m_instrument.Exchange(packet.data(), packet.size());
    if (!reply.sent)
        return true;
    // The reply's delay elapses on the instrument's clock before the send.
    if (reply.delayMs > 0)
        m_instrument.Clock().Elapse(reply.delayMs);
    ::send(client.fd, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return true;
}

// ppoll swaps in waitMask, which is the previous mask without the three signals, only for the
// duration of the wait. Handlers therefore run only inside ppoll, and the flags are checked at the
// top of each pass.
int SimServer::Run()
{
    // The signals stay blocked except inside ppoll, so none is lost between two waits.
    sigset_t block;
    sigset_t previous;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGUSR1);
    sigprocmask(SIG_BLOCK, &block, &previous);
    struct sigaction action {
    };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction oldInt {
    }, oldTerm{}, oldUsr1{};
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);
    sigaction(SIGUSR1, &action, &oldUsr1);
    sigset_t waitMask = previous;
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGUSR1);
    // Cleared so a signal taken in an earlier Run does not end this one.
    g_stop = 0;
    g_replug = 0;
    const std::string path = m_path;

    int code = 0;
    for (;;) {
        if (g_stop != 0)
            break;
        if (!m_instrument.IsPoweredOn())
            break; // switched off by its power command: gone until started again
        // The listener is rebound only if unplugging closed it; a failed bind ends Run with code
        // 1.
        if (g_replug != 0) {
            g_replug = 0;
            m_instrument.Plug();
            std::string error;
            if (m_listenFd < 0 && !Listen(path, &error)) {
                code = 1;
                break;
            }
        }
        const bool present = m_instrument.IsPresent();
        if (!present) {
            // Pulled out: every host loses it and nobody can connect until SIGUSR1 plugs it back in.
            while (!m_clients.empty())
                Drop(m_clients.size() - 1);
            StopListening();
        }
        std::vector<pollfd> fds;
        // Slot 0 is always the listener, with -1 (ignored by poll) while unplugged, so client i-1
        // sits in slot i.
        fds.push_back({present ? m_listenFd : -1, POLLIN, 0});
        for (const auto& c : m_clients)
            fds.push_back({c.fd, POLLIN, 0});
        // The one-second timeout lets AdvanceClock(0) run at least once a second even with no
        // traffic.
        timespec tick{1, 0}; // real-time log samples fall due while no host is connected
        const int ready = ::ppoll(fds.data(), fds.size(), &tick, &waitMask);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            code = 1;
            break;
        }
        m_instrument.AdvanceClock(0);
        if (ready == 0)
            continue;
        if ((fds[0].revents & POLLIN) != 0) {
            // A client accepted here is appended after the fds snapshot, so it is first polled on
            // the next pass.
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0)
                m_clients.push_back({fd, false});
        }
        // Walking backwards keeps the not-yet-visited indices valid when Drop erases an entry;
        // slot 0 always exists, so i never underflows.
        for (size_t i = fds.size() - 1; i >= 1; --i) {
            const short ev = fds[i].revents;
            const size_t index = i - 1;
            // POLLIN is served even when a hang-up is also flagged, so a last request still gets
            // answered before a later recv of 0 drops the client.
            if ((ev & POLLIN) != 0) {
                if (!Serve(m_clients[index]))
                    Drop(index);
            } else if ((ev & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                Drop(index);
            }
        }
    }
    // Dropping each client here, rather than closing it, tells the instrument about every host
    // that exchanged.
    while (!m_clients.empty())
        Drop(m_clients.size() - 1);
    StopListening();
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGUSR1, &oldUsr1, nullptr);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return code;
}

} // namespace torvo::sim
