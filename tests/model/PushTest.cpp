/*
 * Checks what the model writes to the instrument by reading back the fixture's log of port calls,
 * joined into one string. Each test builds a model and changes its parameters. It then calls the
 * register senders of Gates(), ApplyParameterToInstrument, or the model's own Increment, Decrement
 * and SetValue. Entries starting with "Queue" come from single sends. PushAllToDevice writes 18
 * register groups as "Set" entries in one fixed order, from SetRange to SetAutoDelay. The log and
 * the services loading flag persist across calls, so tests clear the log before each step they
 * compare.
 */
#include "ModelFakes.h"

#include "model/ApplyParameterToInstrument.h"
#include "model/CKamsel.h"

#include <memory>
#include <string>
#include <utility>

using namespace modeltest;

namespace
{

class PushTest : public ModelTest
{
  protected:
    // Builds a model of the given units flag and family and clears the log, so writes made while
    // building never reach the comparisons.
    std::unique_ptr<CKamsel> Build(uint32_t units = 0, uint32_t model = 0)
    {
        auto kamsel = CKamsel::CreateWithDefaults(services, UnitSystemFromFlag(units),
                                                  FamilyFromNumber(model).value(), 0);
        log.clear();
        return kamsel;
    }
};

TEST_F(PushTest, DefaultsReachTheRegistersInPushOrder)
{
    struct Case {
        uint32_t model;
        const char* writes;
    };
    // Families 1 and 2 differ only in SetPulserMode (0 against 1). A gate that is off goes out as
    // start 0, end 1, threshold 200, as gate B does in every case.
    const Case cases[] = {
        {0, "SetRange 6144, SetDelay 15, SetPulseWidth 100, SetFiringLevel 12, SetFilter 4, SetGain 20, "
            "SetPrf 200, SetPulserMode 0, SetDisplayMode 0, SetMeasModeFlag 0, "
            "SetGateAStart 0, SetGateAEnd 1, SetGateAThreshold 200, SetGateBStart 0, SetGateBEnd 1, "
            "SetGateBThreshold 200, SetReject 0, SetAutoDelay 0"},
        // 50 mm at 5950 m/s is 16.81 µs behind a 2 µs delay; gate A (on) spans 5.38 to 17.14 µs.
        {1, "SetRange 1681, SetDelay 200, SetPulseWidth 50, SetFiringLevel 1, SetFilter 4, SetGain 41, "
            "SetPrf 120, SetPulserMode 0, SetDisplayMode 0, SetMeasModeFlag 0, "
            "SetGateAStart 538, SetGateAEnd 1714, SetGateAThreshold 13, SetGateBStart 0, SetGateBEnd 1, "
            "SetGateBThreshold 200, SetReject 0, SetAutoDelay 0"},
        {2, "SetRange 1681, SetDelay 200, SetPulseWidth 50, SetFiringLevel 1, SetFilter 4, SetGain 41, "
            "SetPrf 120, SetPulserMode 1, SetDisplayMode 0, SetMeasModeFlag 0, "
            "SetGateAStart 538, SetGateAEnd 1714, SetGateAThreshold 13, SetGateBStart 0, SetGateBEnd 1, "
            "SetGateBThreshold 200, SetReject 0, SetAutoDelay 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        auto kamsel =
            CKamsel::CreateWithDefaults(services, UnitSystem::Metric, FamilyFromNumber(c.model).value(), 0);
        // Building alone must queue nothing; the defaults reach the instrument only through the
        // push below.
        EXPECT_TRUE(log.empty()) << "building queued " << Join(log);
        kamsel->Gates().PushAllToDevice();
        EXPECT_EQ(Join(log), c.writes);
        // The loop's models share one log, so each case starts from an empty one.
        log.clear();
    }
}

// Every register away from its default: each group goes out once, in the push order, formed as its
// parameter's change sends it (the pulser register carries the mode and the shape).
TEST_F(PushTest, AChangedSetUpGoesOutWholeInPushOrder)
{
    auto kamsel = Build();
    ModelParams& p = kamsel->Params();
    const std::pair<ParamId, float> values[] = {
        {ParamId::USVelocity, 2000}, {ParamId::Range, 100},     {ParamId::DisplayDelay, 3},
        {ParamId::PulseWidth, 250},  {ParamId::FiringLevel, 7}, {ParamId::Filter, 2},
        {ParamId::Gain, 33.5f},      {ParamId::PRF, 150},       {ParamId::PulserMode, 1},
        {ParamId::PulseShape, 1},    {ParamId::Display, 2},     {ParamId::aSwitch, 1},
        {ParamId::bSwitch, 1},       {ParamId::bStart, 60},     {ParamId::Reject, 5},
        {ParamId::AutoDelay, 1},
    };
    // At 2000 m/s a millimetre of range is a microsecond, so range 100 gives 10000 ticks and a 3
    // µs display delay gives 300. PulserMode 1 with PulseShape 1 is sent as 3, and Display 2 as
    // 42.
    for (const auto& [id, value] : values)
        p.Param(id)->SetValue(value);
    // These Send calls form the range, display and gate registers from the new values, and the
    // push then writes what they formed. Gate A keeps its default 30 to 70, gate B starts at 60
    // and keeps its width, ending at 8000.
    kamsel->Gates().SendRangeAndDelay();
    kamsel->Gates().SendDisplayMode();
    kamsel->Gates().SendGate(0, 7);
    kamsel->Gates().SendGate(1, 7);
    // The queued writes are dropped so that only the push is compared.
    log.clear();
    kamsel->Gates().PushAllToDevice();
    EXPECT_EQ(Join(log), "SetRange 10000, SetDelay 300, SetPulseWidth 250, SetFiringLevel 7, SetFilter 2, "
                         "SetGain 33.5, SetPrf 150, SetPulserMode 3, SetDisplayMode 42, SetMeasModeFlag 0, "
                         "SetGateAStart 3000, SetGateAEnd 7000, SetGateAThreshold 51, SetGateBStart 6000, "
                         "SetGateBEnd 8000, SetGateBThreshold 102, SetReject 5, SetAutoDelay 1");
}

TEST_F(PushTest, LoadingFlagStopsQueueingButNotTheFullPush)
{
    auto kamsel = Build();
    // With loading set, none of the calls below queues or writes anything, yet the registers are
    // still formed: GetRangeTicks reads 3072 for the 30.72 µs window.
    services.SetLoading(true);
    kamsel->Params().Param(ParamId::Range)->SetValue(50); // Range: a 30.72 µs window
    kamsel->Params().Param(ParamId::Gain)->StepUp();      // Gain pushes itself, but not now
    kamsel->Gates().SendRangeAndDelay();
    kamsel->Gates().SendDisplayMode();
    kamsel->Gates().SendGate(0, 7);
    ApplyParameterToInstrument(services, ParamId::PRF, 100);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(kamsel->Gates().GetRangeTicks(), 3072);
    // The push ignores the loading flag and writes what was formed: the range first and, sixth in
    // the order, the gain stepped from its default 20 to 21.
    kamsel->Gates().PushAllToDevice();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "SetRange 3072");
    EXPECT_EQ(log[5], "SetGain 21");
}

TEST_F(PushTest, RangeAndDelayShareTheRoundedWindowEnd)
{
    auto kamsel = Build();
    kamsel->Params().Param(ParamId::USVelocity)->SetValue(5920);
    kamsel->Params().Param(ParamId::Range)->SetValue(100);
    kamsel->Params().Param(ParamId::DisplayDelay)->SetValue(0);
    log.clear();
    // At 5920 m/s a 100 mm range is a 200 mm sound path, 33.784 µs, or 3378 ticks.
    kamsel->Gates().SendRangeAndDelay();
    EXPECT_EQ(Join(log), "QueueRange 3378, QueueDelay 0");
    log.clear();
    // The delay ticks are the rounded window end less the range ticks: 1.005 + 33.784 µs rounds to
    // 3479, and 3479 − 3378 = 101. By contrast, 1.005f times 100 alone is just under 100.5.
    kamsel->Params().Param(ParamId::DisplayDelay)->SetValue(1.005f);
    kamsel->Gates().SendRangeAndDelay();
    EXPECT_EQ(Join(log), "QueueRange 3378, QueueDelay 101");
}

TEST_F(PushTest, GatesAreClippedToTheWindow)
{
    struct Case {
        const char* name;
        float start, width, displayDelay, probeDelay;
        int on;
        const char* queued;
        int active;
    };
    // 2000 m/s is 1 mm of sound path per µs, so with a 100 mm range the window is 100 µs long.
    // Mask 7 names the end twice (bit 0 and bit 1); the queue keeps one write.
    const Case cases[] = {
        {"inside", 30, 40, 0, 0, 1,
         "QueueGateAStart 3000, QueueGateAEnd 7000, QueueGateAEnd 7000, QueueGateAThreshold 51", 1},
        {"before window start", 5, 20, 10, 0, 1,
         "QueueGateAStart 1000, QueueGateAEnd 2500, QueueGateAEnd 2500, QueueGateAThreshold 51", 1},
        {"after window end", 90, 40, 0, 0, 1,
         "QueueGateAStart 9000, QueueGateAEnd 10000, QueueGateAEnd 10000, QueueGateAThreshold 51", 1},
        {"after probe delay", 30, 10, 0, 5, 1,
         "QueueGateAStart 3500, QueueGateAEnd 4500, QueueGateAEnd 4500, QueueGateAThreshold 51", 1},
        {"wholly outside", 150, 10, 0, 0, 1,
         "QueueGateAStart 0, QueueGateAEnd 1, QueueGateAEnd 1, QueueGateAThreshold 200", 0},
        {"switched off", 30, 40, 0, 0, 0,
         "QueueGateAStart 0, QueueGateAEnd 1, QueueGateAEnd 1, QueueGateAThreshold 200", 0},
    };
    // Each case starts on a fresh model whose window runs 100 µs from the display delay. Gate 5 to
    // 25 with delay 10 is clipped to 10 to 25 (1000, 2500), and 90 to 130 ends at the window's
    // 10000. Probe delay 5 moves both edges of 30 to 40 by 500 ticks. Gate 150 to 160 lies wholly
    // outside and goes out like a switched-off gate, with active 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto kamsel = Build();
        kamsel->Params().Param(ParamId::USVelocity)->SetValue(2000);
        kamsel->Params().Param(ParamId::Range)->SetValue(100);
        kamsel->Params().Param(ParamId::DisplayDelay)->SetValue(c.displayDelay);
        kamsel->Params().Param(ParamId::ProbeDelay)->SetValue(c.probeDelay);
        kamsel->Params().Param(ParamId::aStart)->SetValue(c.start);
        kamsel->Params().Param(ParamId::aWidth)->SetValue(c.width);
        kamsel->Params().Param(ParamId::aSwitch)->SetValue(static_cast<float>(c.on));
        log.clear();
        kamsel->Gates().SendGate(0, 7);
        EXPECT_EQ(Join(log), c.queued);
        EXPECT_EQ(kamsel->Gates().GetGateRegisters(0).active, c.active);
    }
}

