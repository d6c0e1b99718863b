/*
 * Turns the model's settings into set-up records and back. BuildSetupRecord packs every stored
 * parameter slot and the DAC points, plus on request the shown trace, its six results and a
 * comment, then writes them to the instrument's files or a local file. ApplyRecord parses a record
 * and re-applies the parameters inside a loading scope. It then rederives enabled states, curves
 * and gates, pushes everything to the instrument, and can replay a stored trace through
 * ProcessFrame and freeze it. Snapshots keep a held trace per family in their own file.
 */
#include "model/ModelRecord.h"

#include "link/AcquisitionFrame.h"
#include "model/AScanMode.h"
#include "model/IAScanPainter.h"
#include "model/IInstrumentFiles.h"
#include "model/IInstrumentPort.h"
#include "model/IModelHost.h"
#include "model/LoadingScope.h"
#include "model/ModelBinding.h"
#include "model/ModelCurves.h"
#include "model/ModelGates.h"
#include "model/ModelGeometry.h"
#include "model/ModelMeasurement.h"
#include "model/ModelState.h"
#include "model/ParamCatalogue.h"
#include "model/SetupRecord.h"
#include "platform/Cp1252.h"
#include "platform/NumberFormat.h"

#include <algorithm>
#include <cstring>

namespace SR = SetupRecord;

namespace
{

// One snapshot file per measuring family, picked by FamilyNumber.
constexpr const char* kSnapshotNames[] = {"save.tmp", "save1.tmp", "save2.tmp"};
// Values at or below this count as no echo, so -1 is kept while 0 stays a real reading.
constexpr float kNoEcho = -0.00001f;

// An amplitude or time of the frame as the record keeps it; "no echo" (-1) stays -1.
int32_t Scaled(float v, double scale)
{
    // Amplitude 80 with scale 2.55 is stored as 204, and time 12.34 with scale 100 as 1234.
    return v <= kNoEcho ? -1 : torvo::RoundToInt32(static_cast<double>(v) * scale);
}

float Unscaled(int32_t stored, float divisor)
{
    const auto v = static_cast<float>(stored);
    // The reverse of Scaled: 204 / 2.55 gives 80 again, and -1 comes back undivided.
    return v > kNoEcho ? v / divisor : v;
}

// The limits of Range for a velocity, as the catalogue defines them.
void RangeLimits(UnitSystem units, float velocity, float& min, float& max)
{
    // Takes the first Range row valid for the unit system. Velocity 5920 gives a minimum of 0.74
    // and a maximum of 20720, each kept within the row's own limits; if no row matches, min and
    // max are left untouched.
    const uint32_t wanted = units == UnitSystem::Metric ? ParamCatalogue::kMetric : ParamCatalogue::kImperial;
    for (const ParamCatalogue::Row& r : ParamCatalogue::Rows()) {
        if (r.id != ParamId::Range || !(r.when & wanted))
            continue;
        min = static_cast<float>(std::max(velocity / 8000.0, static_cast<double>(r.min)));
        max = static_cast<float>(std::min(3.5 * velocity, static_cast<double>(r.max)));
        return;
    }
}

} // namespace

ModelRecord::ModelRecord(ModelParams& params, ModelState& state, ModelBinding& binding, ModelCurves& curves,
                         ModelGates& gates, ModelGeometry& geometry, ModelMeasurement& measurement,
                         IModelHost& model)
    : ParamReader(params), m_state(state), m_binding(binding), m_curves(curves), m_gates(gates),
      m_geometry(geometry), m_measurement(measurement), m_model(model)
{
}

MeasuringFamily ModelRecord::Family() const
{
    return m_state.model;
}

IInstrumentFiles* ModelRecord::Files() const
{
    return m_state.Files();
}

// Record slot n is the parameter numbered n.
CKamselParam* ModelRecord::Param(int n) const
{
    return m_params.Param(static_cast<ParamId>(n));
}

void ModelRecord::SetThresholdMinimums()
{
    // In RF the thresholds may lie below the zero line.
    const float min = GetDisplayMode() == DisplayMode::Rf ? -95.0f : 5.0f;
    Param(ParamId::aThreshold)->SetMin(min);
    Param(ParamId::bThreshold)->SetMin(min);
}

