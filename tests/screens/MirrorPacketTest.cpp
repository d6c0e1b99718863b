// The mirror packet's bytes, and the subscription rules of the mirror hub.
#include "screens/MirrorPacket.h"
#include "screens/CMirrorHub.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

using namespace torvo;

namespace
{

// One parameterised packet case: the name becomes the test name, then the family, the measurement
// value, the state, the requested sample count and the expected packet length in bytes.
struct PacketCase {
    const char* name;
    MeasuringFamily mode;
    int measValue, state, samples;
    size_t length;
};

class MirrorPacketLength : public ::testing::TestWithParam<PacketCase>
{
};

TEST_P(MirrorPacketLength, EndsWhereTheReadoutSays)
{
    const PacketCase& c = GetParam();
    std::vector<uint16_t> samples(320);
    // Samples run 0 to 150 and repeat, so neighbouring words differ and a copy shifted by one
    // sample would fail the check.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint16_t>(i % 151);
    MirrorPacketFields f;
    f.screenMode = c.mode;
    f.units = UnitSystem::Imperial;
    f.display = DisplayMode::Rf;
    f.sampleCount = c.samples;
    f.samples = samples.data();
    f.measValue = c.measValue;
    f.state = c.state;
    f.value = 12.5f;
    // The buffer is filled with 0xEE first, so the final check can see any byte written past the
    // packet.
    std::vector<uint8_t> out(kMirrorBufferSize, 0xEE);
    const size_t n = BuildMirrorPacket(f, out.data(), out.size());
    ASSERT_EQ(n, c.length);
    // Header: family number, then units (1 for Imperial), display (3 for Rf), and a little-endian
    // sample count clamped to 320.
    EXPECT_EQ(out[0], FamilyNumber(c.mode));
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 3);
    const int count = std::min(c.samples, 320);
    EXPECT_EQ(out[3] | out[4] << 8, count);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(out[5 + 2 * i] | out[6 + 2 * i] << 8, samples[static_cast<size_t>(i)]) << i;
    // After the samples, flaw detection adds one measValue byte. The state byte follows unless it
    // is flaw detection with measValue 0, and a 4-byte float follows only when the state is 0.
    size_t at = 5 + 2 * static_cast<size_t>(count);
    if (c.mode == MeasuringFamily::FlawDetection) {
        EXPECT_EQ(out[at++], c.measValue);
    }
    if (c.mode != MeasuringFamily::FlawDetection || c.measValue != 0) {
        EXPECT_EQ(out[at++], c.state);
        if (c.state == 0) {
            float v = 0;
            std::memcpy(&v, &out[at], 4);
            EXPECT_EQ(v, 12.5f);
            at += 4;
        }
    }
    EXPECT_EQ(at, n);
    EXPECT_EQ(out[n], 0xEE) << "nothing written past the packet";
}

// Each length is 5 header bytes, 2 bytes per sample, then the tail. For example, FlawValue is 5 +
// 640 + 1 + 1 + 4 = 651, and 5000 requested samples clamp to 320, giving the same 651.
INSTANTIATE_TEST_SUITE_P(
    Cases, MirrorPacketLength,
    ::testing::Values(
        PacketCase{"FlawMeasValueOff", MeasuringFamily::FlawDetection, 0, 0, 320, 5 + 640 + 1},
        PacketCase{"FlawSaturated", MeasuringFamily::FlawDetection, 6, 1, 320, 5 + 640 + 2},
        PacketCase{"FlawBelowThreshold", MeasuringFamily::FlawDetection, 6, 2, 320, 5 + 640 + 2},
        PacketCase{"FlawValue", MeasuringFamily::FlawDetection, 6, 0, 320, 5 + 640 + 6},
        PacketCase{"ThicknessNoReading", MeasuringFamily::Thickness, 0, 1, 320, 5 + 640 + 1},
        PacketCase{"CorrosionReading", MeasuringFamily::Corrosion, 0, 0, 320, 5 + 640 + 5},
        PacketCase{"ShortRange", MeasuringFamily::Thickness, 0, 0, 57, 5 + 114 + 5},
        PacketCase{"CountAboveTheFrameIsClamped", MeasuringFamily::FlawDetection, 6, 0, 5000, 651}),
    [](const auto& test) { return std::string(test.param.name); });