TEST_F(PushTest, PartsMaskChoosesWhatIsQueued)
{
    auto kamsel = Build();
    kamsel->Params().Param(ParamId::USVelocity)->SetValue(2000);
    kamsel->Params().Param(ParamId::Range)->SetValue(100);
    kamsel->Params().Param(ParamId::DisplayDelay)->SetValue(0);
    kamsel->Params().Param(ParamId::bSwitch)->SetValue(1); // gate B on: 50 to 70 mm, threshold 40 %
    // Mask 7 first forms all of gate B's registers, so the later masks only pick parts of them.
    kamsel->Gates().SendGate(1, 7);
    log.clear();
    // Bit 0 queues start and end, bit 1 the end again, and bit 2 the threshold, where 40 % becomes
    // 102.
    kamsel->Gates().SendGate(1, 1);
    EXPECT_EQ(Join(log), "QueueGateBStart 5000, QueueGateBEnd 7000");
    log.clear();
    kamsel->Gates().SendGate(1, 3); // the end goes twice
    EXPECT_EQ(Join(log), "QueueGateBStart 5000, QueueGateBEnd 7000, QueueGateBEnd 7000");
    log.clear();
    kamsel->Gates().SendGate(1, 4);
    EXPECT_EQ(Join(log), "QueueGateBThreshold 102");
    log.clear();
    // Index 2 names no gate, so nothing is queued.
    kamsel->Gates().SendGate(2, 7);
    EXPECT_TRUE(log.empty());
}

