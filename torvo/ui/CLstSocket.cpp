#include "torvo/ui/CLstSocket.h"

#include <QTcpSocket>

CLstSocket::CLstSocket(const RemoteListenSettings& settings, QObject* parent)
    : QTcpServer(parent), m_settings(settings)
{
}

bool CLstSocket::StartListening(quint16 port)
{
    setListenBacklogSize(5);
    setMaxPendingConnections(1);
    return listen(m_settings.address, port);
}

void CLstSocket::incomingConnection(qintptr descriptor)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor) || !m_settings.Allows(socket->peerAddress())) {
        socket->abort();
        delete socket;
        return;
    }
    addPendingConnection(socket);
}
