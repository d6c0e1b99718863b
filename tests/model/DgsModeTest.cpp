/*
 * Tests the DGS mode of a flaw-detection CKamsel against a fake IDgsData that the fixture's
 * factory builds for each model. The fake copies the static DgsScript when it is constructed and
 * publishes itself through FakeDgs::last. That lets Build hand each test the fake belonging to the
 * model it just made, so the test can read the calls that model made on it. Build also attaches
 * the logging painter and the dedicated DGS control and then clears the log, so every check sees
 * only the operations the test performs afterwards.
 */
#include "ModelFakes.h"

#include "model/CKamsel.h"
#include "model/IDgsData.h"
#include "model/IDgsList.h"

#include <array>
#include <cmath>
#include <limits>
#include <memory>

using namespace modeltest;

namespace
{

// What the next model's DGS data says; the fake registers itself so a test can look at its calls.
struct DgsScript {
    // Returned as is by IsLoaded. A test sets it to 0 to model a catalogue that did not load,
    // after which CanUseDGS answers 0 and the DGS operations reach neither the fake nor the log.
    int loaded = 1;
    float range = 120;
    float angle = 45;
    float velocity = 3255;
    float delay = 2.5f;
    float correction = 1.5f;
    // Added by the model to its gain in ApplyReflectorGain; the reflector-gain cases set it per
    // case.
    float reflectorGain = 0;
    // Point count per curve; entering DGS mode copies it into parameter 29, so 3 by default.
    int16_t count = 3;
};

class FakeDgs final : public IDgsData
{
  public:
    // Read by every constructor; SetUp resets it to the defaults so a change in one test does not
    // leak into the next.
    static DgsScript script;
    static FakeDgs* last;

    // The script is copied, so editing FakeDgs::script affects only fakes built afterwards; to
    // change the data behind a live model a test edits that fake's s directly.
    FakeDgs() : s(script)
    {
        last = this;
        // Gives each of the three curves a distinct falling shape: time 10 + 20i, amplitude 400 -
        // 100k - 5i, e.g. curve 1 point 2 sits at time 50 with amplitude 290. No amplitude exceeds
        // 400, so a loaded DGS curve stays below the full-height value 511.
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < kMaxPoints; ++i)
                points[static_cast<size_t>(k)][static_cast<size_t>(i)] =
                    DacPoint{10.0f + float(20 * i), 0, static_cast<int16_t>(400 - 100 * k - 5 * i), 0};
    }
    // Clears the static pointer only if it still names this fake, so destroying an older model
    // leaves the pointer to a newer one intact.
    ~FakeDgs() override
    {
        if (last == this)
            last = nullptr;
    }

    int IsLoaded() const override { return s.loaded; }
    void SetParams(CKamselParam*, CKamselParam*, CKamselParam*) override {}
    void LoadLastChoice(const std::u16string&) override {}
    // Records the two lists and counts the calls instead of filling anything, so a test can see
    // whether the model forwarded its combos.
    void FillProbeCombo(IDgsList* p, IDgsList* d) override
    {
        probes = p;
        diameters = d;
        ++fills;
    }
    float GetProbeRange() const override { return s.range; }
    float GetProbeAngle() const override { return s.angle; }
    float GetProbeVelocity() const override { return s.velocity; }
    float GetProbeDelay() const override { return s.delay; }
    float GetProbeCorrectionDb() const override { return s.correction; }
    // Keeps the flag it was asked with, so a test can check that ApplyReflectorGain passes its
    // argument through.
    float GetReflectorGainDb(int withCorrection) const override
    {
        lastCorrectionFlag = withCorrection;
        return s.reflectorGain;
    }
    void OnSelectionChanged() override { ++selectionChanges; }
    void OnDiameterChanged() override { ++diameterChanges; }
    int16_t GetPointCount() const override { return s.count; }
    // Curve indexes 0 to 2 select one of the three tables filled in the constructor.
    const DacPoint* GetPoints(int curve) const override { return points[static_cast<size_t>(curve)].data(); }

