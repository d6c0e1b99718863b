// The measurement screen against a simulated instrument that stalls or drops replies, on the
// instrument's virtual clock: what the screen's ticks wait is what the window would be held.
#include "SimScreenFixture.h"

#include "link/CUSBInstrument.h"
#include "link/UsbLibrary.h"
#include "shell/CLDBReader.h"
#include "shell/ui/CCommentDlg.h"
#include "support/TestLanguage.h"

namespace
{

class ScreenLinkFaults : public SimScreenTest
{
  protected:
    void Start()
    {
        StartInstrument();
        Instrument()->Transport().SetClock([s = sim] { return s->Clock().NowMs(); });
        BuildModel(0);
        OpenScreen(0);
    }
    uint64_t Now() const { return sim->Clock().NowMs(); }
    static torvo::sim::SimFault Fault(torvo::sim::SimFaultKind kind, int command, uint32_t count)
    {
        torvo::sim::SimFault f;
        f.kind = kind;
        f.command = command;
        f.count = count;
        return f;
    }
};

TEST_F(ScreenLinkFaults, AStalledInstrumentStopsTheScreenWithinASecondOfWaiting)
{
    Start();
    Ticks(3);
    ASSERT_TRUE(screen->Ticking());
    model->SetValue(ParamId::Gain, 27);
    sim->AddFault(Fault(torvo::sim::SimFaultKind::NoReply, -1, 0));
    const uint64_t before = Now();
    for (int i = 0; i < 5 && screen->Ticking(); ++i)
        screen->OnTimer();
    EXPECT_FALSE(screen->Ticking());
    EXPECT_FALSE(screen->isEnabled());
    EXPECT_LE(Now() - before, 1000u);
    EXPECT_TRUE(screen->LinkNotice() == nullptr || !screen->LinkNotice()->IsUp());
}

TEST_F(ScreenLinkFaults, RepliesDroppedNowAndThenKeepTheScreenGoingAndAreToldOnce)
{
    Start();
    uint64_t longest = 0;
    int shown = 0;
    bool wasUp = false;
    // 20 s of ticks; a register write goes unanswered every 4 s.
    for (int tick = 0; tick < 200; ++tick) {
        if (tick % 40 == 5)
            sim->AddFault(Fault(torvo::sim::SimFaultKind::NoReply, 0x43, 1));
        const uint64_t start = Now();
        screen->OnTimer();
        longest = std::max(longest, Now() - start);
        const bool up = screen->LinkNotice() && screen->LinkNotice()->IsUp();
        shown += up && !wasUp ? 1 : 0;
        wasUp = up;
        if (up && tick % 40 == 0)
            screen->LinkNotice()->Destroy(); // as its own timer would, seconds later
        sim->Clock().Elapse(100);
    }
    EXPECT_TRUE(screen->Ticking());
    EXPECT_TRUE(screen->isEnabled());
    EXPECT_LE(longest, 500u);
    ASSERT_NE(screen->LinkNotice(), nullptr);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(screen->LinkNotice()->text, QString::fromStdU16String(torvo::LanguageDb().GetText(281, true)));
}

// Pulled out, the instrument fails every exchange at once; the start page says it was lost. Plugged
// back in, it answers every exchange: its screen has nothing to warn about.
TEST_F(ScreenLinkFaults, AnInstrumentPluggedBackInIsNotWarnedAboutTheExchangesOfItsLoss)
{
    Start();
    Ticks(3);
    ASSERT_TRUE(screen->Ticking());
    sim->Unplug();
    for (int i = 0; i < 5 && screen->Ticking(); ++i)
        screen->OnTimer();
    ASSERT_FALSE(screen->Ticking());
    screen.reset();
    Instrument()->CloseDevice();

    sim->Plug();
    sim->Clock().Elapse(5000);
    ASSERT_EQ(Instrument()->EnumerateDevices(), 1);
    ASSERT_EQ(Instrument()->OpenDevice(0), 1);
    OpenScreen(0);
    Ticks(20);
    EXPECT_TRUE(screen->Ticking());
    EXPECT_FALSE(screen->LinkNotice() && screen->LinkNotice()->IsUp())
        << "a stale warning about the unplugged instrument";
}

} // namespace