// The six stored results by family. The record takes family 0 from the software gates whenever
// the trace shown is not what the instrument's gates saw; the snapshot always from the instrument.
static std::array<int32_t, 6> StoredResults(MeasuringFamily family, const AcquisitionFrame& f, bool software,
                                            int32_t echo1, int32_t thickness, int32_t echo2, int echoPresent,
                                            bool snapshot)
{
    // Every slot starts at -1. Flaw detection stores amplitudes scaled by 2.55 and times by 100,
    // and thickness fills slots 3 to 5 with counts. Corrosion fills only slot 4: the thickness
    // when an echo is present, otherwise 0 in a record and -1 in a snapshot.
    std::array<int32_t, 6> r;
    r.fill(-1);
    if (family == MeasuringFamily::FlawDetection) {
        r[0] = Scaled(software ? f.SwAmplitudeA : f.AmplitudeA, 2.55);
        r[1] = Scaled(software ? f.SwAmplitudeB : f.AmplitudeB, 2.55);
        r[2] = Scaled(software ? f.SwFlankTimeA : f.FlankTimeA, 100);
        r[3] = Scaled(software ? f.SwFlankTimeB : f.FlankTimeB, 100);
        r[4] = Scaled(software ? f.SwPeakTimeA : f.PeakTimeA, 100);
        r[5] = Scaled(software ? f.SwPeakTimeB : f.PeakTimeB, 100);
    } else if (family == MeasuringFamily::Thickness) {
        r[3] = echo1;
        r[4] = thickness;
        r[5] = echo2;
    } else {
        r[4] = echoPresent ? thickness : (snapshot ? -1 : 0);
    }
    return r;
}

