// Change propagation scenarios: what the instrument receives (and in which flush), what the
// painter is told, what the remote peer hears, and the state the model is left in.
#include "PropagationFakes.h"

#include "model/DacPointsAvailability.h"
#include "model/LoadingScope.h"
#include "model/MeasItems.h"

#include <cmath>
#include <functional>

using namespace modeltest;

namespace
{

using Group = PendingLinkPort::Group;

// Selects the step size `size` of parameter n.
void UseStep(CKamsel& k, int n, float size)
{
    // Cycles the step sizes until `size` is current, trying at most step-count times. The ASSERT
    // fails the test if that size is not among them.
    CKamselParam* p = k.Params().Param(static_cast<ParamId>(n));
    for (int i = 0; i < p->GetStepCount() && p->GetStepSize(p->GetStepIndex()) != size; ++i)
        p->NextStepSize();
    ASSERT_FLOAT_EQ(p->GetStepSize(p->GetStepIndex()), size);
}

// Keeps the writes up to and including the first "flush", which is what one flush sent. With no
// flush in the log, the whole log is returned.
Log UpToFirstFlush(const Log& writes)
{
    Log out;
    for (const auto& w : writes) {
        out.push_back(w);
        if (w == "flush")
            break;
    }
    return out;
}

// Display value 3 is RF. It is reached by stepping up from 2, by stepping down from 0 (the list
// wraps) and by a direct set. Each path must save and zero the reject, lower both threshold minima
// to -95 and disable the reject; leaving must undo all of it.
TEST_F(PropagationTest, EnteringRfSendsRejectZeroInAFlushOfItsOwnAndLeavingRestoresIt)
{
    struct Case {
        const char* how;
        int from;
        std::function<void(CKamsel&)> enter;
    };
    const Case cases[] = {
        {"step up from NegHalf", 2, [](CKamsel& k) { k.Increment(ParamId::Display); }},
        {"step down from FULL", 0, [](CKamsel& k) { k.Decrement(ParamId::Display); }},
        {"set from the remote peer", 1, [](CKamsel& k) { k.SetValue(ParamId::Display, 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // A fresh model per case; Build already clears what construction logged.
        auto k = Build();
        k->SetValue(ParamId::Reject, 20);
        k->SetValue(ParamId::Display, static_cast<float>(c.from));
        // Flushing and forgetting the setup leaves only the RF entry in the logs.
        link.Flush();
        Forget();

        c.enter(*k);
        // The reject went out at once, alone; the display code waits for the next tick.
        EXPECT_EQ(UpToFirstFlush(link.writes), (Log{"Reject 0", "flush"}));
        EXPECT_EQ(link.Pending(Group::DisplayMode), 53); // RF, both thresholds above the zero line
        EXPECT_EQ(k->GetSavedReject(), 20);
        EXPECT_FALSE(Enabled(*k, 10));
        EXPECT_FLOAT_EQ(k->Params().Param(ParamId::aThreshold)->GetMin(), -95);
        EXPECT_FLOAT_EQ(k->Params().Param(ParamId::bThreshold)->GetMin(), -95);
        EXPECT_TRUE(Has(painterLog, "SetDisplayMode 3"));
        // Parameter 11 is Display, reported with its new value.
        EXPECT_TRUE(Has(remote.reports, "11 3"));

        // A negative threshold is set inside RF so that leaving RF can be seen to move it to the
        // positive side.
        k->SetValue(ParamId::aThreshold, -40);
        link.Flush();
        Forget();
        k->Increment(ParamId::Display); // RF wraps to FULL
        EXPECT_FLOAT_EQ(k->Params().Param(ParamId::Reject)->GetValue(), 20);
        EXPECT_TRUE(Enabled(*k, 10));
        // -40 returns as 40, and the minimum goes back to 5.
        EXPECT_FLOAT_EQ(k->Params().Param(ParamId::aThreshold)->GetValue(), 40);
        EXPECT_FLOAT_EQ(k->Params().Param(ParamId::aThreshold)->GetMin(), 5);
        EXPECT_EQ(link.Pending(Group::DisplayMode), 0);
        EXPECT_EQ(link.Pending(Group::Reject), 20);
        // The threshold change is reported before the display change, and the restored reject is
        // not reported at all.
        EXPECT_EQ(remote.reports, (Log{"16 40", "11 0"}));
    }
}

// In RF, gate A's threshold skips the band between -5 and 5. Stepping across zero lands on the
// other side at ±5, and a set inside the band keeps the side of the previous value. The display
// code is sent again only when the side changes.
TEST_F(PropagationTest, RfThresholdNeverRestsNearZeroAndItsSignReachesTheDisplayCode)
{
    struct Case {
        const char* how;
        float start;
        std::function<void(CKamsel&)> change;
        float expected;
        std::optional<double> displayCode; // 53: gate A above the zero line, 54: below
    };
    const auto down = [](float step) {
        return [step](CKamsel& k) {
            UseStep(k, 16, step);
            k.Decrement(ParamId::aThreshold);
        };
    };
    const auto up = [](float step) {
        return [step](CKamsel& k) {
            UseStep(k, 16, step);
            k.Increment(ParamId::aThreshold);
        };
    };
    const auto set = [](float x) { return [x](CKamsel& k) { k.SetValue(ParamId::aThreshold, x); }; };
    const Case cases[] = {
        {"step down 1 from 5", 5, down(1), -5, 54},
        {"step down 10 from 5", 5, down(10), -5, 54},
        {"step up 1 from -5", -5, up(1), 5, 53},
        {"step up 10 from -5", -5, up(10), 5, 53},
        {"step within one side", 40, up(10), 50, std::nullopt},
        {"set 2 from 10", 10, set(2), 5, 53},
        {"set 2 from -10", -10, set(2), -5, 54},
        {"set 2 from 5", 5, set(2), 5, 53},
        {"set 0 from -40", -40, set(0), -5, 54},
        {"set -40 from 40", 40, set(-40), -40, 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        auto k = Build();
        // Gate A is switched on and RF entered first, because only RF allows negative thresholds.
        k->SetValue(ParamId::aSwitch, 1);
        k->SetValue(ParamId::Display, 3);
        k->SetValue(ParamId::aThreshold, c.start);
        ASSERT_FLOAT_EQ(k->Params().Param(ParamId::aThreshold)->GetValue(), c.start);
        link.Flush();
        Forget();

        c.change(*k);
        EXPECT_FLOAT_EQ(k->Params().Param(ParamId::aThreshold)->GetValue(), c.expected);
        EXPECT_EQ(link.Pending(Group::DisplayMode), c.displayCode);
        // The register gets |round(value × 2.55)|. For example, -5 gives |round(-12.75)| = 13 and
        // 50 gives round(127.5) = 128.
        EXPECT_EQ(link.Pending(Group::GateAThreshold), std::abs(std::round(c.expected * 2.55)));
        EXPECT_EQ(remote.reports.back(), "16 " + Num(c.expected));
    }
}

// A single captured point leaves DACMode off. A second point at a later time turns on DAC: it
// enables the mode, the three curve offsets, the curve display and measured-value bit 18. Dropping
// back to one point undoes each of these and resets the offset.
TEST_F(PropagationTest, SecondDacPointSwitchesToDacAndDroppingToOneSwitchesBack)
{
    auto k = Build();
    k->SetValue(ParamId::aSwitch, 1);
    Forget();

    // Echo sets gate A's peak time and amplitude, which the next point capture reads.
    Echo(*k, 0.2f, 0.5f);
    k->Increment(ParamId::DACPoints);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::DACPoints)->GetValue(), 1);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::DACMode)->GetValue(), 0);
    EXPECT_FALSE(Enabled(*k, 30));

    Echo(*k, 0.5f, 0.3f);
    k->Increment(ParamId::DACPoints);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::DACPoints)->GetValue(), 2);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::DACMode)->GetValue(), 1);
    EXPECT_TRUE(Enabled(*k, 30));
    for (int curve : {31, 0, 1})
        EXPECT_TRUE(Enabled(*k, curve)) << curve;
    EXPECT_TRUE(Has(painterLog, "ShowCurves 1"));
    EXPECT_LT(k->Curves().GetDacTable(0)[0].time, k->Curves().GetDacTable(0)[1].time);
    EXPECT_TRUE(k->Measurement().GetMeasValueMask() & (1u << 18)); // measured against the curve

    // The offset is set on the parameter directly, so the reset to 0 can be seen when leaving DAC.
    k->Params().Param(ParamId::Curve1)->SetValue(3);
    painterLog.clear();
    k->Decrement(ParamId::DACPoints);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::DACPoints)->GetValue(), 1);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::DACMode)->GetValue(), 0);
    EXPECT_FALSE(Enabled(*k, 30));
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::Curve1)->GetValue(), 0);
    for (int curve : {31, 0, 1})
        EXPECT_FALSE(Enabled(*k, curve)) << curve;
    EXPECT_TRUE(Has(painterLog, "SetCurveOffsetDb 1 0 0"));
    EXPECT_EQ(painterLog.back(), "ShowCurves 0");
    EXPECT_FALSE(k->Measurement().GetMeasValueMask() & (1u << 18));
    // DACMode is not reported to the remote peer; the point count is.
    EXPECT_FALSE(Has(remote.reports, "30 0"));
}