    DgsScript s;
    std::array<std::array<DacPoint, kMaxPoints>, 3> points{};
    IDgsList* probes = nullptr;
    IDgsList* diameters = nullptr;
    int fills = 0;
    int selectionChanges = 0;
    int diameterChanges = 0;
    // Mutable because the const getter writes it; -1 means GetReflectorGainDb has not been called
    // yet.
    mutable int lastCorrectionFlag = -1;
};

// Definitions of the static members; last stays null until the first fake is built.
DgsScript FakeDgs::script;
FakeDgs* FakeDgs::last = nullptr;

// A list that ignores every call and reports no selection (-1), for tests that only check whether
// the model passed the lists on.
class NullList final : public IDgsList
{
  public:
    void Clear() override {}
    void Add(const std::u16string&) override {}
    void Select(int) override {}
    int Selection() const override { return -1; }
    void SetDropHeight(int) override {}
};

class DgsModeTest : public ModelTest
{
  protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        FakeDgs::script = DgsScript{};
        // Every model built from here on gets a new FakeDgs, which registers itself as
        // FakeDgs::last.
        services.SetDgsDataFactory([](ModelParams&, const ITextSource&) -> std::unique_ptr<IDgsData> {
            return std::make_unique<FakeDgs>();
        });
    }
    void TearDown() override
    {
        // Removing the factory keeps fakes out of models that later fixtures build on the same
        // services.
        services.SetDgsDataFactory(nullptr);
        ModelTest::TearDown();
    }

    // A flaw-detection model with a painter and the dedicated gain control attached.
    std::unique_ptr<CKamsel> Build(uint32_t units = 0)
    {
        // Building the model asks the installed factory for its DGS data, so FakeDgs::last is this
        // model's fake right after the call.
        auto kamsel = CKamsel::CreateWithDefaults(services, UnitSystemFromFlag(units),
                                                  MeasuringFamily::FlawDetection, 0);
        dgs = FakeDgs::last;
        kamsel->Binding().SetPainter(&painter);
        kamsel->Binding().SetDedicatedControl(&dgsControl, 0);
        // Attaching the painter and the control writes to the log; clearing it leaves only what
        // the test does afterwards.
        log.clear();
        return kamsel;
    }

    float Value(const CKamsel& k, int n) const
    {
        return k.Params().Param(static_cast<ParamId>(n))->GetValue();
    }
    static bool Enabled(const CKamsel& k, int n)
    {
        return k.Params().Param(static_cast<ParamId>(n))->GetFlags() & CKamselParam::kEnabled;
    }

    FakeDgs* dgs = nullptr;
    FakePainter painter{log};
    FakeControl dgsControl{log, "dgs"};
};

// The metric model with a loaded catalogue offers DGS and forwards its probe correction and combo
// lists to the fake. The imperial model and the unloaded one refuse; for the unloaded one
// FillDGSCombos, ApplyDGSProbe and ApplyDGSDiameter neither reach the fake nor log anything.
TEST_F(DgsModeTest, OfferedOnlyInMetricUnitsWithTheCatalogue)
{
    auto metric = Build(0);
    EXPECT_EQ(metric->Dgs().CanUseDGS(), 1);
    EXPECT_FLOAT_EQ(metric->Dgs().GetDGSProbeCorrection(), 1.5f);
    NullList probes, diameters;
    metric->Dgs().FillDGSCombos(&probes, &diameters);
    EXPECT_EQ(dgs->fills, 1);
    EXPECT_EQ(dgs->probes, &probes);
    EXPECT_EQ(dgs->diameters, &diameters);

    auto imperial = Build(1);
    EXPECT_EQ(imperial->Dgs().CanUseDGS(), 0);

    // Only the next fake sees this, since each fake copies the script when built.
    FakeDgs::script.loaded = 0;
    auto unloaded = Build(0);
    EXPECT_EQ(unloaded->Dgs().CanUseDGS(), 0);
    unloaded->Dgs().FillDGSCombos(&probes, &diameters);
    unloaded->Dgs().ApplyDGSProbe();
    unloaded->Dgs().ApplyDGSDiameter();
    EXPECT_EQ(dgs->fills, 0);
    EXPECT_EQ(dgs->selectionChanges + dgs->diameterChanges, 0);
    EXPECT_TRUE(log.empty()) << Join(log);

    // Without a factory the model has no DGS data at all, and ApplyReflectorGain refuses with 0.
    services.SetDgsDataFactory(nullptr);
    auto none = CKamsel::CreateWithDefaults(services, UnitSystem::Metric, MeasuringFamily::FlawDetection, 0);
    EXPECT_EQ(none->Dgs().CanUseDGS(), 0);
    EXPECT_EQ(none->Dgs().ApplyReflectorGain(1), 0);
}

