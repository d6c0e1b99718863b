#pragma once
// The remote-control listener. It listens for as long as the program runs, so that no other
// program can take the port from under it: on both loopbacks by default (127.0.0.1 and ::1), so
// that a client that asks for "localhost" reaches this program whichever it tries first. Peers
// outside the allowed list are closed at once, and so is a peer on this machine whose program runs
// as another account than this program's (root aside), or whose account cannot be told: the
// protocol carries no authentication, and the port is open to every local account.
//
// Connections are taken and judged on a thread of their own, before anything they sent is read,
// so that a flood of them costs the window nothing and the operator's own peer is taken within
// the flood; refusals go to standard error at a bounded rate. Peers let in wait for the window's
// thread, which takes them with NextPending.
#include "torvo/RemoteRefusalLog.h"
#include "torvo/ui/RemoteListenSettings.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class QTcpSocket;

class CLstSocket : public QObject
{
    Q_OBJECT
  public:
    explicit CLstSocket(const RemoteListenSettings& settings, QObject* parent = nullptr);
    ~CLstSocket() override;

    // Listens on `port` (0: any free one) at every address the settings give; false when the
    // port cannot be had on one of them (nothing listens then).
    bool StartListening(quint16 port);
    bool IsListening() const { return !m_listeners.empty(); }
    quint16 Port() const { return m_port; }
    // Where it listens, or where it failed to ("127.0.0.1 and ::1").
    QString Where() const { return m_where; }
    // Why listening failed, and whether it was because another program holds the port.
    QString Error() const { return m_error; }
    bool PortHeld() const { return m_portHeld; }

    bool HasPending() const;
    // A peer let in, as a socket of the caller's; nullptr when none waits.
    QTcpSocket* NextPending();

    // Whether the peer connected on `descriptor` may not use the program, and if so why (in
    // `refusal`): a peer of this machine must run as this program's account or as root, judged by
    // its live socket; one whose socket has no owner (it was closed already) or cannot be found is
    // refused.
    static bool AccountRefused(qintptr descriptor, const QHostAddress& peer, const QHostAddress& self,
                               RemoteRefusal& refusal);

  signals:
    void NewConnection();

  private:
    void Run();
    void Judge(int descriptor);
    // Resets the connection; a refusal given is told (or counted) on standard error.
    void Refuse(int descriptor, const RemoteRefusal* refusal);
    void Close();

    RemoteListenSettings m_settings;
    std::vector<int> m_listeners;
    quint16 m_port = 0;
    QString m_where;
    QString m_error;
    bool m_portHeld = false;
    int m_wake = -1; // an eventfd that ends the thread
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    RemoteRefusalLog m_refusals; // the thread's alone
    mutable std::mutex m_mutex;
    std::deque<int> m_pending; // peers let in, for the window's thread
};
