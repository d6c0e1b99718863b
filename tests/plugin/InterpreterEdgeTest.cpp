// What a review window's model does with its own parameter set, unusual records and readings.
#include "InterpreterFixture.h"

#include "model/SetupRecord.h"

#include <algorithm>
#include <limits>

namespace plugintest
{
namespace
{

using recordtest::Bytes;
using recordtest::Slot;

// A record of the operating program's defaults, with some values replaced.
std::vector<uint8_t> RecordWith(std::unique_ptr<IModelParts> m,
                                std::initializer_list<std::pair<int, float>> values)
{
    // The record is built from the model's current state. Each listed value is then written as a
    // float at Slot(n) + 9, which the tests read back through ParamId(n).
    std::vector<uint8_t> r;
    m->Record().BuildSetupRecord("", 0, 1, &r, nullptr, 1);
    // Bytes starts empty and is given a copy of r, so every F32 call edits b.b, and that edited
    // copy is what is returned.
    Bytes b(0);
    b.b = r;
    for (auto [n, v] : values)
        b.F32(Slot(n) + 9, v);
    return b.b;
}

TEST_F(InterpreterTest, ParameterSetOfTheViewer)
{
    viewerServices.SetClassicLayout(true); // the viewer never has the classic panel's helpers
    // The viewer's own parameter set differs from the operating program's. Parameters 47, 48, 49,
    // 51 and 52 are left undefined here, and the operating model below still defines S1.
    auto viewer = Viewer(0, MeasuringFamily::FlawDetection, 1);
    for (int n : {47, 48, 49, 51, 52})
        EXPECT_EQ(viewer->Parts().Params().Param(static_cast<ParamId>(n))->GetKind(),
                  CKamselParam::kUndefined)
            << n;
    // Item 4 of the filter list reads "0.3-1 MHz" in the viewer but "0.03-1 MHz" in the operating
    // model built at 193, so the lists are not shared.
    EXPECT_EQ(Utf8(*viewer->Parts().Params().Param(ParamId::Filter)->GetItemText(4)), "0.3-1 MHz");
    EXPECT_EQ(Utf8(*viewer->Parts().Params().Param(ParamId::DACMode)->GetItemText(0)), "OFF");
    EXPECT_EQ(Utf8(*viewer->Parts().Params().Param(ParamId::DACMode)->GetItemText(1)), "DAC");
    EXPECT_EQ(Utf8(*viewer->Parts().Params().Param(ParamId::DACMode)->GetItemText(2)), "TCG");
    EXPECT_EQ(Utf8(*viewer->Parts().Params().Param(ParamId::MeasValue)->GetItemText(0)), "OFF");
    EXPECT_EQ(Utf8(*viewer->Parts().Params().Param(ParamId::MeasValue)->GetItemText(20)), "AWS");
    EXPECT_EQ(Utf8(viewer->Parts().Params().Param(ParamId::Gain)->GetDisplayText()), "20 dB");
    // Bit 0 of the flags is read as "enabled" throughout these tests, so a fresh viewer offers no
    // measured value to choose.
    EXPECT_EQ(viewer->Parts().Params().Param(ParamId::MeasValue)->GetFlags() & 1, 0u);

    auto operating = Operating(0, 0);
    EXPECT_NE(operating->Params().Param(ParamId::S1)->GetKind(), CKamselParam::kUndefined);
    auto rFamily = NewModel(operatingServices, 0, MeasuringFamily::FlawDetection, 1);
    EXPECT_EQ(Utf8(*rFamily->Params().Param(ParamId::Filter)->GetItemText(4)), "0.03-1 MHz");
}

TEST_F(InterpreterTest, RefusedRecordsChangeNothing)
{
    // The base record for the refusals has slot 4 set to 33. The longer-record check below reads
    // that back as the gain.
    const std::vector<uint8_t> metric = RecordWith(Operating(0, 0), {{4, 33}});
    std::vector<uint8_t> nan = metric;
    Bytes nanBytes(0);
    nanBytes.b = nan;
    // NaN goes into slot 8 and infinity into slot 4, each in its own copy of the metric record.
    nanBytes.F32(Slot(8) + 9, std::numeric_limits<float>::quiet_NaN());
    std::vector<uint8_t> infinite = metric;
    Bytes infBytes(0);
    infBytes.b = infinite;
    infBytes.F32(Slot(4) + 9, std::numeric_limits<float>::infinity());

    struct Refusal {
        const char* what;
        uint32_t units;
        std::vector<uint8_t> bytes;
        int result;
    };
    // A metric record sent to an imperial viewer (units 1) is refused as kOtherUnits. A cut-short
    // record (890 or 1555 bytes), an empty one, or one holding a non-finite float is refused as
    // kMalformed.
    const Refusal cases[] = {
        {"metric record, imperial model", 1, metric, CKamselPP::kOtherUnits},
        {"without the trace", 0, std::vector<uint8_t>(metric.begin(), metric.begin() + 890),
         CKamselPP::kMalformed},
        {"one byte short", 0, std::vector<uint8_t>(metric.begin(), metric.begin() + 1555),
         CKamselPP::kMalformed},
        {"empty", 0, {}, CKamselPP::kMalformed},
        {"not a number", 0, nanBytes.b, CKamselPP::kMalformed},
        {"infinite gain", 0, infBytes.b, CKamselPP::kMalformed},
    };
    // Gain and range are read before each load and must be unchanged after it, and the viewer must
    // not be held: a refused record leaves the viewer exactly as it was.
    for (const Refusal& c : cases) {
        auto viewer = Viewer(c.units, MeasuringFamily::FlawDetection);
        const float gain = viewer->Parts().Params().Param(ParamId::Gain)->GetValue();
        const float range = viewer->Parts().Params().Param(ParamId::Range)->GetValue();
        EXPECT_EQ(viewer->LoadViewedRecord(c.bytes.data(), c.bytes.size()), c.result) << c.what;
        EXPECT_EQ(viewer->Parts().Params().Param(ParamId::Gain)->GetValue(), gain) << c.what;
        EXPECT_EQ(viewer->Parts().Params().Param(ParamId::Range)->GetValue(), range) << c.what;
        EXPECT_FALSE(viewer->IsHeld()) << c.what;
    }
    auto viewer = Viewer(0, MeasuringFamily::FlawDetection);
    // A null pointer with a nonzero length is refused like a short record.
    EXPECT_EQ(viewer->LoadViewedRecord(nullptr, 1578), CKamselPP::kMalformed);

    // A longer record is read for what it holds.
    std::vector<uint8_t> longer = metric;
    // Padding with 0xEE past the record still loads, and the gain is taken from the record itself.
    longer.resize(4000, 0xEE);
    EXPECT_EQ(viewer->LoadViewedRecord(longer.data(), longer.size()), CKamselPP::kLoaded);
    EXPECT_EQ(viewer->Parts().Params().Param(ParamId::Gain)->GetValue(), 33.0f);
}

TEST_F(InterpreterTest, SampleCountFollowsTheWindow)
{
    // 1.5 mm at 2000 m/s is a 1.5 µs window: 150 samples; 3.2 µs or more gives all 320.
    for (auto [range, samples] : {std::pair{1.5f, 150}, std::pair{3.2f, 320}, std::pair{50.0f, 320}}) {
        // Slot 7 holds the velocity and slot 8 the window. Worked: 1.5 mm at 2000 m/s (2 mm/µs)
        // takes 0.75 µs each way, so 1.5 µs there and back, which at 100 samples per µs is 150
        // samples, capped at 320.
        const auto record = RecordWith(Operating(0, 0), {{7, 2000}, {8, range}});
        modeltest::Log log;
        modeltest::FakePainter painter(log);
        auto viewer = Viewer(0, MeasuringFamily::FlawDetection);
        viewer->AttachPainter(&painter);
        ASSERT_EQ(viewer->LoadViewedRecord(record.data(), record.size()), 0);
        // Only the short window checks that the gates' range ticks equal the sample count.
        if (samples == 150) {
            EXPECT_EQ(viewer->Parts().Gates().GetRangeTicks(), 150);
        }
        EXPECT_EQ(viewer->Parts().Measurement().GetDisplaySampleCount(), samples) << range;
        // The painter must be told the same count, so the drawn trace matches the measurement's
        // count.
        EXPECT_NE(std::find(log.begin(), log.end(), "SetAScan " + std::to_string(samples)), log.end());
    }
}

TEST_F(InterpreterTest, StoredSetUpsThatChangeWhatCanBeShown)
{
    // kind picks both the operating model's measuring kind and, through FamilyFromNumber, the
    // viewer's family. expectValue lists exact parameter values after the load, and expectEnabled
    // lists bit 0 of their flags.
    struct Load {
        const char* what;
        uint32_t kind;
        std::vector<std::pair<int, float>> values;
        std::vector<std::pair<int, float>> expectValue;
        std::vector<std::pair<int, int>> expectEnabled;
    };
    const Load cases[] = {
        {"RF keeps a threshold below the zero line",
         0,
         {{11, 3}, {16, -40}, {14, 1}},
         {{16, -40}},
         {{10, 0}, {31, 0}, {0, 0}, {1, 0}}},
        {"corrosion without multi-echo shows no probe delay", 2, {{37, 0}, {12, 1.25f}}, {{12, 0}}, {}},
        {"corrosion with multi-echo keeps it", 2, {{37, 1}, {12, 1.25f}}, {{12, 1.25f}}, {}},
        {"no DAC points", 0, {{29, 0}}, {{29, 0}}, {{30, 0}}},
        {"one DAC point", 0, {{29, 1}, {14, 1}}, {{29, 1}}, {{30, 0}, {29, 1}}},
        {"an attenuation curve", 0, {{33, 0.001f}, {14, 1}}, {}, {{29, 0}}},
        {"t(A) without an angle", 0, {{14, 1}, {28, 0}, {26, 3}}, {{26, 0}}, {}},
        {"both gates off", 0, {{14, 0}, {18, 0}, {26, 2}}, {{26, 0}}, {{26, 0}}},
    };
    for (const Load& c : cases) {
        auto source = Operating(0, c.kind);
        std::vector<uint8_t> r;
        source->Record().BuildSetupRecord("", 0, 1, &r, nullptr, 1);
        Bytes b(0);
        b.b = r;
        for (auto [n, v] : c.values)
            b.F32(Slot(n) + 9, v);
        modeltest::Log log;
        modeltest::FakePainter painter(log);
        auto viewer = Viewer(0, FamilyFromNumber(c.kind).value());
        viewer->AttachPainter(&painter);
        ASSERT_EQ(viewer->LoadViewedRecord(b.b.data(), b.b.size()), 0) << c.what;
        for (auto [n, v] : c.expectValue)
            EXPECT_EQ(viewer->Parts().Params().Param(static_cast<ParamId>(n))->GetValue(), v)
                << c.what << " parameter " << n;
        for (auto [n, on] : c.expectEnabled)
            EXPECT_EQ(
                static_cast<int>(viewer->Parts().Params().Param(static_cast<ParamId>(n))->GetFlags() & 1), on)
                << c.what << " parameter " << n;
        // Fewer than two points draw no curves.
        if (c.values[0].first == 29) {
            EXPECT_EQ(std::find(log.begin(), log.end(), "ShowCurves 1"), log.end()) << c.what;
        }
    }

    // With an attenuation curve the DAC items of switched-on gates can be chosen.
    auto source = Operating(0, 0);
    std::vector<uint8_t> r;
    source->Record().BuildSetupRecord("", 0, 1, &r, nullptr, 1);
    Bytes b(0);
    b.b = r;
    // Slot 33 gives an attenuation curve, and slots 14 and 18 switch both gates on.
    for (auto [n, v] : {std::pair{33, 0.001f}, {14, 1.0f}, {18, 1.0f}})
        b.F32(Slot(n) + 9, v);
    auto viewer = Viewer(0, MeasuringFamily::FlawDetection);
    ASSERT_EQ(viewer->LoadViewedRecord(b.b.data(), b.b.size()), 0);
    // Bits 18 and 19 of the mask are the DAC items. With an attenuation curve and both gates on,
    // both become choosable.
    EXPECT_TRUE(viewer->Parts().Measurement().GetMeasValueMask() & (1u << 18));
    EXPECT_TRUE(viewer->Parts().Measurement().GetMeasValueMask() & (1u << 19));
    EXPECT_GT(viewer->Parts().Curves().GetDacTable(0)[1].time, 0.0f); // synthesised from the attenuation
}

TEST_F(InterpreterTest, SteppingTheMeasuredValue)
{
    // Gate A on, no angle, gate B off: items 0, 1, 2, 5, 6.
    const auto record = RecordWith(Operating(0, 0), {{14, 1}, {18, 0}, {28, 0}, {26, 2}});
    modeltest::Log log;
    modeltest::RecordingObserver window(log, "win");
    auto viewer = Viewer(0, MeasuringFamily::FlawDetection);
    viewer->SetWindow(&window);
    viewer->AttachWindow();
    ASSERT_EQ(viewer->LoadViewedRecord(record.data(), record.size()), 0);
    EXPECT_EQ(viewer->Parts().Measurement().GetMeasValueMask(),
              (1u << 0) | (1u << 1) | (1u << 2) | (1u << 5) | (1u << 6));
    const auto value = [&] { return viewer->Parts().Params().Param(ParamId::MeasValue)->GetValue(); };
    log.clear();
    // Stepping goes to the next set bit of the mask, not the next number: from 2 it skips 3 and 4
    // and lands on 5. The window observer logs the change.
    viewer->Parts().Increment(ParamId::MeasValue);
    EXPECT_EQ(value(), 5);
    EXPECT_NE(std::find(log.begin(), log.end(), "win V 26"), log.end());
    viewer->Parts().Params().Param(ParamId::MeasValue)->SetValue(1);
    // Stepping wraps at both ends: down from 0 it goes to the highest allowed item, 6, and up from
    // 6 it goes back to 0.
    viewer->Parts().Decrement(ParamId::MeasValue);
    EXPECT_EQ(value(), 0);
    viewer->Parts().Decrement(ParamId::MeasValue);
    EXPECT_EQ(value(), 6);
    viewer->Parts().Increment(ParamId::MeasValue);
    EXPECT_EQ(value(), 0);

    // Both gates off: OFF, disabled, and stepping leaves it there.
    const auto off = RecordWith(Operating(0, 0), {{14, 0}, {18, 0}, {26, 1}});
    ASSERT_EQ(viewer->LoadViewedRecord(off.data(), off.size()), 0);
    viewer->Parts().Increment(ParamId::MeasValue);
    EXPECT_EQ(value(), 0);
    viewer->Parts().Decrement(ParamId::MeasValue);
    EXPECT_EQ(value(), 0);
}

TEST_F(InterpreterTest, MeasuredValuesWithoutAnEcho)
{
    // Gate A on and inside the window but no echo in the stored trace; gate B outside the window.
    const auto record = RecordWith(Operating(0, 0), {{14, 1}, {18, 1}, {17, 5000}, {28, 45}});
    auto viewer = Viewer(0, MeasuringFamily::FlawDetection);
    ASSERT_EQ(viewer->LoadViewedRecord(record.data(), record.size()), 0);
    // Gate B (index 1) is not active because slot 17 puts it outside the window.
    EXPECT_EQ(viewer->Parts().Gates().GetGateRegisters(1).active, 0);
    float value = 7;
    std::u16string text = u"x";
    // Each of these items answers 1 with the value -1 and "< Threshold", because gate A is on but
    // the trace holds no echo.
    for (int item : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16}) {
        ASSERT_EQ(viewer->EvaluateMeasValue(item, value, text), 1);
        EXPECT_EQ(value, -1) << item;
        EXPECT_EQ(Utf8(text), "< Threshold") << item;
    }
    // The heights and dB items of the gate outside the window have nothing to compare against.
    for (int item : {11, 12, 17, 19}) {
        ASSERT_EQ(viewer->EvaluateMeasValue(item, value, text), 1);
        EXPECT_EQ(value, -1) << item;
        EXPECT_EQ(Utf8(text), "> 200%") << item;
    }
    // Item 0 (OFF) succeeds with the value 0 and empty text.
    ASSERT_EQ(viewer->EvaluateMeasValue(0, value, text), 1);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(text.empty());
    value = 7;
    text = u"kept";
    // Items outside the evaluated range (21 and -2) return 0 and leave both outputs as they were.
    // The test checks this by presetting 7 and "kept".
    EXPECT_EQ(viewer->EvaluateMeasValue(21, value, text), 0);
    EXPECT_EQ(viewer->EvaluateMeasValue(-2, value, text), 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(Utf8(text), "kept");
}

TEST_F(InterpreterTest, EchoBelowTheDacCurveKeepsItsSign)
{
    const auto record = RecordWith(Operating(0, 0), {{14, 1}, {30, 1}, {33, 0.001f}});
    auto viewer = Viewer(0, MeasuringFamily::FlawDetection);
    ASSERT_EQ(viewer->LoadViewedRecord(record.data(), record.size()), 0);
    // The reference curve is read at sample 200 and scaled by 511 into the same 0 to 1 scale as
    // the gate amplitude.
    const float curve = viewer->Parts().Curves().GetReferenceCurve(0)[200] / 511.0f;
    // The echo is half the curve height at the same position. Worked: 20·log10(0.5) = -6.02 dB,
    // shown with its minus sign and one decimal.
    viewer->Parts().Measurement().SetGateResult(0, {200 / 399.0f, 200 / 399.0f, curve / 2});
    float value = 0;
    std::u16string text;
    ASSERT_EQ(viewer->EvaluateMeasValue(18, value, text), 1);
    EXPECT_NEAR(value, -6.02f, 0.01f);
    EXPECT_EQ(Utf8(text), "-6.0 dB");
}

TEST_F(InterpreterTest, LoadingARecordDrivesNoInstrument)
{
    const auto record = RecordWith(Operating(0, 0), {{14, 1}, {18, 1}});
    modeltest::Log writes;
    // Any write the viewer sends toward an instrument port is logged. Loading a record and
    // stepping a parameter must log nothing.
    modeltest::RecordingPort port(writes);
    viewerServices.SetPort(&port);
    auto viewer = Viewer(0, MeasuringFamily::FlawDetection);
    ASSERT_EQ(viewer->LoadViewedRecord(record.data(), record.size()), 0);
    viewer->Parts().Increment(ParamId::MeasValue);
    EXPECT_TRUE(writes.empty()) << writes.front();
}

TEST_F(InterpreterTest, WeldRating)
{
    // Metric, 100 mm window at 3255 m/s, display delay 0.15 µs: a peak at p lies at s = 100 p + 0.244.
    const auto record = RecordWith(Operating(0, 0), {{14, 1}, {27, 1}});
    auto viewer = Viewer(0, MeasuringFamily::FlawDetection);
    ASSERT_EQ(viewer->LoadViewedRecord(record.data(), record.size()), 0);
    struct Case {
        float peak;
        float amplitude;
        std::string text;
    };
    const Case cases[] = {
        {0.2f, 0.63f * 1.00461579f, "0.0"}, // -0.04 dB reads 0.0
        {0.2f, 0.63f / 10, "20.0"},         // 20 dB below the reference, path under 25.4 mm
        {0.5f, 0.63f / 10, "18.0"},         // s = 50.24 mm: less 2 x (50.24 / 25.4 - 1)
        {0.2f, 2.0f, "> 200%"},
        {0.2f, -1.0f, "< Threshold"},
    };
    // Rated at the peak whatever MeasMode says (a saturated echo at its crossing): the Flank
    // reading has no crossing here.
    viewer->Parts().Params().Param(ParamId::MeasMode)->SetValue(0);
    for (const Case& c : cases) {
        // The first value is set only for the saturated amplitude and is -1 otherwise. This checks
        // that item 20 is rated at the peak position, not at the first value.
        viewer->Parts().Measurement().SetGateResult(0, {c.amplitude >= 2 ? c.peak : -1, c.peak, c.amplitude});
        float value = 0;
        std::u16string text;
        ASSERT_EQ(viewer->EvaluateMeasValue(20, value, text), 1);
        EXPECT_EQ(Utf8(text), c.text) << c.peak << " " << c.amplitude;
    }
}

TEST_F(InterpreterTest, ResultLines)
{
    // Gate A on with an angle and B off: items 1 to 6, four to a line.
    const auto flaw = RecordWith(Operating(0, 0), {{14, 1}, {18, 0}, {28, 45}});
    auto viewer = Viewer(0, MeasuringFamily::FlawDetection);
    ASSERT_EQ(viewer->LoadViewedRecord(flaw.data(), flaw.size()), 0);
    viewer->Parts().Measurement().SetGateResult(0, {0.5f, 0.5f, 0.5f});
    Lines lines;
    viewer->ResultLines(lines);
    ASSERT_EQ(lines.out.size(), 2u);
    EXPECT_EQ(lines.out[0].rfind("T(A) = ", 0), 0u) << lines.out[0];
    EXPECT_NE(lines.out[0].find("; s(A) = "), std::string::npos);
    EXPECT_NE(lines.out[0].find(" mm; t(A) = "), std::string::npos);
    // H is the gate amplitude 0.5 shown as a percent. Each item ends with "; ", including the last
    // on a line.
    EXPECT_EQ(lines.out[1], "V(A) = 8.0 dB; H(A) = 50.0%; ");

    viewer->Parts().Measurement().SetGateResult(0, {-1, -1, -1});
    Lines none;
    viewer->ResultLines(none);
    ASSERT_EQ(none.out.size(), 2u);
    // With no echo, both items on the second line read "< Threshold". The first line stays, so the
    // line count is still 2.
    EXPECT_EQ(none.out[1], "V(A) < Threshold; H(A) < Threshold; ");

    struct Empty {
        uint32_t units, kind;
        std::string line;
    };
    // A record with no reading gives one "D =" line at zero. The decimals depend on unit and kind:
    // three or four for kind 1, two or three for kind 2, one more in inches.
    for (const Empty& c : {Empty{0, 1, "D = 0.000 mm"}, Empty{1, 1, "D = 0.0000 in"},
                           Empty{0, 2, "D = 0.00 mm"}, Empty{1, 2, "D = 0.000 in"}}) {
        auto source = Operating(c.units, c.kind);
        const auto r = Record(*source); // no reading was taken
        auto v = Viewer(c.units, FamilyFromNumber(c.kind).value());
        ASSERT_EQ(v->LoadViewedRecord(r.data(), r.size()), 0);
        Lines out;
        v->ResultLines(out);
        EXPECT_EQ(out.out, std::vector<std::string>{c.line});
    }
}

TEST_F(InterpreterTest, ReadingsOfStoredRecords)
{
    // Thickness kind: count r5 at 1548, r4 at 1544, r6 at 1552; AutoDelay at 537, USVelocity at 117.
    auto thickness = [](int32_t r4, int32_t r5, int32_t r6, float autoDelay) {
        Bytes b(1556);
        b.F32(117, 6400);
        b.F32(537, autoDelay);
        b.I32(1544, r4);
        b.I32(1548, r5);
        b.I32(1552, r6);
        return b.b;
    };
    struct T {
        const char* what;
        std::vector<uint8_t> r;
        float mm;
    };
    const T cases[] = {
        {"2 µs at 6400 m/s", thickness(0, 12800, 0, 0), 6.4f},
        {"auto delay, second x 1.4 below third", thickness(100, 12800, 141, 1), 0},
        {"auto delay, second x 1.4 reaches third", thickness(100, 12800, 140, 1), 6.4f},
        {"no count", thickness(0, 0, 0, 0), 0},
        {"missing count", thickness(0, -1, 0, 0), 0},
    };
    for (const T& c : cases)
        EXPECT_FLOAT_EQ(CKamselPP::ThicknessOfRecord(c.r.data(), c.r.size()), c.mm) << c.what;
    // The thickness reading needs at least 1556 bytes here: one byte fewer, or a null pointer,
    // gives 0.
    EXPECT_EQ(CKamselPP::ThicknessOfRecord(cases[0].r.data(), 1555), 0.0f);
    EXPECT_EQ(CKamselPP::ThicknessOfRecord(nullptr, 1556), 0.0f);

    // Corrosion kind: count at 1548; with Multiecho (567) the probe delay (192) comes off.
    auto corrosion = [](int32_t count, float multi, float probeDelay) {
        Bytes b(1578);
        b.F32(117, 6400);
        b.F32(567, multi);
        b.F32(192, probeDelay);
        b.I32(1548, count);
        return b.b;
    };
    const auto plain = corrosion(12800, 0, 0.5f);
    const auto multi = corrosion(12800, 1, 0.5f);
    const auto negative = corrosion(12800, 1, 3.0f);
    const auto none = corrosion(0, 0, 0);
    EXPECT_FLOAT_EQ(CKamselPP::CorrosionOfRecord(plain.data(), plain.size()), 6.4f);
    // Worked: with multi-echo the 0.5 µs probe delay comes off the 2 µs, and 1.5 µs × 6400 m/s / 2
    // = 4.8 mm.
    EXPECT_FLOAT_EQ(CKamselPP::CorrosionOfRecord(multi.data(), multi.size()), 4.8f);
    // A probe delay of 3 µs exceeds the 2 µs count. The negative result is returned as 0.
    EXPECT_EQ(CKamselPP::CorrosionOfRecord(negative.data(), negative.size()), 0.0f);
    EXPECT_EQ(CKamselPP::CorrosionOfRecord(none.data(), none.size()), 0.0f);
}

TEST_F(InterpreterTest, InstrumentView)
{
    const auto record = RecordWith(Operating(1, 1), {{4, 42.5f}, {32, 3}, {22, 1}, {35, 1}, {11, 2}, {6, 4}});
    Bytes b(0);
    b.b = record;
    // 19200 counts at 6400 per µs is the 3 µs that Field(17) is expected to report.
    b.I32(1544, 19200); // second count: 3 µs
    auto viewer = Viewer(1, MeasuringFamily::Thickness);
    ASSERT_EQ(viewer->LoadViewedRecord(b.b.data(), b.b.size()), 0);
    InstrumentViewRecord view;
    // Every field is preset to 99, so a field FillInstrumentView did not write would still read
    // 99.
    view.values.fill(99);
    viewer->FillInstrumentView(view);
    EXPECT_EQ(view.Field(1), 42.5f);
    EXPECT_EQ(view.Field(2), 25.4f);
    EXPECT_EQ(view.Field(4), viewer->Parts().Params().Param(ParamId::USVelocity)->GetValue());
    EXPECT_EQ(view.Field(5), 0.0f);
    EXPECT_EQ(view.Field(8), 4.0f);
    EXPECT_EQ(view.Field(9), 2.0f);
    EXPECT_EQ(view.Field(15), 1.0f);
    EXPECT_EQ(view.Field(16), 1.0f);
    EXPECT_EQ(view.Field(17), 3.0f);
    // 31 is the value the page test reads as firing level 3 with the switch ON.
    EXPECT_EQ(view.Field(36), 31.0f);
    EXPECT_EQ(view.Field(47), 1.0f);
    EXPECT_EQ(view.Field(48), viewer->Parts().Params().Param(ParamId::PulseShape)->GetValue());
    EXPECT_EQ(view.Field(51), 0.0f);

    // The same view is refilled by a metric flaw viewer with no record loaded, so the checked
    // fields must be overwritten, not left from the thickness fill.
    auto flaw = Viewer(0, MeasuringFamily::FlawDetection);
    flaw->FillInstrumentView(view);
    EXPECT_EQ(view.Field(2), 1.0f);
    EXPECT_EQ(view.Field(15), 0.0f);
    EXPECT_EQ(view.Field(16), 0.0f);
    EXPECT_EQ(view.Field(47), 0.0f); // live until a record is loaded
}

} // namespace
} // namespace plugintest
