#include "viewer/ui/ViewerInstance.h"

#include "platform/qt/PrivateSocket.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariant>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
constexpr int kRequestBytes = static_cast<int>(sizeof ViewerInstance::kRequest) - 1;
// A peer that does not send its request promptly is dropped.
constexpr int kRequestTimeoutMs = 2000;
// Out of descriptors: accepting is tried again after this long; the peers wait in the queue.
constexpr int kAcceptRetryMs = 250;
// How often the socket file is checked to still be this viewer's.
constexpr int kSocketCheckMs = 3000;
// Connections taken per wake-up, so that a peer that keeps connecting cannot hold the loop.
constexpr int kAcceptBatch = 64;
constexpr int kBacklog = 16;

ino_t SocketInode(const QString& path)
{
    struct stat st {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode) ? st.st_ino : 0;
}

} // namespace

ViewerInstance::ViewerInstance(QString path, QObject* parent)
    : QObject(parent), m_path(path.isEmpty() ? torvo::PrivateSocketPath(QStringLiteral("TorvoViewer")) : path)
{
}

ViewerInstance::~ViewerInstance()
{
    CloseListener();
}

bool ViewerInstance::TakeLock(int waitMs)
{
    if (!m_lock) {
        m_lock = std::make_unique<QLockFile>(LockPath());
        // Never stale by age: only a lock whose process is gone is taken over.
        m_lock->setStaleLockTime(0);
    }
    return m_lock->isLocked() || m_lock->tryLock(waitMs);
}

bool ViewerInstance::LockHeldElsewhere() const
{
    return m_lock && !m_lock->isLocked() && m_lock->error() == QLockFile::LockFailedError;
}

ViewerInstance::Answer ViewerInstance::Ask(QLocalSocket& socket) const
{
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(1000))
        return Answer::None;
    socket.write(kRequest, kRequestBytes);
    socket.waitForBytesWritten(1000);
    if (!socket.waitForReadyRead(5000))
        return Answer::None;
    const QByteArray answer = socket.read(1);
    if (answer == QByteArray(1, kAnswerForward))
        return Answer::Forward;
    if (answer == QByteArray(1, kAnswerHandover))
        return Answer::Handover;
    return Answer::None;
}

ViewerInstance::Claim ViewerInstance::ClaimInstance(int endWaitMs, int askMs)
{
    if (m_path.isEmpty() || TakeLock(0))
        return Claim::Run; // nobody else runs: a socket left behind is replaced by Serve
    if (!LockHeldElsewhere()) {
        // No lock can be made here: the socket alone decides, as well as it can.
        QLocalSocket socket;
        return Ask(socket) == Answer::Forward ? Claim::Forwarded : Claim::Run;
    }
    // Another viewer holds the lock. It may be too busy to answer at once, or its socket may be
    // gone for a moment: it is asked again until it answers or its lock is free.
    const QDeadlineTimer asking(askMs);
    while (!asking.hasExpired()) {
        QLocalSocket socket;
        const Answer answer = Ask(socket);
        if (answer == Answer::Forward)
            return Claim::Forwarded;
        if (answer == Answer::Handover) {
            // The old viewer ends its window, saves its settings and exits; its end closes the
            // connection and frees the lock.
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(endWaitMs);
            if (TakeLock(endWaitMs))
                return Claim::Run;
            std::fprintf(stderr, "TorvoViewer: the viewer that is being replaced has not ended\n");
            return Claim::Refused;
        }
        if (TakeLock(500))
            return Claim::Run;
    }
    std::fprintf(stderr, "TorvoViewer: a viewer runs already but does not answer; this one ends\n");
    return Claim::Refused;
}

bool ViewerInstance::Serve()
{
    if (m_path.isEmpty()) {
        std::fprintf(stderr,
                     "TorvoViewer: no private runtime folder; a second viewer will not find this one\n");
        return false;
    }
    if (!TakeLock(0) && LockHeldElsewhere()) {
        std::fprintf(stderr, "TorvoViewer: another viewer holds %s\n", qPrintable(LockPath()));
        return false;
    }
    if (!Listen())
        return false;
    // Whoever removed or replaced the socket, this viewer still runs: it makes the socket again.
    auto* check = new QTimer(this);
    connect(check, &QTimer::timeout, this, &ViewerInstance::CheckSocket);
    check->start(kSocketCheckMs);
    return true;
}

void ViewerInstance::CheckSocket()
{
    if (m_listener < 0 || SocketInode(m_path) != m_inode)
        Listen();
}