TEST_F(PushTest, GateBackInsideTheWindowGetsItsLevelBack)
{
    auto kamsel = Build();
    kamsel->Params().Param(ParamId::USVelocity)->SetValue(2000);
    kamsel->Params().Param(ParamId::Range)->SetValue(100);
    kamsel->Params().Param(ParamId::aSwitch)->SetValue(1);
    kamsel->Gates().SendGate(0, 7);
    kamsel->Params().Param(ParamId::DisplayDelay)->SetValue(200); // the window moves past the gate
    // With the window at 200 to 300 µs, the gate at 30 to 70 lies outside it, so its level falls
    // to the off value 200.
    kamsel->Gates().SendGate(0, 3);
    EXPECT_EQ(kamsel->Gates().GetGateRegisters(0).level, 200);
    kamsel->Params().Param(ParamId::DisplayDelay)->SetValue(0); // and back
    log.clear();
    // Mask 3 has no threshold bit, yet the threshold is queued too, because the level goes back
    // from 200 to 51.
    kamsel->Gates().SendGate(0, 3);
    EXPECT_EQ(Join(log),
              "QueueGateAStart 3000, QueueGateAEnd 7000, QueueGateAEnd 7000, QueueGateAThreshold 51");
    log.clear();
    kamsel->Gates().PushAllToDevice();
    // Entry 12 is SetGateAThreshold, thirteenth in the push order, and it must carry the restored
    // level.
    EXPECT_EQ(log[12], "SetGateAThreshold 51");
}

