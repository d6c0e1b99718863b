// The remote port under load: what the owner look-up of one peer costs while many other sockets
// are about (connections of the past lingering in TIME_WAIT), and how long the operator's own peer
// waits for its greeting while programs of another account (user nobody, when run as root)
// connect, send and close in a loop. Each flooding process is a child of its own.
#include "bench/BenchApp.h"
#include "platform/MemorySettingsStore.h"
#include "platform/PeerAccount.h"
#include "shell/CLDBReader.h"
#include "shell/ProgramContext.h"
#include "tests/support/RemoteFakes.h"
#include "torvo/ui/CRemoteServer.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QWidget>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace
{

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int Listener(uint16_t& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    socklen_t size = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), size);
    ::listen(fd, 4096);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    port = ntohs(a.sin_port);
    return fd;
}

} // namespace

// One look-up with `range(0)` connections of the past in TIME_WAIT beside the live one.
static void BM_PeerOwnerLookup(benchmark::State& state)
{
    uint16_t port = 0;
    const int listener = Listener(port);
    const sockaddr_in to = Loopback(port);
    for (int64_t i = 0; i < state.range(0); ++i) {
        const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(c, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        const int s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(c); // the side that closes first keeps TIME_WAIT
        ::close(s);
    }
    const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(c, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    const int s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    for (auto _ : state) {
        const torvo::PeerOwner owner = torvo::FindPeerOwner(s);
        if (owner.result != torvo::PeerOwner::Result::Found)
            state.SkipWithError(owner.error.c_str());
        benchmark::DoNotOptimize(owner.uid);
    }
    ::close(c);
    ::close(s);
    ::close(listener);
}
BENCHMARK(BM_PeerOwnerLookup)->Arg(0)->Arg(3000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The operator's connect-to-greeting time with `range(0)` processes of user nobody connecting,
// sending and closing in a loop (none when not run as root).
static void BM_OperatorGreetingUnderFlood(benchmark::State& state)
{
    EnsureBenchApp();
    torvo::MemorySettingsStore store;
    torvo::CLDBReader language;
    torvo::ProgramContext program{language, store};
    remote_test::FakeRemoteHost host;
    QWidget window;
    CRemoteServer server(host, &window, program);
    if (!server.Start(0)) {
        state.SkipWithError("cannot listen");
        return;
    }
    const sockaddr_in to = Loopback(server.ListeningPort());
    std::vector<pid_t> flooders;
    const int count = ::geteuid() == 0 ? int(state.range(0)) : 0;
    for (int i = 0; i < count; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            // Only system calls: the parent has threads.
            if (::syscall(SYS_setgroups, 0, nullptr) != 0 ||
                ::syscall(SYS_setresgid, 65534, 65534, 65534) != 0 ||
                ::syscall(SYS_setresuid, 65534, 65534, 65534) != 0)
                ::_exit(1);
            const char bytes[] = {0x09, 0x10, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0};
            for (;;) {
                const int fd = int(::syscall(SYS_socket, AF_INET, SOCK_STREAM, 0));
                if (::syscall(SYS_connect, fd, &to, sizeof to) == 0)
                    ::syscall(SYS_sendto, fd, bytes, sizeof bytes, MSG_NOSIGNAL, nullptr, 0);
                ::close(fd);
            }
        }
        flooders.push_back(child);
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        size_t got = 0;
        while (got < 10 && timer.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            char buffer[64];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                got += size_t(n);
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (got < 10)
            state.SkipWithError("no greeting within 30 s");
        ::close(fd);
        while (server.IsConnected())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    for (pid_t child : flooders) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    state.counters["flooders"] = count;
}
BENCHMARK(BM_OperatorGreetingUnderFlood)
    ->Arg(0)
    ->Arg(8)
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);
