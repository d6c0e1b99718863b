/*
 * Drives a CWorkSocket over a scripted FakeSocketIo and checks what reaches the wire and the
 * callbacks. Each test builds a Connection, scripts the fake with chunked or blocked sends, pushed
 * inbound bytes, closes or errors, and then calls OnReceive, OnSend or QueueMessage directly. It
 * reads back io.sent, the received messages and the state changes. Outgoing bytes are split back
 * into messages with SplitFrames, so whole frames and their order can be compared.
 */
#include "support/RemoteFakes.h"
#include "torvo/CWorkSocket.h"

#include <gtest/gtest.h>

#include <numeric>

using remote_test::FakeSocketIo;
using remote_test::Frame;
using remote_test::Message;
using remote_test::SplitFrames;

namespace
{

// The members are declared in construction order: io comes before work because work is given a
// reference to it. The constructor's initializer for work replaces the default one, so the limits
// reach the queue.
struct Connection {
    FakeSocketIo io;
    CWorkSocket work{io};
    std::vector<Message> received;
    std::vector<int> states;

    explicit Connection(const RemoteSendQueue::Limits& limits = {}) : work(io, limits)
    {
        // Every state change and every delivered message is recorded, so a test can check both
        // what arrived and that no state change happened.
        work.SetCallbacks([this](int s) { states.push_back(s); },
                          [this](uint32_t c, const uint8_t* p, size_t n) {
                              received.push_back({c, std::vector<uint8_t>(p, p + n)});
                          });
    }
    // Lets the socket drain everything that is queued.
    void Drain()
    {
        // The cap of 10000 calls turns a queue that never empties into a failed expectation rather
        // than a hung test.
        for (int i = 0; i < 10000 && !work.Queue().Empty(); ++i)
            work.OnSend();
    }
};

// The bytes differ between 256-byte blocks: byte 0 is 0 and byte 256 is (1792 + 1) mod 256 = 1. A
// block sent twice or out of place therefore does not compare equal.
std::vector<uint8_t> Counting(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 7 + i / 256);
    return v;
}

} // namespace

TEST(RemoteConnection, LargeMessageArrivesWholeAndInOrderThroughAStingySocket)
{
    Connection c;
    c.io.sendChunk = 1000;
    c.io.alternateBlock = true;
    const auto big = Counting(20000);
    c.work.QueueMessage(0x1004, big.size(), big.data());
    c.work.QueueMessage(0x1006, 4, remote_test::U32(0x00020008).data());
    c.Drain();

    const auto frames = SplitFrames(c.io.sent);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], (Message{0x1004, big}));
    EXPECT_EQ(frames[1], (Message{0x1006, remote_test::U32(0x00020008)}));
    // Every piece handed to the socket stays within kSendPieceSize, even for the 20000-byte
    // payload.
    for (size_t offered : c.io.offered)
        EXPECT_LE(offered, remote::kSendPieceSize);
    EXPECT_TRUE(c.states.empty());
}

TEST(RemoteConnection, ReplyQueuedDuringAHalfReceivedFrameWaitsForIt)
{
    Connection c;
    const auto incoming = Frame(0x1008, Counting(1578));
    // Only the first 700 bytes arrive, leaving the frame half read when the reply is queued.
    // Nothing may be sent until the rest arrives and the incoming message is delivered.
    c.io.Push(std::vector<uint8_t>(incoming.begin(), incoming.begin() + 700));
    c.work.OnReceive();
    c.work.QueueMessage(0x1003, 8, remote_test::Parameter(0, 12.5f).data());
    EXPECT_TRUE(c.io.sent.empty());

    c.io.Push(std::vector<uint8_t>(incoming.begin() + 700, incoming.end()));
    c.work.OnReceive();
    ASSERT_EQ(c.received.size(), 1u);
    EXPECT_EQ(c.received[0].payload.size(), 1578u);
    EXPECT_EQ(SplitFrames(c.io.sent), (std::vector<Message>{{0x1003, remote_test::Parameter(0, 12.5f)}}));
}

TEST(RemoteConnection, BrokenStreamsEndTheConnection)
{
    struct Case {
        const char* name;
        void (*setup)(FakeSocketIo&);
    };
    const Case cases[] = {
        {"payload above the limit",
         [](FakeSocketIo& io) {
             // The header holds the command and then a length no frame may have, so the connection
             // must end on the header alone.
             std::vector<uint8_t> h(8);
             remote::WriteU32(h.data(), 0x1008);
             remote::WriteU32(h.data() + 4, 0xFFFFFFFF);
             io.Push(h);
         }},
        {"peer closes mid-frame",
         [](FakeSocketIo& io) {
             // Six bytes arrive, fewer than a full eight-byte header, before the peer closes.
             io.Push({0x08, 0x10, 0, 0, 4, 0});
             io.peerClosed = true;
         }},
        {"receive error", [](FakeSocketIo& io) { io.receiveFails = true; }},
    };
    for (const Case& k : cases) {
        Connection c;
        k.setup(c.io);
        c.work.OnReceive();
        EXPECT_TRUE(c.io.closed) << k.name;
        EXPECT_TRUE(c.work.IsClosed()) << k.name;
        // Each broken stream reports the error first and then the close, once each.
        EXPECT_EQ(c.states, (std::vector<int>{CWorkSocket::kStateError, CWorkSocket::kStateClosed}))
            << k.name;
        EXPECT_TRUE(c.received.empty()) << k.name;
        // Nothing goes out on a dead connection.
        c.work.QueueMessage(0x1006, 0, nullptr);
        EXPECT_TRUE(c.io.sent.empty()) << k.name;
    }
}