// A buffer smaller than kMirrorBufferSize gives 0 bytes. Default fields carry a count but no
// sample pointer, and they also give 0 bytes.
TEST(MirrorPacket, RefusesASmallBufferOrMissingSamples)
{
    MirrorPacketFields f;
    f.sampleCount = 10;
    uint8_t small[100];
    EXPECT_EQ(BuildMirrorPacket(f, small, sizeof small), 0u);
    std::vector<uint8_t> out(kMirrorBufferSize);
    EXPECT_EQ(BuildMirrorPacket(f, out.data(), out.size()), 0u) << "samples missing";
}

// A transport that records messages and lets tests close peers or make sends fail.
class FakeTransport : public IMirrorTransport
{
  public:
    // Maps each peer to whether its window is open; a peer missing from the map counts as closed.
    std::map<int, bool> open;
    // Records the peer and message kind of every send that succeeded.
    std::vector<std::pair<int, uint32_t>> sent;
    // While set, every Send fails as if the transport dropped it.
    bool fail = false;
    bool IsPeer(int peer) const override
    {
        auto it = open.find(peer);
        return it != open.end() && it->second;
    }
    bool Send(int peer, uint32_t kind, const uint8_t*, size_t) override
    {
        if (fail || !IsPeer(peer))
            return false;
        sent.emplace_back(peer, kind);
        return true;
    }
};

TEST(MirrorHub, OneSubscriberAtATime)
{
    FakeTransport t;
    t.open = {{1, true}, {2, true}};
    CMirrorHub hub(t);
    // The subscriber's own second request is refused, and peer 2 is refused while peer 1 holds the
    // subscription.
    hub.OnRequest(1, 1);
    hub.OnRequest(1, 1); // its own window is the live subscriber
    hub.OnRequest(2, 1);
    using P = std::pair<int, uint32_t>;
    EXPECT_EQ(t.sent, (std::vector<P>{{1, kMirrorAccepted}, {1, kMirrorRefused}, {2, kMirrorRefused}}));
    EXPECT_EQ(hub.Subscriber(), 1);

    // A 0 word unsubscribes only when it comes from the subscriber itself.
    hub.OnRequest(2, 0); // not the subscriber: nothing changes
    hub.OnRequest(1, 7); // unknown word: nothing
    EXPECT_EQ(hub.Subscriber(), 1);
    hub.OnRequest(1, 0);
    EXPECT_EQ(hub.Subscriber(), 0);

    // A subscriber whose window has gone is forgotten and the next peer accepted.
    hub.OnRequest(2, 1);
    // Peer 2 subscribes and its window then closes. The hub checks IsPeer on the next request,
    // drops peer 2 and accepts peer 1.
    t.open[2] = false;
    t.sent.clear();
    hub.OnRequest(1, 1);
    EXPECT_EQ(t.sent, (std::vector<P>{{1, kMirrorAccepted}}));
}

TEST(MirrorHub, PacketsAndTeardownGoToTheSubscriberOnly)
{
    FakeTransport t;
    t.open = {{1, true}, {2, true}};
    CMirrorHub hub(t);
    const uint8_t bytes[3] = {1, 2, 3};
    // With no subscriber, neither a packet nor a teardown reaches the transport.
    hub.SendPacket(bytes, 3); // nobody subscribed
    hub.SendTeardown();
    EXPECT_TRUE(t.sent.empty());

    hub.OnRequest(2, 1);
    hub.SendPacket(bytes, 3);
    hub.SendTeardown();
    using P = std::pair<int, uint32_t>;
    EXPECT_EQ(t.sent, (std::vector<P>{{2, kMirrorAccepted}, {2, kMirrorAScan}, {2, kMirrorTeardown}}));
    EXPECT_EQ(hub.Subscriber(), 2) << "the teardown notice keeps the subscription";

    t.fail = true; // dropped by the transport: the subscriber is forgotten
    hub.SendPacket(bytes, 3);
    t.fail = false;
    EXPECT_EQ(hub.Subscriber(), 0);
}

} // namespace
