// ModelMeasurement: turning one acquisition frame into the displayed trace and the gate results,
// and the automatic reflector evaluation on a held trace (gate A set across the echo at half its
// height; the gate width then measures the reflector against a reference).
#include "model/ModelMeasurement.h"

#include "model/AScanMode.h"
#include "model/CKamselShared.h"
#include "model/IAScanPainter.h"
#include "model/IModelHost.h"
#include "model/ModelBinding.h"
#include "model/ModelCurves.h"
#include "model/ModelGates.h"
#include "model/ModelGeometry.h"
#include "model/ModelState.h"
#include "platform/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using kamsel::Round;

namespace
{

// Echo heights accepted for the evaluation: 70 % to 90 % of the screen (display scale 150).
constexpr int kLowestEcho = 104;
// SetApiGate excludes both bounds, so a peak is accepted from 105 to 135: 105 is 70 % and 135 is
// 90 % of 150.
constexpr int kHighestEcho = 136;

} // namespace

// Works on the frame in place: it applies TCG correction to the samples, builds the shown trace
// according to the A-scan mode, writes the software gate results back into the frame, then takes
// the family's readings. `stored` is nonzero for a trace replayed from a record or snapshot, whose
// samples are already corrected. Thickness and corrosion return after their counts; only flaw
// detection reaches the gate results and EvaluateMeasValues.
void ModelMeasurement::ProcessFrame(AcquisitionFrame& frame, int stored)
{
    // Frozen keeps the display, m_lastFrame and every result as they were. This is why ModelRecord
    // switches to Live before it replays a stored trace.
    if (m_model.GetAScanMode() == AScanMode::Frozen)
        return;

    // GetSampleCount never returns less than 2, so the n - 1 divisors here and in EvaluateGates
    // are never zero.
    const int n = GetSampleCount();
    const bool rf = GetDisplayMode() == DisplayMode::Rf;
    const bool tcg = GetDacMode() == DacMode::Tcg;

    // A frame the instrument did not renew comes back exactly as it was processed, its samples
    // already corrected; correcting them again would raise the trace once more every tick.
    const bool ownOutput = m_lastFrameCorrected && std::memcmp(&frame, &m_lastFrame, sizeof frame) == 0;
    const bool correct = tcg && !stored && !ownOutput;
    if (correct) {
        for (int i = 0; i < n; ++i) {
            // Sample i reads the TCG table at i scaled onto 0..399, so the first sample uses entry
            // 0 and the last uses entry 399. With n = 320, i = 160 gives 160 * 399 / 319 = 200.1,
            // so entry 200.
            const float f =
                m_curves.GetTcgTable()[static_cast<size_t>(Round(static_cast<double>(i) * 399 / (n - 1)))];
            const int s = frame.Samples[i];
            if (rf) {
                // In RF the zero line is 75. Samples within 3 of it stay as they are; the rest
                // have their distance from 75 multiplied and are kept on screen: f = 2 and s = 100
                // give 125, s = 20 gives -35, clamped to 0.
                if (s >= 72 && s <= 78)
                    continue;
                frame.Samples[i] =
                    static_cast<uint16_t>(std::clamp(Round(f * static_cast<double>(s - 75)) + 75, 0, 150));
            } else {
                // Rectified samples of 4 or less stay as they are; the others are scaled and
                // capped at full screen: f = 1.5 and s = 60 give 90, s = 120 gives 150.
                if (s <= 4)
                    continue;
                frame.Samples[i] = static_cast<uint16_t>(std::min(Round(f * static_cast<double>(s)), 150));
            }
        }
    }

    switch (m_model.GetAScanMode()) {
    case AScanMode::Live:
        // Live shows the frame as it is. The software gates are needed only with TCG, because
        // otherwise the instrument's own gate results describe the same trace.
        for (int i = 0; i < n; ++i)
            m_displaySamples[static_cast<size_t>(i)] = static_cast<int16_t>(frame.Samples[i]);
        m_displaySampleCount = static_cast<int16_t>(n);
        if (tcg)
            EvaluateGates(frame);
        break;
    case AScanMode::PeakHold:
        // Peak hold keeps, sample by sample, the higher of the shown value and the new one, and
        // the gates are then evaluated on that envelope.
        for (int i = 0; i < n; ++i) {
            int16_t& d = m_displaySamples[static_cast<size_t>(i)];
            d = std::max(d, static_cast<int16_t>(frame.Samples[i]));
        }
        m_displaySampleCount = static_cast<int16_t>(n);
        EvaluateGates(frame);
        break;
    case AScanMode::Held:
        // Held leaves the shown trace untouched but still evaluates the gates on it, so the
        // results keep describing what is on screen.
        m_displaySampleCount = static_cast<int16_t>(n);
        EvaluateGates(frame);
        break;
    default:
        break;
    }

    // Stored after correction and after EvaluateGates has written the software fields, so an
    // unrenewed frame compared at the next tick matches byte for byte.
    m_lastFrame = frame;
    // Stays set while the same output keeps coming back under the same conditions, so each repeat
    // is recognised again; any other frame clears it.
    m_lastFrameCorrected = correct || (ownOutput && tcg && !stored) ? 1 : 0;
    if (m_binding.Painter())
        m_binding.Painter()->SetAScan(m_displaySamples.data(), n);

    // With AutoDelay on, a reading counts only if the second echo count is at most 1.4 times the
    // first: counts of 1000 and 1300 pass, 1000 and 1500 do not. An invalid reading keeps the
    // previous thickness count.
    if (m_state.model == MeasuringFamily::Thickness) {
        m_lastEchoCount1 = frame.EchoCount1;
        m_lastEchoCount2 = frame.EchoCount2;
        const bool autoDelay = Rounded(ParamId::AutoDelay) != 0;
        if (frame.ThicknessCount != 0 && (!autoDelay || 1.4 * static_cast<double>(frame.EchoCount1) >=
                                                            static_cast<double>(frame.EchoCount2))) {
            m_thicknessReadingValid = 1;
            m_lastThicknessCount = frame.ThicknessCount;
        } else {
            m_thicknessReadingValid = 0;
        }
        return;
    }
    if (m_state.model == MeasuringFamily::Corrosion) {
        m_lastMaterialCount = frame.MaterialCount;
        m_lastDelayedEchoCount = frame.DelayedEchoCount;
        // Multiecho 1 takes the delayed echo count and any other value takes the material count. A
        // zero count keeps the last thickness count and only clears the echo flag.
        const int32_t c = Rounded(ParamId::Multiecho) == 1 ? frame.DelayedEchoCount : frame.MaterialCount;
        if (c != 0) {
            m_lastThicknessCount = c;
            m_echoPresent = 1;
        } else {
            m_echoPresent = 0;
        }
        return;
    }

    // What the operator sees differs from what the instrument's gates saw whenever the trace is
    // held or corrected in software; then the software gates are the source.
    const bool software = m_model.GetAScanMode() != AScanMode::Live || tcg;
    const float peak[2] = {software ? frame.SwPeakTimeA : frame.PeakTimeA,
                           software ? frame.SwPeakTimeB : frame.PeakTimeB};
    const float flank[2] = {software ? frame.SwFlankTimeA : frame.FlankTimeA,
                            software ? frame.SwFlankTimeB : frame.FlankTimeB};
    const float amplitude[2] = {software ? frame.SwAmplitudeA : frame.AmplitudeA,
                                software ? frame.SwAmplitudeB : frame.AmplitudeB};
    const bool top = Rounded(ParamId::MeasMode) == 1;
    const float lo = Param(ParamId::DisplayDelay)->GetValue();
    const float velocity = Param(ParamId::USVelocity)->GetValue();
    // The time span the screen covers: Range 100 with velocity 5920 gives 100 / 2.96 = 33.78. A
    // velocity of 0 or less gives an empty window, and every point below then reads -1.
    const float window = velocity > 0 ? Param(ParamId::Range)->GetValue() / (velocity / 2000) : 0;
    const float hi = lo + window;

    for (int g = 0; g < 2; ++g) {
        GateResult& r = m_gateResults[static_cast<size_t>(g)];
        // A gate that is off has no echo, whatever the instrument's registers for it held.
        if (Rounded(GateParams(g).onOff) == 0 || !(amplitude[g] > -0.0001f)) {
            r = GateResult{};
            continue;
        }
        r.amplitude = amplitude[g] / 100;
        r.peakPoint = peak[g];
        // In peak mode the peak counts as the measuring point only if the echo reaches the
        // threshold's magnitude, so an RF threshold of -40 needs an amplitude of at least 40.
        if (!top)
            r.measuringPoint = flank[g];
        else
            r.measuringPoint =
                std::fabs(Param(GateParams(g).threshold)->GetValue()) <= amplitude[g] ? peak[g] : -1.0f;

        // Maps a time to its place on screen: with lo 10 and hi 43.78, a time of 26.89 gives 0.5.
        const auto fraction = [&](float t) { return (t - lo) / (hi - lo); };
        const bool usable = hi > lo;
        r.measuringPoint =
            usable && r.measuringPoint >= lo && r.measuringPoint <= hi ? fraction(r.measuringPoint) : -1.0f;
        // A peak outside the screen drops the amplitude too, while the measuring point is judged
        // on its own.
        if (usable && r.peakPoint >= lo && r.peakPoint <= hi) {
            r.peakPoint = fraction(r.peakPoint);
        } else {
            r.peakPoint = -1;
            r.amplitude = -1;
        }
    }
    EvaluateMeasValues();
}

