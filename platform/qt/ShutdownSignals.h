#pragma once
// SIGINT, SIGTERM and SIGHUP (Ctrl+C, the terminal closing, the session ending) delivered as a Qt
// signal on the thread that made the object, so that a program can end the way its own Exit does.
// The handler only writes the signal's number to a pipe. One object at a time; its end puts the
// default handling back.
// Until the event loop first runs, nothing would read that pipe: a start-up that waits (an open
// that does not return, say) would keep the process alive for good. So a signal that comes then
// ends the process with the signal's default action once `startUpGraceSeconds` have passed
// without the loop running.
#include <QObject>

#include <memory>

class QSocketNotifier;

namespace torvo
{

class ShutdownSignals : public QObject
{
    Q_OBJECT
  public:
    static constexpr unsigned kStartUpGraceSeconds = 15;
    explicit ShutdownSignals(QObject* parent = nullptr, unsigned startUpGraceSeconds = kStartUpGraceSeconds);
    ~ShutdownSignals() override;
    // False when the pipe could not be made: the signals keep their default handling.
    bool Active() const { return m_notifier != nullptr; }

  signals:
    void received(int signal);

  private:
    void Drain();

    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace torvo
