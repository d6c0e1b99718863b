// Process-wide on purpose: the pipe the signal handler writes to. A handler takes no argument and
// signals belong to the process, so the one place it can reach is a global.
#include "platform/qt/ShutdownSignals.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace torvo
{

namespace
{

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// A signal handler reaches nothing but process-wide state; the pipe carries the signal to the loop.
int g_pipe[2] = {-1, -1};
unsigned g_grace = 0;
volatile sig_atomic_t g_loopRunning = 0;
volatile sig_atomic_t g_pending = 0;

void OnSignal(int signal)
{
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    if (!g_loopRunning && !g_pending) {
        g_pending = signal;
        ::alarm(g_grace);
    }
    errno = saved;
}

// The start-up did not reach the loop in time: the pending signal ends the process as it would
// have without a handler.
void OnAlarm(int)
{
    if (g_loopRunning || !g_pending)
        return;
    ::signal(g_pending, SIG_DFL);
    ::raise(g_pending);
}

} // namespace

ShutdownSignals::ShutdownSignals(QObject* parent, unsigned startUpGraceSeconds) : QObject(parent)
{
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_grace = startUpGraceSeconds > 0 ? startUpGraceSeconds : 1;
    g_loopRunning = 0;
    g_pending = 0;
    // The first turn of the loop: from here the pipe is read.
    QTimer::singleShot(0, this, [] {
        g_loopRunning = 1;
        ::alarm(0);
    });
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &ShutdownSignals::Drain);
    struct sigaction action {
    };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    action.sa_handler = OnAlarm;
    ::sigaction(SIGALRM, &action, nullptr);
}

ShutdownSignals::~ShutdownSignals()
{
    if (!m_notifier)
        return;
    for (int signal : kSignals)
        std::signal(signal, SIG_DFL);
    ::alarm(0);
    std::signal(SIGALRM, SIG_DFL);
    m_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void ShutdownSignals::Drain()
{
    char buffer[16];
    ssize_t n = 0;
    int last = 0;
    while ((n = ::read(g_pipe[0], buffer, sizeof buffer)) > 0)
        last = buffer[n - 1];
    if (last != 0)
        emit received(last);
}

} // namespace torvo