// For each of the two gates, scans the shown trace over the gate's span for the first threshold
// crossing and the extreme sample. It writes amplitude in percent plus flank and peak times into
// the frame's Sw fields. It reads m_displaySamples, so the display must already hold the new
// trace. Each gate starts at -1, which ProcessFrame treats as no echo.
void ModelMeasurement::EvaluateGates(AcquisitionFrame& frame)
{
    const int n = GetSampleCount();
    const bool rf = GetDisplayMode() == DisplayMode::Rf;
    const float velocity = Param(ParamId::USVelocity)->GetValue();
    const float range = Param(ParamId::Range)->GetValue();
    const float displayDelay = Param(ParamId::DisplayDelay)->GetValue();
    // The distance from the probe delay to the display start, from which gate starts are measured.
    // Display delay 5, probe delay 2 and velocity 5920 give 3 * 2.96 = 8.88, so a gate start of
    // 28.88 with Range 100 lies at w = 0.2.
    const float c = (displayDelay - Param(ParamId::ProbeDelay)->GetValue()) * velocity / 2000;
    // Converts a sample index to time, the inverse of ProcessFrame's fraction: sample 0 is
    // displayDelay, and sample n - 1 is displayDelay plus the window.
    const auto time = [&](int i) {
        return displayDelay + range * (static_cast<float>(i) / static_cast<float>(n - 1)) / (velocity / 2000);
    };

    for (int g = 0; g < 2; ++g) {
        float& peakTime = g == 0 ? frame.SwPeakTimeA : frame.SwPeakTimeB;
        float& flankTime = g == 0 ? frame.SwFlankTimeA : frame.SwFlankTimeB;
        float& amplitude = g == 0 ? frame.SwAmplitudeA : frame.SwAmplitudeB;
        peakTime = flankTime = amplitude = -1;

        const GateParamIds gate = GateParams(g);
        if (Rounded(gate.onOff) == 0 || !(range > 0) || !(velocity > 0))
            continue;
        const float w = (Param(gate.start)->GetValue() - c) / range;
        const float d = Param(gate.width)->GetValue() / range;
        if (w > 1 || w + d < 0)
            continue;
        // A gate that starts before the window is looked at from the window start over its whole
        // width, clipped at the window end.
        const float from = std::max(w, 0.0f);
        const float to = std::min(from + d, 1.0f);
        // With n = 320, from 0.2 and to 0.45, the scan runs over samples 64 (63.8 rounded) to 144
        // (143.55 rounded).
        const int a = Round(static_cast<double>(n - 1) * from);
        const int b = Round(static_cast<double>(n - 1) * to);

        const float threshold = Param(gate.threshold)->GetValue();
        const bool negative = rf && threshold <= 0;
        int level;
        // Puts the threshold percent on the 0..150 screen: 40 gives 60 rectified and 105 in RF,
        // and -40 gives 45, below the zero line.
        if (!rf)
            level = Round(threshold * 150.0 / 100);
        else if (!negative)
            level = Round(threshold * 75.0 / 100 + 75);
        else
            level = Round(75 - std::fabs(threshold) * 75.0 / 100);

        int crossing = -1;
        // In the negative case the extreme starts at the gate start with the zero-line value, so a
        // stretch that never dips below 75 reports amplitude 0 at its first sample. In the other
        // cases any sample replaces the starting -1.
        int extreme = negative ? a : -1;
        int extremeValue = negative ? 75 : -1;
        for (int i = a; i <= b; ++i) {
            const int s = m_displaySamples[static_cast<size_t>(i)];
            if (negative) {
                if (crossing < 0 && s < level)
                    crossing = i;
                if (s < extremeValue) {
                    extremeValue = s;
                    extreme = i;
                }
            } else {
                if (crossing < 0 && s > level)
                    crossing = i;
                if (s > extremeValue) {
                    extremeValue = s;
                    extreme = i;
                }
            }
        }
        if (extreme < 0)
            continue; // an empty stretch: nothing to report
        // Converts back to percent: rectified 120 gives 80, RF 120 gives 60, and negative 30 gives
        // 60.
        if (!rf)
            amplitude = static_cast<float>(extremeValue) * 100 / 150;
        else if (!negative)
            amplitude = static_cast<float>(extremeValue - 75) * 100 / 75;
        else
            amplitude = static_cast<float>(75 - extremeValue) * 100 / 75;
        // The flank time is -1 when the threshold was never crossed; the peak time is set even
        // then.
        flankTime = crossing >= 0 ? time(crossing) : -1.0f;
        peakTime = time(extreme);
    }
}

