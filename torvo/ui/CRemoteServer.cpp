#include "torvo/ui/CRemoteServer.h"

#include "platform/ReleaseMemory.h"
#include "shell/AppFunctions.h"
#include "shell/ProgramContext.h"
#include "torvo/ui/CLstSocket.h"

#include <QApplication>
#include <QTcpSocket>
#include <QWidget>

#include <cstdio>

namespace
{
// Bytes handed to the socket but not yet on the wire; beyond this the socket "would block" and the
// send queue keeps the rest, with its limits.
constexpr qint64 kSocketBufferLimit = 64 * 1024;
// Bytes read from the peer ahead of the frame being handled. Commands are handled one per turn of
// the event loop; beyond this the socket is left unread and the peer has to wait.
constexpr qint64 kReadBufferLimit = 4 * (remote::kHeaderSize + remote::kMaxPayload);
// How soon held commands are tried again.
constexpr int kRetryMs = 20;
} // namespace

class CRemoteServer::SocketIo : public IRemoteSocketIo
{
  public:
    explicit SocketIo(QTcpSocket* socket) : m_socket(socket) {}
    int64_t Receive(uint8_t* buffer, size_t max) override
    {
        if (!m_socket)
            return kFailed;
        const qint64 n = m_socket->read(reinterpret_cast<char*>(buffer), qint64(max));
        if (n > 0)
            return n;
        if (n < 0)
            return kFailed;
        return m_socket->state() == QAbstractSocket::ConnectedState ? kWouldBlock : 0;
    }
    int64_t Send(const uint8_t* data, size_t size) override
    {
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            return kFailed;
        const qint64 room = kSocketBufferLimit - m_socket->bytesToWrite();
        if (room <= 0)
            return kWouldBlock;
        const qint64 n =
            m_socket->write(reinterpret_cast<const char*>(data), std::min<qint64>(room, qint64(size)));
        return n < 0 ? kFailed : (n == 0 ? kWouldBlock : n);
    }
    void Close() override
    {
        if (m_socket)
            m_socket->abort();
    }

  private:
    QPointer<QTcpSocket> m_socket;
};

CRemoteServer::CRemoteServer(IRemoteHost& host, QWidget* mainWindow, torvo::ProgramContext& program,
                             QObject* parent)
    : QObject(parent), m_host(host), m_mainWindow(mainWindow), m_program(program),
      m_dispatcher(host, program.remote)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &CRemoteServer::Receive);
    m_next.setSingleShot(true);
    m_next.setInterval(0);
    connect(&m_next, &QTimer::timeout, this, &CRemoteServer::Receive);
    m_idle.setSingleShot(true);
    m_idle.setInterval(kIdleMs);
    connect(&m_idle, &QTimer::timeout, this, &CRemoteServer::OnIdle);
}

CRemoteServer::~CRemoteServer()
{
    Stop();
}

bool CRemoteServer::Start(quint16 port)
{
    m_settings = RemoteListenSettings::Read(m_program.settings);
    m_requestedPort = m_settings.port >= 0 ? quint16(m_settings.port) : port;
    m_port = 0;
    for (const QString& problem : m_settings.problems)
        std::fprintf(stderr, "Torvo: remote control: %s\n", problem.toLocal8Bit().constData());
    m_stopped = false;
    CreateListener();
    m_program.remoteParameters.SetTarget(&m_dispatcher);
    return m_listener != nullptr;
}

void CRemoteServer::Stop()
{
    m_stopped = true;
    m_retry.stop();
    m_next.stop();
    m_idle.stop();
    m_pendingSwitch.reset();
    m_program.remoteParameters.SetTarget(nullptr);
    if (m_work) {
        // Leaving for good (the main window is going): the connection ends, nothing more is told.
        m_work->SetCallbacks(nullptr, nullptr);
        m_dispatcher.Detach();
    }
    m_work.reset();
    m_io.reset();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
        m_socket = nullptr;
    }
    delete m_listener;
    m_listener = nullptr;
}

bool CRemoteServer::IsListening() const
{
    return m_listener && m_listener->isListening();
}

void CRemoteServer::CreateListener()
{
    if (m_listener || m_stopped)
        return;
    auto* listener = new CLstSocket(m_settings, this);
    // The first listener takes the port; later ones listen on the same one again.
    if (!listener->StartListening(m_port ? m_port : m_requestedPort)) {
        std::fprintf(stderr, "Torvo: remote control: cannot listen on %s port %u: %s\n",
                     m_settings.address.toString().toLocal8Bit().constData(),
                     unsigned(m_port ? m_port : m_requestedPort),
                     listener->errorString().toLocal8Bit().constData());
        delete listener;
        return;
    }
    m_port = listener->serverPort();
    m_listener = listener;
    connect(m_listener, &QTcpServer::newConnection, this, &CRemoteServer::OnNewConnection);
}

