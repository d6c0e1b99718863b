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

extern char** environ;

namespace torvo::sim::test
{

inline std::string SimProgram()
{
    return BuildFolder("TORVO_BIN_DIR", "bin") + "/torvo-instrument-sim";
}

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
        : socket_(std::move(socket)), storage_(std::move(storage)), extra_(std::move(extra))
    {
    }
    ~SimDaemon() { Stop(); }

    bool Start()
    {
        std::vector<std::string> args = {SimProgram(), "--socket", socket_, "--storage", storage_};
        args.insert(args.end(), extra_.begin(), extra_.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return false;
        // Short waits until the socket answers (or the child gave up).
        for (int i = 0; i < 500; ++i) {
            const int fd = ConnectTo(socket_);
            if (fd >= 0) {
                ::close(fd);
                return true;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Sends SIGTERM and returns the exit status (-1 when it did not end normally).
    int Stop(int signal = SIGTERM)
    {
        if (pid_ <= 0)
            return -1;
        ::kill(pid_, signal);
        return Wait();
    }
    int Wait()
    {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    std::string socket_;
    std::string storage_;
    std::vector<std::string> extra_;
    pid_t pid_ = -1;
};

// A raw client: one datagram out, one back (nullopt when none comes within the time-out).
class RawClient
{
  public:
    explicit RawClient(const std::string& path) : fd_(ConnectTo(path)) {}
    ~RawClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Connected() const { return fd_ >= 0; }
    std::optional<Bytes> Send(const Bytes& request, int timeoutMs = 2000)
    {
        if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            return std::nullopt;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return std::nullopt;
        Bytes reply(128);
        const ssize_t n = ::recv(fd_, reply.data(), reply.size(), 0);
        if (n <= 0)
            return std::nullopt;
        reply.resize(static_cast<size_t>(n));
        return reply;
    }

  private:
    int fd_ = -1;
};

} // namespace torvo::sim::test
