/*
 * Holds three DAC point tables, their reference curves over the display window and the TCG factors
 * of table 0. Table 0 is filled one echo at a time by CaptureDacPoint or wholly from DBMM by
 * BuildDacFromDbPerMm. Neither of these redraws anything or raises DACPoints, so the caller
 * rebuilds with BuildTcgTable afterwards. BuildTcgTable joins the points by straight lines and,
 * for table 0 only, derives the TCG factors and updates the painter.
 */
#include "model/ModelCurves.h"

#include "model/CKamselShared.h"
#include "model/IAScanPainter.h"
#include "model/ModelBinding.h"
#include "model/ModelMeasurement.h"
#include "platform/NumberFormat.h"

#include <algorithm>
#include <cmath>

using kamsel::kDbmmOff;
using kamsel::Round;

namespace
{

constexpr int kMaxPoints = 40;
// Heights are stored as signed 16-bit values of at most twice full screen height.
constexpr int kMaxHeight = 1022;
// Half the dB span of the synthetic curve (68.3 dB from its first point to its last).
constexpr double kSyntheticSpanDb = 34.151398;

} // namespace

ModelCurves::ModelCurves(ModelParams& params, const ModelBinding& binding,
                         const ModelMeasurement& measurement)
    : ParamReader(params), m_binding(binding), m_measurement(measurement)
{
}

void ModelCurves::ResetCurves()
{
    for (auto& curve : m_curves)
        curve.fill(511);
    m_tcg.fill(1.0f);
}

int ModelCurves::CaptureDacPoint()
{
    const int count = std::clamp(Rounded(ParamId::DACPoints), 0, kMaxPoints);
    if (count == kMaxPoints || Rounded(ParamId::aSwitch) == 0)
        return 0;
    const float velocity = Param(ParamId::USVelocity)->GetValue();
    const float range = Param(ParamId::Range)->GetValue();
    if (!(velocity > 0) || !(range > 0) || m_measurement.GetGateResult(0).peakPoint < 0)
        return 0;
    // t places gate A's peak, a fraction of the screen width, inside the window. For example,
    // velocity 5920 and range 100 give a window of 100 / 2.96 ≈ 33.8, and a peak at 0.5 lies 16.9
    // after the display delay.
    const float window = range / (velocity / 2000);
    const float t = Param(ParamId::DisplayDelay)->GetValue() +
                    range * m_measurement.GetGateResult(0).peakPoint / (velocity / 2000);

    auto& table = m_tables[0];
    // A point within two curve positions of another point, or before the first point, is refused.
    // The first point therefore keeps the gain that all later heights are scaled to.
    for (int i = 0; i < count; ++i)
        if (std::fabs(t - table[static_cast<size_t>(i)].time) < 2 * window / kPoints)
            return 0;
    if (count > 0 && t < table[0].time)
        return 0;

    const float a = m_measurement.GetGateResult(0).amplitude;
    if (GetDisplayMode() == DisplayMode::Rf) {
        if (!(a > -1 && a < 1 && std::fabs(a) > 0.05f))
            return 0;
    } else if (!(a > 0.05f && a < 1)) {
        return 0;
    }

    // Heights are rescaled to the first point's gain. Amplitude 0.5 gives 255.5; taken at 46 dB
    // against a first point at 40 dB, it becomes 255.5 × 10^(-6/20) ≈ 128.
    const float gain = Param(ParamId::Gain)->GetValue();
    double h = std::fabs(a) * 511.0;
    if (count > 0 && gain != table[0].gain)
        h *= std::pow(10.0, (static_cast<double>(table[0].gain) - gain) / 20);
    const int32_t height = Round(h);
    if (height > kMaxHeight)
        return 0;

    // The point is inserted before the first later point, or else appended. count < 40 was checked
    // above, so the shift stays inside the table.
    int at = count;
    if (count > 1) {
        for (int j = 1; j < count; ++j) {
            if (table[static_cast<size_t>(j - 1)].time < t && t < table[static_cast<size_t>(j)].time) {
                at = j;
                break;
            }
        }
    }
    for (int j = count; j > at; --j)
        table[static_cast<size_t>(j)] = table[static_cast<size_t>(j - 1)];
    table[static_cast<size_t>(at)] = DacPoint{t, gain, static_cast<int16_t>(height), 0};
    return 1;
}

