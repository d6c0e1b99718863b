#include "NumericFixture.h"

#include <cmath>

using namespace modeltest;

namespace
{

class MeasTest : public NumericTest
{
  protected:
    void SetUp() override
    {
        NumericTest::SetUp();
        Build();
        Window(5920, 100, 0);
    }
    // Instrument echoes of the next live frame, in percent at window fractions.
    struct Echo {
        float percent = -1;
        float at = 0;
    };
    void Frame2(Echo a, Echo b = Echo{-1, 0})
    {
        AcquisitionFrame f = Frame(0);
        f.AmplitudeA = a.percent;
        f.PeakTimeA = f.FlankTimeA = TimeAt(a.at);
        f.AmplitudeB = b.percent;
        f.PeakTimeB = f.FlankTimeB = TimeAt(b.at);
        kamsel->Measurement().ProcessFrame(f, 0);
    }
    std::string Grid(int item) { return Utf8(*kamsel->Measurement().GetCaption(item)); }
    void Select(int item) { Set(26, static_cast<float>(item)); }
};

uint32_t Bits(std::initializer_list<int> bits)
{
    uint32_t m = 0;
    for (int b : bits)
        m |= 1u << b;
    return m;
}

TEST_F(MeasTest, MaskFollowsGatesAngleAndDacMode)
{
    Gate(0, {true, 10, 20, 25});
    EXPECT_EQ(kamsel->Measurement().GetMeasValueMask(), Bits({0, 1, 2, 5, 6}));
    Select(2);
    EXPECT_EQ(kamsel->Measurement().NextMeasValue(), 5);
    EXPECT_EQ(kamsel->Measurement().PrevMeasValue(), 1);
    Select(0);
    EXPECT_EQ(kamsel->Measurement().PrevMeasValue(), 6);
    Select(6);
    EXPECT_EQ(kamsel->Measurement().NextMeasValue(), 0);

    Select(5);
    Set(14, 0);
    EXPECT_EQ(kamsel->Measurement().UpdateMeasValueMask(), 0);
    EXPECT_EQ(kamsel->Params().Param(ParamId::MeasValue)->GetValue(), 0);
    EXPECT_EQ(kamsel->Params().Param(ParamId::MeasValue)->GetFlags() & CKamselParam::kEnabled, 0u);

    // The weld rating needs Top, an angle, DAC and the weld set-up's attenuation and velocity.
    Window(3250, 100, 0);
    Gate(0, {true, 10, 20, 25});
    Gate(1, {true, 40, 20, 25});
    Set(28, 45);
    Set(27, 1);
    Set(30, 1);
    Set(33, 0.079f);
    Refresh();
    EXPECT_EQ(kamsel->Measurement().GetMeasValueMask(),
              Bits({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
}

TEST_F(MeasTest, AmplitudeReadouts)
{
    struct Case {
        float percent;
        int item;
        float value;
        const char* text;
    } cases[] = {
        {50, 5, 6.0206f, "6.0 dB"}, {50, 6, 50, "50.0%"},       {210, 5, 1000, "> 200%"},
        {210, 6, 1000, "> 200%"},   {0, 6, 0, "0.0%"},          {0, 5, 0, "0.0 dB"},
        {-1, 5, -1, "< Threshold"}, {-1, 6, -1, "< Threshold"}, {12.5f, 5, -6.0206f, "-6.0 dB"},
    };
    Gate(0, {true, 0, 100, 25});
    for (const Case& c : cases) {
        Frame2({c.percent, 0.5f});
        EXPECT_NEAR(Value(c.item), c.value, 1e-3) << c.percent << " " << c.item;
        EXPECT_EQ(Reading(c.item), c.text) << c.percent << " " << c.item;
    }
}

TEST_F(MeasTest, TimesPathsAndGridTexts)
{
    Window(5920, 100, 10, 2); // 8 µs of the window lie beyond the probe-delay zero
    Gate(0, {true, 30, 100, 25});
    Gate(1, {true, 0, 5, 25}); // wholly before the window
    Frame2({50, 0.25f});
    EXPECT_NEAR(Value(1), 0.25f * WindowUs() + 8, 1e-4);
    EXPECT_EQ(Reading(1), "16.45 \u00B5s");
    EXPECT_NEAR(Value(2), 25 + 2.96f * 8, 1e-4);
    EXPECT_EQ(Reading(2), "48.7 mm");
    EXPECT_EQ(Grid(1), "T(A) = 16.45 \u00B5s");
    EXPECT_EQ(Grid(2), "s(A) = 48.7 mm");
    EXPECT_EQ(Grid(6), "H(A) = 50.0%");
    EXPECT_EQ(Grid(5), "V(A) = 6.0 dB");
    EXPECT_EQ(Grid(3), "") << "no angle";
    EXPECT_EQ(kamsel->Measurement().GetMeasuredValue(3), 0);
    // Gate B is on but outside the window.
    EXPECT_EQ(Grid(7), "T(B) < Threshold");
    EXPECT_EQ(kamsel->Measurement().GetMeasuredValue(7), -1);
    EXPECT_EQ(Grid(13), "\u0394T < Threshold");
    EXPECT_EQ(Grid(17), "\u0394V > 200%");
    EXPECT_EQ(kamsel->Measurement().GetMeasuredValue(17), -1);
    EXPECT_EQ(Reading(17), "> 200%");
    EXPECT_EQ(Value(17), -1);
    // Gate B off: nothing in the grid for it or the differences; the single readout says no echo.
    Gate(1, {false, 0, 5, 25});
    Frame2({50, 0.25f});
    EXPECT_EQ(Grid(7), "");
    EXPECT_EQ(Grid(13), "");
    EXPECT_EQ(kamsel->Measurement().GetMeasuredValue(13), -1);
    EXPECT_EQ(Reading(8), "< Threshold");
    EXPECT_EQ(Grid(0), "");
    EXPECT_EQ(Reading(0), "");

    float value = 5;
    std::u16string text = u"kept";
    EXPECT_EQ(kamsel->Measurement().FormatMeasValue(value, text, 20), 0);
    EXPECT_EQ(kamsel->Measurement().FormatMeasValue(value, text, 21), 0);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(Utf8(text), "kept");
}

TEST_F(MeasTest, TopModeMeasuresAtThePeakEvenBelowTheThreshold)
{
    Set(27, 1);
    Gate(0, {true, 0, 100, 40});
    Frame2({30, 0.5f});
    EXPECT_EQ(kamsel->Measurement().GetGateResult(0).measuringPoint, -1);
    EXPECT_NEAR(Value(1), 0.5f * WindowUs(), 1e-4);
    EXPECT_NEAR(Value(2), 50, 1e-4);
    // Flank mode has no measuring point without a crossing.
    Set(27, 0);
    AcquisitionFrame f = Frame(0);
    f.AmplitudeA = 30;
    f.PeakTimeA = TimeAt(0.5f);
    f.FlankTimeA = -1;
    kamsel->Measurement().ProcessFrame(f, 0);
    EXPECT_EQ(Value(1), -1);
    EXPECT_EQ(Reading(1), "< Threshold");
}

TEST_F(MeasTest, DifferencesBetweenTheGates)
{
    Gate(0, {true, 0, 50, 25});
    Gate(1, {true, 50, 50, 25});
    Frame2({80, 0.2f}, {20, 0.7f});
    EXPECT_NEAR(Value(13), 0.5f * WindowUs(), 1e-4);
    EXPECT_NEAR(Value(14), 50, 1e-4);
    EXPECT_EQ(Reading(14), "50.0 mm");
    EXPECT_NEAR(Value(17), 20 * std::log10(0.25), 1e-4);
    EXPECT_EQ(Reading(17), "-12.0 dB");
    // Echoes in the other order give negative differences.
    Frame2({20, 0.45f}, {80, 0.6f});
    EXPECT_NEAR(Value(14), 15, 1e-3);
    Frame2({80, 0.45f}, {20, 0.3f});
    EXPECT_NEAR(Value(14), -15, 1e-3);
    // A zero height in gate A reads 0 dB in the single readout; the grid has no logarithm for it.
    Frame2({0, 0.2f}, {20, 0.7f});
    EXPECT_EQ(Value(17), 0);
    EXPECT_EQ(Reading(17), "0.0 dB");
    EXPECT_EQ(kamsel->Measurement().GetMeasuredValue(17), -1);
    Frame2({80, 0.2f}, {0, 0.7f});
    EXPECT_EQ(Reading(17), "< Threshold");
    Frame2({210, 0.2f}, {20, 0.7f});
    EXPECT_EQ(Reading(17), "> 200%");
}

TEST_F(MeasTest, EchoAgainstTheDacCurve)
{
    Gate(0, {true, 0, 100, 25});
    Gate(1, {true, 0, 100, 25});
    Frame2({50, 0.5f}, {50, 0.5f});
    EXPECT_EQ(Grid(18), "") << "not in DAC mode";
    EXPECT_EQ(kamsel->Measurement().GetMeasuredValue(18), 0);

    Set(30, 1);
    Refresh();
    Frame2({50, 0.5f}, {100, 0.5f});
    // The neutral curve is full screen height: an echo at half height lies 6 dB below it.
    EXPECT_NEAR(kamsel->Measurement().GetMeasuredValue(18), -6.0206f, 1e-3);
    EXPECT_EQ(Grid(18), "\u0394VC(A) = -6.0 dB");
    EXPECT_EQ(Reading(18), "0.0 dB");
    EXPECT_EQ(Value(18), 0);
    EXPECT_EQ(Reading(19), "0.0 dB");

    // A curve height of 0 (as a loaded set-up could hold) gives no infinite reading.
    kamsel->Curves().ReferenceCurve(0)[200] = 0;
    Frame2({50, 0.5f}, {0, 0.5f});
    EXPECT_EQ(Reading(18), "< Threshold");
    EXPECT_EQ(Grid(19), "\u0394VC(B) < Threshold");

    // A gate on but wholly outside the window has no echo to hold against the curve.
    Gate(1, {true, 150, 10, 25});
    Frame2({50, 0.5f}, {50, 0.5f});
    EXPECT_EQ(Grid(19), "\u0394VC(B) > 200%");
    EXPECT_EQ(kamsel->Measurement().GetMeasuredValue(19), -1);
    EXPECT_EQ(Reading(19), "> 200%");
    EXPECT_EQ(Value(19), -1);
}

TEST_F(MeasTest, WeldRating)
{
    Window(3250, 100, 0); // 1.625 mm per µs
    Gate(0, {true, 0, 100, 25});
    Set(28, 45);
    Set(27, 1);
    Set(30, 1);
    Set(33, 0.079f);
    Refresh();
    Select(20);
    struct Case {
        float percent, at;
        float value;
        const char* text;
    } cases[] = {
        {63, 0.508f, -2, "-2.0"},     // 50.8 mm = 2 in: 2 dB of path correction
        {63, 0.2f, 0, "0.0 "},        // up to 1 in no correction, and a space after the number
        {50, 0.2f, 2.0074f, "2.0 "},  // lower than the 63 % reference
        {0, 0.2f, -1, "< Threshold"}, // no logarithm of a zero height
        {210, 0.2f, 1000, "> 200%"},
    };
    for (const Case& c : cases) {
        Frame2({c.percent, c.at});
        float value = 0;
        std::u16string text;
        ASSERT_EQ(kamsel->Measurement().FormatMeasValue(value, text, -1), 1);
        EXPECT_NEAR(value, c.value, 1e-3) << c.percent << " " << c.at;
        EXPECT_EQ(Utf8(text), c.text) << c.percent << " " << c.at;
    }
}

TEST_F(MeasTest, ThicknessReadoutFormats)
{
    struct Case {
        uint32_t units;
        float velocity;
        int32_t count;
        const char* text;
    } cases[] = {
        {0, 5920, 21341, "9.870 mm"}, {0, 5920, 54054, "25.00 mm"}, {0, 5920, 324324, "150.0 mm"},
        {1, 233, 13734, "0.2500 in"}, {1, 233, 54940, "1.000 in"},  {1, 233, 274698, "5.00 in"},
    };
    for (const Case& c : cases) {
        Build(c.units, 1);
        Set(7, c.velocity);
        Set(35, 0);
        AcquisitionFrame f = Frame(0);
        f.ThicknessCount = c.count;
        f.EchoCount1 = 6400 * 3;
        f.EchoCount2 = 6400 * 6 + 64;
        kamsel->Measurement().ProcessFrame(f, 0);
        std::u16string d, e1, e2;
        float thickness = 0;
        ASSERT_EQ(kamsel->Measurement().FormatThicknessTof(d, e1, e2, thickness), 1);
        EXPECT_EQ(Utf8(d), c.text);
        EXPECT_EQ(Utf8(e1), "3.00 \u00B5s");
        EXPECT_EQ(Utf8(e2), "6.01 \u00B5s");
        EXPECT_NEAR(thickness, c.velocity / 2000 * float(c.count) / 6400, 1e-4);
    }
    AcquisitionFrame none = Frame(0);
    kamsel->Measurement().ProcessFrame(none, 0);
    std::u16string d = u"x", e1 = u"x", e2 = u"x";
    float thickness = 0;
    EXPECT_EQ(kamsel->Measurement().FormatThicknessTof(d, e1, e2, thickness), 0);
    EXPECT_TRUE(d.empty() && e1.empty() && e2.empty());
}

TEST_F(MeasTest, CorrosionReadout)
{
    struct Case {
        int multiecho;
        float probeDelay;
        int32_t delayed, material;
        int result;
        const char* text;
    } cases[] = {
        {0, 0, 0, 54054, 1, "25.0 mm"},
        {1, 1, 60454, 54054, 1, "25.0 mm"}, // the first echo less the probe delay
        {1, 0, 21341, 0, 1, "9.87 mm"},
        {1, 20, 60454, 54054, 0, ""}, // earlier than the probe delay: no reading
        {0, 0, 60454, 0, 0, ""},
    };
    for (const Case& c : cases) {
        Build(0, 2);
        Set(7, 5920);
        Set(37, static_cast<float>(c.multiecho));
        Set(12, c.probeDelay);
        AcquisitionFrame f = Frame(0);
        f.DelayedEchoCount = c.delayed;
        f.MaterialCount = c.material;
        kamsel->Measurement().ProcessFrame(f, 0);
        std::u16string text = u"x";
        float thickness = 0;
        EXPECT_EQ(kamsel->Measurement().FormatThicknessEcho(text, thickness), c.result) << c.delayed;
        EXPECT_EQ(Utf8(text), c.text) << c.delayed;
        if (!c.result) {
            EXPECT_EQ(thickness, -1);
            EXPECT_EQ(kamsel->Measurement().HasEchoSignal(), 0);
        }
    }
}

TEST_F(MeasTest, ReflectorEvaluationSpansTheHeldEchoAtHalfHeight)
{
    Gate(0, {true, 20, 20, 25});
    Set(34, 2); // reference reflector size, mm
    // A triangular echo at sample 100, 10 counts a sample on either side.
    const auto echo = [&](int peak) {
        AcquisitionFrame f = Frame(5);
        for (int k = 0; k * 10 < peak; ++k) {
            f.Samples[100 - k] = static_cast<uint16_t>(peak - 10 * k);
            f.Samples[100 + k] = static_cast<uint16_t>(peak - 10 * k);
        }
        kamsel->Measurement().ProcessFrame(f, 0);
    };

    echo(120);
    EXPECT_EQ(kamsel->Measurement().DefineApiReference(), 0) << "live trace";
    kamsel->SetAScanMode(AScanMode::Held);
    EXPECT_EQ(kamsel->Measurement().DefineApiReference(), 1);
    // Half height 60 lies at samples 94 and 106.
    EXPECT_NEAR(kamsel->Params().Param(ParamId::aStart)->GetValue(), 94 * 100.0f / 319, 1e-3);
    EXPECT_NEAR(kamsel->Params().Param(ParamId::aWidth)->GetValue(), 12 * 100.0f / 319, 1e-3);
    EXPECT_EQ(kamsel->Params().Param(ParamId::aThreshold)->GetValue(), 40);
    EXPECT_NEAR(kamsel->Params().Param(ParamId::APIK)->GetValue(), 2 / (12 * 100.0f / 319), 1e-2);
    EXPECT_NEAR(kamsel->Measurement().EvaluateApiDefect(), 2, 0.02);

    // 60 % (sample height 90) is too low for the evaluation.
    kamsel->SetAScanMode(AScanMode::Live);
    Gate(0, {true, 20, 20, 25});
    echo(90);
    kamsel->SetAScanMode(AScanMode::Held);
    EXPECT_EQ(kamsel->Measurement().DefineApiReference(), 0);
    EXPECT_EQ(kamsel->Measurement().EvaluateApiDefect(), -1);
}

} // namespace