TEST(RemoteConnection, HeldFramesWaitAndLeaveTheNextOneInTheSocket)
{
    Connection c;
    bool open = false;
    c.work.SetDispatchGate([&](uint32_t) { return open; });
    c.io.Push(Frame(0x1003, remote_test::U32(1)));
    c.io.Push(Frame(0x100A));
    c.work.OnReceive();
    EXPECT_TRUE(c.received.empty());
    EXPECT_TRUE(c.work.IsHolding());
    // Frame(0x100A) carries no payload, so the eight bytes left are its whole header. A held frame
    // stops the reader before it takes the next one.
    EXPECT_EQ(c.io.inbound.size(), 8u); // the second frame was not read

    // One command per call, so that the owner's event loop runs between two of them.
    open = true;
    c.work.OnReceive();
    EXPECT_EQ(c.received, (std::vector<Message>{{0x1003, remote_test::U32(1)}}));
    EXPECT_TRUE(c.work.IsHolding());
    c.work.OnReceive();
    EXPECT_EQ(c.received, (std::vector<Message>{{0x1003, remote_test::U32(1)}, {0x100A, {}}}));
    EXPECT_FALSE(c.work.IsHolding());
}

TEST(RemoteConnection, AHandlerThatPumpsEventsDoesNotSeeTheNextCommand)
{
    Connection c;
    std::vector<uint32_t> order;
    // These callbacks replace the ones set by Connection, so received stays empty here and order
    // records the entry and exit of each handler call.
    c.work.SetCallbacks(nullptr, [&](uint32_t command, const uint8_t*, size_t) {
        order.push_back(command);
        if (command == 0x1002)
            c.work.OnReceive(); // a nested event loop delivering the socket notice
        order.push_back(command | 0x10000);
    });
    c.io.Push(Frame(0x1002, remote_test::U16(1)));
    c.io.Push(Frame(0x100A));
    c.work.OnReceive();
    c.work.OnReceive();
    // The nested OnReceive delivers nothing: 0x100A enters only after the 0x1002 handler has
    // returned, on the second outer call.
    EXPECT_EQ(order, (std::vector<uint32_t>{0x1002, 0x11002, 0x100A, 0x1100A}));
}

TEST(RemoteConnection, APeerThatStopsReadingLosesAScanFramesFirstThenTheConnection)
{
    RemoteSendQueue::Limits limits;
    limits.maxBytes = 16 * 1024;
    limits.maxWaitingAScan = 4;
    limits.maxDropsWithoutProgress = 20;
    Connection c(limits);
    c.io.sendBlocked = true;

    const std::vector<uint8_t> ascan(remote::kAScanFrameSize, 0xA5);
    c.work.QueueMessage(0x1000, 2, remote_test::U16(5).data());
    for (int i = 0; i < 10; ++i)
        c.work.QueueMessage(0x1001, ascan.size(), ascan.data());
    c.work.QueueMessage(0x1003, 8, remote_test::Parameter(0, 1).data());
    EXPECT_LE(c.work.Queue().QueuedBytes(), limits.maxBytes);
    // Of ten queued A-scan frames, only maxWaitingAScan (four) stay waiting and the other six are
    // dropped. The 0x1000 and 0x1003 messages are kept.
    EXPECT_EQ(c.work.Queue().DroppedAScanFrames(), 6u);

    // When the peer reads again, the other messages are all there, in order.
    c.io.sendBlocked = false;
    c.Drain();
    std::vector<uint32_t> commands;
    for (const Message& m : SplitFrames(c.io.sent))
        commands.push_back(m.command);
    EXPECT_EQ(commands, (std::vector<uint32_t>{0x1000, 0x1001, 0x1001, 0x1001, 0x1001, 0x1003}));

    // A peer that never reads again is given up after a run of dropped frames.
    c.io.sendBlocked = true;
    // The 100-call bound ends the loop even if the connection stays open; the expectations below
    // then check that the drop limit closed it.
    for (int i = 0; i < 100 && !c.work.IsClosed(); ++i)
        c.work.QueueMessage(0x1001, ascan.size(), ascan.data());
    EXPECT_TRUE(c.work.IsClosed());
    EXPECT_TRUE(c.io.closed);
}

TEST(RemoteConnection, OtherMessagesBeyondTheLimitEndTheConnection)
{
    RemoteSendQueue::Limits limits;
    limits.maxBytes = 8 * 1024;
    Connection c(limits);
    c.io.sendBlocked = true;
    const std::vector<uint8_t> record(remote::kSetupSizeWithComment, 1);
    // Records of kSetupSizeWithComment bytes soon pass the 8 KiB limit while nothing is sent. They
    // are not A-scan frames, and the connection closes with its queue emptied to zero bytes.
    for (int i = 0; i < 10 && !c.work.IsClosed(); ++i)
        c.work.QueueMessage(0x1004, record.size(), record.data());
    EXPECT_TRUE(c.work.IsClosed());
    EXPECT_EQ(c.work.Queue().QueuedBytes(), 0u);
}
