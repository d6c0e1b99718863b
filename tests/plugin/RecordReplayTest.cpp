// A record stored by the operating program and replayed by a review window's model reads as the
// operating program's model reads the same record: parameters, trace, gates, curves, values, texts.
#include "InterpreterFixture.h"

#include <algorithm>
#include <cmath>

namespace plugintest
{
namespace
{

// One measurement readout: the call's result, the number and its text as UTF-8.
struct Readout {
    int ok = 0;
    float value = 0;
    std::string text;
};

// A set-up with both gates on, an angle, a DAC curve and a trace with an echo in each gate.
void PrepareFlaw(IModelParts& m)
{
    // Both gates on plus Top mode gives each gate an echo to evaluate on the trace from EchoFrame.
    m.SetValue(ParamId::bSwitch, 1); // bSwitch
    m.SetValue(ParamId::aSwitch, 1); // aSwitch
    m.SetValue(ParamId::Angle, 45);
    m.SetValue(ParamId::MeasMode, 1); // Top
    // The three points written into DAC table 0 are the ones DACPoints = 3 below counts.
    DacPoint* dac = m.Curves().DacTable(0);
    dac[0] = {5.0f, 20.0f, 400};
    dac[1] = {40.0f, 20.0f, 300};
    dac[2] = {90.0f, 20.0f, 150};
    m.Params().Param(ParamId::DACPoints)->SetMax(40);
    m.Params().Param(ParamId::DACPoints)->SetEnabled(1);
    m.Params().Param(ParamId::DACPoints)->SetValue(3);
    m.Params().Param(ParamId::DACMode)->SetEnabled(1);
    m.SetValue(ParamId::DACMode, 1); // DAC
    // Curve 1 sits 6 dB from the reference, which the painter later receives as "SetCurveOffsetDb
    // 1 6 0".
    m.SetValue(ParamId::Curve1, 6);
    // The TCG table is built from the three DAC points into reference curve 0, which the replay
    // test compares between models.
    m.Curves().BuildTcgTable(3, m.Curves().DacTable(0), m.Curves().ReferenceCurve(0));
    // The mask is recomputed after the switches and curve settings change, and both models' masks
    // are compared later.
    m.Measurement().UpdateMeasValueMask();
}

// Both echoes are triangles 7 samples wide that drop by 10 per sample: gate A's runs from 120 at
// sample 150 down to 90 at 147 and 153, and gate B's from 90 at 200 down to 60.
AcquisitionFrame EchoFrame(uint32_t family)
{
    AcquisitionFrame f = recordtest::Frame(2);
    for (int i = -3; i <= 3; ++i) {
        f.Samples[150 + i] = static_cast<uint16_t>(120 - 10 * std::abs(i)); // gate A echo, 80 %
        f.Samples[200 + i] = static_cast<uint16_t>(90 - 10 * std::abs(i));  // gate B echo, 60 %
    }
    // Each family gets only the fields it reads: gate times and heights for 0, counts for 1 and 2.
    if (family == 0) {
        // What the instrument's gates saw, as the record keeps it: times in µs after the pulse.
        f.PeakTimeA = 29.04f;
        f.FlankTimeA = 28.8f;
        f.AmplitudeA = 80;
        f.PeakTimeB = 38.67f;
        f.FlankTimeB = 38.4f;
        f.AmplitudeB = 60;
    } else if (family == 1) {
        f.ThicknessCount = 64000;
        f.EchoCount1 = 70000;
        f.EchoCount2 = 90000;
    } else if (family == 2) {
        f.DelayedEchoCount = 96000;
        f.MaterialCount = 96000;
    }
    return f;
}

// The readouts of the operating model `m`, or of the review window's model when `viewer` is set.
std::vector<Readout> Readouts(IModelParts& m, CKamselPP* viewer)
{
    // Items 0 to 20 are read from either model. The two calls take the same outputs in different
    // argument orders.
    std::vector<Readout> out;
    for (int item = 0; item <= 20; ++item) {
        Readout r;
        std::u16string text;
        r.ok = viewer ? viewer->EvaluateMeasValue(item, r.value, text)
                      : m.Measurement().FormatMeasItem(r.value, text, item);
        r.text = Utf8(text);
        if (!viewer && item == 20 && !r.text.empty() && r.text.back() == ' ')
            r.text.pop_back(); // the operating readout pads the rating; the report does not
        out.push_back(r);
    }
    return out;
}

// `units` 1 gives inch readouts and 0 millimetre readouts, as the unit check below shows. `family`
// is 0 to 2.
struct Case {
    uint32_t units;
    uint32_t family;
};

class ReplayTest : public InterpreterTest, public ::testing::WithParamInterface<Case>
{
};

// The source model writes the record after one frame. A fresh operating model applies it as the
// reference, and the viewer loads the same bytes. Parameters, gates, curves and readouts are
// compared with the reference, and the trace with the source.
TEST_P(ReplayTest, ViewerReadsTheRecordAsTheOperatingModelDoes)
{
    const Case c = GetParam();
    auto source = Operating(c.units, c.family);
    // Only flaw detection gets the gate, angle and DAC set-up. The other families read from their
    // counts alone.
    if (c.family == 0)
        PrepareFlaw(*source);
    AcquisitionFrame frame = EchoFrame(c.family);
    // The frame is processed before Record so the stored record carries the trace and the gate
    // results.
    source->Measurement().ProcessFrame(frame, 0);
    const std::vector<uint8_t> record = Record(*source);

    auto reference = Operating(c.units, c.family);
    // ApplySetupRecord returns 0 on success. Without that the reference readouts would be those of
    // an empty model.
    ASSERT_EQ(reference->Record().ApplySetupRecord(record.data(), record.size(), 1), 0);
    const std::vector<Readout> expected = Readouts(*reference, nullptr);
    std::u16string thickness, first, second;
    float d = 0;
    const int tof = reference->Measurement().FormatThicknessTof(thickness, first, second, d);
    std::u16string echo;
    const int echoValid = reference->Measurement().FormatThicknessEcho(echo, d);

    auto viewer = Viewer(c.units, FamilyFromNumber(c.family).value());
    ASSERT_EQ(viewer->LoadViewedRecord(record.data(), record.size()), CKamselPP::kLoaded);
    EXPECT_TRUE(viewer->IsHeld());

    // Parameters 0 to 42 are compared by value and by bit 0 of their flags.
    for (int n = 0; n <= 42; ++n) {
        EXPECT_EQ(viewer->Parts().Params().Param(static_cast<ParamId>(n))->GetValue(),
                  reference->Params().Param(static_cast<ParamId>(n))->GetValue())
            << "parameter " << n;
        EXPECT_EQ(viewer->Parts().Params().Param(static_cast<ParamId>(n))->GetFlags() & 1,
                  reference->Params().Param(static_cast<ParamId>(n))->GetFlags() & 1)
            << "parameter " << n;
    }
    // The trace is the one the operating program showed when it stored the record.
    ASSERT_EQ(viewer->Parts().Measurement().GetDisplaySampleCount(),
              source->Measurement().GetDisplaySampleCount());
    for (int i = 0; i < viewer->Parts().Measurement().GetDisplaySampleCount(); ++i)
        ASSERT_EQ(viewer->Parts().Measurement().GetDisplaySamples()[i],
                  source->Measurement().GetDisplaySamples()[i])
            << "sample " << i;
    for (int g = 0; g < 2; ++g) {
        EXPECT_EQ(viewer->Parts().Gates().GetGateScreen(g).start, reference->Gates().GetGateScreen(g).start);
        EXPECT_EQ(viewer->Parts().Gates().GetGateScreen(g).width, reference->Gates().GetGateScreen(g).width);
        EXPECT_EQ(viewer->Parts().Gates().GetGateScreen(g).level, reference->Gates().GetGateScreen(g).level);
        EXPECT_EQ(viewer->Parts().Gates().GetGateRegisters(g).start,
                  reference->Gates().GetGateRegisters(g).start);
        EXPECT_EQ(viewer->Parts().Gates().GetGateRegisters(g).end,
                  reference->Gates().GetGateRegisters(g).end);
        EXPECT_EQ(viewer->Parts().Gates().GetGateRegisters(g).level,
                  reference->Gates().GetGateRegisters(g).level);
        EXPECT_EQ(viewer->Parts().Measurement().GetGateResult(g).peakPoint,
                  reference->Measurement().GetGateResult(g).peakPoint);
        EXPECT_EQ(viewer->Parts().Measurement().GetGateResult(g).amplitude,
                  reference->Measurement().GetGateResult(g).amplitude);
    }
    EXPECT_EQ(viewer->Parts().Curves().GetReferenceCurve(0), reference->Curves().GetReferenceCurve(0));
    EXPECT_EQ(viewer->Parts().Measurement().GetMeasValueMask(), reference->Measurement().GetMeasValueMask());

    const std::vector<Readout> got = Readouts(viewer->Parts(), viewer.get());
    for (int item = 0; item <= 20; ++item) {
        // Gate B's heights outside the window are the one place where the two readouts differ.
        if ((item == 11 || item == 12) && !viewer->Parts().Gates().GetGateRegisters(1).active) {
            EXPECT_EQ(got[item].value, -1) << "item " << item;
            EXPECT_EQ(got[item].text, "> 200%") << "item " << item;
            continue;
        }
        EXPECT_EQ(got[item].ok, expected[item].ok) << "item " << item;
        EXPECT_EQ(got[item].value, expected[item].value) << "item " << item;
        EXPECT_EQ(got[item].text, expected[item].text) << "item " << item;
    }
    std::u16string vThickness, vFirst, vSecond, vEcho;
    // `d` is just an output shared by both formatting calls, so it is not compared.
    EXPECT_EQ(viewer->Parts().Measurement().FormatThicknessTof(vThickness, vFirst, vSecond, d), tof);
    EXPECT_EQ(Utf8(vThickness), Utf8(thickness));
    EXPECT_EQ(viewer->Parts().Measurement().FormatThicknessEcho(vEcho, d), echoValid);
    EXPECT_EQ(Utf8(vEcho), Utf8(echo));

    // The set-up is one with readings: the comparison above is not between two empty readouts.
    const std::string unit = c.units ? " in" : " mm";
    if (c.family == 0) {
        EXPECT_NE(got[2].text, "< Threshold");
        EXPECT_EQ(got[2].text.substr(got[2].text.size() - 3), unit);
        EXPECT_EQ(got[8].text.substr(got[8].text.size() - 3), unit);
        EXPECT_NE(got[13].text, "< Threshold");
        EXPECT_GT(got[18].text.size(), 0u);
    } else if (c.family == 1) {
        EXPECT_EQ(tof, 1);
        EXPECT_EQ(Utf8(vThickness).substr(Utf8(vThickness).size() - 3), unit);
    } else {
        EXPECT_EQ(echoValid, 1);
    }
}

// Three families, each in both unit systems.
INSTANTIATE_TEST_SUITE_P(FamiliesAndUnits, ReplayTest,
                         ::testing::Values(Case{0, 0}, Case{1, 0}, Case{0, 1}, Case{1, 1}, Case{0, 2},
                                           Case{1, 2}));

TEST_F(InterpreterTest, LoadDrivesThePainterAndEndsHeld)
{
    auto source = Operating(0, 0);
    PrepareFlaw(*source);
    AcquisitionFrame frame = EchoFrame(0);
    source->Measurement().ProcessFrame(frame, 0);
    const std::vector<uint8_t> record = Record(*source);

    modeltest::Log log;
    modeltest::FakePainter painter(log);
    modeltest::RecordingObserver window(log, "win");
    auto viewer = Viewer(0, MeasuringFamily::FlawDetection);
    viewer->SetWindow(&window);
    viewer->AttachWindow();
    viewer->AttachPainter(&painter);
    // Clearing here drops what the attach calls logged, so only the load's calls are checked.
    log.clear();
    ASSERT_EQ(viewer->LoadViewedRecord(record.data(), record.size()), 0);

    auto has = [&log](const std::string& line) {
        return std::find(log.begin(), log.end(), line) != log.end();
    };
    EXPECT_TRUE(has("SetDisplayMode 0"));
    EXPECT_TRUE(has("SetCurveOffsetDb 1 6 0"));
    EXPECT_TRUE(has("ShowCurves 1"));
    EXPECT_TRUE(has("SetAScan 320"));
    EXPECT_TRUE(has("SetCaptionB 20 dB"));
    EXPECT_TRUE(has("win A-scan mode"));
    // The search runs from the end for lines starting with "SetState" (rfind at position 0 is a
    // prefix test), so only the final state counts.
    const auto lastState = std::find_if(log.rbegin(), log.rend(),
                                        [](const std::string& l) { return l.rfind("SetState", 0) == 0; });
    ASSERT_NE(lastState, log.rend());
    EXPECT_EQ(*lastState, "SetState 1"); // held at the end
}

// Without a window AttachWindow logs nothing. With one it announces six parameters, and the exact
// log comparison fixes both their order and their count.
TEST_F(InterpreterTest, AttachWindowAnnouncesTheDisplayedParameters)
{
    modeltest::Log log;
    modeltest::RecordingObserver window(log, "win");
    auto viewer = Viewer(0, MeasuringFamily::FlawDetection);
    viewer->AttachWindow(); // no window yet: nothing
    viewer->SetWindow(&window);
    viewer->AttachWindow();
    EXPECT_EQ(log, (modeltest::Log{"win V 5", "win V 22", "win V 24", "win V 30", "win V 11", "win V 26"}));
}

} // namespace
} // namespace plugintest