int ModelRecord::BuildSetupRecord(std::string_view name, int target, int withAScan,
                                  std::vector<uint8_t>* record, int32_t* size, int withComment)
{
    // Three sizes: settings only, settings with trace, or settings with trace and comment.
    const size_t n = !withAScan ? SR::kBaseSize : (withComment ? SR::kCommentSize : SR::kAScanSize);
    std::vector<uint8_t> b(n, 0);
    b[0] = 2;
    b[1] = 1;
    b[SR::kUnitsOffset] = static_cast<uint8_t>(UnitSystemFlag(m_state.units));

    // Each slot holds the low three flag bits, min and max at offsets 1 and 5, the value, and the
    // step index at offset 13.
    for (int p = 0; p < SR::kStoredParams; ++p) {
        const CKamselParam* param = Param(p);
        const size_t at = SR::kSlotOffset + SR::kSlotSize * static_cast<size_t>(p);
        float value = param->GetValue();
        // The record always holds the real probe delay, also while the parameter is held at 0.
        if (p == Number(ParamId::ProbeDelay) && Family() == MeasuringFamily::Corrosion &&
            Rounded(ParamId::Multiecho) != 1)
            value = m_state.storedProbeDelay;
        SR::PutU8(b, at, static_cast<uint8_t>(param->GetFlags() & 7));
        SR::PutF32(b, at + 1, param->GetMin());
        SR::PutF32(b, at + 5, param->GetMax());
        SR::PutF32(b, at + SR::kSlotValueOffset, value);
        SR::PutI16(b, at + 13, param->GetStepIndex());
    }

    // Only the first point's gain is stored, doubled in one byte: 12.5 becomes 25, and anything
    // above 127.5 becomes 255. Amplitudes are stored halved.
    const int points = std::clamp(Rounded(ParamId::DACPoints), 0, SR::kMaxDacPoints);
    if (points > 0) {
        const auto& table = m_curves.DacTables()[0];
        b[SR::kDacGainOffset] =
            static_cast<uint8_t>(std::clamp(torvo::RoundToInt32(table[0].gain * 2.0), 0, 255));
        for (int k = 0; k < points; ++k) {
            const size_t at = SR::kDacPointOffset + SR::kDacPointSize * static_cast<size_t>(k);
            SR::PutI16(b, at, static_cast<int16_t>(table[static_cast<size_t>(k)].amplitude / 2));
            SR::PutF32(b, at + 2, table[static_cast<size_t>(k)].time);
        }
    }
    b[SR::kDDFlagOffset] = m_state.ddFlag ? 1 : 0;

    if (withAScan) {
        // The trace is stored upside down: a shown sample of 120 is written as 30.
        const int count = std::clamp(m_measurement.GetSampleCount(), 0, SR::kSampleCount);
        for (int i = 0; i < count; ++i)
            SR::PutI16(b, SR::kSamplesOffset + 2 * static_cast<size_t>(i),
                       static_cast<int16_t>(150 - m_measurement.GetDisplaySamples()[static_cast<size_t>(i)]));
        SR::PutI16(b, SR::kSampleCountOffset, static_cast<int16_t>(count));
        const AcquisitionFrame& last = m_measurement.GetLastFrame();
        // Results come from the software gates when the trace is peak-held or TCG-corrected,
        // otherwise from the instrument's gates.
        const bool software = IsPeakHeld(m_model.GetAScanMode()) || GetDacMode() == DacMode::Tcg;
        const auto results =
            StoredResults(Family(), last, software, m_measurement.GetLastEchoCount1(),
                          m_measurement.GetLastThicknessCount(), m_measurement.GetLastEchoCount2(),
                          m_measurement.HasEchoSignal(), false);
        for (size_t i = 0; i < results.size(); ++i)
            SR::PutI32(b, SR::kResultsOffset + 4 * i, results[i]);
        if (withComment) {
            // The comment is cut at kCommentBytes; a shorter one leaves the rest of the field
            // zero.
            const std::string text = torvo::Utf16ToCp1252(m_comment);
            std::memcpy(b.data() + SR::kCommentOffset, text.data(), std::min(text.size(), SR::kCommentBytes));
        }
    }

    // Without a name nothing is written and the result is 1. Target 0 writes through the
    // instrument's files and yields 0 if there are none; any other target writes a local file.
    int written = 1;
    if (!name.empty()) {
        if (target == 0) {
            IInstrumentFiles* files = Files();
            written = files && files->WriteFile(name, b.data(), static_cast<int32_t>(n)) == 1 ? 1 : 0;
        } else {
            written = SR::WriteFileReplacing(std::string(name), b) ? 1 : 0;
        }
    }
    // The bytes go to `record` only when one is given; `size` reports n with a record and 0
    // without.
    if (record) {
        *record = std::move(b);
        if (size)
            *size = static_cast<int32_t>(n);
    } else if (size) {
        *size = 0;
    }
    return written;
}

int ModelRecord::ApplySetupRecord(const uint8_t* record, size_t size, int applyAScan)
{
    return ApplyRecord(record, size, applyAScan, false);
}

int ModelRecord::ApplyStoredSetup(const uint8_t* record, size_t size)
{
    return ApplyRecord(record, size, 0, true);
}