void ModelCurves::BuildDacFromDbPerMm()
{
    const float dbmm = Param(ParamId::DBMM)->GetValue();
    const float velocity = Param(ParamId::USVelocity)->GetValue();
    if (!(dbmm > kDbmmOff) || !(velocity > 0))
        return;
    // step is the path per point, chosen so that 39 steps at 2 × dbmm lose 68.3 dB whatever dbmm
    // is. Point 0 gets height 510; point 39 gets 255 × 10^(-68.3/20) ≈ 0.1, which rounds to 0 and
    // is raised to the floor of 2.
    const double step = kSyntheticSpanDb / (static_cast<double>(dbmm) * 39);
    const double timeStep = step / (velocity / 2000.0);
    const float probeDelay = Param(ParamId::ProbeDelay)->GetValue();
    for (int k = 0; k < kMaxPoints; ++k) {
        DacPoint& p = m_tables[0][static_cast<size_t>(k)];
        p.time = static_cast<float>(probeDelay + k * timeStep);
        const int32_t half = Round(255 * std::pow(10.0, -2.0 * dbmm * k * step / 20));
        p.amplitude = static_cast<int16_t>(std::max(2 * half, 2));
        p.reserved = 0;
    }
}

void ModelCurves::BuildTcgTable(int count, const DacPoint* table, int16_t* curve)
{
    // With fewer than two points the curves are hidden, and the curve and the TCG factors stay
    // untouched. A bad velocity or range returns without hiding them.
    count = std::clamp(count, 0, kMaxPoints);
    if (count < 2 || !table || !curve) {
        if (m_binding.Painter())
            m_binding.Painter()->ShowCurves(0);
        return;
    }
    const float velocity = Param(ParamId::USVelocity)->GetValue();
    const float range = Param(ParamId::Range)->GetValue();
    const float delay = Param(ParamId::DisplayDelay)->GetValue();
    if (!(velocity > 0) || !(range > 0))
        return;
    const float window = range / (velocity / 2000);
    // Index 0 is the display delay and 399 the window's end; indices outside that span are clipped
    // by fill and by the loops.
    const auto position = [&](float t) { return Round((t - delay) / window * 399); };
    // A height of 0 would make an infinite TCG factor; the curve never drops below 1.
    const auto amp = [&](int i) { return std::clamp<int>(table[i].amplitude, 1, kMaxHeight); };
    const auto fill = [&](int from, int to, int value) {
        for (int k = std::max(from, 0); k <= std::min(to, kPoints - 1); ++k)
            curve[k] = static_cast<int16_t>(value);
    };

    const int last = count - 1;
    if (delay > table[last].time) {
        fill(0, kPoints - 1, amp(last));
    } else if (delay + window < table[0].time) {
        fill(0, kPoints - 1, amp(0));
    } else {
        int j = 0;
        while (j < count && table[j].time < delay)
            ++j;
        int end = -1; // last position written
        if (j == 0) {
            const int b = position(table[0].time);
            if (b >= 0)
                fill(0, b, amp(0));
            end = b;
            j = 1;
        }
        // Each segment is the line through points j-1 and j. Heights 400 at index 100 and 200 at
        // index 200 give g = -2 and o = 600, so index 150 gets 300. The loop stops once the
        // window's end has been drawn.
        for (; j < count && end < kPoints - 1; ++j) {
            const int c = position(table[j - 1].time);
            const int e = position(table[j].time);
            if (c == e)
                continue; // no segment between points at one position
            const double g = static_cast<double>(amp(j) - amp(j - 1)) / (static_cast<double>(e) - c);
            const double o = amp(j) - g * e;
            for (int k = std::max(c, 0); k <= std::min(e, kPoints - 1); ++k) {
                const int32_t v = Round(g * k + o);
                curve[k] = static_cast<int16_t>(v == 0 ? 1 : v);
            }
            end = e;
        }
        // Past the last drawn point the curve holds the last point's height.
        if (end < kPoints)
            fill(std::max(end, 0), kPoints - 1, amp(last));
    }

    // Tables 1 and 2 stop here. Each factor lifts the curve to the table's highest point: a
    // reference of 511 over a height of 255 gives about 2.0.
    if (table != m_tables[0].data())
        return;
    const float reference = std::clamp<int16_t>(GetMaxDacAmplitude(), 0, kMaxHeight);
    for (int k = 0; k < kPoints; ++k)
        m_tcg[static_cast<size_t>(k)] = reference / static_cast<float>(std::max<int16_t>(curve[k], 1));
    // Redrawn at once: a new point, range, velocity or delay must not leave the old curve shown.
    if (m_binding.Painter())
        m_binding.Painter()->SetCurve(0, curve, 1);
}

int16_t ModelCurves::GetMaxDacAmplitude() const
{
    // The count comes from the DACPoints parameter. A DBMM above 0.0009 returns the fixed 511 of a
    // synthesised table.
    const int points = Rounded(ParamId::DACPoints);
    if (points < 2)
        return 0;
    if (Param(ParamId::DBMM)->GetValue() > 0.0009f)
        return 511;
    int16_t highest = 0;
    const int count = std::min(points, static_cast<int>(m_tables[0].size()));
    for (int i = 0; i < count; ++i)
        highest = std::max(highest, m_tables[0][static_cast<size_t>(i)].amplitude);
    return highest;
}
