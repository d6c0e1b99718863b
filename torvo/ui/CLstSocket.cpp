#include "torvo/ui/CLstSocket.h"

#include "platform/PeerAccount.h"

#include <QNetworkInterface>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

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

namespace
{

bool IsOwnAddress(const QHostAddress& peer)
{
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    const QHostAddress plain = isV4 ? QHostAddress(v4) : peer;
    if (plain.isLoopback())
        return true;
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    return std::any_of(own.begin(), own.end(), [&](const QHostAddress& a) {
        return a.isEqual(plain, QHostAddress::TolerantConversion);
    });
}

} // namespace

QString CLstSocket::AccountRefusal(qintptr descriptor, const QHostAddress& peer,
                                   const QHostAddress& listenAddress)
{
    const torvo::PeerOwner owner = torvo::FindPeerOwner(descriptor);
    const uint32_t self = uint32_t(::geteuid());
    switch (owner.result) {
    case torvo::PeerOwner::Result::Found:
        if (owner.uid == self || owner.uid == 0)
            return {};
        return QStringLiteral("its program runs as %1; only programs of %2%3 may connect")
            .arg(QString::fromStdString(torvo::AccountName(owner.uid)),
                 QString::fromStdString(torvo::AccountName(self)),
                 self == 0 ? QString() : QStringLiteral(" and of root"));
    case torvo::PeerOwner::Result::NotLocal:
    case torvo::PeerOwner::Result::Unreadable:
        // A peer on another machine has no local owner; one that comes from this machine must
        // have one, or it could be anybody's.
        if (!listenAddress.isLoopback() && !IsOwnAddress(peer))
            return {};
        if (owner.result == torvo::PeerOwner::Result::NotLocal)
            return QStringLiteral("the account it runs as cannot be found in the system's socket tables");
        return QStringLiteral("the account it runs as cannot be told: %1")
            .arg(QString::fromStdString(owner.error));
    }
    return {};
}

void CLstSocket::incomingConnection(qintptr descriptor)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor) || !m_settings.Allows(socket->peerAddress())) {
        socket->abort();
        delete socket;
        return;
    }
    const QString refusal = AccountRefusal(descriptor, socket->peerAddress(), m_settings.address);
    if (!refusal.isEmpty()) {
        std::fprintf(stderr, "Torvo: remote control: refused a peer from %s port %u: %s\n",
                     socket->peerAddress().toString().toLocal8Bit().constData(), unsigned(socket->peerPort()),
                     refusal.toLocal8Bit().constData());
        socket->abort();
        delete socket;
        return;
    }
    addPendingConnection(socket);
}