// A parse failure ends the load and returns -1. A record in the other unit system returns 1 and
// applies nothing, though for a stored set-up the present settings are still pushed to the
// instrument. Both applying paths return 0.
int ModelRecord::ApplyRecord(const uint8_t* record, size_t size, int applyAScan, bool stored)
{
    SR::Parsed rec;
    const SR::Result parsed = SR::Parse(record, size, rec);
    if (parsed != SR::kOk) {
        m_state.Services().SetLoading(false);
        return -1;
    }
    if (rec.units != m_state.units) {
        m_state.Services().SetLoading(false);
        // The family set-up is refused while the model was built from defaults that the
        // instrument has not been given yet.
        if (stored)
            m_gates.PushAllToDevice();
        return 1;
    }

    // A stored set-up never brings a trace.
    const bool withAScan = !stored && applyAScan && rec.hasAScan;
    {
        LoadingScope loading(m_state.Services());
        m_model.SetAScanMode(AScanMode::Live);
        // Every stored parameter is enabled and reset before any value is applied; Gain is limited
        // to 0..100 and, outside stored set-ups, DACPoints may reach the record's maximum.
        for (int p = 0; p < SR::kStoredParams; ++p) {
            Param(p)->SetEnabled(1);
            Param(p)->Reset();
        }
        Param(ParamId::Gain)->SetMin(0);
        Param(ParamId::Gain)->SetMax(100);
        if (!stored)
            Param(ParamId::DACPoints)->SetMax(SR::kMaxDacPoints);

        // Values are applied in slot order, so each limit set here depends on the parameters
        // already applied before it.
        for (int p = 0; p < SR::kStoredParams; ++p) {
            if (p == Number(ParamId::Range)) {
                // Range is limited by the velocity just set, not by the one of the previous set-up.
                float min = 0, max = 0;
                RangeLimits(m_state.units, Param(ParamId::USVelocity)->GetValue(), min, max);
                Param(ParamId::Range)->SetMin(min);
                Param(ParamId::Range)->SetMax(max);
            }
            Param(p)->SetValue(rec.values[static_cast<size_t>(p)]);
            // Threshold minimums follow the stored display mode as soon as Display is set.
            if (p == Number(ParamId::Display))
                SetThresholdMinimums();
        }

        // When the display delay follows the probe delay in flaw detection, it is set equal to it
        // and locked.
        if (Family() == MeasuringFamily::FlawDetection && m_state.LinkDelayFollowsProbeDelay()) {
            Param(ParamId::DisplayDelay)->SetValue(Param(ParamId::ProbeDelay)->GetValue());
            Param(ParamId::DisplayDelay)->SetEnabled(0);
        }
        // Corrosion without multiecho keeps the real probe delay in the state and runs with 0;
        // BuildSetupRecord writes the kept value back.
        if (Family() == MeasuringFamily::Corrosion && Rounded(ParamId::Multiecho) == 0) {
            m_state.storedProbeDelay = Param(ParamId::ProbeDelay)->GetValue();
            Param(ParamId::ProbeDelay)->SetValue(0);
        }
        Param(ParamId::Diameter)->SetEnabled(Rounded(ParamId::UseDiameter) != 0);
        Param(ParamId::Thickness)->SetEnabled(Rounded(ParamId::UseThickness) != 0);
        m_geometry.UpdateCurvedSurface();

        // Takes only as many points as both the parameter and the record allow; the gain comes
        // only from the first point.
        const int points = std::min(Rounded(ParamId::DACPoints), rec.dacPointCount);
        if (points > 0) {
            auto& table = m_curves.DacTables()[0];
            table[0].gain = rec.dacGain0;
            for (int k = 0; k < points; ++k) {
                table[static_cast<size_t>(k)].time = rec.dacPoints[static_cast<size_t>(k)].time;
                table[static_cast<size_t>(k)].amplitude = rec.dacPoints[static_cast<size_t>(k)].amplitude;
            }
        }
        // The DD flag is taken only from stored set-ups.
        if (stored)
            m_state.ddFlag = rec.ddFlag ? 1 : 0;

        m_measurement.UpdateMeasValueMask();
        // The point count is editable only without TCG and without a dB/mm value.
        if (GetDacMode() != DacMode::Tcg && Param(ParamId::DBMM)->GetValue() <= 0.0009f) {
            // Without gate A no point can be captured, so the count cannot grow.
            Param(ParamId::DACPoints)
                ->SetMax(Rounded(ParamId::aSwitch) == 0 ? Param(ParamId::DACPoints)->GetValue()
                                                        : static_cast<float>(SR::kMaxDacPoints));
            Param(ParamId::DACPoints)->SetEnabled(1);
        } else {
            Param(ParamId::DACPoints)->SetEnabled(0);
        }
        // DAC mode needs at least two points, the curve offsets apply only to DAC outside RF, and
        // Reject is off in RF.
        Param(ParamId::DACMode)->SetEnabled(Rounded(ParamId::DACPoints) >= 2);
        const bool rf = GetDisplayMode() == DisplayMode::Rf;
        const bool curves = GetDacMode() == DacMode::Dac && !rf;
        Param(ParamId::Curve1)->SetEnabled(curves);
        Param(ParamId::Curve2)->SetEnabled(curves);
        Param(ParamId::Curve3)->SetEnabled(curves);
        Param(ParamId::Reject)->SetEnabled(!rf);
        if (!stored && m_state.Services().ClassicLayout()) {
            // Alarm helper values: 0 with the switch off, 1 with logic 0, and 2 with any other
            // logic.
            auto helper = [this](ParamId alarmSwitch, ParamId alarmLogic) {
                return Rounded(alarmSwitch) == 0 ? 0.0f : (Rounded(alarmLogic) == 0 ? 1.0f : 2.0f);
            };
            Param(ParamId::AlarmHelperA)->SetValue(helper(ParamId::AlarmSwitchA, ParamId::AlarmLogicA));
            Param(ParamId::AlarmHelperB)->SetValue(helper(ParamId::AlarmSwitchB, ParamId::AlarmLogicB));
        }

        m_gates.SendRangeAndDelay();
        m_gates.SyncGates(3);
        m_gates.SendGate(0, 7);
        m_gates.SendGate(1, 7);
        m_gates.SendDisplayMode();

        if (withAScan && rec.hasComment)
            m_comment = torvo::Cp1252ToUtf16(rec.comment);

        // A dB/mm value above 0.0009 rebuilds DAC table 0 before the TCG table is made from it.
        if (Param(ParamId::DBMM)->GetValue() > 0.0009f)
            m_curves.BuildDacFromDbPerMm();
        m_curves.BuildTcgTable(Rounded(ParamId::DACPoints), m_curves.DacTables()[0].data(),
                               m_curves.ReferenceCurve(0));
        // Curves are hidden while the offsets change and shown again only with at least two points
        // in DAC mode.
        if (m_binding.Painter()) {
            m_binding.Painter()->SetDisplayMode(GetDisplayMode());
            m_binding.Painter()->ShowCurves(0);
            m_binding.Painter()->SetCurveOffsetDb(1, Rounded(ParamId::Curve1), 0);
            m_binding.Painter()->SetCurveOffsetDb(2, Rounded(ParamId::Curve2), 0);
            m_binding.Painter()->SetCurveOffsetDb(3, Rounded(ParamId::Curve3), 0);
            m_binding.Painter()->ShowCurves(
                Rounded(ParamId::DACPoints) >= 2 && GetDacMode() == DacMode::Dac ? 1 : 0);
            m_binding.Painter()->SetCaptionA(Param(ParamId::MeasValue)->GetDisplayText());
            m_binding.Painter()->SetCaptionB(Param(ParamId::Gain)->GetDisplayText());
        }
        // Applied again so that the final display mode decides.
        SetThresholdMinimums();
        if (stored) {
            // A stored flaw set-up on hardware variant 2 or 3 gets pulser mode 0.
            const IInstrumentPort* port = m_state.Port();
            if (port && Family() == MeasuringFamily::FlawDetection &&
                (port->IsHardwareVariant2() || port->IsHardwareVariant3()))
                Param(ParamId::PulserMode)->SetValue(0);
        }
    }
    // Applying ends the load whatever the caller had set: the set-up goes to the instrument now.
    m_state.Services().SetLoading(false);
    // A stored set-up ends with the instrument updated and the family's snapshot, if there is one,
    // shown.
    if (stored) {
        m_gates.PushAllToDevice();
        LoadSnapshot();
        return 0;
    }

    m_gates.PushAllToDevice();
    // Frozen while the screen is notified, so ProcessFrame leaves the shown trace alone meanwhile.
    if (withAScan)
        m_model.SetAScanMode(AScanMode::Frozen);
    if (m_binding.SlotControl(0)) {
        if (!withAScan)
            m_model.SetAScanMode(AScanMode::Live);
        // These are the six parameters SetNotifyWindow announces, so the screen matches the
        // applied set-up.
        for (ParamId p : {ParamId::PulserMode, ParamId::AlarmSwitchA, ParamId::AlarmSwitchB, ParamId::DACMode,
                          ParamId::Display, ParamId::MeasValue})
            m_params.NotifyParamChanged(p);
    }
    m_state.Services().SetLoading(false);
    m_gates.PushAllToDevice();
    if (withAScan) {
        // Switched to Live first because ProcessFrame ignores frames while frozen; ShowStoredTrace
        // freezes the trace again afterwards.
        m_model.SetAScanMode(AScanMode::Live);
        ShowStoredTrace(rec.samples.data(), rec.results.data());
    }
    return 0;
}

