#include "screens/ui/CMirrorServer.h"

#include "platform/LittleEndian.h"
#include "platform/qt/PrivateSocket.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <algorithm>
#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torvo
{

namespace
{
// Kept small so that a peer that stops reading shows as stalled within a few packets, instead of
// after the kernel has swallowed half a minute of them.
constexpr int kSendBuffer = 8192;
// Beyond this a peer is dropped at once, whatever the clock says.
constexpr int64_t kMaxQueued = 1 << 20;
} // namespace

CMirrorServer::CMirrorServer(QObject* parent) : QObject(parent), m_hub(*this)
{
    m_elapsed.start();
}

CMirrorServer::~CMirrorServer()
{
    for (auto& [id, p] : m_peers) {
        p.socket->disconnect(this);
        p.socket->abort();
        delete p.socket;
    }
    m_peers.clear();
    if (m_server)
        m_server->close();
}

QString CMirrorServer::DefaultPath()
{
    return PrivateSocketPath(QStringLiteral("TorvoCopy"));
}

bool CMirrorServer::Listen(const QString& path)
{
    m_path = path.isEmpty() ? DefaultPath() : path;
    if (m_path.isEmpty()) {
        std::fprintf(stderr, "Torvo: no private folder for the A-scan mirror socket; the mirror is off\n");
        return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // One program instance runs at a time (its lock), so a socket left at the path is stale.
    QLocalServer::removeServer(m_path);
    if (!m_server->listen(m_path)) {
        std::fprintf(stderr, "Torvo: the A-scan mirror cannot listen at %s: %s\n",
                     QFile::encodeName(m_path).constData(),
                     m_server->errorString().toLocal8Bit().constData());
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &CMirrorServer::OnNewConnection);
    return true;
}

int64_t CMirrorServer::Now()
{
    return m_clock ? m_clock() : m_elapsed.elapsed();
}

void CMirrorServer::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Only the user's own programs: the socket's mode says so, the peer's credentials confirm it.
        if (!PeerIsSameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Every connection holds a socket; past the cap the oldest one that is not subscribed
        // goes, so idle connections cannot pile up.
        while (static_cast<int>(m_peers.size()) >= kMaxPeers) {
            const int subscriber = m_hub.Subscriber();
            const auto oldest = std::find_if(m_peers.begin(), m_peers.end(),
                                             [subscriber](const auto& e) { return e.first != subscriber; });
            Drop(oldest->first);
        }
        const int fd = static_cast<int>(socket->socketDescriptor());
        const int size = kSendBuffer;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        const int id = m_nextId++;
        m_peers[id].socket = socket;
        connect(socket, &QLocalSocket::readyRead, this, [this, id] { OnReadyRead(id); });
        connect(socket, &QLocalSocket::bytesWritten, this, [this, id](qint64 n) { OnBytesWritten(id, n); });
        connect(socket, &QLocalSocket::disconnected, this, [this, id] { Drop(id); });
    }
}

void CMirrorServer::OnReadyRead(int id)
{
    auto it = m_peers.find(id);
    if (it == m_peers.end())
        return;
    Peer& p = it->second;
    p.input += p.socket->readAll();
    const size_t used = m_hub.OnRequestBytes(id, reinterpret_cast<const uint8_t*>(p.input.constData()),
                                             static_cast<size_t>(p.input.size()));
    if (m_peers.find(id) == m_peers.end())
        return; // dropped while answering
    p.input.remove(0, static_cast<qsizetype>(used));
}

void CMirrorServer::OnBytesWritten(int id, qint64 n)
{
    auto it = m_peers.find(id);
    if (it == m_peers.end())
        return;
    Peer& p = it->second;
    p.drained += n;
    while (!p.pending.empty() && p.pending.front().first <= p.drained)
        p.pending.pop_front();
}

bool CMirrorServer::Stalled(const Peer& p)
{
    return !p.pending.empty() && Now() - p.pending.front().second >= kStallLimitMs;
}

void CMirrorServer::Drop(int id)
{
    auto it = m_peers.find(id);
    if (it == m_peers.end())
        return;
    QLocalSocket* socket = it->second.socket;
    m_peers.erase(it);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    m_hub.OnPeerGone(id);
}

bool CMirrorServer::IsPeer(int peer) const
{
    auto it = m_peers.find(peer);
    return it != m_peers.end() && it->second.socket->state() == QLocalSocket::ConnectedState;
}

bool CMirrorServer::Send(int peer, uint32_t kind, const uint8_t* data, size_t length)
{
    auto it = m_peers.find(peer);
    if (it == m_peers.end())
        return false;
    Peer& p = it->second;
    // Hand what the socket holds to the kernel first, so that the stall check sees fresh state.
    p.socket->flush();
    if (Stalled(p) || p.queued - p.drained > kMaxQueued) {
        Drop(peer);
        return false;
    }
    uint8_t header[8];
    le::WriteU32(header, kind);
    le::WriteU32(header + 4, static_cast<uint32_t>(length));
    QByteArray message(reinterpret_cast<const char*>(header), 8);
    if (length > 0 && data)
        message.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
    if (p.socket->write(message) != message.size()) {
        Drop(peer);
        return false;
    }
    p.queued += message.size();
    p.pending.emplace_back(p.queued, Now());
    p.socket->flush();
    return true;
}

} // namespace torvo