// Returns 1 once gate A has been moved across the peak. It returns 0 with gate A unchanged when
// the mode is not peak held, velocity or Range is not positive, gate A misses the trace, the peak
// is outside the accepted heights, or the echo does not fall below half height on both sides
// within the trace.
int ModelMeasurement::SetApiGate()
{
    if (!IsPeakHeld(m_model.GetAScanMode()))
        return 0;
    const int n = GetSampleCount();
    const float velocity = Param(ParamId::USVelocity)->GetValue();
    const float range = Param(ParamId::Range)->GetValue();
    if (!(velocity > 0) || !(range > 0))
        return 0;
    const double c = velocity / 2000.0 *
                     (Param(ParamId::DisplayDelay)->GetValue() - Param(ParamId::ProbeDelay)->GetValue());
    const double start = Param(ParamId::aStart)->GetValue();
    // Gate A's start and end as sample indices, using EvaluateGates' mapping but unclipped: start
    // - c = 20, Range 100 and n = 320 give j = Round(63.8) = 64.
    int j = Round((start - c) * (n - 1) / range);
    int k = Round((start + Param(ParamId::aWidth)->GetValue() - c) * (n - 1) / range);
    if (j >= n || k < 0)
        return 0;
    j = std::max(j, 0);
    k = std::min(k, n - 1);
    if (k < j)
        return 0;

    const auto sample = [this](int i) { return static_cast<int>(m_displaySamples[static_cast<size_t>(i)]); };
    // The comparison is strict, so among equal heights the leftmost sample is the peak.
    int peak = j;
    for (int i = j + 1; i <= k; ++i)
        if (sample(i) > sample(peak))
            peak = i;
    const int m = sample(peak);
    if (!(m > kLowestEcho && m < kHighestEcho))
        return 0;

    const double half = m / 2.0;
    // The walk uses the rounded level and the interpolation uses the exact half: a peak of 120
    // gives 60 for both, while a peak of 121 gives 60.5 and its rounding.
    const int level = Round(half);
    int left = peak - 1;
    while (left >= 0 && sample(left) >= level)
        --left;
    int right = peak + 1;
    while (right < n && sample(right) >= level)
        ++right;
    if (left < 0 || right >= n)
        return 0;
    // The crossings of half height, interpolated between the samples on either side.
    const double from = (left + (half - sample(left)) / (sample(left + 1) - sample(left))) / (n - 1);
    const double to = (right - (half - sample(right)) / (sample(right - 1) - sample(right))) / (n - 1);
    // The threshold is half the peak in percent: a peak of 120 is 80 % of the screen, which gives
    // 40.
    m_model.SetGateFromScreen(0, static_cast<float>(from), static_cast<float>(to - from),
                              static_cast<float>(Round(m * 50.0 / 150)));
    return 1;
}