void CRemoteServer::OnNewConnection()
{
    if (!m_listener)
        return;
    QTcpSocket* socket = m_listener->nextPendingConnection();
    if (!socket)
        return;
    if (m_work) {
        // One peer at a time; cannot happen while the listener is gone, but never two.
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->setParent(this);
    socket->setReadBufferSize(kReadBufferLimit);
    m_socket = socket;
    m_io = std::make_unique<SocketIo>(socket);
    m_work = std::make_unique<CWorkSocket>(*m_io, m_limits);
    m_work->SetCallbacks([this](int state) { OnSessionState(state); },
                         [this](uint32_t command, const uint8_t* payload, size_t length) {
                             OnCommand(command, payload, length);
                         });
    m_work->SetDispatchGate([this] { return MayDispatch(); });
    connect(socket, &QTcpSocket::readyRead, this, &CRemoteServer::Receive);
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_work)
            m_work->OnSend();
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        if (m_work)
            m_work->OnClose();
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // The peer closing shows here too; either way the connection is over.
        if (m_work && !m_work->IsClosed()) {
            m_io->Close();
            m_work->OnClose();
        }
    });

    // While a peer is connected nobody listens, so nobody else can connect.
    m_listener->close();
    m_listener->deleteLater();
    m_listener = nullptr;

    m_dispatcher.OnRemoteAccept(*this);
    m_idle.start();
    emit PeerConnected();
    // Bytes may have come with the connection.
    if (socket->bytesAvailable() > 0)
        Receive();
}

void CRemoteServer::Receive()
{
    if (!m_work)
        return;
    m_work->OnReceive();
    if (!m_work || m_work->IsClosed())
        return;
    if (m_work->IsHolding())
        m_idle.start(); // a whole frame is in; the peer waits for us now
    if (!m_work->IsHolding())
        RunPendingSwitch();
    else if (!m_retry.isActive())
        m_next.start(); // the next command on the next turn of the event loop
}

void CRemoteServer::OnCommand(uint32_t command, const uint8_t* payload, size_t length)
{
    m_idle.start();
    // Mode switches in a row come to the last of them: a burst of switches builds one page, not
    // one page per switch. Any other command, or the end of what has arrived, carries it out.
    if (command == remote::kSwitchMode && length == 2) {
        m_pendingSwitch = std::array<uint8_t, 2>{payload[0], payload[1]};
        return;
    }
    RunPendingSwitch();
    m_dispatcher.OnRemoteCommand(command, payload, length);
}

void CRemoteServer::RunPendingSwitch()
{
    if (!m_pendingSwitch)
        return;
    const std::array<uint8_t, 2> code = *m_pendingSwitch;
    m_pendingSwitch.reset();
    m_dispatcher.OnRemoteCommand(remote::kSwitchMode, code.data(), code.size());
}

void CRemoteServer::QueueMessage(uint32_t command, size_t length, const uint8_t* payload)
{
    if (m_work && !m_work->IsClosed())
        m_work->QueueMessage(command, length, payload);
}

void CRemoteServer::OnSessionState(int state)
{
    if (state != CWorkSocket::kStateClosed)
        return;
    // A switch the peer asked for before leaving still happens, unless commands are held now.
    if (MayDispatch())
        RunPendingSwitch();
    m_pendingSwitch.reset();
    m_dispatcher.OnRemoteSessionState(state);
    m_retry.stop();
    m_next.stop();
    m_idle.stop();
    // The connection's own code may still be on the stack: drop it from the event loop.
    QMetaObject::invokeMethod(this, &CRemoteServer::DropConnection, Qt::QueuedConnection);
}

void CRemoteServer::DropConnection()
{
    if (!m_work || !m_work->IsClosed())
        return;
    m_work.reset();
    m_io.reset();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    CreateListener();
    // What a busy peer made the program take goes back to the system with it.
    torvo::ReleaseFreeMemory();
    emit PeerDisconnected();
}

void CRemoteServer::OnIdle()
{
    if (!m_work || m_work->IsClosed())
        return;
    // A frame that waits for held commands counts as activity: the peer cannot send more now.
    if (m_work->IsHolding()) {
        m_idle.start();
        return;
    }
    std::fprintf(stderr, "Torvo: remote control: the peer sent no command for %d s and was closed\n",
                 m_idle.interval() / 1000);
    m_io->Close();
    m_work->OnClose();
}

bool CRemoteServer::MayDispatch()
{
    QWidget* modal = QApplication::activeModalWidget();
    const bool held = m_program.remote.CommandsHeld() || (modal && modal != m_mainWindow.data());
    if (held && !m_retry.isActive())
        m_retry.start();
    return !held;
}