// Leaving DAC takes the readout off the items measured against the curve (the heights over it),
// and off no other.
TEST_F(PropagationTest, LeavingDacDropsOnlyTheItemsMeasuredAgainstTheCurve)
{
    const struct {
        MeasItemId item;
        bool dropped;
    } cases[] = {{MeasItemId::HA, false}, {MeasItemId::dV, false}, {MeasItemId::dVCA, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(MeasItemNumber(c.item));
        auto k = Build();
        k->SetValue(ParamId::aSwitch, 1);
        k->SetValue(ParamId::bSwitch, 1);
        Echo(*k, 0.2f, 0.5f);
        k->Increment(ParamId::DACPoints);
        Echo(*k, 0.5f, 0.3f);
        k->Increment(ParamId::DACPoints);
        ASSERT_FLOAT_EQ(k->Params().Param(ParamId::DACMode)->GetValue(), 1);
        k->SetValue(ParamId::MeasValue, float(MeasItemNumber(c.item)));
        // This confirms the item was accepted before the decrement, so a 0 afterwards comes from
        // leaving DAC and not from a refused selection.
        ASSERT_FLOAT_EQ(k->Params().Param(ParamId::MeasValue)->GetValue(), float(MeasItemNumber(c.item)));
        k->Decrement(ParamId::DACPoints);
        ASSERT_FLOAT_EQ(k->Params().Param(ParamId::DACMode)->GetValue(), 0);
        EXPECT_FLOAT_EQ(k->Params().Param(ParamId::MeasValue)->GetValue(),
                        c.dropped ? 0.0f : float(MeasItemNumber(c.item)));
    }
}

TEST_F(PropagationTest, RefusedStepsLeaveTheValue)
{
    struct Case {
        const char* how;
        int classic;
        std::function<void(CKamsel&)> prepare;
        int n;
        bool up;
        float expected;
        uint32_t aScanModeAfter; // a refused DACMode step still runs its reaction, which goes live
    };
    // Point capture (29) is refused with gate A off, with no echo (negative peak) and at
    // full-screen amplitude. The classic DACMode (30) refuses both directions without two points.
    // Removing points is refused while DBMM draws its 40-point curve.
    const Case cases[] = {
        {"no point with gate A off", 0, [](CKamsel& k) { Echo(k, 0.3f, 0.5f); }, 29, true, 0, 2},
        {"no point without an echo", 0,
         [](CKamsel& k) {
             k.SetValue(ParamId::aSwitch, 1);
             Echo(k, -1, -1);
         },
         29, true, 0, 2},
        {"no point at full screen height", 0,
         [](CKamsel& k) {
             k.SetValue(ParamId::aSwitch, 1);
             Echo(k, 0.3f, 1.0f);
         },
         29, true, 0, 2},
        {"DACMode stays OFF with one point", 1,
         [](CKamsel& k) {
             k.SetValue(ParamId::aSwitch, 1);
             Echo(k, 0.3f, 0.5f);
             // The classic layout starts with DACPoints disabled, so the case enables it directly
             // to add its single point.
             k.Params().Param(ParamId::DACPoints)->SetEnabled(1);
             k.Increment(ParamId::DACPoints);
         },
         30, true, 0, 0},
        {"DACMode stays OFF stepping down", 1, [](CKamsel&) {}, 30, false, 0, 0},
        {"no points while DBMM draws the curve", 0, [](CKamsel& k) { k.Increment(ParamId::DBMM); }, 29, false,
         40, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // The layout is set before Build because the catalogue reads it when defining parameters.
        // Every case sets it, since services outlive each case.
        services.SetClassicLayout(c.classic);
        auto k = Build();
        c.prepare(*k);
        // PeakHold is set after the preparation, so the check at the end sees only the refused
        // step's effect: 2 stays for PeakHold and 0 means Live.
        k->SetAScanMode(AScanMode::PeakHold);
        c.up ? k->Increment(static_cast<ParamId>(c.n)) : k->Decrement(static_cast<ParamId>(c.n));
        EXPECT_FLOAT_EQ(k->Params().Param(static_cast<ParamId>(c.n))->GetValue(), c.expected);
        EXPECT_EQ(AScanModeNumber(k->GetAScanMode()), c.aScanModeAfter);
    }
}

// Stepping DBMM up from 0 gives 0.01 and replaces captured points with a 40-point curve. Point
// entry is disabled while the DAC mode and offsets are enabled at 0. Stepping back to 0 clears the
// points and restores point entry with a maximum of 40.
TEST_F(PropagationTest, DbmmOnDrawsTheSyntheticDacAndOffEndsIt)
{
    auto k = Build();
    k->Increment(ParamId::DBMM);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::DBMM)->GetValue(), 0.01f);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::DACPoints)->GetValue(), 40);
    EXPECT_FALSE(Enabled(*k, 29));
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::DACMode)->GetValue(), 1);
    EXPECT_TRUE(Enabled(*k, 30));
    for (int curve : {31, 0, 1}) {
        EXPECT_TRUE(Enabled(*k, curve)) << curve;
        EXPECT_FLOAT_EQ(k->Params().Param(static_cast<ParamId>(curve))->GetValue(), 0);
    }
    EXPECT_TRUE(Has(painterLog, "ShowCurves 1"));

    painterLog.clear();
    k->Decrement(ParamId::DBMM);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::DBMM)->GetValue(), 0);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::DACMode)->GetValue(), 0);
    EXPECT_FALSE(Enabled(*k, 30));
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::DACPoints)->GetValue(), 0);
    EXPECT_TRUE(Enabled(*k, 29));
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::DACPoints)->GetMax(), 40);
    for (int curve : {31, 0, 1})
        EXPECT_FALSE(Enabled(*k, curve)) << curve;
    EXPECT_EQ(painterLog.back(), "ShowCurves 0");
}

