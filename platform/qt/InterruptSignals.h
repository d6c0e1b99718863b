#pragma once
// SIGINT, SIGTERM and SIGHUP (Ctrl+C, the terminal closing, the session ending) delivered on the
// event loop: the handler only writes a byte to a pipe, and `onSignal` runs from whichever loop
// reads it, a nested one included. One object at a time; the default dispositions come back when
// it goes.
#include <functional>
#include <memory>

class QObject;
class QSocketNotifier;

namespace torvo
{

class InterruptSignals
{
  public:
    // `context` bounds the life of the connection to `onSignal`.
    InterruptSignals(QObject* context, std::function<void()> onSignal);
    ~InterruptSignals();
    InterruptSignals(const InterruptSignals&) = delete;
    InterruptSignals& operator=(const InterruptSignals&) = delete;

    // False when the pipe could not be made (the signals then keep their default effect).
    bool Active() const { return m_notifier != nullptr; }

  private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace torvo
