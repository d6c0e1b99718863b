/*
 * Feeds commands straight into CRemoteDispatcher, with a FakeRemoteHost behind it and a
 * RecordingConnection in front. It then compares the host's log of actions and the replies queued
 * to the peer. The tables pair each command and payload with the log and replies it must produce,
 * and a payload of another length is expected to produce neither. OnRemoteSessionState is called
 * directly to check what the dispatcher restores or stops when the session ends. RemoteState
 * carries the connection and the streaming flag between the dispatcher and the tests.
 */
#include "shell/AppFunctions.h"
#include "shell/IRemoteParameterSink.h"
#include "shell/RemoteState.h"
#include "support/RemoteFakes.h"
#include "torvo/CRemoteDispatcher.h"

#include <gtest/gtest.h>

#include <cmath>

using remote_test::FakeRemoteHost;
using remote_test::Message;
using remote_test::Parameter;
using remote_test::U16;
using remote_test::U32;
using Log = std::vector<std::string>;

namespace
{

// Every queued message is kept with a copy of its payload, so tests can compare replies by value
// after the call.
class RecordingConnection : public IRemoteConnection
{
  public:
    std::vector<Message> sent;
    void QueueMessage(uint32_t command, size_t length, const uint8_t* payload) override
    {
        sent.push_back({command, std::vector<uint8_t>(payload, payload + length)});
    }
};

class RemoteDispatcherTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Accepting queues a greeting. It is cleared so that expectations see only the replies to
        // the test's own commands.
        dispatcher.OnRemoteAccept(peer);
        peer.sent.clear();
    }
    void Send(uint32_t command, const std::vector<uint8_t>& payload = {})
    {
        dispatcher.OnRemoteCommand(command, payload.data(), payload.size());
    }

    FakeRemoteHost host;
    RecordingConnection peer;
    remote::RemoteState state;
    CRemoteDispatcher dispatcher{host, state};
};

} // namespace

TEST_F(RemoteDispatcherTest, AcceptedPeerGetsTheModeOfThePageShown)
{
    // A second dispatcher shares the same state. Accepting its connection makes that connection
    // the one RemoteState holds, and the greeting carries host.modeCode as two bytes.
    CRemoteDispatcher other(host, state);
    RecordingConnection second;
    host.modeCode = 2;
    other.OnRemoteAccept(second);
    EXPECT_EQ(second.sent, (std::vector<Message>{{0x1000, U16(2)}}));
    EXPECT_EQ(state.Connection(), &second);
}

TEST_F(RemoteDispatcherTest, CommandsWithRightAndWrongLengths)
{
    struct Case {
        uint32_t command;
        std::vector<uint8_t> payload;
        bool model;
        Log log;
        std::vector<Message> replies;
    };
    const std::vector<uint8_t> summary(104, 0x11);
    const std::vector<uint8_t> record(1578, 0x5A);
    // Each row gives the command, the payload, whether the host has a model, the expected host log
    // and the expected replies. The same command with a payload of another length does nothing,
    // and rows that need a model do nothing without one.
    const Case cases[] = {
        {0x1000, U32(0), false, {"hide"}, {}},
        {0x1000, U32(1), false, {}, {}}, // already shown
        {0x1000, U16(0), false, {}, {}},
        {0x1001, U32(0), false, {"disable"}, {}},
        {0x1001, {0, 0, 0, 0, 0}, false, {}, {}},
        {0x1002, U16(3), false, {"switch 3"}, {}},
        {0x1002, U16(0xFFFF), false, {"switch -1"}, {}}, // read as signed; the main window refuses it
        {0x1002, U32(3), false, {}, {}},
        {0x1004, {}, true, {}, {{0x1002, summary}}},
        {0x1004, {}, false, {}, {}},
        {0x1005, Parameter(0, 33.5f), true, {"set 4 33.5"}, {}},
        {0x1005, Parameter(0, 33.5f), false, {}, {}},
        {0x1005, U32(0), true, {}, {}},
        {0x1006, U16(1), true, {"mode 1"}, {}},
        {0x1006, U16(1), false, {}, {}},
        {0x1006, U32(1), true, {}, {}},
        {0x1007, {}, true, {"build", "push"}, {{0x1004, record}}},
        {0x1007, {}, false, {}, {}},
        {0x1009, U32(1), false, {"exit 1"}, {}},
        {0x1009, U32(0), false, {"exit 0"}, {}},
        {0x1009, U16(1), false, {}, {}},
        {0x100A, {}, false, {}, {{0x1006, U32(0x00020008)}}},
        {0x100B, {}, true, {}, {}},
        {0x0FFF, U32(1), true, {}, {}},
    };
    for (const Case& k : cases) {
        host.log.clear();
        peer.sent.clear();
        // The host is reset for each row, so 0x1000 with 1 is a no-op on an already shown window
        // and every row starts from the same state.
        host.shown = host.enabled = true;
        host.hasModel = k.model;
        host.aScanMode = AScanMode::Live;
        Send(k.command, k.payload);
        EXPECT_EQ(host.log, k.log) << std::hex << k.command << " length " << std::dec << k.payload.size();
        EXPECT_EQ(peer.sent, k.replies)
            << std::hex << k.command << " length " << std::dec << k.payload.size();
    }
}