TEST_F(DgsModeTest, ReflectorGainLandsOnTheHalfDecibelGridOrIsRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float gain, reflector;
        int result;
        float expected;
    };
    // Gain plus reflector gain is cut toward zero to a multiple of 0.5 dB: 30 + 12.37 = 42.37
    // gives 42.0, 42.8 gives 42.5, 30 - 12.37 = 17.63 gives 17.5. A sum less than 0.5 dB outside
    // 0..100 is cut into range (100.4 to 100, -0.4 to 0). 100.5, -0.5, NaN and the infinities are
    // refused with 0 and leave the gain at 30.
    const Case cases[] = {
        {30, 12.37f, 1, 42.0f}, {30, 12.8f, 1, 42.5f}, {30, -12.37f, 1, 17.5f}, // toward zero
        {90, 10, 1, 100},       {30, 70.4f, 1, 100},   {30, -30.4f, 1, 0},      // truncated into range
        {30, 70.5f, 0, 30},     {30, -30.5f, 0, 30},   {30, nan, 0, 30},
        {30, inf, 0, 30},       {30, -inf, 0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gain) + " + " + std::to_string(c.reflector));
        FakeDgs::script.reflectorGain = c.reflector;
        // A fresh model per case, so its fake is built from this case's script.
        auto kamsel = Build();
        kamsel->Params().Param(ParamId::Gain)->SetValue(c.gain);
        // Setting the gain logs too; only ApplyReflectorGain's own output is checked below.
        log.clear();
        EXPECT_EQ(kamsel->Dgs().ApplyReflectorGain(1), c.result);
        EXPECT_EQ(dgs->lastCorrectionFlag, 1);
        EXPECT_FLOAT_EQ(Value(*kamsel, 4), c.expected);
        // An accepted gain moves the dedicated control onto parameter 4, switches curve 0 on and
        // queues exactly one gain; a refused one leaves the log empty.
        if (c.result) {
            EXPECT_EQ(Join(Only(log, "dgs attach")), "dgs attach 4");
            EXPECT_EQ(Join(Only(log, "EnableCurve")), "EnableCurve 0 1 1");
            EXPECT_EQ(Only(log, "QueueGain").size(), 1u);
        } else {
            EXPECT_TRUE(log.empty()) << Join(log);
        }
    }
    auto kamsel = Build();
    // The flag 0 reaches the fake unchanged as well.
    kamsel->Dgs().ApplyReflectorGain(0);
    EXPECT_EQ(dgs->lastCorrectionFlag, 0);
}