// A DBMM step down at 0 must not clear a two-point DAC captured from echoes.
TEST_F(PropagationTest, DbmmStepDownAtZeroKeepsACapturedDac)
{
    auto k = Build();
    k->SetValue(ParamId::aSwitch, 1);
    Echo(*k, 0.2f, 0.5f);
    k->Increment(ParamId::DACPoints);
    Echo(*k, 0.6f, 0.4f);
    k->Increment(ParamId::DACPoints);
    ASSERT_FLOAT_EQ(k->Params().Param(ParamId::DACMode)->GetValue(), 1);

    k->Decrement(ParamId::DBMM);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::DACPoints)->GetValue(), 2);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::DACMode)->GetValue(), 1);
    EXPECT_TRUE(Enabled(*k, 30));
}

TEST_F(PropagationTest, MultiechoHoldsTheProbeDelayAndASecondEqualSetIsSilent)
{
    // Family 2 is used for this scenario.
    auto k = Build(2);
    k->SetValue(ParamId::Multiecho, 1);
    k->SetValue(ParamId::ProbeDelay, 1.5f);
    link.Flush();
    Forget();

    // Turning multiecho off shows a probe delay of 0 but keeps 1.5 stored. Only the multiecho
    // change (37) is reported, and range, delay and gate A start are all queued.
    k->SetValue(ParamId::Multiecho, 0);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::ProbeDelay)->GetValue(), 0);
    EXPECT_FLOAT_EQ(k->GetStoredProbeDelay(), 1.5f);
    EXPECT_EQ(remote.reports, (Log{"37 0"}));
    EXPECT_TRUE(link.IsPending(Group::Range) && link.IsPending(Group::Delay) &&
                link.IsPending(Group::GateAStart));
    link.Flush();
    Forget();

    // Setting the same value again reports nothing and queues nothing, so the flush sends only its
    // marker.
    k->SetValue(ParamId::Multiecho, 0);
    EXPECT_TRUE(remote.reports.empty());
    link.Flush();
    EXPECT_EQ(link.writes, (Log{"flush"}));

    k->SetValue(ParamId::Multiecho, 1);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::ProbeDelay)->GetValue(), 1.5f);
}

