/*
 * Starts the simulator program as a child with posix_spawn, waits until its socket accepts, and
 * stops it with a signal; RawClient then talks to that socket. Both use ConnectTo, which opens a
 * SOCK_SEQPACKET Unix socket, so each send and recv carries one whole packet. SimDaemon keeps the
 * child's pid; Start must succeed before Stop or Wait has a child to reap, and the destructor
 * stops any child still running.
 */
#pragma once
// Runs torvo-instrument-sim as a child process and speaks raw packets to its socket.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SimTestSupport.h"

// The process environment, passed to posix_spawn so the child inherits this test's variables.
extern char** environ;

namespace torvo::sim::test
{

inline std::string SimProgram()
{
    return BuildFolder("TORVO_BIN_DIR", "bin") + "/torvo-instrument-sim";
}

// Returns a connected descriptor, or -1 when the socket cannot be made or nothing listens at path;
// a failed connect closes the descriptor so it does not leak.
inline int ConnectTo(const std::string& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

class SimDaemon
{
  public:
    SimDaemon(std::string socket, std::string storage, std::vector<std::string> extra = {})
        : m_socket(std::move(socket)), m_storage(std::move(storage)), m_extra(std::move(extra))
    {
    }
    ~SimDaemon() { Stop(); }

    bool Start()
    {
        // argv points into the strings in args, so args must outlive the posix_spawn call.
        std::vector<std::string> args = {SimProgram(), "--socket", m_socket, "--storage", m_storage};
        args.insert(args.end(), m_extra.begin(), m_extra.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return false;
        // Short waits until the socket answers (or the child gave up).
        for (int i = 0; i < 500; ++i) {
            const int fd = ConnectTo(m_socket);
            if (fd >= 0) {
                ::close(fd);
                return true;
            }
            int status = 0;
            // WNOHANG reaps an exited child without blocking; m_pid is reset so a later Stop does
            // not signal a pid that is already gone.
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Sends SIGTERM and returns the exit status (-1 when it did not end normally).
    int Stop(int signal = SIGTERM)
    {
        if (m_pid <= 0)
            return -1;
        ::kill(m_pid, signal);
        return Wait();
    }
    // Blocks until the child ends, for when it stops by itself rather than by a signal.
    int Wait()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    std::string m_socket;
    std::string m_storage;
    std::vector<std::string> m_extra;
    pid_t m_pid = -1;
};

// A raw client: one datagram out, one back (nullopt when none comes within the time-out).
class RawClient
{
  public:
    explicit RawClient(const std::string& path) : m_fd(ConnectTo(path)) {}
    ~RawClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Connected() const { return m_fd >= 0; }
    std::optional<Bytes> Send(const Bytes& request, int timeoutMs = 2000)
    {
        // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE; a
        // short send also counts as failure.
        if (::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size()))
            return std::nullopt;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return std::nullopt;
        // 128 bytes is the largest reply taken; on a seqpacket socket, recv drops whatever part of
        // a longer packet does not fit.
        Bytes reply(128);
        const ssize_t n = ::recv(m_fd, reply.data(), reply.size(), 0);
        if (n <= 0)
            return std::nullopt;
        reply.resize(static_cast<size_t>(n));
        return reply;
    }

  private:
    int m_fd = -1;
};

} // namespace torvo::sim::test