// Entering switches both gates off and forces the A-scan live. It copies the current gain into
// parameter 46 and takes range, angle, velocity, delay and point count from the fake into
// parameters 8, 28, 7, 9 and 12, and 29.
TEST_F(DgsModeTest, EnteringSwitchesTheGatesOffAndTakesTheProbeCurves)
{
    auto kamsel = Build();
    kamsel->Params().Param(ParamId::aSwitch)->SetValue(1);
    kamsel->Params().Param(ParamId::bSwitch)->SetValue(1);
    kamsel->Params().Param(ParamId::Gain)->SetValue(33.5f);
    kamsel->Params().Param(ParamId::DBMM)->SetValue(0.05f);
    kamsel->SetAScanMode(AScanMode::Frozen);
    log.clear();

    kamsel->Dgs().EnterDGSMode();

    EXPECT_EQ(kamsel->Dgs().IsDgsModeActive(), 1);
    EXPECT_EQ(kamsel->GetAScanMode(), AScanMode::Live);
    // Both gates go out as off: start 0, end 1, threshold 200.
    const Log gates = Only(log, "QueueGate");
    // Asserted first so that taking the last eight entries cannot step before the start of the
    // log.
    ASSERT_GE(gates.size(), 8u);
    EXPECT_EQ(Join(Log(gates.end() - 8, gates.end())),
              "QueueGateAStart 0, QueueGateAEnd 1, QueueGateAEnd 1, QueueGateAThreshold 200, "
              "QueueGateBStart 0, QueueGateBEnd 1, QueueGateBEnd 1, QueueGateBThreshold 200");
    EXPECT_EQ(kamsel->Gates().GetGateRegisters(0).active, 0);
    EXPECT_EQ(kamsel->Gates().GetGateScreen(1).shown, 0);

    // Entering notifies the DGS data of exactly one selection change and no diameter change.
    EXPECT_EQ(dgs->selectionChanges, 1);
    EXPECT_EQ(dgs->diameterChanges, 0);
    EXPECT_FLOAT_EQ(Value(*kamsel, 46), 33.5f);
    EXPECT_FLOAT_EQ(Value(*kamsel, 33), 0);
    EXPECT_FLOAT_EQ(Value(*kamsel, 29), 3);
    EXPECT_FLOAT_EQ(Value(*kamsel, 8), 120);
    EXPECT_FLOAT_EQ(Value(*kamsel, 28), 45);
    EXPECT_FLOAT_EQ(Value(*kamsel, 7), 3255);
    EXPECT_FLOAT_EQ(Value(*kamsel, 9), 2.5f);
    EXPECT_FLOAT_EQ(Value(*kamsel, 12), 2.5f);
    for (int n : {9, 29, 43, 44, 45, 46})
        EXPECT_TRUE(Enabled(*kamsel, n)) << n;
    // The first three points of DAC tables 0 to 2 carry the amplitudes of the fake's curves 0 to
    // 2.
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(kamsel->Curves().GetDacTable(t)[static_cast<size_t>(i)].amplitude,
                      dgs->points[static_cast<size_t>(t)][static_cast<size_t>(i)].amplitude);
    // Curves 1 and 2 are the second and third DGS curve, not the full-height default.
    EXPECT_LT(kamsel->Curves().GetReferenceCurve(2)[0], 511);

    // Curve 0 is switched off and curve 3 on, and curves 0 to 2 are the last three handed to the
    // painter.
    EXPECT_EQ(Join(Only(log, "EnableCurve")), "EnableCurve 0 0 0, EnableCurve 3 0 1");
    const Log curves = Only(log, "SetCurve ");
    ASSERT_GE(curves.size(), 3u);
    EXPECT_EQ(Join(Log(curves.end() - 3, curves.end())), "SetCurve 0 1, SetCurve 1 1, SetCurve 2 1");
    EXPECT_EQ(Only(log, "ShowCurves 1").size(), 1u);
}

// A snapshot of the values that a stored set-up carries, and of DAC table 0.
struct SetupView {
    // Parameters 0 to 42 by id: the values compared before and after a DGS session.
    std::array<float, 43> values{};
    std::array<DacPoint, 3> points{};
    static SetupView Of(const CKamsel& k)
    {
        SetupView v;
        for (int n = 0; n < 43; ++n)
            v.values[static_cast<size_t>(n)] = k.Params().Param(static_cast<ParamId>(n))->GetValue();
        for (size_t i = 0; i < 3; ++i)
            v.points[i] = k.Curves().GetDacTable(0)[i];
        return v;
    }
};

