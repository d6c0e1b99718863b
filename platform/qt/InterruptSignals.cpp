/*
 * Delivers SIGINT, SIGTERM and SIGHUP to the Qt event loop through a pipe. The handler writes one
 * byte to it, a notifier on the read end wakes the loop, and the slot empties the pipe before
 * calling onSignal.
 */
#include "platform/qt/InterruptSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace torvo
{

namespace
{

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
int g_pipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    // The write end is non-blocking, so a full pipe loses the byte instead of stalling the
    // handler.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
}

} // namespace

InterruptSignals::InterruptSignals(QObject* context, std::function<void()> onSignal)
{
    // A pipe that is already open means another object holds the signals, so this one stays
    // inactive.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, context,
                     [onSignal = std::move(onSignal)] {
                         char buffer[16];
                         // Reads stop once the non-blocking pipe is empty, so signals that arrive
                         // before the loop runs give one call.
                         while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
                         }
                         onSignal();
                     });
    struct sigaction action {
    };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
}

InterruptSignals::~InterruptSignals()
{
    if (!m_notifier)
        return;
    // Dispositions are reset before the pipe closes, so no later signal reaches a handler writing
    // to a closed descriptor.
    for (int signal : kSignals)
        std::signal(signal, SIG_DFL);
    m_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

} // namespace torvo
