#pragma once
// The remote-control server on the GUI thread: the listener while nobody is connected, the one
// connection while a peer is, and the dispatcher that carries out the peer's commands on the main
// window and the model. Commands wait while a modal dialog other than the main window runs or a
// remote::CommandHold exists.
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
    // tried again every few seconds until the port is free (said once on standard error); the
    // program runs without remote control meanwhile. Port 0 takes any free port (tests).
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
    // closed, so that it cannot hold the one place for good ("IdleSeconds" in the settings).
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
    void Receive();
    void OnCommand(uint32_t command, const uint8_t* payload, size_t length);
    void RunPendingSwitch();
    void OnSessionState(int state);
    void ReleaseConnection();
    bool MayDispatch();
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
    // Keeps the connection open on the wire until the listener is back, so that a peer that
    // reconnects the moment it sees the end is never refused.
    torvo::DescriptorHold m_hold;
    bool m_listenFailing = false; // said once until listening works again
    QTimer m_relisten;
    QTimer m_retry;
    QTimer m_next;
    // Idle time: the peer's last complete frame or the last byte it took, looked at a few times
    // per idle period.
    int m_idleMs = kIdleMs;
    QTimer m_idle;
    QElapsedTimer m_activity;
    int64_t m_written = 0; // bytes handed to the system for this peer
    int64_t m_taken = 0;   // of them, acknowledged by the peer when last looked

    std::optional<std::array<uint8_t, 2>> m_pendingSwitch;
};
