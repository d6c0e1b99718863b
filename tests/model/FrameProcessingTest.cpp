#include "NumericFixture.h"

#include <algorithm>
#include <cmath>

using namespace modeltest;

namespace
{

class FrameTest : public NumericTest
{
  protected:
    void SetUp() override
    {
        NumericTest::SetUp();
        Build();
    }
    // A TCG factor of `factor` across the whole window: two points after the window's end, the
    // later one `factor` times the height of the first.
    void UniformTcg(int factor)
    {
        DacPoint* table = kamsel->Curves().DacTable(0);
        table[0] = DacPoint{1000, 0, 50, 0};
        table[1] = DacPoint{1001, 0, static_cast<int16_t>(50 * factor), 0};
        Set(29, 2);
        kamsel->Curves().BuildTcgTable(2, table, kamsel->Curves().ReferenceCurve(0));
        Set(30, 2);
    }
};

TEST_F(FrameTest, FrozenIgnoresFrames)
{
    Window(5920, 100, 0);
    FakePainter painter(log);
    kamsel->Binding().SetPainter(&painter);
    AcquisitionFrame first = Frame(30);
    kamsel->Measurement().ProcessFrame(first, 0);
    kamsel->SetAScanMode(AScanMode::Frozen);
    log.clear();

    AcquisitionFrame other = Frame(99);
    other.AmplitudeA = 77;
    kamsel->Measurement().ProcessFrame(other, 0);
    EXPECT_EQ(kamsel->Measurement().GetDisplaySamples()[5], 30);
    EXPECT_EQ(kamsel->Measurement().GetLastFrame().Samples[5], 30);
    EXPECT_NE(kamsel->Measurement().GetLastFrame().AmplitudeA, 77);
    EXPECT_TRUE(log.empty());
}

TEST_F(FrameTest, LiveFrameReachesPainterAndLastFrame)
{
    Window(5920, 100, 0);
    FakePainter painter(log);
    kamsel->Binding().SetPainter(&painter);
    log.clear();
    AcquisitionFrame f = Frame(12);
    f.Samples[319] = 140;
    f.ThicknessCount = 1234;
    kamsel->Measurement().ProcessFrame(f, 0);
    EXPECT_EQ(kamsel->Measurement().GetDisplaySampleCount(), 320);
    EXPECT_EQ(kamsel->Measurement().GetDisplaySamples()[319], 140);
    EXPECT_EQ(std::memcmp(&kamsel->Measurement().GetLastFrame(), &f, sizeof f), 0);
    EXPECT_EQ(log, Log{"SetAScan 320"});
}

struct TcgCase {
    int display;
    int factor;
    uint16_t in;
    uint16_t out;
};

TEST_F(FrameTest, TcgScalesSamplesWithinTheScreen)
{
    const TcgCase cases[] = {
        {3, 2, 74, 74}, {3, 2, 72, 72},  {3, 2, 78, 78}, {3, 2, 100, 125}, {3, 2, 10, 0},   {3, 2, 150, 150},
        {3, 2, 60, 45}, {0, 3, 60, 150}, {0, 3, 4, 4},   {0, 3, 5, 15},    {0, 3, 40, 120}, {0, 1, 200, 150},
    };
    for (const TcgCase& c : cases) {
        Build();
        Set(11, static_cast<float>(c.display));
        Window(5920, 100, 0);
        UniformTcg(c.factor);
        AcquisitionFrame f = Frame(c.in);
        kamsel->Measurement().ProcessFrame(f, 0);
        EXPECT_EQ(f.Samples[100], c.out) << c.display << " x" << c.factor << " " << c.in;
        EXPECT_EQ(kamsel->Measurement().GetDisplaySamples()[100], c.out);
    }
}

TEST_F(FrameTest, TcgCorrectsEachFrameOnce)
{
    Window(5920, 100, 0);
    AcquisitionFrame buffer = Frame(0);
    buffer.Samples[100] = 50;
    kamsel->Measurement().ProcessFrame(buffer, 0);
    // TCG switched on: the same bytes again are a frame still to be corrected.
    UniformTcg(2);
    kamsel->Measurement().ProcessFrame(buffer, 0);
    EXPECT_EQ(buffer.Samples[100], 100);
    // The instrument had no new frame: the buffer comes back as it was processed.
    kamsel->Measurement().ProcessFrame(buffer, 0);
    kamsel->Measurement().ProcessFrame(buffer, 0);
    EXPECT_EQ(buffer.Samples[100], 100);
    EXPECT_EQ(kamsel->Measurement().GetDisplaySamples()[100], 100);
    // A new frame with the same echo is corrected again, from its own samples.
    buffer.Samples[100] = 50;
    kamsel->Measurement().ProcessFrame(buffer, 0);
    EXPECT_EQ(kamsel->Measurement().GetDisplaySamples()[100], 100);
    // A stored trace is shown as it was stored.
    AcquisitionFrame stored = Frame(0);
    stored.Samples[100] = 50;
    kamsel->Measurement().ProcessFrame(stored, 1);
    EXPECT_EQ(kamsel->Measurement().GetDisplaySamples()[100], 50);
}

TEST_F(FrameTest, PeakHoldKeepsMaximaAndHeldKeepsTraceWithGates)
{
    Window(5920, 100, 0);
    Gate(0, {true, 0, 100, 20});
    AcquisitionFrame f = Frame(10);
    f.Samples[50] = 90;
    kamsel->Measurement().ProcessFrame(f, 0);

    kamsel->SetAScanMode(AScanMode::PeakHold);
    AcquisitionFrame g = Frame(20);
    g.Samples[50] = 40;
    kamsel->Measurement().ProcessFrame(g, 0);
    EXPECT_EQ(kamsel->Measurement().GetDisplaySamples()[50], 90);
    EXPECT_EQ(kamsel->Measurement().GetDisplaySamples()[51], 20);
    EXPECT_NEAR(g.SwAmplitudeA, 60.0f, 1e-4);

    kamsel->SetAScanMode(AScanMode::Held);
    AcquisitionFrame h = Frame(140);
    kamsel->Measurement().ProcessFrame(h, 0);
    EXPECT_EQ(kamsel->Measurement().GetDisplaySamples()[51], 20);
    EXPECT_NEAR(h.SwAmplitudeA, 60.0f, 1e-4);
    EXPECT_NEAR(h.SwPeakTimeA, TimeAt(50.0f / 319), 1e-4);
    // Held and peak hold take the software results: 60 % of the screen at sample 50.
    EXPECT_NEAR(kamsel->Measurement().GetGateResult(0).amplitude, 0.6f, 1e-5);
    EXPECT_NEAR(kamsel->Measurement().GetGateResult(0).peakPoint, 50.0f / 319, 1e-5);
    EXPECT_EQ(std::memcmp(&kamsel->Measurement().GetLastFrame(), &h, sizeof h), 0);
}

TEST_F(FrameTest, SoftwareGateFindsFirstCrossingAndFirstOfEqualMaxima)
{
    Window(5920, 100, 0);
    Gate(0, {true, 0, 15, 50});
    AcquisitionFrame f = Frame(20);
    f.Samples[10] = 80;
    f.Samples[11] = 75; // at the level, not above it
    f.Samples[12] = 80;
    kamsel->Measurement().ProcessFrame(f, 0);
    kamsel->Measurement().EvaluateGates(f);
    EXPECT_NEAR(f.SwFlankTimeA, TimeAt(10.0f / 319), 1e-4);
    EXPECT_NEAR(f.SwPeakTimeA, TimeAt(10.0f / 319), 1e-4);
    EXPECT_NEAR(f.SwAmplitudeA, 80 * 100.0f / 150, 1e-4);
    // Gate B is off.
    EXPECT_EQ(f.SwPeakTimeB, -1);
    EXPECT_EQ(f.SwFlankTimeB, -1);
    EXPECT_EQ(f.SwAmplitudeB, -1);
}

TEST_F(FrameTest, RfGateWithNegativeThresholdLooksBelowTheZeroLine)
{
    Set(11, 3);
    kamsel->Params().Param(ParamId::aThreshold)->SetMin(-95); // as entering the RF display does
    Window(5920, 100, 0);
    Gate(0, {true, 0, 15, -40});
    AcquisitionFrame f = Frame(75);
    f.Samples[15] = 44; // below the level 45
    f.Samples[20] = 30;
    f.Samples[30] = 140; // the positive half-wave is not looked at
    kamsel->Measurement().ProcessFrame(f, 0);
    kamsel->Measurement().EvaluateGates(f);
    EXPECT_NEAR(f.SwFlankTimeA, TimeAt(15.0f / 319), 1e-4);
    EXPECT_NEAR(f.SwPeakTimeA, TimeAt(20.0f / 319), 1e-4);
    EXPECT_NEAR(f.SwAmplitudeA, 60.0f, 1e-4);

    // Never below the zero line: amplitude 0 at the gate's first sample, no crossing.
    AcquisitionFrame flat = Frame(75);
    kamsel->Measurement().ProcessFrame(flat, 0);
    kamsel->Measurement().EvaluateGates(flat);
    EXPECT_EQ(flat.SwAmplitudeA, 0);
    EXPECT_NEAR(flat.SwPeakTimeA, TimeAt(0), 1e-4);
    EXPECT_EQ(flat.SwFlankTimeA, -1);
}

// A gate that starts before the window is looked at from the window start over its whole width;
// any gate is clipped at the window end. Checked against an independent evaluation over sample times.
TEST_F(FrameTest, GatesPartlyOutsideTheWindowMatchAReferenceEvaluation)
{
    Window(5920, 100, 10); // window 10 µs .. 43.78 µs, 29.6 mm .. 129.6 mm of sound path
    AcquisitionFrame trace = Frame(8);
    trace.Samples[40] = 90;
    trace.Samples[80] = 120;
    trace.Samples[250] = 140;
    trace.Samples[300] = 100;
    struct Case {
        float start, width;
    } cases[] = {{20, 30}, {120, 30}, {140, 10}, {0, 20}, {60, 10}, {25, 200}};

    for (const Case& c : cases) {
        Gate(0, {true, c.start, c.width, 30});
        AcquisitionFrame f = trace;
        kamsel->Measurement().ProcessFrame(f, 0);
        kamsel->Measurement().EvaluateGates(f);

        // A gate that ends before the window is not looked at.
        const bool before = (c.start + c.width) / 2.96f < TimeAt(0);
        const float gateFrom = std::max(c.start / 2.96f, TimeAt(0));
        const float gateTo = before ? -1 : gateFrom + c.width / 2.96f;
        int best = -1;
        for (int i = 0; i < 320; ++i) {
            const float t = TimeAt(float(i) / 319.0f);
            if (t >= gateFrom && t <= gateTo && (best < 0 || trace.Samples[i] > trace.Samples[best]))
                best = i;
        }
        if (best < 0) {
            EXPECT_EQ(f.SwAmplitudeA, -1) << c.start;
            EXPECT_EQ(f.SwPeakTimeA, -1) << c.start;
            continue;
        }
        EXPECT_NEAR(f.SwAmplitudeA, trace.Samples[best] * 100.0f / 150, 1e-4) << c.start;
        EXPECT_NEAR(f.SwPeakTimeA, TimeAt(float(best) / 319.0f), 1e-4) << c.start;
    }
}

TEST_F(FrameTest, InstrumentGateResultsBecomeWindowFractions)
{
    Window(5920, 100, 10);
    Gate(0, {true, 40, 20, 40});
    Gate(1, {true, 80, 20, 20});
    AcquisitionFrame f = Frame(0);
    f.AmplitudeA = 30; // below gate A's 40 %
    f.PeakTimeA = TimeAt(0.5f);
    f.FlankTimeA = -1;
    f.AmplitudeB = 70;
    f.PeakTimeB = TimeAt(1.2f); // beyond the window
    f.FlankTimeB = TimeAt(0.8f);

    kamsel->Measurement().ProcessFrame(f, 0); // Flank
    auto a = kamsel->Measurement().GetGateResult(0);
    EXPECT_NEAR(a.amplitude, 0.3f, 1e-6);
    EXPECT_NEAR(a.peakPoint, 0.5f, 1e-5);
    EXPECT_EQ(a.measuringPoint, -1);
    auto b = kamsel->Measurement().GetGateResult(1);
    EXPECT_EQ(b.amplitude, -1);
    EXPECT_EQ(b.peakPoint, -1);
    EXPECT_NEAR(b.measuringPoint, 0.8f, 1e-5);

    Set(27, 1); // Top: a measuring point only at or above the threshold
    kamsel->Measurement().ProcessFrame(f, 0);
    EXPECT_EQ(kamsel->Measurement().GetGateResult(0).measuringPoint, -1);
    EXPECT_NEAR(kamsel->Measurement().GetGateResult(0).peakPoint, 0.5f, 1e-5);
    f.AmplitudeA = 40;
    kamsel->Measurement().ProcessFrame(f, 0);
    EXPECT_NEAR(kamsel->Measurement().GetGateResult(0).measuringPoint, 0.5f, 1e-5);

    // A switched-off gate has no echo, whatever the instrument reported for it.
    Gate(1, {false, 80, 20, 20});
    f.PeakTimeB = TimeAt(0.6f);
    kamsel->Measurement().ProcessFrame(f, 0);
    EXPECT_EQ(kamsel->Measurement().GetGateResult(1).amplitude, -1);
    EXPECT_EQ(kamsel->Measurement().GetGateResult(1).measuringPoint, -1);
}

TEST_F(FrameTest, ThicknessReadingNeedsPlausibleEchoesWithAutoDelay)
{
    struct Case {
        int autoDelay;
        int32_t thickness, echo1, echo2;
        int valid;
    } cases[] = {
        {1, 5000, 1000, 1500, 0},
        {1, 5000, 1100, 1500, 1},
        {0, 5000, 1000, 1500, 1},
        {0, 0, 1000, 1500, 0},
    };
    for (const Case& c : cases) {
        Build(0, 1);
        Set(35, static_cast<float>(c.autoDelay));
        AcquisitionFrame old = Frame(0);
        old.ThicknessCount = 777;
        kamsel->Measurement().ProcessFrame(old, 0);
        AcquisitionFrame f = Frame(0);
        f.ThicknessCount = c.thickness;
        f.EchoCount1 = c.echo1;
        f.EchoCount2 = c.echo2;
        kamsel->Measurement().ProcessFrame(f, 0);
        EXPECT_EQ(kamsel->Measurement().HasTofReading(), c.valid) << c.echo1;
        EXPECT_EQ(kamsel->Measurement().GetLastThicknessCount(), c.valid ? c.thickness : 777) << c.echo1;
        EXPECT_EQ(kamsel->Measurement().GetLastEchoCount2(), c.echo2);
    }
}

TEST_F(FrameTest, CorrosionCountFollowsMultiecho)
{
    struct Case {
        int multiecho;
        int32_t delayed, material;
        int present;
        int32_t count;
    } cases[] = {{1, 0, 500, 0, 0}, {0, 0, 500, 1, 500}, {1, 700, 500, 1, 700}, {0, 700, 0, 0, 0}};
    for (const Case& c : cases) {
        Build(0, 2);
        Set(37, static_cast<float>(c.multiecho));
        AcquisitionFrame f = Frame(0);
        f.DelayedEchoCount = c.delayed;
        f.MaterialCount = c.material;
        kamsel->Measurement().ProcessFrame(f, 0);
        EXPECT_EQ(kamsel->Measurement().HasEchoSignal(), c.present) << c.multiecho << " " << c.delayed;
        if (c.present) {
            EXPECT_EQ(kamsel->Measurement().GetLastThicknessCount(), c.count);
        }
        // The first echo is the delayed count (offset 700), echo to echo the material count (704).
        EXPECT_EQ(kamsel->Measurement().GetFirstEchoTof(), c.delayed ? float(c.delayed) / 6400.0f : -1.0f);
        EXPECT_EQ(kamsel->Measurement().GetEchoToEchoTof(), c.material ? float(c.material) / 6400.0f : -1.0f);
    }
}

TEST_F(FrameTest, SampleCountStaysWithinTwoAnd320)
{
    Window(5920, 0.74f, 0); // the shortest window, 0.25 µs
    EXPECT_EQ(kamsel->Measurement().GetSampleCount(), 25);
    Window(5920, 3000, 0);
    EXPECT_EQ(kamsel->Measurement().GetSampleCount(), 320);

    CKamsel bare(services); // nothing computed yet
    EXPECT_EQ(bare.Measurement().GetSampleCount(), 2);
    AcquisitionFrame f = Frame(50);
    bare.Measurement().ProcessFrame(f, 0);
    EXPECT_EQ(bare.Measurement().GetDisplaySampleCount(), 2);
}

} // namespace
