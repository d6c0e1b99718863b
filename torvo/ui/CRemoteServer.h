#pragma once
// The remote-control server on the GUI thread: the listener, which holds the port for as long as
// the program runs, the one connection while a peer is connected (a second peer is closed at
// once), and the dispatcher that carries out the peer's commands on the main window and the
// model. While a modal box other than the main window is up or a remote::CommandHold exists, the
// commands that concern neither (the version query, say) are still carried out; the others wait,
// and the ones the peer sent after them wait with them, so that they keep their order.
#include "platform/DescriptorHold.h"
#include "shell/RemoteProtocol.h"
#include "shell/RemoteState.h"
#include "torvo/CRemoteDispatcher.h"
#include "torvo/CWorkSocket.h"
#include "torvo/IRemoteHost.h"
#include "torvo/ui/RemoteListenSettings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>

class CLstSocket;
class QTcpSocket;
class QWidget;
namespace torvo
{
struct ProgramContext;
}

class CRemoteServer : public QObject, public IRemoteConnection
{
    Q_OBJECT
  public:
    // `mainWindow` is the window the program runs in (its own modality holds nothing back);
    // `program` gives the listen settings and the remote state.
    CRemoteServer(IRemoteHost& host, QWidget* mainWindow, torvo::ProgramContext& program,
                  QObject* parent = nullptr);
    ~CRemoteServer() override;

    // Reads the listen settings and listens; false when the port cannot be had now. Listening is
    // tried again every few seconds until the port is free (said once on standard error and in a
    // box at the main window, which goes once listening works); the program runs without remote
    // control meanwhile. Port 0 takes any free port (tests).
    bool Start(quint16 port = remote::kDefaultPort);
    // Closes the connection and the listener.
    void Stop();

    bool IsListening() const;
    quint16 ListeningPort() const { return m_port; }
    bool IsConnected() const { return m_work != nullptr && !m_work->IsClosed(); }
    CRemoteDispatcher& Dispatcher() { return m_dispatcher; }

    // IRemoteConnection: queued for the peer when one is connected.
    void QueueMessage(uint32_t command, size_t length, const uint8_t* payload) override;
    // A window that, modal as it is to the main window, runs no loop of its own: the peer's
    // commands go on while it is up.
    static void LetCommandsPass(QWidget* window);
    // The page manager reports a page change.
    void ReportModeToRemote() { m_dispatcher.ReportModeToRemote(); }

    // The limits of the send queue of each new connection.
    void SetQueueLimits(const RemoteSendQueue::Limits& limits) { m_limits = limits; }
    // A peer that neither completes a frame nor takes any of what is sent to it for this long is
    // closed, so that it cannot hold the one place for good ("IdleSeconds" in the settings). What
    // it takes is what its system acknowledges, which is not what its program reads: a system
    // whose receive buffer is full takes more only once its program has freed a good part of it.
    static constexpr int kIdleMs = 30000;
    void SetIdleTimeout(int ms);
    // How often listening is tried again while the port is taken.
    static constexpr int kRelistenMs = 3000;
    void SetRelistenInterval(int ms) { m_relisten.setInterval(ms); }

  signals:
    void PeerConnected();
    void PeerDisconnected();

  private:
    class SocketIo;
    void CreateListener();
    void OnNewConnection();
    void Accept(QTcpSocket* socket);
    void Receive();
    void OnCommand(uint32_t command, const uint8_t* payload, size_t length);
    void RunPendingSwitch();
    void Dispatch(uint32_t command, const uint8_t* payload, size_t length);
    void OnSessionState(int state);
    void ReleaseConnection();
    void RefuseSecondPeer(QTcpSocket* socket);
    bool PeerHasLeft() const;
    void TellCannotListen(const QString& address, unsigned port, const QString& why, bool inUse);
    void ShowListenBox(QWidget* box);
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool MayDispatch(uint32_t command);
    bool Allowed(uint32_t command) const;
    void Touch();
    void CheckIdle();

    IRemoteHost& m_host;
    QPointer<QWidget> m_mainWindow;
    torvo::ProgramContext& m_program;
    CRemoteDispatcher m_dispatcher;
    RemoteListenSettings m_settings;
    RemoteSendQueue::Limits m_limits;
    quint16 m_requestedPort = remote::kDefaultPort;
    quint16 m_port = 0;
    bool m_stopped = true;
    CLstSocket* m_listener = nullptr;
    QTcpSocket* m_socket = nullptr;
    std::unique_ptr<SocketIo> m_io;
    std::unique_ptr<CWorkSocket> m_work;
    // A second handle on the connection, which tells what the peer has not acknowledged yet.
    torvo::DescriptorHold m_hold;
    bool m_listenFailing = false;  // said once until listening works again
    QPointer<QWidget> m_listenBox; // tells the operator that remote control is off
    bool m_secondPeerTold = false; // said once per connection
    int m_dispatching = 0;         // commands being carried out (a box may run the loop in one)
    bool m_acceptLater = false;    // a peer came meanwhile
    QTimer m_relisten;
    QTimer m_retry;
    QTimer m_next;
    // Idle time: the peer's last complete frame or the last byte it took, looked at eight times
    // per idle period. Bytes taken count from the look that saw them, so a peer is closed within
    // an eighth of the idle time after it has been idle for it, and never before.
    int m_idleMs = kIdleMs;
    QTimer m_idle;
    QElapsedTimer m_activity;
    int64_t m_written = 0; // bytes handed to the system for this peer
    int64_t m_taken = 0;   // of them, acknowledged by the peer when last looked (the greeting
                           // counts as taken: the connection's start is the activity)

    std::optional<std::array<uint8_t, 2>> m_pendingSwitch;
};