TEST_F(PropagationTest, GateFromTheDisplayComesBackThroughSyncGates)
{
    struct Gate {
        int gate, start, sw, width, threshold;
        Group startGroup, levelGroup;
    };
    // Gate A uses parameters 13 to 16 and gate B uses 17 to 20 (start, switch, width, threshold).
    for (const Gate g : {Gate{0, 13, 14, 15, 16, Group::GateAStart, Group::GateAThreshold},
                         Gate{1, 17, 18, 19, 20, Group::GateBStart, Group::GateBThreshold}}) {
        SCOPED_TRACE(g.gate);
        auto k = Build();
        k->SetValue(static_cast<ParamId>(g.sw), 1);
        // Frozen is set so the return to Live after the screen edit can be observed.
        k->SetAScanMode(AScanMode::Frozen);
        Forget();

        k->SetGateFromScreen(g.gate, 0.25f, 0.1f, 30);
        // 0.25 of a 100 mm window that starts 0.15 µs late at 3255 m/s.
        EXPECT_NEAR(k->Params().Param(static_cast<ParamId>(g.start))->GetValue(), 25 + 0.15 * 3255 / 2000,
                    1e-4);
        // 0.1 of the 100 mm window gives a width of 10.
        EXPECT_FLOAT_EQ(k->Params().Param(static_cast<ParamId>(g.width))->GetValue(), 10);
        const GateScreen& screen = k->Gates().GetGateScreen(g.gate);
        EXPECT_NEAR(screen.start, 0.25, 1e-6);
        EXPECT_NEAR(screen.width, 0.1, 1e-6);
        EXPECT_EQ(screen.level, 30);
        EXPECT_EQ(painterLog[0].rfind("SetGate " + std::to_string(g.gate) + " 1 0.25 0.1 30 0", 0), 0u);
        EXPECT_TRUE(link.IsPending(g.startGroup));
        // A level of 30 gives round(30 × 2.55) = round(76.5) = 77.
        EXPECT_EQ(link.Pending(g.levelGroup), 77);
        // The three reports are start, then width, then threshold.
        ASSERT_EQ(remote.reports.size(), 3u);
        EXPECT_EQ(remote.reports[1], std::to_string(g.width) + " 10");
        EXPECT_EQ(remote.reports[2], std::to_string(g.threshold) + " 30");
        EXPECT_EQ(k->GetAScanMode(), AScanMode::Live);

        // A negative width keeps the width; in RF a level near zero keeps the threshold's side.
        k->SetValue(ParamId::Display, 3);
        link.Flush();
        Forget();
        // Level 2 lies inside RF's ±5 band, so it lands on +5, above zero, and queues display code
        // 53.
        k->SetGateFromScreen(g.gate, 0.5f, -1, 2);
        EXPECT_FLOAT_EQ(k->Params().Param(static_cast<ParamId>(g.width))->GetValue(), 10);
        EXPECT_FLOAT_EQ(k->Params().Param(static_cast<ParamId>(g.threshold))->GetValue(), 5);
        EXPECT_NEAR(k->Gates().GetGateScreen(g.gate).start, 0.5, 1e-6);
        EXPECT_EQ(link.Pending(Group::DisplayMode), 53);
    }
}

