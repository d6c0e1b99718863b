#include "viewer/ui/ViewerInstance.h"

#include "platform/qt/PrivateSocket.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>

#include <cstdio>
#include <cstring>

namespace
{
constexpr int kRequestBytes = static_cast<int>(sizeof ViewerInstance::kRequest) - 1;
// A peer that does not send its request promptly is dropped.
constexpr int kRequestTimeoutMs = 2000;
} // namespace

ViewerInstance::ViewerInstance(QString path, QObject* parent)
    : QObject(parent), m_path(path.isEmpty() ? torvo::PrivateSocketPath(QStringLiteral("TorvoViewer")) : path)
{
}

ViewerInstance::~ViewerInstance()
{
    if (m_server)
        m_server->close();
}

ViewerInstance::Claim ViewerInstance::ClaimInstance(int endWaitMs)
{
    if (m_path.isEmpty())
        return Claim::Run;
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(1000))
        return Claim::Run; // nobody serves: a socket left behind is replaced by Serve
    socket.write(kRequest, kRequestBytes);
    socket.waitForBytesWritten(1000);
    if (!socket.waitForReadyRead(5000))
        return Claim::Run; // a viewer that does not answer is not one to defer to
    const QByteArray answer = socket.read(1);
    if (answer.size() == 1 && answer[0] == kAnswerForward)
        return Claim::Forwarded;
    if (answer.size() != 1 || answer[0] != kAnswerHandover)
        return Claim::Run;
    // The old viewer ends its window, saves its settings and exits; its end closes the connection.
    if (socket.state() != QLocalSocket::UnconnectedState && !socket.waitForDisconnected(endWaitMs))
        std::fprintf(stderr, "TorvoViewer: the viewer that is being replaced has not ended; going on\n");
    return Claim::Run;
}

bool ViewerInstance::Serve()
{
    if (m_path.isEmpty()) {
        std::fprintf(stderr,
                     "TorvoViewer: no private runtime folder; a second viewer will not find this one\n");
        return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // ClaimInstance found nobody serving, so what is at the path is stale.
    QLocalServer::removeServer(m_path);
    if (!m_server->listen(m_path)) {
        std::fprintf(stderr, "TorvoViewer: cannot listen at %s: %s\n", qPrintable(m_path),
                     qPrintable(m_server->errorString()));
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &ViewerInstance::OnNewConnection);
    return true;
}

void ViewerInstance::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!torvo::PeerIsSameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] {
            if (!socket->property("answered").toBool())
                socket->abort();
        });
    }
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
        socket->abort();
        return;
    }
    socket->setProperty("answered", true);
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