// A set-up with both gates on and a three-point DAC curve is saved on entering and comes back
// whole on leaving, even though the gain was changed in DGS mode.
TEST_F(DgsModeTest, LeavingWithoutAnAppliedCurveBringsTheSetUpBack)
{
    auto kamsel = Build();
    kamsel->Params().Param(ParamId::Gain)->SetValue(37.5f);
    kamsel->Params().Param(ParamId::Range)->SetValue(80);
    kamsel->Params().Param(ParamId::aSwitch)->SetValue(1);
    kamsel->Params().Param(ParamId::aStart)->SetValue(12);
    kamsel->Params().Param(ParamId::bSwitch)->SetValue(1);
    DacPoint* table = kamsel->Curves().DacTable(0);
    table[0] = DacPoint{5, 0, 300, 0};
    table[1] = DacPoint{15, 0, 200, 0};
    table[2] = DacPoint{25, 0, 120, 0};
    kamsel->Params().Param(ParamId::DACPoints)->SetEnabled(1);
    kamsel->Params().Param(ParamId::DACPoints)->SetValue(3);
    kamsel->Params().Param(ParamId::DACMode)->SetEnabled(1);
    kamsel->Params().Param(ParamId::DACMode)->SetValue(1);
    const SetupView before = SetupView::Of(*kamsel);

    kamsel->Dgs().EnterDGSMode();
    // Entering again keeps the copy of the operator's set-up, not the DGS one.
    kamsel->Dgs().EnterDGSMode();
    kamsel->Params().Param(ParamId::Gain)->SetValue(60);
    // Precondition for the restore check: in DGS mode parameter 14 is 0.
    ASSERT_FLOAT_EQ(Value(*kamsel, 14), 0);
    log.clear();
    kamsel->Dgs().LeaveDGSMode();

    EXPECT_EQ(kamsel->Dgs().IsDgsModeActive(), 0);
    // The DGS set-up that was in use is kept, with a size of 890.
    EXPECT_EQ(kamsel->Dgs().GetSavedDgsSetup().size(), 890u);
    const SetupView after = SetupView::Of(*kamsel);
    for (int n = 0; n < 43; ++n)
        EXPECT_FLOAT_EQ(after.values[static_cast<size_t>(n)], before.values[static_cast<size_t>(n)]) << n;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(after.points[i].time, before.points[i].time) << i;
        EXPECT_EQ(after.points[i].amplitude, before.points[i].amplitude) << i;
    }
    // Gate A is active again and gate B shown, as before entering.
    EXPECT_EQ(kamsel->Gates().GetGateRegisters(0).active, 1);
    EXPECT_EQ(kamsel->Gates().GetGateScreen(1).shown, 1);
    EXPECT_EQ(Only(log, "EnableCurve").front(), "EnableCurve 0 1 0");
    EXPECT_EQ(Join(Only(log, "dgs attach")), "dgs attach 46");
    EXPECT_EQ(kamsel->Params().Param(ParamId::DGSGain)->GetWindow(), &dgsControl.window);
}

// Leaving without a prior Enter has no saved set-up: the gain stays 44, the loading flag set here
// is left as it is, and no DGS set-up is kept.
TEST_F(DgsModeTest, LeavingWithoutEverSavingRestoresNothing)
{
    auto kamsel = Build();
    kamsel->Params().Param(ParamId::Gain)->SetValue(44);
    services.SetLoading(true);
    kamsel->Dgs().LeaveDGSMode();
    EXPECT_FLOAT_EQ(Value(*kamsel, 4), 44);
    EXPECT_TRUE(services.Loading());
    EXPECT_TRUE(kamsel->Dgs().GetSavedDgsSetup().empty());
}

