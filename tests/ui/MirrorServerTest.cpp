// The mirror socket as a peer program sees it: framed replies, one subscriber, packets, a peer
// that stops reading, the teardown notice, and who may connect.
#include "ControlsTestSupport.h"
#include "support/TempDir.h"

#include "screens/ui/CMirrorServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>

using namespace torvo;

namespace
{

// One framed message: its kind word and the payload that follows it.
struct Message {
    uint32_t kind = 0;
    QByteArray data;
};

// Little-endian: bytes 01 00 00 00 read as 1.
uint32_t U32(const char* p)
{
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// A peer: one connection, one window.
class Peer
{
  public:
    // Connects, waits up to 2 s, then runs events so the server in this same thread accepts the
    // connection.
    explicit Peer(const QString& path)
    {
        socket.connectToServer(path);
        EXPECT_TRUE(socket.waitForConnected(2000));
        Pump();
    }
    // Sends the word as four little-endian bytes; in these tests 1 is answered with kind 1 for the
    // subscriber and kind 2 for a refused peer, and 0 gives up the subscription.
    void Request(uint32_t word)
    {
        char b[4] = {char(word & 0xFF), char(word >> 8 & 0xFF), char(word >> 16 & 0xFF), char(word >> 24)};
        socket.write(b, 4);
        socket.flush();
        Pump();
    }
    // Waits briefly for `count` messages in all.
    std::vector<Message> Take(size_t count, int waitMs = 2000)
    {
        QElapsedTimer t;
        t.start();
        // The loop stops once `count` messages have been framed in total or the wait has run out,
        // whichever comes first.
        while (messages.size() < count && t.elapsed() < waitMs) {
            Pump();
            socket.waitForReadyRead(20);
            Read();
        }
        Read();
        auto out = messages;
        messages.clear();
        return out;
    }
    // The server runs on this thread, so its slots only run while events are processed here.
    static void Pump()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Each frame is a kind word, a length word and then that many payload bytes. A partial frame
    // stays in `input` until the rest arrives. For example, 12 buffered bytes with length 4 yield
    // one message and leave `input` empty.
    void Read()
    {
        input += socket.readAll();
        while (input.size() >= 8) {
            const uint32_t length = U32(input.constData() + 4);
            if (input.size() < 8 + qsizetype(length))
                break;
            messages.push_back({U32(input.constData()), input.mid(8, length)});
            input.remove(0, 8 + length);
        }
    }

    QLocalSocket socket;
    QByteArray input;
    std::vector<Message> messages;
};

class MirrorServer : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        controls_test::EnsureApp();
        ASSERT_TRUE(server.Listen(QString::fromStdString((dir.Path() / "TorvoCopy").string())));
        // The injected clock lets the stall test move time by hand.
        server.SetClockForTesting([this] { return now; });
    }
    torvo::test::TempDir dir;
    CMirrorServer server;
    int64_t now = 0;
};

TEST_F(MirrorServer, SocketIsTheOwnersOnly)
{
    struct stat st {
    };
    ASSERT_EQ(::stat(QFile::encodeName(server.Path()).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // No group or other permission bits are set on the socket.
    EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;
}

TEST_F(MirrorServer, AcceptsOnePeerRefusesASecondAndFramesEveryMessage)
{
    Peer first(server.Path());
    Peer second(server.Path());
    first.Request(1);
    second.Request(1);
    auto a = first.Take(1);
    auto b = second.Take(1);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0].kind, 1u);
    EXPECT_TRUE(a[0].data.isEmpty());
    // The second peer is refused with kind 2 while the first holds the subscription.
    EXPECT_EQ(b[0].kind, 2u);

    const uint8_t packet[7] = {1, 0, 0, 1, 0, 9, 0};
    server.Hub().SendPacket(packet, sizeof packet);
    server.Hub().SendTeardown();
    a = first.Take(2);
    ASSERT_EQ(a.size(), 2u);
    // The packet arrives with kind 0 and its bytes unchanged, and the teardown notice arrives with
    // kind 3.
    EXPECT_EQ(a[0].kind, 0u);
    EXPECT_EQ(a[0].data, QByteArray(reinterpret_cast<const char*>(packet), 7));
    EXPECT_EQ(a[1].kind, 3u);
    EXPECT_TRUE(second.Take(1, 200).empty()) << "only the subscriber hears";

    // The first peer leaves: the second one may subscribe now.
    first.Request(0);
    second.Request(1);
    b = second.Take(1);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].kind, 1u);
}

TEST_F(MirrorServer, APeerThatClosesIsForgotten)
{
    {
        Peer gone(server.Path());
        gone.Request(1);
        ASSERT_EQ(gone.Take(1).size(), 1u);
    }
    // Lets the server notice the closed connection before the next peer connects.
    Peer::Pump();
    Peer next(server.Path());
    next.Request(1);
    auto m = next.Take(1);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].kind, 1u);
}

TEST_F(MirrorServer, IdleConnectionsAreCappedByDroppingTheOldestButNeverTheSubscriber)
{
    // The subscriber connects first, so it is the oldest of all.
    Peer subscriber(server.Path());
    subscriber.Request(1);
    ASSERT_EQ(subscriber.Take(1).size(), 1u);
    std::vector<std::unique_ptr<Peer>> idle;
    // Together with the subscriber this makes kMaxPeers + 4 connections, so four idle ones must
    // go, and the test checks the four oldest.
    for (int i = 0; i < CMirrorServer::kMaxPeers + 3; ++i)
        idle.push_back(std::make_unique<Peer>(server.Path()));
    Peer::Pump();
    EXPECT_EQ(server.PeerCount(), CMirrorServer::kMaxPeers);
    for (int i = 0; i < 4; ++i) {
        idle[size_t(i)]->socket.waitForDisconnected(500);
        EXPECT_EQ(idle[size_t(i)]->socket.state(), QLocalSocket::UnconnectedState) << "idle peer " << i;
    }
    EXPECT_EQ(idle.back()->socket.state(), QLocalSocket::ConnectedState);
    const uint8_t packet[3] = {1, 2, 3};
    server.Hub().SendPacket(packet, sizeof packet);
    // The subscriber, the oldest connection of all, still receives packets.
    EXPECT_EQ(subscriber.Take(1).size(), 1u) << "the subscriber was dropped";
}

TEST_F(MirrorServer, APeerThatStopsReadingIsDroppedAfterTheStallLimit)
{
    Peer slow(server.Path());
    int small = 4096;
    ::setsockopt(int(slow.socket.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    slow.Request(1);
    ASSERT_EQ(slow.Take(1).size(), 1u);
    // A one-byte read buffer stops Qt from draining the socket on the peer's behalf.
    slow.socket.setReadBufferSize(1);

    // The peer reads nothing more; packets keep coming until the socket backs up.
    std::vector<uint8_t> packet(651, 0x55);
    int sent = 0;
    // Sending stops once the server drops the subscriber, or after 2000 packets.
    for (; sent < 2000 && server.Hub().Subscriber() != 0; ++sent) {
        server.Hub().SendPacket(packet.data(), packet.size());
        if (sent == 200)
            now += CMirrorServer::kStallLimitMs - 1; // not yet
        if (sent == 400)
            now += 2; // past the limit
    }
    EXPECT_EQ(server.Hub().Subscriber(), 0) << "never dropped after " << sent << " packets";
    // A drop at or before packet 400 would mean the peer was dropped before the stall limit
    // passed.
    EXPECT_GT(sent, 400) << "dropped before the stall limit";
    Peer::Pump();
    EXPECT_EQ(server.PeerCount(), 0);
}

} // namespace