TEST_F(PropagationTest, GateAlarmFollowsSwitchesLogicAndEcho)
{
    struct Case {
        int alarm, gateOn, logic;
        float point;
        int expected;
    };
    // The fields are the alarm switch, gate switch, logic, echo point and expected alarm. With
    // logic 0 any echo point from 0 up raises the alarm; logic 1 raises it only without an echo.
    // The alarm switch or the gate switch off always gives 0.
    const Case cases[] = {
        {1, 1, 0, 0.3f, 1}, {1, 1, 0, -1, 0},   {1, 1, 1, 0.3f, 0}, {1, 1, 1, -1, 1},
        {1, 1, 0, 0.0f, 1}, {0, 1, 0, 0.3f, 0}, {0, 1, 1, -1, 0},   {1, 0, 1, -1, 0},
    };
    // One model serves all cases; each case sets all three switches, so no earlier case leaks into
    // the next.
    auto k = Build();
    for (int gate : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(gate) + ": " + std::to_string(c.alarm) + std::to_string(c.gateOn) +
                         std::to_string(c.logic) + " " + Num(c.point));
            k->SetValue(gate == 0 ? ParamId::AlarmSwitchA : ParamId::AlarmSwitchB,
                        static_cast<float>(c.alarm));
            k->SetValue(gate == 0 ? ParamId::AlarmLogicA : ParamId::AlarmLogicB, static_cast<float>(c.logic));
            k->SetValue(GateParams(gate).onOff, static_cast<float>(c.gateOn));
            k->Measurement().SetGateResult(
                gate, ModelMeasurement::GateResult{c.point, c.point, c.point < 0 ? -1 : 0.5f});
            EXPECT_EQ(k->Measurement().IsGateAlarm(gate), c.expected);
        }
    }
    // Gate indices outside 0 and 1 report no alarm.
    EXPECT_EQ(k->Measurement().IsGateAlarm(2), 0);
    EXPECT_EQ(k->Measurement().IsGateAlarm(-1), 0);
}