bool ViewerInstance::Listen()
{
    CloseListener();
    const QByteArray name = QFile::encodeName(m_path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= static_cast<qsizetype>(sizeof address.sun_path)) {
        std::fprintf(stderr, "TorvoViewer: the socket path %s is too long\n", name.constData());
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // This viewer holds the lock (or none can be had), so what is at the path is stale.
    ::unlink(name.constData());
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(name.constData(), 0600) != 0 || ::listen(fd, kBacklog) != 0) {
        std::fprintf(stderr, "TorvoViewer: cannot listen at %s: %s\n", name.constData(),
                     std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_listener = fd;
    m_inode = SocketInode(m_path);
    m_acceptNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_acceptNotifier, &QSocketNotifier::activated, this, &ViewerInstance::OnAcceptable);
    return true;
}

void ViewerInstance::CloseListener()
{
    if (m_listener < 0)
        return;
    delete m_acceptNotifier;
    m_acceptNotifier = nullptr;
    ::close(m_listener);
    m_listener = -1;
    // Only our own socket file goes, never one that somebody put in its place.
    if (m_inode != 0 && SocketInode(m_path) == m_inode)
        ::unlink(QFile::encodeName(m_path).constData());
    m_inode = 0;
}

void ViewerInstance::OnAcceptable()
{
    for (int taken = 0; taken < kAcceptBatch; ++taken) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            Accepted(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // No descriptor to spare now: the peers wait in the queue and are taken later. The
            // socket itself stays.
            m_acceptNotifier->setEnabled(false);
            QTimer::singleShot(kAcceptRetryMs, m_acceptNotifier,
                               [notifier = m_acceptNotifier] { notifier->setEnabled(true); });
        }
        return;
    }
}

void ViewerInstance::Accepted(int fd)
{
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(fd)) {
        delete socket;
        ::close(fd);
        return;
    }
    if (!torvo::PeerIsSameUser(*socket)) {
        socket->abort();
        delete socket;
        return;
    }
    if (m_waiting.size() >= kMaxConnections)
        MakeRoom();
    m_waiting.append({socket, QDeadlineTimer(kRequestTimeoutMs)});
    connect(socket, &QObject::destroyed, this, [this, socket] { Forget(socket); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // The socket's own timer, which goes with it: a single-shot timer would outlive a connection
    // that ended early by the whole time-out.
    auto* timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, this, [this, socket] {
        if (!socket->property("answered").toBool())
            Drop(socket);
    });
    timeout->start(kRequestTimeoutMs);
    // A peer that wrote its request before it was taken is answered now (through readyRead).
    socket->waitForReadyRead(0);
}

void ViewerInstance::Forget(QLocalSocket* socket)
{
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(),
                                   [socket](const Waiting& w) { return w.socket == socket; }),
                    m_waiting.end());
}

void ViewerInstance::Drop(QLocalSocket* socket)
{
    Forget(socket);
    socket->abort(); // the peer sees its connection end; the socket goes with `disconnected`
}

void ViewerInstance::MakeRoom()
{
    // Requests that have arrived are taken first: their peers are served, not dropped.
    for (const QPointer<QLocalSocket>& socket : Waiters())
        if (socket)
            socket->waitForReadyRead(0);
    // Then the connections past their time-out whose timers have not run yet; and when every
    // place still waits, the one that has waited longest gives way.
    for (const Waiting& w : QList<Waiting>(m_waiting))
        if (w.due.hasExpired())
            Drop(w.socket);
    if (m_waiting.size() >= kMaxConnections)
        Drop(m_waiting.front().socket);
}

QList<QPointer<QLocalSocket>> ViewerInstance::Waiters() const
{
    QList<QPointer<QLocalSocket>> sockets;
    for (const Waiting& w : m_waiting)
        sockets.append(w.socket);
    return sockets;
}

void ViewerInstance::OnReadyRead(QLocalSocket* socket)
{
    if (socket->property("answered").toBool()) {
        socket->abort(); // nothing more is expected
        return;
    }
    if (socket->bytesAvailable() < kRequestBytes)
        return;
    const QByteArray request = socket->read(kRequestBytes + 1);
    if (request != QByteArray(kRequest, kRequestBytes)) {
        Drop(socket);
        return;
    }
    socket->setProperty("answered", true);
    Forget(socket);
    if (!m_restartPending) {
        socket->write(&kAnswerForward, 1);
        socket->flush();
        socket->disconnectFromServer();
        emit bringForward();
        return;
    }
    m_restartPending = false;
    socket->write(&kAnswerHandover, 1);
    socket->flush();
    disconnect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    m_handedOver.append(socket);
    emit handover();
}
