#include "NumericFixture.h"

#include <cmath>

using namespace modeltest;

namespace
{

class DacTest : public NumericTest
{
  protected:
    void SetUp() override
    {
        NumericTest::SetUp();
        Build();
        Window(5920, 100, 0); // 33.78 µs
        Gate(0, {true, 0, 100, 20});
        Set(4, 40);
    }
    // Gate A's echo of the next live frame: `percent` at window fraction `at`.
    void Echo(float percent, float at)
    {
        AcquisitionFrame f = Frame(0);
        f.AmplitudeA = percent;
        f.PeakTimeA = TimeAt(at);
        f.FlankTimeA = TimeAt(at);
        kamsel->Measurement().ProcessFrame(f, 0);
    }
    // Captures and counts the point, as stepping the point count up does.
    int Capture(float percent, float at)
    {
        Echo(percent, at);
        const int ok = kamsel->Curves().CaptureDacPoint();
        if (ok)
            Set(29, kamsel->Params().Param(ParamId::DACPoints)->GetValue() + 1);
        return ok;
    }
    int Points() const { return static_cast<int>(kamsel->Params().Param(ParamId::DACPoints)->GetValue()); }
};

TEST_F(DacTest, CaptureRefusesWhatCannotBeAPoint)
{
    struct Case {
        int display;
        float percent;
        int accepted;
    } cases[] = {{0, 100, 0}, {0, 4, 0}, {0, 6, 1}, {0, 99, 1},
                 {3, 100, 0}, {3, 4, 0}, {3, 6, 1}, {0, 150, 0}};
    for (const Case& c : cases) {
        Build();
        Set(11, static_cast<float>(c.display));
        Window(5920, 100, 0);
        Gate(0, {true, 0, 100, 20});
        EXPECT_EQ(Capture(c.percent, 0.5f), c.accepted) << c.display << " " << c.percent;
    }

    Build();
    Window(5920, 100, 0);
    Gate(0, {false, 0, 100, 20});
    EXPECT_EQ(Capture(50, 0.5f), 0) << "gate A off";

    Gate(0, {true, 0, 100, 20});
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(Capture(50, 0.02f + float(i) * 0.024f), 1) << i;
    EXPECT_EQ(Capture(50, 0.99f), 0) << "table full";
    EXPECT_EQ(Points(), 40);
}

TEST_F(DacTest, PointsAreReferredToTheFirstGainAndKeptInTimeOrder)
{
    ASSERT_EQ(Capture(80, 0.2f), 1);
    EXPECT_EQ(kamsel->Curves().GetDacTable(0)[0].amplitude, 409); // 0.8 x 511
    EXPECT_FLOAT_EQ(kamsel->Curves().GetDacTable(0)[0].gain, 40);

    Set(4, 46);
    ASSERT_EQ(Capture(80, 0.4f), 1);
    EXPECT_EQ(kamsel->Curves().GetDacTable(0)[1].amplitude, 205); // 409 x 10^(-6/20)
    EXPECT_FLOAT_EQ(kamsel->Curves().GetDacTable(0)[1].gain, 46);

    Set(4, 40);
    EXPECT_EQ(Capture(50, 0.2f + 1.5f / 400), 0) << "closer than 2/400 of the window";
    EXPECT_EQ(Capture(50, 0.1f), 0) << "earlier than point 0";
    ASSERT_EQ(Capture(50, 0.8f), 1);
    ASSERT_EQ(Capture(60, 0.6f), 1); // between points 1 and 2
    ASSERT_EQ(Capture(70, 0.7f), 1); // between points 2 and 3
    const float expected[] = {0.2f, 0.4f, 0.6f, 0.7f, 0.8f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(kamsel->Curves().GetDacTable(0)[i].time, TimeAt(expected[i]), 1e-3) << i;
    EXPECT_EQ(kamsel->Curves().GetDacTable(0)[3].amplitude, 358);
}

TEST_F(DacTest, SyntheticCurveFollowsTheClosedForm)
{
    for (float dbmm : {0.01f, 0.1f, 1.5f}) {
        Build();
        Window(5920, 100, 0, 1.5f);
        Set(33, dbmm);
        kamsel->Curves().BuildDacFromDbPerMm();
        const double stepMm = 34.151398 / (dbmm * 39.0);
        for (int k = 0; k < 40; ++k) {
            const DacPoint& p = kamsel->Curves().GetDacTable(0)[k];
            EXPECT_NEAR(p.time, 1.5 + k * stepMm / 2.96, 1e-3 * (1 + k * stepMm / 2.96)) << dbmm << " " << k;
            const double height = 510 * std::pow(10.0, -2 * 34.151398 / 20 * k / 39);
            EXPECT_NEAR(p.amplitude, std::max(height, 2.0), 1.0) << dbmm << " " << k;
            EXPECT_EQ(p.amplitude % 2, 0);
        }
        EXPECT_EQ(kamsel->Curves().GetDacTable(0)[0].amplitude, 510);
        EXPECT_EQ(kamsel->Curves().GetDacTable(0)[39].amplitude, 2);
    }
    // 0.1 dB/mm at 5920 m/s: 8.757 mm or 2.958 µs between points.
    Build();
    Window(5920, 100, 0);
    Set(33, 0.1f);
    kamsel->Curves().BuildDacFromDbPerMm();
    EXPECT_NEAR(kamsel->Curves().GetDacTable(0)[1].time - kamsel->Curves().GetDacTable(0)[0].time, 2.958f,
                1e-3);

    // Off (0.0009 or less): the table stays as it was.
    Build();
    Set(33, 0.0009f);
    kamsel->Curves().BuildDacFromDbPerMm();
    EXPECT_EQ(kamsel->Curves().GetDacTable(0)[5].amplitude, 0);
}

TEST_F(DacTest, CurveAndFactorsMatchLinearInterpolation)
{
    Window(5920, 100, 5); // 5 µs .. 38.78 µs
    FakePainter painter(log);
    kamsel->Binding().SetPainter(&painter);
    DacPoint* table = kamsel->Curves().DacTable(0);
    // Points before, inside and after the window; slopes of at most 2 heights per position.
    const float times[] = {2, 10, 20, 30, 45};
    const int16_t heights[] = {480, 400, 300, 150, 100};
    for (int i = 0; i < 5; ++i)
        table[i] = DacPoint{times[i], 40, heights[i], 0};
    Set(29, 5);
    log.clear();
    kamsel->Curves().BuildTcgTable(5, table, kamsel->Curves().ReferenceCurve(0));
    EXPECT_EQ(log, Log{"SetCurve 0 1"}) << "the new curve is drawn at once";

    const auto& curve = kamsel->Curves().GetReferenceCurve(0);
    for (int k = 0; k < 400; ++k) {
        const double t = 5 + WindowUs() * float(k) / 399.0;
        int j = 1;
        while (j < 4 && times[j] < t)
            ++j;
        const double f = (t - times[j - 1]) / (times[j] - times[j - 1]);
        const double expected = heights[j - 1] + f * (heights[j] - heights[j - 1]);
        EXPECT_NEAR(curve[k], expected, 2.0) << k;
        EXPECT_NEAR(kamsel->Curves().GetTcgTable()[k], 480.0f / curve[k], 1e-5) << k;
    }

    // An echo lying on the curve is raised to the reference height.
    Set(30, 2);
    AcquisitionFrame f = Frame(0);
    for (int i : {50, 150, 250}) {
        const int k = static_cast<int>(std::lround(i * 399.0 / 319));
        f.Samples[i] = static_cast<uint16_t>(std::lround(curve[k] * 150.0 / 511));
    }
    kamsel->Measurement().ProcessFrame(f, 0);
    for (int i : {50, 150, 250}) {
        // Off by at most the sample's own rounding, scaled by the factor, and the result's.
        const float factor =
            kamsel->Curves().GetTcgTable()[static_cast<size_t>(std::lround(i * 399.0 / 319))];
        EXPECT_NEAR(kamsel->Measurement().GetDisplaySamples()[i], 480 * 150.0 / 511, 0.5 * factor + 0.5) << i;
    }
}

TEST_F(DacTest, CurveEdgeCases)
{
    DacPoint* table = kamsel->Curves().DacTable(0);
    int16_t* curve = kamsel->Curves().ReferenceCurve(0);

    // All points before the window start: flat at the last point's height.
    table[0] = DacPoint{-5, 0, 300, 0};
    table[1] = DacPoint{-1, 0, 200, 0};
    Set(29, 2);
    kamsel->Curves().BuildTcgTable(2, table, curve);
    EXPECT_EQ(curve[0], 200);
    EXPECT_EQ(curve[399], 200);
    EXPECT_FLOAT_EQ(kamsel->Curves().GetTcgTable()[7], 1.5f);

    // All after the window end: flat at point 0's height.
    table[0] = DacPoint{50, 0, 300, 0};
    table[1] = DacPoint{60, 0, 200, 0};
    kamsel->Curves().BuildTcgTable(2, table, curve);
    EXPECT_EQ(curve[0], 300);
    EXPECT_EQ(curve[399], 300);

    // Two points at one window position and a zero height: no division by zero, no zero height.
    table[0] = DacPoint{10, 0, 0, 0};
    table[1] = DacPoint{10.001f, 0, 300, 0};
    table[2] = DacPoint{20, 0, 100, 0};
    Set(29, 3);
    kamsel->Curves().BuildTcgTable(3, table, curve);
    for (int k = 0; k < 400; ++k) {
        EXPECT_GE(curve[k], 1) << k;
        EXPECT_TRUE(std::isfinite(kamsel->Curves().GetTcgTable()[k])) << k;
    }

    // Fewer than two points: only the curves are hidden.
    FakePainter painter(log);
    kamsel->Binding().SetPainter(&painter);
    log.clear();
    curve[5] = 77;
    kamsel->Curves().BuildTcgTable(1, table, curve);
    EXPECT_EQ(log, Log{"ShowCurves 0"});
    EXPECT_EQ(curve[5], 77);
}

TEST_F(DacTest, NewModelHasNeutralCurvesAndFactors)
{
    for (int k : {0, 200, 399}) {
        EXPECT_EQ(kamsel->Curves().GetReferenceCurve(0)[k], 511);
        EXPECT_EQ(kamsel->Curves().GetTcgTable()[k], 1.0f);
    }
    // TCG switched on without a curve leaves the trace as it is.
    Set(30, 2);
    AcquisitionFrame f = Frame(60);
    kamsel->Measurement().ProcessFrame(f, 0);
    EXPECT_EQ(kamsel->Measurement().GetDisplaySamples()[100], 60);
}

} // namespace
