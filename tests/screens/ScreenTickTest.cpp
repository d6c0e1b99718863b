// The measurement screen's tick against a real set-up model, a scripted instrument and a recording
// screen: its order, the lost instrument, freezing, leaving, the thickness readout, the alarm
// outputs and the mirror packet.
#include "model/ModelServices.h"
#include "screens/CMirrorHub.h"
#include "screens/CScreenTick.h"
#include "support/NewModel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace torvo;

namespace
{

using Log = std::vector<std::string>;

// Scripted instrument link that logs each flush, acquire (with the family number), alarm write and
// register write. AcquireFrame returns answer and copies next into the frame only when answer is
// nonzero.
class ScriptedLink : public IScreenLink
{
  public:
    explicit ScriptedLink(Log& log) : m_log(log) {}
    // Setting 0 makes the frame read fail.
    int answer = 1;
    bool lost = true; // what the link's own rule says when a frame read fails
    AcquisitionFrame next{};
    int FlushPendingRegisters() override
    {
        m_log.push_back("flush");
        return 1;
    }
    int AcquireFrame(AcquisitionFrame& frame, MeasuringFamily family) override
    {
        m_log.push_back("acquire " + std::to_string(FamilyNumber(family)));
        if (answer)
            frame = next;
        return answer;
    }
    bool IsLost() override { return lost; }
    int SetAlarmOutputs(bool a, bool b) override
    {
        m_log.push_back(std::string("alarm ") + (a ? "1" : "0") + (b ? "1" : "0"));
        return 1;
    }
    int WriteRegister(uint16_t reg, uint8_t value) override
    {
        m_log.push_back("register " + std::to_string(reg) + "=" + std::to_string(value));
        return 1;
    }

  private:
    Log& m_log;
};

// Keeps the last readout line, big text and highlight, and logs LEDs, the lost notice and the
// leave request. It reports the readout panel as hidden with no page.
class RecordingView : public IScreenView
{
  public:
    explicit RecordingView(Log& log) : m_log(log) {}
    std::u16string line;
    std::u16string bigText;
    int bigHighlight = -1;
    void SetReadoutLine(const std::u16string& text) override { line = text; }
    void SetLed(int gate, bool on) override
    {
        m_log.push_back("led " + std::to_string(gate) + (on ? " on" : " off"));
    }
    void SetBigText(const std::u16string& text, int highlight) override
    {
        bigText = text;
        bigHighlight = highlight;
    }
    void SetBigTextHighlight(int highlight) override { bigHighlight = highlight; }
    void SetStaticText(int, const std::u16string&) override {}
    bool ReadoutPanelVisible() override { return false; }
    int ReadoutPanelPage() override { return -1; }
    void RedrawReadoutPanel() override {}
    void InstrumentLost() override { m_log.push_back("lost"); }
    void LeaveScreen(PageExit exit) override { m_log.push_back("leave " + std::to_string(int(exit))); }

  private:
    Log& m_log;
};

// Mirror transport with a single peer, number 1. Every send succeeds, and only A-scan packets are
// kept, byte for byte.
class OnePeer : public IMirrorTransport
{
  public:
    std::vector<std::vector<uint8_t>> packets;
    bool IsPeer(int peer) const override { return peer == 1; }
    bool Send(int, uint32_t kind, const uint8_t* data, size_t length) override
    {
        if (kind == kMirrorAScan)
            packets.emplace_back(data, data + length);
        return true;
    }
};

// Text lookup handed to CScreenTick; a number missing from the map gives an empty string.
std::u16string Texts(int n)
{
    static const std::map<int, std::u16string> texts = {
        {10, u"mm"}, {15, u"in"}, {13, u"us"}, {176, u"< Threshold"}};
    auto it = texts.find(n);
    return it == texts.end() ? std::u16string() : it->second;
}

class ScreenTick : public ::testing::Test
{
  protected:
    void Build(int family)
    {
        // Builds a fresh model for the family and a tick over that model's parts, wired to the
        // scripted link, the recording view and the hub.
        model = NewModel(services, 0, FamilyFromNumber(family).value(), 0);
        tick = std::make_unique<CScreenTick>(ScreenTickModel::Of(*model), link, view,
                                             FamilyFromNumber(family).value(), Texts, nullptr, &hub);
    }
    // Peer 1 subscribes before each test so that A-scan packets reach OnePeer.
    void SetUp() override { hub.OnRequest(1, 1); }
    // Enables parameter n before setting its value.
    void Set(int n, float x)
    {
        CKamselParam* p = model->Params().Param(static_cast<ParamId>(n));
        p->SetEnabled(1);
        p->SetValue(x);
    }

    Log log;
    ScriptedLink link{log};
    RecordingView view{log};
    OnePeer peer;
    CMirrorHub hub{peer};
    ModelServices services;
    std::unique_ptr<IModelParts> model;
    std::unique_ptr<CScreenTick> tick;
};

TEST_F(ScreenTick, FlushesBeforeEveryFrameAndSendsOnePacketPerFrame)
{
    Build(0);
    tick->Tick();
    tick->Tick();
    // Each tick flushes pending registers before it acquires a frame.
    EXPECT_EQ(log, (Log{"flush", "acquire 0", "flush", "acquire 0"}));
    ASSERT_EQ(peer.packets.size(), 2u);
    const auto& p = peer.packets[0];
    const int n = model->Measurement().GetSampleCount();
    ASSERT_GE(p.size(), 5u);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[3] | p[4] << 8, n);
    // The packet starts with family 0 and the model's sample count in bytes 3 and 4, with at least
    // one tail byte after the samples.
    EXPECT_GE(p.size(), 5 + 2 * static_cast<size_t>(n) + 1);
}