// Shows a stored trace with its results, frozen. `samples` are frame samples (150 - stored).
void ModelRecord::ShowStoredTrace(const uint16_t* samples, const int32_t* r)
{
    // Builds a zeroed frame from the stored trace and results and runs it through ProcessFrame as
    // stored, so TCG is not applied twice. Corrosion puts slot 4 into both counts, so either
    // multiecho setting reads it.
    AcquisitionFrame frame{};
    const int count = std::clamp(m_measurement.GetSampleCount(), 0, SR::kSampleCount);
    std::copy_n(samples, count, frame.Samples);
    switch (Family()) {
    case MeasuringFamily::FlawDetection:
        frame.AmplitudeA = Unscaled(r[0], 2.55f);
        frame.AmplitudeB = Unscaled(r[1], 2.55f);
        frame.FlankTimeA = Unscaled(r[2], 100);
        frame.FlankTimeB = Unscaled(r[3], 100);
        frame.PeakTimeA = Unscaled(r[4], 100);
        frame.PeakTimeB = Unscaled(r[5], 100);
        break;
    // Counts are never negative; the snapshot's -1 for "no echo" must not come back as an echo.
    case MeasuringFamily::Thickness:
        frame.EchoCount1 = std::max(r[3], 0);
        frame.ThicknessCount = std::max(r[4], 0);
        frame.EchoCount2 = std::max(r[5], 0);
        break;
    case MeasuringFamily::Corrosion:
        frame.DelayedEchoCount = std::max(r[4], 0);
        frame.MaterialCount = std::max(r[4], 0);
        break;
    }
    m_measurement.ProcessFrame(frame, 1);
    m_model.SetAScanMode(AScanMode::Frozen);
}