TEST_F(PropagationTest, ReportsToTheRemotePeerAndTheirSilenceWhileLoading)
{
    auto k = Build();
    {
        // While the scope lives, changes reach neither the remote peer nor the link queue; it ends
        // at the closing brace.
        LoadingScope loading(services);
        k->SetValue(ParamId::Gain, 30);
        k->Increment(ParamId::Range);
        k->SetGateFromScreen(0, 0.1f, 0.1f, 50);
    }
    EXPECT_TRUE(remote.reports.empty());
    link.Flush();
    EXPECT_EQ(link.writes, (Log{"flush"}));

    // Gain snaps to half-decibel steps, so 12.3 becomes 12.5, and AddGain clamps at 100.
    k->SetValue(ParamId::Gain, 12.3f); // half-decibel steps
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::Gain)->GetValue(), 12.5f);
    EXPECT_EQ(link.Pending(Group::Gain), 12.5);
    EXPECT_EQ(painterLog.back(), "SetCaptionB 12.5 dB");
    k->AddGain(200);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::Gain)->GetValue(), 100);
    EXPECT_EQ(painterLog.back(), "SetCaptionB 100 dB");

    // With the link delay option on, the probe delay also drives DisplayDelay (9), which becomes
    // disabled, and both 9 and 12 are reported.
    link.linkDelay = true;
    k->SetValue(ParamId::ProbeDelay, 2);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::DisplayDelay)->GetValue(), 2);
    EXPECT_FALSE(Enabled(*k, 9));
    k->SetValue(ParamId::USVelocity, 1000);
    k->SetValue(ParamId::Reject, 15); // reported when set, not when stepped
    k->Increment(ParamId::Reject);
    EXPECT_EQ(remote.reports, (Log{"4 12.5", "4 100", "9 2", "12 2", "7 1000", "10 15"}));
}

// The maximum range follows 3.5 × velocity: 1000 gives 3500, and 300 gives 1050. 20000 is held at
// 20000. SetVelocityAndProbeDelay is not reported, so only the two velocity sets appear.
TEST_F(PropagationTest, VelocityMovesTheRangeLimitsAndTheWindow)
{
    auto k = Build();
    k->SetValue(ParamId::USVelocity, 1000);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::Range)->GetMin(), 0.5f);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::Range)->GetMax(), 3500);
    EXPECT_EQ(link.Pending(Group::Range), 20000); // 100 mm at 0.5 mm/µs

    k->SetValue(ParamId::USVelocity, 20000);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::Range)->GetMin(), 2.5f);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::Range)->GetMax(), 20000);

    k->SetVelocityAndProbeDelay(300, 0.5f);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::Range)->GetMax(), 1050);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::ProbeDelay)->GetValue(), 0.5f);
    EXPECT_EQ(remote.reports, (Log{"7 1000", "7 20000"}));
}

