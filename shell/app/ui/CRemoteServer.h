#pragma once
// The remote-control server on the GUI thread: the listener while nobody is connected, the one
// connection while a peer is, and the dispatcher that carries out the peer's commands on the main
// window and the model. Commands wait while a modal dialog other than the main window runs or a
// remote::CommandHold exists.
#include "shell/app/CRemoteDispatcher.h"
#include "shell/app/CWorkSocket.h"
#include "shell/app/IRemoteHost.h"
#include "shell/app/ui/RemoteListenSettings.h"
#include "shell/base/RemoteProtocol.h"
#include "shell/base/RemoteState.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>

class CLstSocket;
class QTcpSocket;
class QWidget;

class CRemoteServer : public QObject, public IRemoteConnection
{
    Q_OBJECT
  public:
    // `mainWindow` is the window the program runs in (its own modality holds nothing back).
    CRemoteServer(IRemoteHost& host, QWidget* mainWindow, QObject* parent = nullptr);
    ~CRemoteServer() override;

    // Reads the listen settings and listens; false when the port cannot be had (the program then
    // runs without remote control). Port 0 takes any free port (tests).
    bool Start(quint16 port = remote::kDefaultPort);
    // Closes the connection and the listener.
    void Stop();

    bool IsListening() const;
    quint16 ListeningPort() const { return port_; }
    bool IsConnected() const { return work_ != nullptr && !work_->IsClosed(); }
    CRemoteDispatcher& Dispatcher() { return dispatcher_; }

    // IRemoteConnection: queued for the peer when one is connected.
    void QueueMessage(uint32_t command, size_t length, const uint8_t* payload) override;
    // The page manager reports a page change.
    void ReportModeToRemote() { dispatcher_.ReportModeToRemote(); }

    // The limits of the send queue of each new connection.
    void SetQueueLimits(const RemoteSendQueue::Limits& limits) { limits_ = limits; }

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
    void DropConnection();
    bool MayDispatch();

    IRemoteHost& host_;
    QPointer<QWidget> mainWindow_;
    CRemoteDispatcher dispatcher_;
    RemoteListenSettings settings_;
    RemoteSendQueue::Limits limits_;
    quint16 requestedPort_ = remote::kDefaultPort;
    quint16 port_ = 0;
    bool stopped_ = true;
    CLstSocket* listener_ = nullptr;
    QTcpSocket* socket_ = nullptr;
    std::unique_ptr<SocketIo> io_;
    std::unique_ptr<CWorkSocket> work_;
    QTimer retry_;
    QTimer next_;
    std::optional<std::array<uint8_t, 2>> pendingSwitch_;
};