void ModelRecord::SaveSnapshot()
{
    IInstrumentFiles* files = Files();
    if (!files)
        return;
    const char* name = kSnapshotNames[FamilyNumber(Family())];
    // No snapshot is kept while the trace is live: the family's file is deleted.
    if (m_model.GetAScanMode() == AScanMode::Live) {
        files->DeleteFile(name);
        return;
    }
    // Snapshot layout: the upside-down samples from offset 0, their count, then the six results,
    // taken from the instrument's gate fields in every case.
    std::vector<uint8_t> b(SR::kSnapshotSize, 0);
    const int count = std::clamp(m_measurement.GetSampleCount(), 0, SR::kSampleCount);
    for (int i = 0; i < count; ++i)
        SR::PutI16(b, 2 * static_cast<size_t>(i),
                   static_cast<int16_t>(150 - m_measurement.GetDisplaySamples()[static_cast<size_t>(i)]));
    SR::PutI16(b, SR::kSnapshotCountOffset, static_cast<int16_t>(count));
    const auto results =
        StoredResults(Family(), m_measurement.GetLastFrame(), false, m_measurement.GetLastEchoCount1(),
                      m_measurement.GetLastThicknessCount(), m_measurement.GetLastEchoCount2(),
                      m_measurement.HasEchoSignal(), true);
    for (size_t i = 0; i < results.size(); ++i)
        SR::PutI32(b, SR::kSnapshotResultsOffset + 4 * i, results[i]);
    // A failed write is not reported.
    files->WriteFile(name, b.data(), static_cast<int32_t>(b.size()));
}

void ModelRecord::LoadSnapshot()
{
    IInstrumentFiles* files = Files();
    if (!files)
        return;
    std::vector<uint8_t> data;
    // A missing or empty file leaves the trace as it is.
    if (files->ReadFile(kSnapshotNames[FamilyNumber(Family())], data) <= 0)
        return;
    SR::ParsedSnapshot snapshot;
    // A snapshot too short to hold its trace is ignored: the A-scan stays live.
    if (!SR::ParseSnapshot(data.data(), data.size(), snapshot))
        return;
    ShowStoredTrace(snapshot.samples.data(), snapshot.results.data());
}
