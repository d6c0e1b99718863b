// CKamsel: turning one acquisition frame into the displayed trace and the gate results.
#include "model/CKamsel.h"

#include "model/CKamselShared.h"
#include "model/IAScanPainter.h"
#include "platform/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using kamsel::kDisplayRf;
using kamsel::Round;

namespace
{

// A-scan modes as held in m_aScanMode. Live copies each frame. Frozen ignores frames. Peak hold
// keeps each sample's maximum. Held keeps the trace but still evaluates the gates.
constexpr int kAScanLive = 0;
constexpr int kAScanFrozen = 1;
constexpr int kAScanPeakHold = 2;
constexpr int kAScanHeld = 3;

// DACMode value for which samples are corrected in software by the TCG table.
constexpr int kDacModeTcg = 2;

} // namespace

void CKamsel::ProcessFrame(AcquisitionFrame& frame, int stored)
{
    // A frozen trace ignores the frame entirely: no display update, no gate results, and
    // m_lastFrame is not refreshed.
    if (m_aScanMode == kAScanFrozen)
        return;

    const int n = GetSampleCount();
    const bool rf = Rounded(ParamId::Display) == kDisplayRf;
    const bool tcg = Rounded(ParamId::DACMode) == kDacModeTcg;

    // A frame the instrument did not renew comes back exactly as it was processed, its samples
    // already corrected; correcting them again would raise the trace once more every tick.
    const bool ownOutput = m_lastFrameCorrected && std::memcmp(&frame, &m_lastFrame, sizeof frame) == 0;
    // Stored frames, and frames already corrected by an earlier call, pass through unchanged.
    const bool correct = tcg && !stored && !ownOutput;
    if (correct) {
        for (int i = 0; i < n; ++i) {
            // The TCG table is read at 400 points. Sample i maps to index round(i*399/(n-1)); with
            // n = 500, i = 250 reads index 200 and i = 499 reads 399.
            const float f =
                m_curves.GetTcgTable()[static_cast<size_t>(Round(static_cast<double>(i) * 399 / (n - 1)))];
            const int s = frame.Samples[i];
            // RF samples are scaled about 75 and clamped to 0..150. For example, f 2 and s 100
            // give 125, and s 120 gives 165, clamped to 150. Samples within 72..78 are left as
            // they are.
            if (rf) {
                if (s >= 72 && s <= 78)
                    continue;
                frame.Samples[i] =
                    static_cast<uint16_t>(std::clamp(Round(f * static_cast<double>(s - 75)) + 75, 0, 150));
            } else {
                // Rectified samples up to 4 are kept. Others are scaled and capped at 150, so f
                // 1.5 and s 60 give 90.
                if (s <= 4)
                    continue;
                frame.Samples[i] = static_cast<uint16_t>(std::min(Round(f * static_cast<double>(s)), 150));
            }
        }
    }

    switch (m_aScanMode) {
    case kAScanLive:
        for (int i = 0; i < n; ++i)
            m_displaySamples[static_cast<size_t>(i)] = static_cast<int16_t>(frame.Samples[i]);
        m_displaySampleCount = static_cast<int16_t>(n);
        // In live mode the software gate values are computed only under TCG. Otherwise the
        // instrument's own gate registers are read below.
        if (tcg)
            EvaluateGates(frame);
        break;
    case kAScanPeakHold:
        for (int i = 0; i < n; ++i) {
            int16_t& d = m_displaySamples[static_cast<size_t>(i)];
            // Each displayed sample keeps the larger of itself and the new sample.
            d = std::max(d, static_cast<int16_t>(frame.Samples[i]));
        }
        m_displaySampleCount = static_cast<int16_t>(n);
        EvaluateGates(frame);
        break;
    case kAScanHeld:
        // Held mode leaves the displayed samples alone but evaluates the gates on them again.
        m_displaySampleCount = static_cast<int16_t>(n);
        EvaluateGates(frame);
        break;
    default:
        break;
    }

    m_lastFrame = frame;
    // The stored copy is marked corrected when this call corrected it. It is also marked when the
    // frame was an unchanged corrected copy under the same TCG, non-stored conditions, so the next
    // identical frame is recognised as well.
    m_lastFrameCorrected = correct || (ownOutput && tcg && !stored) ? 1 : 0;
    if (m_painter)
        m_painter->SetAScan(m_displaySamples.data(), n);

    // Models 1 and 2 take thickness counts from the frame and return before any gate result or
    // measured value is updated.
    if (m_model == 1) {
        m_lastEchoCount1 = frame.EchoCount1;
        m_lastEchoCount2 = frame.EchoCount2;
        const bool autoDelay = Rounded(ParamId::AutoDelay) != 0;
        // With AutoDelay on, a reading counts only when 1.4 times the first echo count reaches the
        // second. Counts of 1000 and 1400 pass; 1000 and 1500 fail.
        if (frame.ThicknessCount != 0 && (!autoDelay || 1.4 * static_cast<double>(frame.EchoCount1) >=
                                                            static_cast<double>(frame.EchoCount2))) {
            m_thicknessReadingValid = 1;
            m_lastThicknessCount = frame.ThicknessCount;
        } else {
            m_thicknessReadingValid = 0;
        }
        return;
    }
    if (m_model == 2) {
        m_lastMaterialCount = frame.MaterialCount;
        m_lastDelayedEchoCount = frame.DelayedEchoCount;
        // Multiecho 1 takes the delayed echo count, otherwise the material count is used. A zero
        // count clears the echo flag and keeps the previous thickness count.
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
    const bool software = m_aScanMode != kAScanLive || tcg;
    const float peak[2] = {software ? frame.SwPeakTimeA : frame.PeakTimeA,
                           software ? frame.SwPeakTimeB : frame.PeakTimeB};
    const float flank[2] = {software ? frame.SwFlankTimeA : frame.FlankTimeA,
                            software ? frame.SwFlankTimeB : frame.FlankTimeB};
    const float amplitude[2] = {software ? frame.SwAmplitudeA : frame.AmplitudeA,
                                software ? frame.SwAmplitudeB : frame.AmplitudeB};
    const bool top = Rounded(ParamId::MeasMode) == 1;
    const float lo = Param(ParamId::DisplayDelay)->GetValue();
    const float velocity = Param(ParamId::USVelocity)->GetValue();
    // window is the trace's time span: range divided by velocity/2000. For example, range 100 and
    // velocity 5920 give about 33.8. A non-positive velocity gives 0, so hi equals lo and no point
    // below is usable.
    const float window = velocity > 0 ? Param(ParamId::Range)->GetValue() / (velocity / 2000) : 0;
    const float hi = lo + window;

    for (int g = 0; g < 2; ++g) {
        GateResult& r = g == 0 ? m_gateResultA : m_gateResultB;
        // A gate that is off has no echo, whatever the instrument's registers for it held.
        if (Rounded(GateParams(g).onOff) == 0 || !(amplitude[g] > -0.0001f)) {
            // An amplitude of -1, as EvaluateGates leaves for no echo, or a NaN fails the test and
            // resets the result to its defaults.
            r = GateResult{};
            continue;
        }
        // Stored as a fraction, so 80 becomes 0.8.
        r.amplitude = amplitude[g] / 100;
        r.peakPoint = peak[g];
        // In flank mode the measuring point is the threshold crossing. In top mode it is the peak,
        // but only when the amplitude reaches the threshold's magnitude; otherwise it is -1.
        if (!top)
            r.measuringPoint = flank[g];
        else
            r.measuringPoint =
                std::fabs(Param(GateParams(g).threshold)->GetValue()) <= amplitude[g] ? peak[g] : -1.0f;

        const auto fraction = [&](float t) { return (t - lo) / (hi - lo); };
        const bool usable = hi > lo;
        // Times map to 0..1 across the window, so lo 10, hi 40 and t 25 give 0.5. A time outside
        // the window becomes -1.
        r.measuringPoint =
            usable && r.measuringPoint >= lo && r.measuringPoint <= hi ? fraction(r.measuringPoint) : -1.0f;
        if (usable && r.peakPoint >= lo && r.peakPoint <= hi) {
            r.peakPoint = fraction(r.peakPoint);
        } else {
            // A peak outside the window also drops the amplitude, so the readouts report no echo
            // for that gate.
            r.peakPoint = -1;
            r.amplitude = -1;
        }
    }
    EvaluateMeasValues();
}

// Fills the frame's software peak, flank and amplitude fields for both gates from
// m_displaySamples. It must therefore run after the displayed samples have been updated for this
// frame.
void CKamsel::EvaluateGates(AcquisitionFrame& frame)
{
    const int n = GetSampleCount();
    const bool rf = Rounded(ParamId::Display) == kDisplayRf;
    const float velocity = Param(ParamId::USVelocity)->GetValue();
    const float range = Param(ParamId::Range)->GetValue();
    const float displayDelay = Param(ParamId::DisplayDelay)->GetValue();
    // c is the display delay beyond the probe delay, expressed in range units. A delay difference
    // of 10 at velocity 5920 gives 29.6.
    const float c = (displayDelay - Param(ParamId::ProbeDelay)->GetValue()) * velocity / 2000;
    const auto time = [&](int i) {
        // time(i) maps sample index i back to a time: i 0 gives displayDelay, and i n-1 gives
        // displayDelay plus the window.
        return displayDelay + range * (static_cast<float>(i) / static_cast<float>(n - 1)) / (velocity / 2000);
    };

    for (int g = 0; g < 2; ++g) {
        float& peakTime = g == 0 ? frame.SwPeakTimeA : frame.SwPeakTimeB;
        float& flankTime = g == 0 ? frame.SwFlankTimeA : frame.SwFlankTimeB;
        float& amplitude = g == 0 ? frame.SwAmplitudeA : frame.SwAmplitudeB;
        // All three results start at -1, so a skipped gate reports no echo.
        peakTime = flankTime = amplitude = -1;

        const GateParamIds gate = GateParams(g);
        if (Rounded(gate.onOff) == 0 || !(range > 0) || !(velocity > 0))
            continue;
        // w and d are the gate's start and width as fractions of the range. Start 50, c 10, width
        // 20 and range 100 give w 0.4 and d 0.2, so trace positions 0.4 to 0.6 are scanned.
        const float w = (Param(gate.start)->GetValue() - c) / range;
        const float d = Param(gate.width)->GetValue() / range;
        // A gate lying wholly after or wholly before the window is skipped.
        if (w > 1 || w + d < 0)
            continue;
        // A gate that starts before the window is looked at from the window start over its whole
        // width, clipped at the window end.
        const float from = std::max(w, 0.0f);
        const float to = std::min(from + d, 1.0f);
        const int a = Round(static_cast<double>(n - 1) * from);
        const int b = Round(static_cast<double>(n - 1) * to);

        const float threshold = Param(gate.threshold)->GetValue();
        const bool negative = rf && threshold <= 0;
        int level;
        // The threshold percentage becomes a sample level. Rectified 40 gives 60 on the 0..150
        // scale. RF 40 gives 105 above the 75 baseline. RF -40 gives 45 below it, where a zero or
        // negative RF threshold searches downward.
        if (!rf)
            level = Round(threshold * 150.0 / 100);
        else if (!negative)
            level = Round(threshold * 75.0 / 100 + 75);
        else
            level = Round(75 - std::fabs(threshold) * 75.0 / 100);

        int crossing = -1;
        // A negative RF search starts at the baseline 75 and looks for the lowest sample; the
        // other cases start at -1 and look for the highest. The crossing is the first sample past
        // the level.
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
        // The extreme becomes a percentage of the scale. Rectified 120 gives 80, and an RF 45
        // under a negative threshold gives 40.
        if (!rf)
            amplitude = static_cast<float>(extremeValue) * 100 / 150;
        else if (!negative)
            amplitude = static_cast<float>(extremeValue - 75) * 100 / 75;
        else
            amplitude = static_cast<float>(75 - extremeValue) * 100 / 75;
        flankTime = crossing >= 0 ? time(crossing) : -1.0f;
        peakTime = time(extreme);
    }
}