TEST_F(PushTest, DisplayCodeAndRfThresholds)
{
    auto kamsel = Build();
    const int expected[] = {0, 21, 42};
    // Display values 0 to 2 give bytes 0, 21 and 42, read after SendDisplayMode forms them.
    for (int display = 0; display < 3; ++display) {
        kamsel->Params().Param(ParamId::Display)->SetValue(static_cast<float>(display));
        kamsel->Gates().SendDisplayMode();
        EXPECT_EQ(kamsel->Gates().GetDisplayModeByte(), expected[display]);
    }
    kamsel->Params().Param(ParamId::Display)->SetValue(3); // RF
    kamsel->Gates().SendDisplayMode();
    EXPECT_EQ(kamsel->Gates().GetDisplayModeByte(), 48 + 1 + 4);

    kamsel->Params().Param(ParamId::USVelocity)->SetValue(2000);
    kamsel->Params().Param(ParamId::aSwitch)->SetValue(1);
    kamsel->Params().Param(ParamId::aThreshold)->SetMin(-95);
    kamsel->Params().Param(ParamId::aThreshold)->SetValue(-40);
    log.clear();
    // In RF the byte 53 gains 1 for gate A's negative threshold, and the threshold goes out by its
    // size: 40 gives 102, as 40 % does for gate B.
    kamsel->Gates().SendDisplayMode();
    kamsel->Gates().SendGate(0, 4);
    // Below the zero line: level 102 and the "below" bit of gate A.
    EXPECT_EQ(Join(log), "QueueDisplayMode 54, QueueGateAThreshold 102");
}