TEST_F(RemoteDispatcherTest, StreamingSwitchesOnAndOffAndEndsWithThePeer)
{
    // A non-zero value turns streaming on. The 748-byte frame is then forwarded and the 700-byte
    // one is not.
    Send(0x1003, U32(1));
    EXPECT_TRUE(state.AScanStreaming());
    const std::vector<uint8_t> frame(748, 3);
    state.StreamAScanFrame(frame.data(), frame.size());
    state.StreamAScanFrame(frame.data(), 700); // not a frame
    EXPECT_EQ(peer.sent, (std::vector<Message>{{0x1001, frame}}));

    Send(0x1003, U32(0));
    EXPECT_FALSE(state.AScanStreaming());
    // Streaming is switched on again with 7, so that the session state call is what turns it off
    // and clears the connection.
    Send(0x1003, U32(7));
    dispatcher.OnRemoteSessionState(3);
    EXPECT_FALSE(state.AScanStreaming());
    EXPECT_EQ(state.Connection(), nullptr);
}

TEST_F(RemoteDispatcherTest, ParameterValuesAreConditionedByCode)
{
    struct Case {
        int16_t code;
        float value;
        int family;
        const char* expected; // empty: ignored
    };
    // Code 19 rounds to tens: 47 to 50, 44 to 40, -45 to -50. Codes 13, 22, 8, 16 and 23 round to
    // whole numbers with halves away from zero, so 2.5 goes to 3, -2.5 to -3 and 99.5 to 100.
    // Codes 2, 17 and 20 keep fractions. Some codes are ignored for some families, and codes 24
    // and -1, NaN and infinity log nothing.
    const Case cases[] = {
        {19, 47.0f, 0, "set 2 50"},
        {19, 44.0f, 0, "set 2 40"},
        {19, 45.0f, 1, "set 2 50"},
        {19, -45.0f, 0, "set 2 -50"},
        {13, 3.0f, 1, ""},
        {13, 2.5f, 0, "set 6 3"},
        {22, 99.5f, 1, "set 3 100"},
        {22, 99.4f, 2, "set 3 99"},
        {8, -2.5f, 1, "set 16 -3"},
        {2, 12.25f, 2, "set 8 12.25"},
        {20, 1.5f, 1, ""},
        {20, 1.5f, 2, "set 12 1.5"},
        {17, 3.75f, 0, "set 40 3.75"},
        {17, 3.75f, 1, ""},
        {16, 44.6f, 0, "set 28 45"},
        {10, 5.0f, 2, ""},
        {23, 2.5f, 2, "set 32 3"},
        {24, 1.0f, 0, ""},
        {-1, 1.0f, 0, ""},
        {0, NAN, 0, ""},
        {0, INFINITY, 0, ""},
    };
    for (const Case& k : cases) {
        host.log.clear();
        host.family = FamilyFromNumber(k.family).value();
        Send(0x1005, Parameter(k.code, k.value));
        const Log expected = *k.expected ? Log{k.expected} : Log{};
        EXPECT_EQ(host.log, expected) << "code " << k.code << " value " << k.value << " family " << k.family;
    }
}

TEST_F(RemoteDispatcherTest, ParameterChangesAreReportedWithTheirCode)
{
    // The relay passes the parameter number to the dispatcher, which reports it under its code: 40
    // goes out as 17 and 28 as 16. This is the inverse of the 0x1005 mapping above; 10 has no code
    // and sends nothing.
    torvo::RemoteParameterRelay relay;
    relay.SetTarget(&dispatcher);
    relay.ParameterChanged(40, 2.5f);
    relay.ParameterChanged(28, 60.0f);
    relay.ParameterChanged(10, 20.0f); // Reject has no code
    relay.SetTarget(nullptr);

    EXPECT_EQ(peer.sent,
              (std::vector<Message>{{0x1003, Parameter(17, 2.5f)}, {0x1003, Parameter(16, 60.0f)}}));

    // Once the session state call has been made, the dispatcher no longer reports changes, even
    // when called directly.
    dispatcher.OnRemoteSessionState(3);
    peer.sent.clear();
    dispatcher.ParameterChanged(4, 1.0f);
    EXPECT_TRUE(peer.sent.empty());
}

