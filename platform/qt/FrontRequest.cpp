/*
 * Lets a second copy of a single-copy program ask the running copy to come forward over a local
 * socket only the same user can reach. The running copy calls Listen, which answers each
 * connection from the same user by reading the fixed request, replying with one byte and emitting
 * bringForward. Any other request, or none within two seconds, is cut off without an answer. The
 * second copy calls AskToComeForward, which connects, writes the request and waits for the answer
 * byte, all within one deadline.
 */
#include "platform/qt/FrontRequest.h"

#include "platform/qt/PrivateSocket.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cstdio>

namespace torvo
{

namespace
{
// kRequestBytes leaves out the string's terminating NUL, so exactly the eight characters of the
// request go over the socket.
constexpr char kRequest[] = "forward\n";
constexpr qsizetype kRequestBytes = sizeof kRequest - 1;
constexpr char kAnswer = 'F';
// A peer that does not send its request promptly is dropped.
constexpr int kRequestTimeoutMs = 2000;
} // namespace

FrontRequestServer::FrontRequestServer(const QString& name, QObject* parent)
    : QObject(parent), m_path(PrivateSocketPath(name))
{
}

FrontRequestServer::~FrontRequestServer() = default;

bool FrontRequestServer::Listen()
{
    if (m_path.isEmpty()) {
        std::fprintf(stderr, "no private runtime folder: a second copy will not find this one\n");
        return false;
    }
    QLocalServer::removeServer(m_path); // the lock is ours: what is there is stale
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        std::fprintf(stderr, "cannot listen at %s: %s\n", qPrintable(m_path),
                     qPrintable(m_server->errorString()));
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &FrontRequestServer::OnConnection);
    return true;
}

void FrontRequestServer::OnConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!PeerIsSameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The timer belongs to the socket, so it goes when the socket does; an abort raises
        // disconnected, which deletes the socket.
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
        // Bytes may have come before readyRead was connected, and no new signal would report them.
        if (socket->bytesAvailable() > 0)
            OnReadyRead(socket);
    }
}

void FrontRequestServer::OnReadyRead(QLocalSocket* socket)
{
    // A partial request waits for the next readyRead; the timer drops a peer that never finishes
    // it.
    if (socket->bytesAvailable() < kRequestBytes)
        return;
    // Anything but the exact request is disconnected without the answer byte, so its sender's
    // AskToComeForward returns false.
    const bool known = socket->read(kRequestBytes) == QByteArray(kRequest, kRequestBytes);
    if (known) {
        socket->write(&kAnswer, 1);
        socket->flush();
    }
    socket->disconnectFromServer();
    if (known)
        emit bringForward();
}

bool AskToComeForward(const QString& name, int waitMs)
{
    const QString path = PrivateSocketPath(name);
    if (path.isEmpty())
        return false;
    // One deadline spans connecting, writing and reading, so each wait gets only what the earlier
    // steps left and the whole call stays within waitMs.
    const QDeadlineTimer deadline(waitMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(kRequest, kRequestBytes);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    // Loops until a byte is there, or until a wait fails or the deadline runs out; then read(1)
    // decides.
    while (socket.bytesAvailable() < 1 && socket.waitForReadyRead(int(deadline.remainingTime()))) {
    }
    return socket.read(1) == QByteArray(1, kAnswer);
}

} // namespace torvo