TEST_F(PushTest, SingleParameterPushes)
{
    struct Case {
        ParamId id;
        float value;
        const char* queued;
    };
    const Case cases[] = {
        {ParamId::PRF, 120.5f, "QueuePrf 121"},    {ParamId::Gain, 12.25f, "QueueGain 12.25"},
        {ParamId::Filter, 2.5f, "QueueFilter 3"},  {ParamId::Reject, 4.5f, "QueueReject 5"},
        {ParamId::AutoDelay, 1, "SetAutoDelay 1"}, {ParamId::AutoDelay, 0.4f, "SetAutoDelay 0"},
        {ParamId::USVelocity, 3000, ""},           {ParamId::PulseWidth, 300, ""},
    };
    // PRF, Filter and Reject are rounded to whole numbers (120.5 to 121, 2.5 to 3, 4.5 to 5) and
    // Gain keeps its fraction. AutoDelay is written at once as a Set, and 0.4 as 0. USVelocity and
    // PulseWidth send nothing from here.
    for (const Case& c : cases) {
        log.clear();
        ApplyParameterToInstrument(services, c.id, c.value);
        EXPECT_EQ(Join(log), c.queued) << ParamIdName(c.id);
    }
    services.SetPort(nullptr);
    ApplyParameterToInstrument(services, ParamId::Gain, 1); // no instrument: nothing, and no crash
}

// Every change of a parameter in the send table reaches the instrument through the model alone,
// whether an operator steps it or the remote peer sets it: a step, then a set back to the value before
// it. PRF goes out again even at its limit, where the value stays (as the screens once did).
TEST_F(PushTest, EveryChangeOfASendingParameterQueuesItsRegister)
{
    auto kamsel = Build();
    for (const ParamChange& row : ParamChanges()) {
        if (row.send.by == SentBy::kNothing || row.send.form == SendForm::kAutoDelayBit)
            continue; // nothing to send, or a control bit written at once (covered above)
        const CKamselParam* p = kamsel->Params().Param(row.id);
        // Each parameter that sends must be enabled in a new model of this family.
        ASSERT_TRUE(p->GetFlags() & CKamselParam::kEnabled) << ParamIdName(row.id);
        // One change may queue other groups as well, so the test only looks for "Queue", the
        // group's name and a space anywhere in the log.
        const std::string queued = std::string("Queue") + RegisterGroupOf(row.send.group).name + " ";
        const float before = p->GetValue();

        log.clear();
        // The step goes up where the flags allow it and down otherwise, so the value moves away
        // from before.
        if (p->GetFlags() & CKamselParam::kCanStepUp)
            kamsel->Increment(row.id);
        else
            kamsel->Decrement(row.id);
        EXPECT_NE(Join(log).find(queued), std::string::npos) << ParamIdName(row.id) << " step: " << Join(log);

        // The step must have changed the value, or setting it back would show nothing.
        ASSERT_NE(p->GetValue(), before) << ParamIdName(row.id);
        log.clear();
        // Setting the old value back through the model must queue the group again.
        kamsel->SetValue(row.id, before);
        EXPECT_NE(Join(log).find(queued), std::string::npos) << ParamIdName(row.id) << " set: " << Join(log);
    }

    CKamselParam* prf = kamsel->Params().Param(ParamId::PRF);
    // At its maximum PRF does not rise, yet the increment still queues it.
    prf->SetValue(prf->GetMax());
    log.clear();
    kamsel->Increment(ParamId::PRF);
    EXPECT_FLOAT_EQ(prf->GetValue(), prf->GetMax());
    EXPECT_NE(Join(log).find("QueuePrf "), std::string::npos) << Join(log);
}

} // namespace