// Calibrates on a reference reflector: APIK becomes APIDR divided by the new gate width, so
// EvaluateApiDefect later returns APIDR scaled by the width ratio. APIDR 2 and width 4 give 0.5,
// and a later width of 6 then reads 3.
int ModelMeasurement::DefineApiReference()
{
    if (!SetApiGate())
        return 0;
    const float width = Param(ParamId::aWidth)->GetValue();
    if (!(width > 0))
        return 0;
    CKamselParam* k = Param(ParamId::APIK);
    // APIK is enabled only for the write, then put back to its earlier enabled state.
    const bool enabled = (k->GetFlags() & CKamselParam::kEnabled) != 0;
    k->SetEnabled(1);
    k->SetValue(Param(ParamId::APIDR)->GetValue() / width);
    k->SetEnabled(enabled ? 1 : 0);
    return 1;
}

float ModelMeasurement::EvaluateApiDefect()
{
    if (!SetApiGate())
        return -1;
    return Param(ParamId::aWidth)->GetValue() * Param(ParamId::APIK)->GetValue();
}

int32_t ModelMeasurement::GetSampleCount() const
{
    // The lower bound of 2 keeps n - 1 nonzero in every sample-to-screen mapping.
    return std::clamp<int32_t>(m_gates.GetRangeTicks(), 2, kFrameSamples);
}

float ModelMeasurement::GetTofMicroseconds() const
{
    // The count divided by 6400, so 12800 gives 2.
    return static_cast<float>(m_lastEchoCount1) / 6400;
}

// Offset 700 of the frame holds the first echo (with the probe delay), 704 echo to echo.
float ModelMeasurement::GetEchoToEchoTof() const
{
    // A zero count means no echo and reads -1 rather than 0.
    return m_lastMaterialCount == 0 ? -1.0f : static_cast<float>(m_lastMaterialCount) / 6400;
}

float ModelMeasurement::GetFirstEchoTof() const
{
    return m_lastDelayedEchoCount == 0 ? -1.0f : static_cast<float>(m_lastDelayedEchoCount) / 6400;
}
