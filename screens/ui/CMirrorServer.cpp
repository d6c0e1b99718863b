#include "screens/ui/CMirrorServer.h"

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

void PutU32(char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
} // namespace

CMirrorServer::CMirrorServer(QObject* parent) : QObject(parent), hub_(*this)
{
    elapsed_.start();
}

CMirrorServer::~CMirrorServer()
{
    for (auto& [id, p] : peers_) {
        p.socket->disconnect(this);
        p.socket->abort();
        delete p.socket;
    }
    peers_.clear();
    if (server_)
        server_->close();
}

QString CMirrorServer::DefaultPath()
{
    return PrivateSocketPath(QStringLiteral("TorvoCopy"));
}

bool CMirrorServer::Listen(const QString& path)
{
    path_ = path.isEmpty() ? DefaultPath() : path;
    if (path_.isEmpty()) {
        std::fprintf(stderr, "Torvo: no private folder for the A-scan mirror socket; the mirror is off\n");
        return false;
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // One program instance runs at a time (its lock), so a socket left at the path is stale.
    QLocalServer::removeServer(path_);
    if (!server_->listen(path_)) {
        std::fprintf(stderr, "Torvo: the A-scan mirror cannot listen at %s: %s\n",
                     QFile::encodeName(path_).constData(), server_->errorString().toLocal8Bit().constData());
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &CMirrorServer::OnNewConnection);
    return true;
}

int64_t CMirrorServer::Now()
{
    return clock_ ? clock_() : elapsed_.elapsed();
}

void CMirrorServer::OnNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Only the user's own programs: the socket's mode says so, the peer's credentials confirm it.
        if (!PeerIsSameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Every connection holds a socket; past the cap the oldest one that is not subscribed
        // goes, so idle connections cannot pile up.
        while (static_cast<int>(peers_.size()) >= kMaxPeers) {
            const int subscriber = hub_.Subscriber();
            const auto oldest = std::find_if(peers_.begin(), peers_.end(),
                                             [subscriber](const auto& e) { return e.first != subscriber; });
            Drop(oldest->first);
        }
        const int fd = static_cast<int>(socket->socketDescriptor());
        const int size = kSendBuffer;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        const int id = nextId_++;
        peers_[id].socket = socket;
        connect(socket, &QLocalSocket::readyRead, this, [this, id] { OnReadyRead(id); });
        connect(socket, &QLocalSocket::bytesWritten, this, [this, id](qint64 n) { OnBytesWritten(id, n); });
        connect(socket, &QLocalSocket::disconnected, this, [this, id] { Drop(id); });
    }
}

void CMirrorServer::OnReadyRead(int id)
{
    auto it = peers_.find(id);
    if (it == peers_.end())
        return;
    Peer& p = it->second;
    p.input += p.socket->readAll();
    const size_t used = hub_.OnRequestBytes(id, reinterpret_cast<const uint8_t*>(p.input.constData()),
                                            static_cast<size_t>(p.input.size()));
    if (peers_.find(id) == peers_.end())
        return; // dropped while answering
    p.input.remove(0, static_cast<qsizetype>(used));
}

void CMirrorServer::OnBytesWritten(int id, qint64 n)
{
    auto it = peers_.find(id);
    if (it == peers_.end())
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
    auto it = peers_.find(id);
    if (it == peers_.end())
        return;
    QLocalSocket* socket = it->second.socket;
    peers_.erase(it);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    hub_.OnPeerGone(id);
}

bool CMirrorServer::IsPeer(int peer) const
{
    auto it = peers_.find(peer);
    return it != peers_.end() && it->second.socket->state() == QLocalSocket::ConnectedState;
}

bool CMirrorServer::Send(int peer, uint32_t kind, const uint8_t* data, size_t length)
{
    auto it = peers_.find(peer);
    if (it == peers_.end())
        return false;
    Peer& p = it->second;
    // Hand what the socket holds to the kernel first, so that the stall check sees fresh state.
    p.socket->flush();
    if (Stalled(p) || p.queued - p.drained > kMaxQueued) {
        Drop(peer);
        return false;
    }
    char header[8];
    PutU32(header, kind);
    PutU32(header + 4, static_cast<uint32_t>(length));
    QByteArray message(header, 8);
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