TEST_F(RemoteDispatcherTest, RunStateFollowsTheAllowedTransitions)
{
    struct Case {
        uint16_t requested;
        int current;
        int family;
        float display;
        int expected; // -1: refused
    };
    // Each row gives the requested mode, the current A-scan mode, the family, the value put at
    // host.values[11] and the expected mode. For example, mode 2 is granted from mode 1 when that
    // value is 0 but refused at 2.5 or for family 1, and the requests 4 and 0xFFFF are refused.
    const Case cases[] = {
        {0, 1, 0, 0, 0},  {0, 3, 1, 0, 0},    {0, 0, 0, 0, -1},    {1, 0, 2, 0, 1},  {1, 2, 0, 0, -1},
        {2, 1, 0, 0, 2},  {2, 3, 0, 2.4f, 2}, {2, 1, 0, 2.5f, -1}, {2, 1, 1, 0, -1}, {2, 0, 0, 0, -1},
        {2, 2, 0, 0, -1}, {3, 2, 0, 0, 3},    {3, 1, 0, 0, -1},    {4, 0, 0, 0, -1}, {0xFFFF, 1, 0, 0, -1},
    };
    for (const Case& k : cases) {
        host.log.clear();
        host.aScanMode = AScanModeFromNumber(uint32_t(k.current)).value();
        host.family = FamilyFromNumber(k.family).value();
        host.values[11] = k.display;
        Send(0x1006, U16(k.requested));
        const Log expected = k.expected < 0 ? Log{} : Log{"mode " + std::to_string(k.expected)};
        EXPECT_EQ(host.log, expected) << k.requested << " from " << k.current;
    }
}

TEST_F(RemoteDispatcherTest, SetupRecordsLoadOnlyAtTheirThreeSizes)
{
    struct Case {
        size_t size;
        int applyResult;
        Log log;
        std::vector<Message> replies;
    };
    const std::vector<uint8_t> summary(104, 0x11);
    // Only payloads of exactly 890, 1556 or 1578 bytes load, and one byte either side logs
    // nothing. Alarms go off before the apply. The row whose apply result is 1 is answered with an
    // empty 0x1005 instead of the summary.
    const Case cases[] = {
        {890, 0, {"alarms off", "apply 890 bare", "loaded"}, {{0x1002, summary}}},
        {1556, 0, {"alarms off", "apply 1556 with a-scan", "loaded"}, {{0x1002, summary}}},
        {1578, 1, {"alarms off", "apply 1578 with a-scan", "loaded"}, {{0x1005, {}}}},
        {889, 0, {}, {}},
        {1000, 0, {}, {}},
        {1579, 0, {}, {}},
        {0, 0, {}, {}},
    };
    for (const Case& k : cases) {
        host.log.clear();
        peer.sent.clear();
        host.applyResult = k.applyResult;
        Send(0x1008, std::vector<uint8_t>(k.size, 2));
        EXPECT_EQ(host.log, k.log) << k.size;
        EXPECT_EQ(peer.sent, k.replies) << k.size;
    }
}

TEST_F(RemoteDispatcherTest, PeerLeavingShowsAndEnablesTheWindowItHidAndDisabled)
{
    Send(0x1000, U32(0));
    Send(0x1001, U32(0));
    EXPECT_FALSE(host.shown);
    EXPECT_FALSE(host.enabled);
    host.log.clear();
    dispatcher.OnRemoteSessionState(4); // an error alone changes nothing
    EXPECT_TRUE(host.log.empty());
    dispatcher.OnRemoteSessionState(3);
    EXPECT_TRUE(host.shown);
    EXPECT_TRUE(host.enabled);
    // The window is enabled before it is shown, and both happen only because the dispatcher itself
    // hid and disabled it.
    EXPECT_EQ(host.log, (Log{"enable", "show"}));
}

TEST_F(RemoteDispatcherTest, PeerLeavingLeavesAWindowItDidNotTouch)
{
    host.enabled = false; // a modal dialog of the program's own, say
    // The window was disabled by something other than a command, so ending the session must leave
    // it alone and log nothing.
    dispatcher.OnRemoteSessionState(3);
    EXPECT_TRUE(host.log.empty());
}