// The metric readout shows 2 decimals at range 10 and 1 at range 50. A range change queues the
// range only, not gate A's start, and SetRange is reported like a direct set.
TEST_F(PropagationTest, RangeChangesRewriteTheMetricReadoutFormat)
{
    auto k = Build();
    k->SetRange(10);
    EXPECT_EQ(k->Measurement().GetReadoutFormat().decimals, 2);
    EXPECT_TRUE(link.IsPending(Group::Range));
    EXPECT_FALSE(link.IsPending(Group::GateAStart));
    k->SetValue(ParamId::Range, 50);
    EXPECT_EQ(k->Measurement().GetReadoutFormat().decimals, 1);
    EXPECT_EQ(remote.reports, (Log{"8 10", "8 50"}));
}

// The window is 100 mm at 3255 m/s there and back: 200 / 3.255 ≈ 61.44 µs. A drag of 0.1 adds
// 6.144 µs to the 0.15 µs reference and sends Held back to Live.
TEST_F(PropagationTest, DisplayDelayDragMovesTheWindowOnlyAndRestores)
{
    auto k = Build();
    k->SaveDelayReference(1);
    k->SetAScanMode(AScanMode::Held);
    painterLog.clear();

    k->DragDisplayDelay(0.1f); // a tenth of the 61.44 µs window
    EXPECT_NEAR(k->Params().Param(ParamId::DisplayDelay)->GetValue(), 0.15 + 6.1444, 1e-3);
    EXPECT_TRUE(link.IsPending(Group::Delay));
    EXPECT_FALSE(link.IsPending(Group::GateAStart));
    EXPECT_EQ(k->GetAScanMode(), AScanMode::Live);
    EXPECT_TRUE(Has(painterLog, "SetState 0"));

    painterLog.clear();
    // A drag to nearly the same fraction leaves the painter untouched.
    k->DragDisplayDelay(0.1f + 1e-6f);
    EXPECT_TRUE(painterLog.empty());

    // The saved reference, 0.15, returns, and neither the drag nor the restore is reported.
    k->RestoreDisplayDelay();
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::DisplayDelay)->GetValue(), 0.15f);
    EXPECT_TRUE(remote.reports.empty());
}

TEST_F(PropagationTest, RemoteSetsKeepTheModelConsistent)
{
    auto k = Build();
    k->SetValue(ParamId::aSwitch, 1);

    // The angle moves the measured-value choices and the beam geometry.
    k->SetValue(ParamId::Thickness, 20);
    // At 60° over a thickness of 20, the leg is 20 / cos 60° = 40, and measured-value bit 3
    // becomes available.
    k->SetValue(ParamId::Angle, 60);
    EXPECT_TRUE(k->Measurement().GetMeasValueMask() & (1u << 3));
    EXPECT_NEAR(k->Geometry().GetLegLength(), 40, 1e-3);

    // An item that cannot be measured now is not selected.
    k->SetValue(ParamId::MeasValue, 5);
    k->SetValue(ParamId::Angle, 0);
    remote.reports.clear();
    // Item 3 is not measurable at angle 0, so the value stays 5 and the kept value is the one
    // reported.
    k->SetValue(ParamId::MeasValue, 3);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::MeasValue)->GetValue(), 5);
    EXPECT_EQ(remote.reports, (Log{"26 5"}));

    // DAC or TCG need two points.
    services.SetClassicLayout(true);
    auto classic = Build();
    // With no captured points, the classic DACMode refuses both 1 (DAC) and 2 (TCG).
    for (float mode : {1.0f, 2.0f}) {
        classic->SetValue(ParamId::DACMode, mode);
        EXPECT_FLOAT_EQ(classic->Params().Param(ParamId::DACMode)->GetValue(), 0) << mode;
    }

    // With them, TCG takes the count and the offsets away and OFF gives the count back.
    classic->SetValue(ParamId::aSwitch, 1);
    for (float peak : {0.2f, 0.6f}) {
        Echo(*classic, peak, 0.5f);
        classic->Increment(ParamId::DACPoints);
    }
    ASSERT_FLOAT_EQ(classic->Params().Param(ParamId::DACPoints)->GetValue(), 2);
    // TCG disables point entry (29) and curve offset 31, and OFF enables point entry again.
    classic->SetValue(ParamId::DACMode, 2);
    EXPECT_FLOAT_EQ(classic->Params().Param(ParamId::DACMode)->GetValue(), 2);
    EXPECT_FALSE(Enabled(*classic, 29));
    EXPECT_FALSE(Enabled(*classic, 31));
    classic->SetValue(ParamId::DACMode, 0);
    EXPECT_TRUE(Enabled(*classic, 29));
}