// With an applied curve, leaving keeps the probe set-up and curve 0 as DAC table 0. It sets
// parameter 30 to 1, keeps 3 DAC points enabled with a maximum of 40, and zeroes the offsets of
// curves 1 to 3.
TEST_F(DgsModeTest, LeavingWithAnAppliedCurveKeepsItAsTheDacCurve)
{
    // With linkDelay set, the final checks expect parameter 9 to take the probe delay and be
    // disabled after leaving.
    port.linkDelay = true;
    auto kamsel = Build();
    FakeControl slot0{log, "slot0"};
    kamsel->Binding().SetSlotControl(&slot0, 0);
    kamsel->Dgs().EnterDGSMode();
    kamsel->Dgs().ApplyDGSCurve();
    EXPECT_EQ(kamsel->Dgs().IsDGSCurveApplied(), 1);
    kamsel->Params().Param(ParamId::ProbeDelay)->SetValue(3.25f);
    log.clear();

    kamsel->Dgs().LeaveDGSMode();

    EXPECT_EQ(kamsel->Dgs().IsDgsModeActive(), 0);
    EXPECT_EQ(kamsel->Dgs().IsDGSCurveApplied(), 0);
    EXPECT_FLOAT_EQ(Value(*kamsel, 30), 1);
    EXPECT_FLOAT_EQ(Value(*kamsel, 29), 3);
    EXPECT_TRUE(Enabled(*kamsel, 29));
    EXPECT_FLOAT_EQ(kamsel->Params().Param(ParamId::DACPoints)->GetMax(), 40);
    EXPECT_EQ(Join(Only(log, "SetCurveOffsetDb")),
              "SetCurveOffsetDb 1 0 0, SetCurveOffsetDb 2 0 0, SetCurveOffsetDb 3 0 1");
    // The DGS set-up stays: the probe's range, and curve 0 of the diagram as DAC table 0.
    EXPECT_FLOAT_EQ(Value(*kamsel, 8), 120);
    EXPECT_EQ(kamsel->Curves().GetDacTable(0)[1].amplitude, dgs->points[0][1].amplitude);
    EXPECT_EQ(kamsel->Params().Param(ParamId::Gain)->GetWindow(), &slot0.window);
    EXPECT_EQ(kamsel->Params().Param(ParamId::DGSGain)->GetWindow(), &dgsControl.window);
    EXPECT_EQ(Join(Only(log, "dgs attach")), "dgs attach 46");
    // The display delay follows the probe delay again.
    EXPECT_FLOAT_EQ(Value(*kamsel, 9), 3.25f);
    EXPECT_FALSE(Enabled(*kamsel, 9));
}

// Releasing sets the gain from the DGS gain (25), not from the reflector-adjusted 32, and
// re-enables the parameters the screen had locked. It gives parameter 4 back to slot 0 and
// parameter 46 to the dedicated control.
TEST_F(DgsModeTest, ReleasingTheCurveGivesTheGainBackToTheDgsGain)
{
    services.SetClassicLayout(true);
    FakeDgs::script.reflectorGain = 12;
    auto kamsel = Build();
    FakeControl slot0{log, "slot0"};
    kamsel->Binding().SetSlotControl(&slot0, 0);
    kamsel->Dgs().EnterDGSMode();
    kamsel->Params().Param(ParamId::DGSGain)->SetValue(25);
    ASSERT_EQ(kamsel->Dgs().ApplyReflectorGain(0), 1);
    ASSERT_FLOAT_EQ(Value(*kamsel, 4), 32); // the 20 dB default + 12
    kamsel->Dgs().ApplyDGSCurve();
    for (int n : {4, 6, 7, 9, 11, 12, 28, 29})
        kamsel->Params()
            .Param(static_cast<ParamId>(n))
            ->SetEnabled(0); // as the screen does while the curve is applied
    log.clear();

    kamsel->Dgs().ReleaseDGSCurve();

    EXPECT_EQ(kamsel->Dgs().IsDGSCurveApplied(), 0);
    EXPECT_FLOAT_EQ(Value(*kamsel, 4), 25);
    for (int n : {4, 6, 7, 9, 11, 12, 28, 29})
        EXPECT_TRUE(Enabled(*kamsel, n)) << n;
    EXPECT_EQ(Join(Only(log, "slot0 attach")), "slot0 attach 4");
    EXPECT_EQ(kamsel->Params().Param(ParamId::Gain)->GetWindow(), &slot0.window);
    EXPECT_EQ(Join(Only(log, "dgs attach")), "dgs attach 46");
    EXPECT_EQ(kamsel->Params().Param(ParamId::DGSGain)->GetWindow(), &dgsControl.window);
}

