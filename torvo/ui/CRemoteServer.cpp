#include "torvo/ui/CRemoteServer.h"

#include "platform/ReleaseMemory.h"
#include "shell/AppFunctions.h"
#include "shell/ProgramContext.h"
#include "shell/ui/ShowMessage.h"
#include "torvo/ui/CLstSocket.h"
#include "torvo/ui/FileReasonText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTcpSocket>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>

#include <poll.h>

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

// Commands carried out while a box is up at the PC or a transfer holds the rest: none of them
// touches the page, the window, the instrument or the set-up being worked on. Every other command
// waits until the box is answered or the transfer is over.
struct PassingCommand {
    uint32_t command;
    bool underBox;  // while a modal box other than the main window is up
    bool underHold; // while a transfer or a set-up file command holds the commands
};
constexpr PassingCommand kPassingCommands[] = {
    {remote::kGetVersion, true, true},
    {remote::kStreaming, true, true},
    {remote::kGetSummary, true, false}, // reads the set-up, which a transfer may be replacing
};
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
    SetIdleTimeout(kIdleMs);
    connect(&m_idle, &QTimer::timeout, this, &CRemoteServer::CheckIdle);
    m_idle.setTimerType(Qt::PreciseTimer);
    m_relisten.setSingleShot(true);
    m_relisten.setInterval(kRelistenMs);
    connect(&m_relisten, &QTimer::timeout, this, &CRemoteServer::CreateListener);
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
    if (m_settings.idleSeconds > 0)
        SetIdleTimeout(m_settings.idleSeconds * 1000);
    m_stopped = false;
    m_listenFailing = false;
    CreateListener();
    m_program.remoteParameters.SetTarget(&m_dispatcher);
    return m_listener != nullptr;
}

void CRemoteServer::Stop()
{
    m_stopped = true;
    m_relisten.stop();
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
    m_hold.Release();
    delete m_listener;
    m_listener = nullptr;
    delete m_listenBox.data();
}

bool CRemoteServer::IsListening() const
{
    return m_listener && m_listener->IsListening();
}

void CRemoteServer::CreateListener()
{
    if (m_listener || m_stopped)
        return;
    auto* listener = new CLstSocket(m_settings, this);
    // The first listener takes the port; later ones listen on the same one again.
    const unsigned port = m_port ? m_port : m_requestedPort;
    if (!listener->StartListening(quint16(port))) {
        // Another program may hold the port for a while (it could take it while our peer was
        // connected): keep trying, and say so once.
        // The log stays in English whatever language the system's own message is in.
        const bool inUse = listener->PortHeld();
        const QByteArray why =
            inUse ? QByteArray("another program holds it") : listener->Error().toLocal8Bit();
        if (!m_listenFailing) {
            std::fprintf(stderr,
                         "Torvo: remote control: cannot listen on %s port %u: %s; trying again every %d s\n",
                         listener->Where().toLocal8Bit().constData(), port, why.constData(),
                         std::max(1, m_relisten.interval() / 1000));
            TellCannotListen(listener->Where(), port, listener->Error(), inUse);
        }
        m_listenFailing = true;
        delete listener;
        m_relisten.start();
        return;
    }
    m_relisten.stop();
    if (m_listenFailing)
        std::fprintf(stderr, "Torvo: remote control: listening on %s port %u again\n",
                     listener->Where().toLocal8Bit().constData(), port);
    m_listenFailing = false;
    // The box's news is old now.
    if (m_listenBox)
        m_listenBox->close();
    m_port = listener->Port();
    m_listener = listener;
    connect(m_listener, &CLstSocket::NewConnection, this, &CRemoteServer::OnNewConnection);
}

void CRemoteServer::TellCannotListen(const QString& address, unsigned port, const QString& why, bool inUse)
{
    if (!m_mainWindow)
        return;
    const int seconds = std::max(1, m_relisten.interval() / 1000);
    const QString text =
        inUse
            ? LanguageText(m_mainWindow, 400,
                           QStringLiteral("Remote control is off: port %2 on %1 is held by another program. "
                                          "Torvo tries again every %3 seconds."))
                  .arg(address, QString::number(port), QString::number(seconds))
            : LanguageText(m_mainWindow, 401,
                           QStringLiteral("Remote control is off: Torvo cannot listen on port %2 on %1 (%3). "
                                          "It tries again every %4 seconds."))
                  .arg(address, QString::number(port), FileReasonText(m_mainWindow, why.toStdString()),
                       QString::number(seconds));
    delete m_listenBox.data();
    // Not modal: the program works on without remote control, and the box goes by itself once
    // the port is Torvo's.
    auto* box = new QMessageBox(QMessageBox::Warning, CaptionText(), text, QMessageBox::Ok, m_mainWindow);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // Nor does it take the keys meant for the page (the operator's, or a key script's).
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    const QString ok = LanguageText(m_mainWindow, 5);
    if (!ok.isEmpty())
        box->button(QMessageBox::Ok)->setText(ok);
    m_listenBox = box;
    // A box mapped before its window goes under it when a window manager raises the window as it
    // maps it (the port is tried at start-up): the box waits until its window is up.
    if (m_mainWindow->isVisible())
        ShowListenBox(box);
    else
        m_mainWindow->installEventFilter(this);
}

