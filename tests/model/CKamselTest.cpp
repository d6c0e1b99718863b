/*
 * Tests a CKamsel built with defaults. It covers the page table that binds parameters to five slot
 * controls, and the default DGS set, A-scan mode and measurement readout. It also checks how slot
 * controls, a notify window and a painter are brought up to date when attached or when pages
 * change. Build clears the log after construction, so each test sees only later notices. Controls
 * and observers log with a name prefix, and Only filters the log by that prefix.
 */
#include "ModelFakes.h"

#include "model/CKamsel.h"

#include <memory>

using namespace modeltest;

namespace
{

class KamselTest : public ModelTest
{
  protected:
    // units 0 is metric and 1 imperial (" mm" versus " in"). model picks the family by number, and
    // rFamily is passed through unchanged.
    std::unique_ptr<CKamsel> Build(uint32_t units = 0, uint32_t model = 0, int rFamily = 0)
    {
        auto kamsel = CKamsel::CreateWithDefaults(services, UnitSystemFromFlag(units),
                                                  FamilyFromNumber(model).value(), rFamily);
        log.clear();
        return kamsel;
    }
};

TEST_F(KamselTest, DefaultStateOfANewModel)
{
    auto flaw = Build(0, 0);
    // Rows are pages 0..7 and columns slots 0..4, holding parameter numbers. -1 marks an empty
    // slot (page 5, slot 4).
    const int expected[8][5] = {
        {4, 8, 7, 9, 10},    {21, 5, 2, 32, 3},  {4, 8, 6, 11, 10},   {4, 14, 13, 15, 16},
        {4, 18, 17, 19, 20}, {4, 8, 47, 48, -1}, {4, 30, 13, 29, 33}, {4, 26, 27, 12, 28},
    };
    for (int page = 0; page < 8; ++page)
        for (int slot = 0; slot < 5; ++slot)
            EXPECT_EQ(flaw->Binding().PageEntry(page, slot), ParamIdFromNumber(expected[page][slot]))
                << page << "/" << slot;
    EXPECT_EQ(flaw->Binding().GetCurrentPage(), -1);
    EXPECT_EQ(Utf8(flaw->Dgs().GetDgsSetName()), "PRB5-4");
    EXPECT_EQ(flaw->GetAScanMode(), AScanMode::Live);
    EXPECT_TRUE(flaw->Dgs().IsDgsAllowed());
    EXPECT_FLOAT_EQ(flaw->Measurement().GetStoredGateReading(0), -1);
    EXPECT_EQ(flaw->Measurement().GetSampleCount(), 320);
    EXPECT_EQ(flaw->Measurement().GetReadoutFormat().decimals, 1);
    EXPECT_EQ(Utf8(flaw->Measurement().GetReadoutFormat().suffix), " mm");
    // Both gates off in flaw detection: only OFF can be measured and MeasValue is disabled.
    EXPECT_EQ(flaw->Measurement().GetMeasValueMask(), 1u);
    EXPECT_FALSE(flaw->Params().Param(ParamId::MeasValue)->GetFlags() & CKamselParam::kEnabled);
    // Nothing of the build reached the instrument.
    EXPECT_TRUE(log.empty());

    // In the thickness family (model 1), MeasValue is enabled, set to 2, and may take choices 0,
    // 1, 2, 5 and 6.
    auto thickness = Build(0, 1);
    EXPECT_EQ(thickness->Measurement().GetMeasValueMask(),
              (1u << 0) | (1u << 1) | (1u << 2) | (1u << 5) | (1u << 6));
    EXPECT_TRUE(thickness->Params().Param(ParamId::MeasValue)->GetFlags() & CKamselParam::kEnabled);
    EXPECT_FLOAT_EQ(thickness->Params().Param(ParamId::MeasValue)->GetValue(), 2);

    auto imperial = Build(1, 0);
    EXPECT_EQ(imperial->Measurement().GetReadoutFormat().decimals, 3);
    EXPECT_EQ(Utf8(imperial->Measurement().GetReadoutFormat().suffix), " in");
}

TEST_F(KamselTest, TimeOfFlightGettersWithoutReadings)
{
    // With no reading yet, the echo times report -1 and the plain time reports 0. Captions exist
    // for indices up to 19 only.
    auto kamsel = Build(0, 2);
    EXPECT_FALSE(kamsel->Measurement().HasTofReading());
    EXPECT_FLOAT_EQ(kamsel->Measurement().GetTofMicroseconds(), 0);
    EXPECT_FLOAT_EQ(kamsel->Measurement().GetEchoToEchoTof(), -1);
    EXPECT_FLOAT_EQ(kamsel->Measurement().GetFirstEchoTof(), -1);
    EXPECT_EQ(kamsel->Curves().GetMaxDacAmplitude(), 0);
    EXPECT_EQ(kamsel->Measurement().GetCaption(20), nullptr);
    ASSERT_NE(kamsel->Measurement().GetCaption(19), nullptr);
}

// Five fake controls named c0..c4, all writing to the shared log.
struct Slots {
    explicit Slots(Log& log)
    {
        for (int i = 0; i < 5; ++i)
            controls.push_back(std::make_unique<FakeControl>(log, "c" + std::to_string(i)));
    }
    FakeControl& operator[](int i) { return *controls[static_cast<size_t>(i)]; }
    std::vector<std::unique_ptr<FakeControl>> controls;
};

TEST_F(KamselTest, SwitchingPagesRebindsEverySlot)
{
    auto kamsel = Build();
    Slots slots(log);
    for (int i = 0; i < 5; ++i)
        kamsel->Binding().SetSlotControl(&slots[i], i);
    EXPECT_TRUE(log.empty()); // no page bound yet: the controls are only stored

    // Slot 1 of page 0 holds Range (8), so its control and the parameter point at each other.
    kamsel->Binding().ShowPage(0);
    EXPECT_EQ(slots[1].param, kamsel->Params().Param(ParamId::Range));
    EXPECT_EQ(kamsel->Params().Param(ParamId::Range)->GetWindow(), &slots[1].window);
    log.clear();

    kamsel->Binding().ShowPage(3);
    EXPECT_EQ(kamsel->Binding().GetCurrentPage(), 3);
    // Range is not on page 3: detached. Gain is on both: bound to slot 0's control again.
    EXPECT_EQ(kamsel->Params().Param(ParamId::Range)->GetWindow(), nullptr);
    EXPECT_EQ(kamsel->Params().Param(ParamId::Gain)->GetWindow(), &slots[0].window);
    EXPECT_EQ(kamsel->Params().Param(ParamId::aSwitch)->GetWindow(), &slots[1].window);
    EXPECT_EQ(slots[1].param, kamsel->Params().Param(ParamId::aSwitch));
    // Only keeps c0's entries. Attaching comes first, then the parameter's current value.
    const Log c0 = Only(log, "c0 ");
    ASSERT_GE(c0.size(), 2u);
    EXPECT_EQ(c0[0], "c0 attach 4");
    EXPECT_EQ(c0[1], "c0 V 4"); // the parameter tells its new control everything at once
}

// Any page outside 0..7, negative ones included, sets the current page to -1 and detaches all five
// controls in slot order. After that, a new slot control is only stored.
TEST_F(KamselTest, PagesOutsideTheTableDetachEveryControl)
{
    for (int page : {8, 100, -1, -7}) {
        SCOPED_TRACE(page);
        auto kamsel = Build();
        Slots slots(log);
        for (int i = 0; i < 5; ++i)
            kamsel->Binding().SetSlotControl(&slots[i], i);
        kamsel->Binding().ShowPage(0);
        log.clear();
        kamsel->Binding().ShowPage(page);
        EXPECT_EQ(kamsel->Binding().GetCurrentPage(), -1);
        EXPECT_EQ(Join(Only(log, "c")),
                  "c0 attach none, c1 attach none, c2 attach none, c3 attach none, c4 attach none");
        for (int n : {4, 8, 7, 9, 10})
            EXPECT_EQ(kamsel->Params().Param(static_cast<ParamId>(n))->GetWindow(), nullptr);
        log.clear();
        kamsel->Binding().SetSlotControl(&slots[2], 2);
        EXPECT_TRUE(log.empty()); // only stored
    }
}

// An empty slot attaches its control to nothing. Slot numbers 5 and -1 are ignored. Passing null
// detaches the parameter. Dedicated control 0 binds DGSGain, while index 4 does nothing.
TEST_F(KamselTest, SlotControlOnEmptySlotAndBadSlots)
{
    auto kamsel = Build();
    Slots slots(log);
    kamsel->Binding().ShowPage(5);
    kamsel->Binding().SetSlotControl(&slots[4], 4);
    EXPECT_EQ(Join(Only(log, "c")), "c4 attach none");
    log.clear();
    kamsel->Binding().SetSlotControl(&slots[0], 5);
    kamsel->Binding().SetSlotControl(&slots[0], -1);
    EXPECT_TRUE(log.empty());
    kamsel->Binding().SetSlotControl(&slots[1], 1);
    EXPECT_EQ(kamsel->Params().Param(ParamId::Range)->GetWindow(), &slots[1].window);
    kamsel->Binding().SetSlotControl(nullptr, 1);
    EXPECT_EQ(kamsel->Params().Param(ParamId::Range)->GetWindow(), nullptr);

    kamsel->Binding().SetDedicatedControl(&slots[3], 0);
    EXPECT_EQ(slots[3].param, kamsel->Params().Param(ParamId::DGSGain));
    EXPECT_EQ(kamsel->Params().Param(ParamId::DGSGain)->GetWindow(), &slots[3].window);
    log.clear();
    kamsel->Binding().SetDedicatedControl(&slots[3], 4);
    EXPECT_TRUE(log.empty());
}

// Setting the notify window announces parameters 5, 22, 24, 30, 11 and 26 in that order.
// SetAScanMode notifies even when the mode is unchanged, but ResumeLive does nothing while already
// live. Once the screen is destroyed, the notify window becomes null.
TEST_F(KamselTest, NotifyWindowHearsAnnouncementsAndModeChanges)
{
    auto kamsel = Build();
    FakePainter painter(log);
    {
        RecordingObserver screen(log, "screen");
        kamsel->Params().SetNotifyWindow(&screen);
        EXPECT_EQ(Join(log), "screen V 5, screen V 22, screen V 24, screen V 30, screen V 11, screen V 26");
        kamsel->Binding().SetPainter(&painter);
        log.clear();
        kamsel->SetAScanMode(AScanMode::Live);
        kamsel->SetAScanMode(AScanMode::Live);
        EXPECT_EQ(Join(log), "screen A-scan mode, SetState 0, screen A-scan mode, SetState 0");
        log.clear();
        kamsel->ResumeLive(); // already live
        EXPECT_TRUE(log.empty());
    }
    log.clear();
    kamsel->SetAScanMode(AScanMode::PeakHold); // the screen is gone: only the painter hears it
    EXPECT_EQ(Join(log), "SetState 2");
    EXPECT_EQ(kamsel->Params().GetNotifyWindow(), nullptr);
}

// Attaching a painter replays display mode, curve, gates, state and captions in one pass.
TEST_F(KamselTest, PainterIsBroughtUpToDate)
{
    auto kamsel = Build();
    FakePainter painter(log);
    kamsel->Binding().SetPainter(&painter);
    EXPECT_EQ(Join(log), "SetDisplayMode 0, SetCurve 0 0, ShowCurves 0, "
                         "SetGate 0 0 0.297559 0.4 20 0, SetGate 1 0 0.497559 0.2 40 0, "
                         "SetState 0, SetCaptionA OFF, SetCaptionB 20 dB");
    log.clear();
    kamsel->Binding().SetPainter(nullptr);
    // The mode changes while no painter is attached, so the replay must also carry the frozen
    // trace.
    kamsel->SetAScanMode(AScanMode::Frozen);
    kamsel->Binding().SetPainter(&painter);
    // A frozen trace is shown again, with the current sample count.
    EXPECT_NE(Join(log).find("SetAScan 320, SetState 1"), std::string::npos) << Join(log);
}

} // namespace