TEST_F(DgsModeTest, PainterCurvesPerOperation)
{
    struct Case {
        const char* name;
        // Captureless lambdas convert to these function pointers, so the cases fit a plain array.
        void (*before)(CKamsel&);
        void (*op)(CKamsel&);
        const char* enabled;
    };
    const Case cases[] = {
        {"enter", [](CKamsel&) {}, [](CKamsel& k) { k.Dgs().EnterDGSMode(); },
         "EnableCurve 0 0 0, EnableCurve 3 0 1"},
        {"enter with a curve applied", [](CKamsel& k) { k.Dgs().ApplyDGSCurve(); },
         [](CKamsel& k) { k.Dgs().EnterDGSMode(); }, "EnableCurve 0 1 1"},
        {"apply", [](CKamsel& k) { k.Dgs().EnterDGSMode(); }, [](CKamsel& k) { k.Dgs().ApplyDGSCurve(); },
         "EnableCurve 0 1 0, EnableCurve 1 0 0, EnableCurve 2 0 1"},
        {"release",
         [](CKamsel& k) {
             k.Dgs().EnterDGSMode();
             k.Dgs().ApplyDGSCurve();
         },
         [](CKamsel& k) { k.Dgs().ReleaseDGSCurve(); },
         "EnableCurve 0 0 0, EnableCurve 1 1 0, EnableCurve 2 1 0, EnableCurve 3 0 1"},
        {"leave", [](CKamsel& k) { k.Dgs().EnterDGSMode(); }, [](CKamsel& k) { k.Dgs().LeaveDGSMode(); },
         "EnableCurve 0 1 0"},
        {"leave with a curve applied",
         [](CKamsel& k) {
             k.Dgs().EnterDGSMode();
             k.Dgs().ApplyDGSCurve();
         },
         [](CKamsel& k) { k.Dgs().LeaveDGSMode(); }, ""},
    };
    // Each case prepares a fresh model, clears the log and records only the operation's
    // EnableCurve calls; leaving with an applied curve sends none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto kamsel = Build();
        c.before(*kamsel);
        log.clear();
        c.op(*kamsel);
        EXPECT_EQ(Join(Only(log, "EnableCurve")), c.enabled);
    }
}

// Control types 4, 5 and -1 are not recognised: attaching and detaching them logs nothing and
// binds nothing to parameters 43 to 45. The DGS control stays on parameter 46, and entering and
// leaving DGS mode never touch the other control.
TEST_F(DgsModeTest, DedicatedControlOfAnUnknownTypeChangesNothing)
{
    auto kamsel = Build();
    FakeControl other{log, "other"};
    for (int type : {4, 5, -1}) {
        kamsel->Binding().SetDedicatedControl(&other, type);
        kamsel->Binding().SetDedicatedControl(nullptr, type);
    }
    EXPECT_TRUE(log.empty()) << Join(log);
    for (int n : {43, 44, 45})
        EXPECT_EQ(kamsel->Params().Param(static_cast<ParamId>(n))->GetWindow(), nullptr) << n;
    EXPECT_EQ(kamsel->Params().Param(ParamId::DGSGain)->GetWindow(), &dgsControl.window);
    kamsel->Dgs().EnterDGSMode();
    kamsel->Dgs().LeaveDGSMode();
    EXPECT_TRUE(Only(log, "other").empty());
}

TEST_F(DgsModeTest, StepsInDgsModeMoveTheDgsGainAndTheCurves)
{
    auto kamsel = Build();
    kamsel->Increment(ParamId::Gain);
    // Outside DGS mode a gain step leaves parameter 46 behind; inside, it follows parameter 4.
    EXPECT_NE(Value(*kamsel, 46), Value(*kamsel, 4)); // outside DGS mode the DGS gain stays

    kamsel->Dgs().EnterDGSMode();
    kamsel->Increment(ParamId::Gain);
    EXPECT_FLOAT_EQ(Value(*kamsel, 46), Value(*kamsel, 4));

    // Edits this fake's live copy, since the script was copied at construction. The MatAtten step
    // then calls OnDiameterChanged and reloads four points per curve.
    dgs->s.count = 4;
    kamsel->Increment(ParamId::MatAtten);
    EXPECT_EQ(dgs->diameterChanges, 1);
    EXPECT_FLOAT_EQ(Value(*kamsel, 29), 4);
    EXPECT_EQ(kamsel->Curves().GetDacTable(2)[3].amplitude, dgs->points[2][3].amplitude);
}

} // namespace