bool CRemoteServer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mainWindow.data() && event->type() == QEvent::Show) {
        m_mainWindow->removeEventFilter(this);
        // Once the window is mapped, on the next turn of the event loop.
        QTimer::singleShot(0, this, [this] {
            if (m_listenBox && !m_listenBox->isVisible())
                ShowListenBox(m_listenBox);
        });
    }
    return QObject::eventFilter(watched, event);
}

void CRemoteServer::ShowListenBox(QWidget* box)
{
    // Some platforms activate every window shown whatever it asks for (the offscreen one does):
    // the window that had the keys gets them back, the main window when none had them yet (the box
    // waits for it to be shown, before it is active).
    QPointer<QWidget> active = QApplication::activeWindow();
    if (!active)
        active = m_mainWindow.data();
    QElapsedTimer shown;
    shown.start();
    connect(qApp, &QGuiApplication::focusWindowChanged, box, [box, active, shown](QWindow* focus) {
        if (active && focus && focus == box->windowHandle() && shown.elapsed() < 1000)
            active->activateWindow();
    });
    box->show();
    box->raise();
    if (active && QApplication::activeWindow() != active)
        active->activateWindow();
}

bool CRemoteServer::PeerHasLeft() const
{
    // The peer has closed or reset its end. Its connection ends once what it sent before is
    // handled, which may take a while; a peer that reconnects meanwhile must not be turned away.
    if (!m_socket)
        return false;
    pollfd p{int(m_socket->socketDescriptor()), POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void CRemoteServer::RefuseSecondPeer(QTcpSocket* socket)
{
    if (!m_secondPeerTold)
        std::fprintf(stderr,
                     "Torvo: remote control: refused a peer from %s port %u: another peer is connected "
                     "(further ones are refused while it is, without a word)\n",
                     socket->peerAddress().toString().toLocal8Bit().constData(),
                     unsigned(socket->peerPort()));
    m_secondPeerTold = true;
    socket->abort();
    socket->deleteLater();
}

void CRemoteServer::OnNewConnection()
{
    // A command whose box runs the event loop still has the connection it came by on its stack:
    // the next peer is looked at once the command is done.
    if (m_dispatching > 0) {
        m_acceptLater = true;
        return;
    }
    while (m_listener && m_listener->HasPending()) {
        // The last peer's connection, if it is still about, goes before the next one is taken.
        if (m_work && m_work->IsClosed())
            ReleaseConnection();
        // A peer that has left is done with soon: the next one waits in the listener until then
        // (taken from ReleaseConnection).
        if (m_work && PeerHasLeft())
            return;
        QTcpSocket* socket = m_listener->NextPending();
        if (!socket)
            return;
        // One peer at a time: the listener stays, so that no other program can take the port,
        // and a second peer is closed at once.
        if (m_work) {
            RefuseSecondPeer(socket);
            continue;
        }
        Accept(socket);
    }
}

void CRemoteServer::Accept(QTcpSocket* socket)
{
    socket->setParent(this);
    socket->setReadBufferSize(kReadBufferLimit);
    m_socket = socket;
    m_hold = torvo::DescriptorHold(socket->socketDescriptor());
    m_io = std::make_unique<SocketIo>(socket);
    m_work = std::make_unique<CWorkSocket>(*m_io, m_limits);
    m_work->SetCallbacks([this](int state) { OnSessionState(state); },
                         [this](uint32_t command, const uint8_t* payload, size_t length) {
                             OnCommand(command, payload, length);
                         });
    m_work->SetDispatchGate([this](uint32_t command) { return MayDispatch(command); });
    connect(socket, &QTcpSocket::readyRead, this, &CRemoteServer::Receive);
    m_written = 0;
    m_taken = 0;
    m_secondPeerTold = false;
    connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 n) {
        m_written += n;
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

    m_dispatcher.OnRemoteAccept(*this);
    // The greeting counts as taken: the peer's system acknowledges it at once, and the connection's
    // start is the activity it would stand for.
    m_taken = m_socket->bytesToWrite() + int64_t(m_work->Queue().QueuedBytes());
    Touch();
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
        Touch(); // a whole frame is in; the peer waits for us now
    if (!m_work->IsHolding()) {
        if (m_pendingSwitch && MayDispatch(remote::kSwitchMode))
            RunPendingSwitch();
    } else if (!m_retry.isActive()) {
        m_next.start(); // the next command on the next turn of the event loop
    }
}

void CRemoteServer::OnCommand(uint32_t command, const uint8_t* payload, size_t length)
{
    Touch();
    // Mode switches in a row come to the last of them: a burst of switches builds one page, not
    // one page per switch. Any other command, or the end of what has arrived, carries it out.
    if (command == remote::kSwitchMode && length == 2) {
        m_pendingSwitch = std::array<uint8_t, 2>{payload[0], payload[1]};
        return;
    }
    RunPendingSwitch();
    Dispatch(command, payload, length);
}

void CRemoteServer::RunPendingSwitch()
{
    if (!m_pendingSwitch)
        return;
    const std::array<uint8_t, 2> code = *m_pendingSwitch;
    m_pendingSwitch.reset();
    Dispatch(remote::kSwitchMode, code.data(), code.size());
}

void CRemoteServer::Dispatch(uint32_t command, const uint8_t* payload, size_t length)
{
    ++m_dispatching;
    m_dispatcher.OnRemoteCommand(command, payload, length);
    --m_dispatching;
    if (m_dispatching == 0 && m_acceptLater) {
        m_acceptLater = false;
        QMetaObject::invokeMethod(this, &CRemoteServer::OnNewConnection, Qt::QueuedConnection);
    }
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
    if (m_pendingSwitch && Allowed(remote::kSwitchMode))
        RunPendingSwitch();
    m_pendingSwitch.reset();
    m_dispatcher.OnRemoteSessionState(state);
    m_retry.stop();
    m_next.stop();
    m_idle.stop();
    m_hold.Release();
    // The connection's own code may still be on the stack: drop it from the event loop.
    QMetaObject::invokeMethod(this, &CRemoteServer::ReleaseConnection, Qt::QueuedConnection);
}

void CRemoteServer::ReleaseConnection()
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
    m_hold.Release();
    // What a busy peer made the program take goes back to the system with it.
    torvo::ReleaseFreeMemory();
    emit PeerDisconnected();
    // A peer that came while this one was leaving.
    if (m_listener && m_listener->HasPending())
        QMetaObject::invokeMethod(this, &CRemoteServer::OnNewConnection, Qt::QueuedConnection);
}

void CRemoteServer::SetIdleTimeout(int ms)
{
    m_idleMs = std::max(ms, 1);
    // Looked at eight times per idle period: a peer is closed within an eighth of it after its
    // idle time, well within the quarter promised.
    m_idle.setInterval(std::max(m_idleMs / 8, 1));
}

void CRemoteServer::Touch()
{
    m_activity.start();
}

void CRemoteServer::CheckIdle()
{
    if (!m_work || m_work->IsClosed())
        return;
    // A frame that waits for held commands counts as activity: the peer cannot send more now.
    if (m_work->IsHolding() || m_pendingSwitch) {
        Touch();
        return;
    }
    // A peer that takes what is sent to it (a stream it only reads, say) is not idle. What the
    // system took but the peer has not acknowledged does not count: a peer that has stopped
    // reading is idle once its own buffer is full.
    const int64_t pending = m_hold.Unacknowledged();
    const int64_t taken = pending < 0 ? m_written : m_written - pending;
    if (taken > m_taken) {
        m_taken = taken;
        Touch();
        return;
    }
    if (m_activity.elapsed() < m_idleMs)
        return;
    std::fprintf(stderr,
                 "Torvo: remote control: the peer neither sent a command nor took what was sent to it "
                 "for %d s and was closed\n",
                 std::max(1, m_idleMs / 1000));
    m_io->Close();
    m_work->OnClose();
}

namespace
{
const char* const kCommandsPass = "remoteCommandsPass";
}

void CRemoteServer::LetCommandsPass(QWidget* window)
{
    window->setProperty(kCommandsPass, true);
}

bool CRemoteServer::Allowed(uint32_t command) const
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->property(kCommandsPass).toBool())
        modal = nullptr;
    const bool box = modal && modal != m_mainWindow.data();
    const bool hold = m_program.remote.CommandsHeld();
    if (!box && !hold)
        return true;
    for (const PassingCommand& row : kPassingCommands)
        if (row.command == command)
            return (!box || row.underBox) && (!hold || row.underHold);
    return false;
}

bool CRemoteServer::MayDispatch(uint32_t command)
{
    // A mode switch taken in but not yet carried out comes first: what follows it waits with it.
    const bool allowed = Allowed(command) && (!m_pendingSwitch || Allowed(remote::kSwitchMode));
    if (!allowed && !m_retry.isActive())
        m_retry.start();
    return allowed;
}
