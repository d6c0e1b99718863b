#include "shell/app/ui/CRemoteServer.h"

#include "shell/app/ui/CLstSocket.h"
#include "shell/base/AppFunctions.h"

#include <QApplication>
#include <QTcpSocket>
#include <QWidget>

#include <cstdio>

namespace
{
// Bytes handed to the socket but not yet on the wire; beyond this the socket "would block" and the
// send queue keeps the rest, with its limits.
constexpr qint64 kSocketBufferLimit = 64 * 1024;
// How soon held commands are tried again.
constexpr int kRetryMs = 20;
} // namespace

class CRemoteServer::SocketIo : public IRemoteSocketIo
{
  public:
    explicit SocketIo(QTcpSocket* socket) : socket_(socket) {}
    int64_t Receive(uint8_t* buffer, size_t max) override
    {
        if (!socket_)
            return kFailed;
        const qint64 n = socket_->read(reinterpret_cast<char*>(buffer), qint64(max));
        if (n > 0)
            return n;
        if (n < 0)
            return kFailed;
        return socket_->state() == QAbstractSocket::ConnectedState ? kWouldBlock : 0;
    }
    int64_t Send(const uint8_t* data, size_t size) override
    {
        if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState)
            return kFailed;
        const qint64 room = kSocketBufferLimit - socket_->bytesToWrite();
        if (room <= 0)
            return kWouldBlock;
        const qint64 n =
            socket_->write(reinterpret_cast<const char*>(data), std::min<qint64>(room, qint64(size)));
        return n < 0 ? kFailed : (n == 0 ? kWouldBlock : n);
    }
    void Close() override
    {
        if (socket_)
            socket_->abort();
    }

  private:
    QPointer<QTcpSocket> socket_;
};

CRemoteServer::CRemoteServer(IRemoteHost& host, QWidget* mainWindow, QObject* parent)
    : QObject(parent), host_(host), mainWindow_(mainWindow), dispatcher_(host)
{
    retry_.setSingleShot(true);
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, &CRemoteServer::Receive);
    next_.setSingleShot(true);
    next_.setInterval(0);
    connect(&next_, &QTimer::timeout, this, &CRemoteServer::Receive);
}

CRemoteServer::~CRemoteServer()
{
    Stop();
}

bool CRemoteServer::Start(quint16 port)
{
    settings_ = RemoteListenSettings::Read();
    requestedPort_ = settings_.port >= 0 ? quint16(settings_.port) : port;
    port_ = 0;
    for (const QString& problem : settings_.problems)
        std::fprintf(stderr, "Torvo: remote control: %s\n", problem.toLocal8Bit().constData());
    stopped_ = false;
    CreateListener();
    torvo::InstallRemoteParameterSink(&dispatcher_);
    return listener_ != nullptr;
}

void CRemoteServer::Stop()
{
    stopped_ = true;
    retry_.stop();
    next_.stop();
    pendingSwitch_.reset();
    torvo::InstallRemoteParameterSink(nullptr);
    if (work_) {
        // Leaving for good (the main window is going): the connection ends, nothing more is told.
        work_->SetCallbacks(nullptr, nullptr);
        dispatcher_.Detach();
    }
    work_.reset();
    io_.reset();
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        delete socket_;
        socket_ = nullptr;
    }
    delete listener_;
    listener_ = nullptr;
}

bool CRemoteServer::IsListening() const
{
    return listener_ && listener_->isListening();
}

void CRemoteServer::CreateListener()
{
    if (listener_ || stopped_)
        return;
    auto* listener = new CLstSocket(settings_, this);
    // The first listener takes the port; later ones listen on the same one again.
    if (!listener->StartListening(port_ ? port_ : requestedPort_)) {
        std::fprintf(stderr, "Torvo: remote control: cannot listen on %s port %u: %s\n",
                     settings_.address.toString().toLocal8Bit().constData(),
                     unsigned(port_ ? port_ : requestedPort_),
                     listener->errorString().toLocal8Bit().constData());
        delete listener;
        return;
    }
    port_ = listener->serverPort();
    listener_ = listener;
    connect(listener_, &QTcpServer::newConnection, this, &CRemoteServer::OnNewConnection);
}