TEST_F(PropagationTest, ThicknessAndDiameterReportThemselves)
{
    auto k = Build();
    // Diameter 50 comes out as 500, yet with no thickness set it is reported as -1.
    k->SetValue(ParamId::Diameter, 50); // no wall thickness yet
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::Diameter)->GetValue(), 500);
    EXPECT_EQ(remote.reports, (Log{"42 -1"}));

    k->SetValue(ParamId::Angle, 45); // an angle beam: the geometry holds the wall within the pipe
    remote.reports.clear();
    // At 45°, a diameter of 120 holds the thickness to 60. The clamped thickness is reported
    // before the diameter.
    k->SetValue(ParamId::Thickness, 100);
    k->SetValue(ParamId::Diameter, 120); // the wall can be at most half of it
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::Thickness)->GetValue(), 60);
    EXPECT_EQ(remote.reports, (Log{"41 100", "41 60", "42 120"}));

    remote.reports.clear();
    // A thickness of -1 reports both values as -1 and turns off the use of thickness and diameter.
    k->SetValue(ParamId::Thickness, -1);
    EXPECT_EQ(remote.reports, (Log{"41 -1", "42 -1"}));
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::UseThickness)->GetValue(), 0);
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::UseDiameter)->GetValue(), 0);
}

TEST(DacPointsAvailabilityTest, LayoutStepAndGateDecide)
{
    using A = DacPointsAvailability;
    struct Case {
        bool classic;
        int direction;
        bool gateOn;
        A expected;
    };
    // With the fourth argument true and the fifth false: gate on gives kUpTo40, except a classic
    // step down, which gives kDisabled; gate off gives kRemoveOnly, except a classic step up,
    // which gives kDisabled.
    const Case cases[] = {
        {false, +1, true, A::kUpTo40},  {false, +1, false, A::kRemoveOnly},
        {true, +1, true, A::kUpTo40},   {true, +1, false, A::kDisabled},
        {false, -1, true, A::kUpTo40},  {false, -1, false, A::kRemoveOnly},
        {true, -1, true, A::kDisabled}, {true, -1, false, A::kRemoveOnly},
        {true, 0, true, A::kUpTo40},    {true, 0, false, A::kRemoveOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.classic) + " " + std::to_string(c.direction) + " " +
                     std::to_string(c.gateOn));
        EXPECT_EQ(DacPointsAfterGateSwitch(c.classic, c.direction, c.gateOn, true, false), c.expected);
        // With the fourth argument false or the fifth true, every case is kDisabled.
        EXPECT_EQ(DacPointsAfterGateSwitch(c.classic, c.direction, c.gateOn, false, false), A::kDisabled);
        EXPECT_EQ(DacPointsAfterGateSwitch(c.classic, c.direction, c.gateOn, true, true), A::kDisabled);
    }
}

TEST_F(PropagationTest, ClassicPanelOffersPointsAfterGateAComesOn)
{
    services.SetClassicLayout(true);
    auto k = Build();
    ASSERT_FALSE(Enabled(*k, 29));
    // Switching gate A on is what makes point entry available in the classic layout.
    k->Increment(ParamId::aSwitch);
    EXPECT_TRUE(Enabled(*k, 29));
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::DACPoints)->GetMax(), 40);
    Echo(*k, 0.3f, 0.5f);
    k->Increment(ParamId::DACPoints);
    k->Decrement(ParamId::aSwitch); // gate off: the point can still be removed, none added
    EXPECT_TRUE(Enabled(*k, 29));
    // After one point is captured and the gate goes off, the maximum drops to 1, so that point can
    // be removed but none added.
    EXPECT_FLOAT_EQ(k->Params().Param(ParamId::DACPoints)->GetMax(), 1);
}

} // namespace
