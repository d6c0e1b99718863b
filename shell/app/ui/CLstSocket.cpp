/*
 * A TCP server that accepts at most one pending connection. Each incoming socket is checked
 * against the listen settings' Allows before it is queued, and a refused socket is aborted and
 * deleted at once.
 */
#include "shell/app/ui/CLstSocket.h"

#include <QTcpSocket>

CLstSocket::CLstSocket(const RemoteListenSettings& settings, QObject* parent)
    : QTcpServer(parent), settings_(settings)
{
}

bool CLstSocket::StartListening(quint16 port)
{
    setListenBacklogSize(5);
    setMaxPendingConnections(1);
    return listen(settings_.address, port);
}

void CLstSocket::incomingConnection(qintptr descriptor)
{
    auto* socket = new QTcpSocket(this);
    // A socket that fails to take the descriptor, or whose peer is not allowed, never reaches
    // nextPendingConnection.
    if (!socket->setSocketDescriptor(descriptor) || !settings_.Allows(socket->peerAddress())) {
        socket->abort();
        delete socket;
        return;
    }
    addPendingConnection(socket);
}