TEST_F(ScreenTick, LostInstrumentFallsBackOnceAndDoesNothingMore)
{
    Build(0);
    link.answer = 0;
    for (int i = 0; i < 3; ++i)
        tick->Tick();
    // With link.lost true, the first failed read reports the loss once. The next two ticks do not
    // even flush.
    EXPECT_EQ(log, (Log{"flush", "acquire 0", "lost"}));
    EXPECT_TRUE(tick->Lost());
    EXPECT_TRUE(peer.packets.empty());
}

TEST_F(ScreenTick, AFrameThatFailsIsOnlySkippedUntilTheLinkGivesTheInstrumentUp)
{
    Build(0);
    // With the link not giving up, a failed read only skips that frame; the next tick acquires
    // normally.
    link.lost = false;
    link.answer = 0;
    tick->Tick();
    link.answer = 1;
    tick->Tick();
    EXPECT_EQ(log, (Log{"flush", "acquire 0", "flush", "acquire 0"}));
    EXPECT_FALSE(tick->Lost());
    EXPECT_EQ(peer.packets.size(), 1u) << "the skipped frame sends nothing";

    link.answer = 0;
    link.lost = true;
    tick->Tick();
    EXPECT_TRUE(tick->Lost());
    EXPECT_EQ(log.back(), "lost");
}

TEST_F(ScreenTick, FrozenReadsNoFrameAndSendsNoPacketUntilLiveAgain)
{
    Build(1);
    // Freezing switches the A-scan to Frozen and highlights the big readout; a frozen tick touches
    // neither the link nor the mirror.
    tick->ToggleFreeze();
    EXPECT_EQ(model->GetAScanMode(), AScanMode::Frozen);
    EXPECT_EQ(view.bigHighlight, 1);
    tick->Tick();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(peer.packets.empty());
    tick->ToggleFreeze();
    tick->Tick();
    EXPECT_EQ(log, (Log{"flush", "acquire 1"}));
    EXPECT_EQ(peer.packets.size(), 1u);
}

TEST_F(ScreenTick, LeavingSavesAndWritesTheLeaveRegisterOnTheNextTick)
{
    Build(0);
    // Asking to leave only marks the services as loading. The register write and the leave reach
    // the link and view on the following tick, in that order.
    tick->RequestExit(PageExit::FlawToMisc);
    EXPECT_TRUE(services.Loading()) << "nothing reaches the instrument while the page goes";
    EXPECT_TRUE(log.empty());
    tick->Tick();
    EXPECT_EQ(log, (Log{"register 3072=1", "leave " + std::to_string(int(PageExit::FlawToMisc))}));
}

TEST_F(ScreenTick, ThicknessWithoutAnEchoShowsTheZeroTextAndKeepsALastReadingInYellow)
{
    Build(1);
    tick->Tick();
    // With no thickness count, both texts show zero with highlight 1, and the packet ends in the
    // single no-reading state byte.
    EXPECT_EQ(view.line, u"D = 0.000 mm");
    EXPECT_EQ(view.bigText, u"0.000 mm");
    EXPECT_EQ(view.bigHighlight, 1);
    EXPECT_FALSE(tick->ReadingValid());
    const size_t n = static_cast<size_t>(model->Measurement().GetSampleCount());
    ASSERT_EQ(peer.packets.size(), 1u);
    EXPECT_EQ(peer.packets[0].size(), 5 + 2 * n + 1);
    EXPECT_EQ(peer.packets[0].back(), kMirrorNoReading);

    // A reading, then none: the last value stays on the line.
    link.next.ThicknessCount = 6400 * 10; // 10 µs
    tick->Tick();
    ASSERT_TRUE(tick->ReadingValid());
    const std::u16string good = view.line;
    EXPECT_NE(good, u"D = 0.000 mm");
    EXPECT_EQ(view.bigHighlight, 0);
    // A valid reading adds 5 tail bytes, a state byte and the float, instead of 1.
    EXPECT_EQ(peer.packets.back().size(), 5 + 2 * n + 5);
    // When the reading goes, the last good line stays and only the highlight returns to 1.
    link.next.ThicknessCount = 0;
    tick->Tick();
    EXPECT_EQ(view.line, good);
    EXPECT_EQ(view.bigHighlight, 1);
}

TEST_F(ScreenTick, AlarmOutputsAreWrittenOnChangeOnly)
{
    Build(0);
    // Gate A on with its alarm on negative logic: no echo means alarm.
    Set(14, 1);
    Set(22, 1);
    Set(23, 1);
    tick->Tick();
    tick->Tick();
    // The second tick changes nothing and logs no LED or alarm. Clearing parameter 22 turns the
    // LED off and writes both outputs as 0 on the third tick.
    Set(22, 0);
    tick->Tick();
    const Log expected{"flush",     "acquire 0", "led 0 on",  "alarm 10",  "flush",
                       "acquire 0", "flush",     "acquire 0", "led 0 off", "alarm 00"};
    EXPECT_EQ(log, expected);
}

} // namespace
