#pragma once
// The A-scan mirror's transport: a local socket "TorvoCopy" in the user's runtime folder, owner
// only. A peer writes 32-bit little-endian request words (1 subscribe, 0 unsubscribe); every
// message to it is a 32-bit little-endian kind, a 32-bit little-endian length, then the bytes.
// One connection is one peer window. Writes are queued and never block; a peer whose oldest
// queued message has not drained within the stall limit is dropped.
#include "screens/CMirrorHub.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <map>

class QLocalServer;
class QLocalSocket;

namespace torvo
{

class CMirrorServer : public QObject, private IMirrorTransport
{
    Q_OBJECT
  public:
    static constexpr int64_t kStallLimitMs = 2000;
    // Connections kept at once (the subscriber and idle ones); more drop the oldest idle one.
    static constexpr int kMaxPeers = 16;

    explicit CMirrorServer(QObject* parent = nullptr);
    ~CMirrorServer() override;

    // Listens at `path` (default: DefaultPath()); false with a reason on standard error.
    bool Listen(const QString& path = QString());
    QString Path() const { return m_path; }
    CMirrorHub& Hub() { return m_hub; }

    // $XDG_RUNTIME_DIR/TorvoCopy, or the same name in a private folder of the user's.
    static QString DefaultPath();

    // Test seam: monotonic milliseconds of the caller's.
    void SetClockForTesting(std::function<int64_t()> clock) { m_clock = std::move(clock); }
    int PeerCount() const { return static_cast<int>(m_peers.size()); }

  private:
    struct Peer {
        QLocalSocket* socket = nullptr;
        QByteArray input;
        // Queued messages not yet taken by the peer: end offset in the written stream, queue time.
        std::deque<std::pair<int64_t, int64_t>> pending;
        int64_t queued = 0;  // bytes handed to the socket
        int64_t drained = 0; // bytes the socket has passed on
    };

    bool IsPeer(int peer) const override;
    bool Send(int peer, uint32_t kind, const uint8_t* data, size_t length) override;

    void OnNewConnection();
    void OnReadyRead(int id);
    void OnBytesWritten(int id, qint64 n);
    void Drop(int id);
    bool Stalled(const Peer& p);
    int64_t Now();

    QLocalServer* m_server = nullptr;
    QString m_path;
    CMirrorHub m_hub;
    std::map<int, Peer> m_peers;
    int m_nextId = 1;
    QElapsedTimer m_elapsed;
    std::function<int64_t()> m_clock;
};

} // namespace torvo