void CRemoteServer::OnNewConnection()
{
    if (!listener_)
        return;
    QTcpSocket* socket = listener_->nextPendingConnection();
    if (!socket)
        return;
    if (work_) {
        // One peer at a time; cannot happen while the listener is gone, but never two.
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->setParent(this);
    socket_ = socket;
    io_ = std::make_unique<SocketIo>(socket);
    work_ = std::make_unique<CWorkSocket>(*io_, limits_);
    work_->SetCallbacks([this](int state) { OnSessionState(state); },
                        [this](uint32_t command, const uint8_t* payload, size_t length) {
                            OnCommand(command, payload, length);
                        });
    work_->SetDispatchGate([this] { return MayDispatch(); });
    connect(socket, &QTcpSocket::readyRead, this, &CRemoteServer::Receive);
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        if (work_)
            work_->OnSend();
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        if (work_)
            work_->OnClose();
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // The peer closing shows here too; either way the connection is over.
        if (work_ && !work_->IsClosed()) {
            io_->Close();
            work_->OnClose();
        }
    });

    // While a peer is connected nobody listens, so nobody else can connect.
    listener_->close();
    listener_->deleteLater();
    listener_ = nullptr;

    dispatcher_.OnRemoteAccept(*this);
    emit PeerConnected();
    // Bytes may have come with the connection.
    if (socket->bytesAvailable() > 0)
        Receive();
}

void CRemoteServer::Receive()
{
    if (!work_)
        return;
    work_->OnReceive();
    if (!work_ || work_->IsClosed())
        return;
    if (!work_->IsHolding())
        RunPendingSwitch();
    else if (!retry_.isActive())
        next_.start(); // the next command on the next turn of the event loop
}

void CRemoteServer::OnCommand(uint32_t command, const uint8_t* payload, size_t length)
{
    // Mode switches in a row come to the last of them: a burst of switches builds one page, not
    // one page per switch. Any other command, or the end of what has arrived, carries it out.
    if (command == remote::kSwitchMode && length == 2) {
        pendingSwitch_ = std::array<uint8_t, 2>{payload[0], payload[1]};
        return;
    }
    RunPendingSwitch();
    dispatcher_.OnRemoteCommand(command, payload, length);
}

void CRemoteServer::RunPendingSwitch()
{
    if (!pendingSwitch_)
        return;
    const std::array<uint8_t, 2> code = *pendingSwitch_;
    pendingSwitch_.reset();
    dispatcher_.OnRemoteCommand(remote::kSwitchMode, code.data(), code.size());
}

void CRemoteServer::QueueMessage(uint32_t command, size_t length, const uint8_t* payload)
{
    if (work_ && !work_->IsClosed())
        work_->QueueMessage(command, length, payload);
}

void CRemoteServer::OnSessionState(int state)
{
    if (state != CWorkSocket::kStateClosed)
        return;
    // A switch the peer asked for before leaving still happens, unless commands are held now.
    if (MayDispatch())
        RunPendingSwitch();
    pendingSwitch_.reset();
    dispatcher_.OnRemoteSessionState(state);
    retry_.stop();
    next_.stop();
    // The connection's own code may still be on the stack: drop it from the event loop.
    QMetaObject::invokeMethod(this, &CRemoteServer::DropConnection, Qt::QueuedConnection);
}

void CRemoteServer::DropConnection()
{
    if (!work_ || !work_->IsClosed())
        return;
    work_.reset();
    io_.reset();
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }
    CreateListener();
    emit PeerDisconnected();
}

bool CRemoteServer::MayDispatch()
{
    QWidget* modal = QApplication::activeModalWidget();
    const bool held = remote::CommandsHeld() || (modal && modal != mainWindow_.data());
    if (held && !retry_.isActive())
        retry_.start();
    return !held;
}
