// ModelMeasurement: the measured values of flaw detection, their texts, and the thickness readouts.
#include "model/ModelMeasurement.h"

#include "model/CKamselShared.h"
#include "model/IModelHost.h"
#include "model/ITextSource.h"
#include "model/ModelBinding.h"
#include "model/ModelCurves.h"
#include "model/ModelGates.h"
#include "model/ModelGeometry.h"
#include "model/ModelServices.h"
#include "model/ModelState.h"
#include "platform/NumberFormat.h"

#include <algorithm>
#include <cmath>

using kamsel::Round;

namespace
{

// Text numbers for Text(); RebuildReadoutFormat uses the same 10 and 15 for its length units.
constexpr int kTextMicroseconds = 13;
constexpr int kTextDb = 14;
constexpr int kTextMm = 10;
constexpr int kTextIn = 15;
constexpr int kTextBelowThreshold = 176;
constexpr char16_t kAbove200[] = u"> 200%";

// Widens each byte to one char16_t unit, which keeps ASCII text unchanged.
std::u16string Widen(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

std::u16string Fixed(double v, int decimals)
{
    return Widen(torvo::FormatFixed(v, decimals));
}

} // namespace

ModelMeasurement::ModelMeasurement(ModelParams& params, const ModelState& state, const ModelBinding& binding,
                                   const ModelCurves& curves, const ModelGates& gates,
                                   const ModelGeometry& geometry, IModelHost& model)
    : ParamReader(params), m_state(state), m_binding(binding), m_curves(curves), m_gates(gates),
      m_geometry(geometry), m_model(model)
{
}

// The reference belongs to the model's text source and lives as long as that source keeps it.
const std::u16string& ModelMeasurement::Text(int n) const
{
    return m_state.Services().Texts().GetText(n);
}

void ModelMeasurement::Reset()
{
    // Marks both gates as having no echo; the amplitudes are left as they were.
    for (GateResult& r : m_gateResults)
        r.measuringPoint = r.peakPoint = -1;
    RebuildReadoutFormat();
}

void ModelMeasurement::RebuildReadoutFormat()
{
    if (m_state.units == UnitSystem::Metric) {
        // Ranges under 20 get two decimals: range 10 gives 0.05 and 2 decimals, while range 50
        // gives 0.25 and 1.
        m_readoutFormat.decimals = Param(ParamId::Range)->GetValue() / 200 < 0.1 ? 2 : 1;
        m_readoutFormat.suffix = u" " + Text(10);
    } else {
        m_readoutFormat.decimals = 3;
        m_readoutFormat.suffix = u" " + Text(15);
    }
}

ModelMeasurement::MeasItem ModelMeasurement::ComputeMeasItem(int item, bool single) const
{
    using M = MeasItem;
    using enum MeasKind;
    // Item 0 (OFF) and any out-of-range item read as empty with value 0.
    if (item <= 0 || item >= kMeasItemCount)
        return M::Empty(0);
    const MeasItemRow& row = MeasItemOf(item);

    const float velocity = Param(ParamId::USVelocity)->GetValue();
    const float range = Param(ParamId::Range)->GetValue();
    // vp turns a time into a one-way sound path. A zero velocity leaves window at 0 instead of
    // dividing by it.
    const float vp = velocity / 2000;
    const float window = vp > 0 ? range / vp : 0;
    const float z = Param(ParamId::DisplayDelay)->GetValue() - Param(ParamId::ProbeDelay)->GetValue();
    const bool angled = Rounded(ParamId::Angle) >= 1;
    const bool on[2] = {Rounded(ParamId::aSwitch) != 0, Rounded(ParamId::bSwitch) != 0};
    const bool active[2] = {on[0] && m_gates.GetGateRegisters(0).active != 0,
                            on[1] && m_gates.GetGateRegisters(1).active != 0};
    const GateResult* results[2] = {&m_gateResults[0], &m_gateResults[1]};
    // With MeasMode 1 the peak is used, except for a saturated echo (amplitude ≥ 2), which falls
    // back to the measuring point.
    const bool top = Rounded(ParamId::MeasMode) == 1;

    const auto position = [&](int g) {
        const GateResult& r = *results[g];
        return top && r.amplitude < 2 ? r.peakPoint : r.measuringPoint;
    };
    // -1 marks no echo, and the tolerance keeps 0 valid despite rounding.
    const auto valid = [](float p) { return p > -0.001f; };
    const auto soundPath = [&](float p) { return p * range + vp * z; };
    const auto number = [&row](float v) { return M::Number(v, row.unit); };
    const bool needsAngle = row.kind == kDepth || row.kind == kSurfaceDistance;
    const int g = row.gate == MeasGate::kB ? 1 : 0;

    if (row.kind == kWeldRating) {
        // From gate A's echo.
        if (!active[0])
            return M::Below();
        const float a = results[0]->amplitude;
        // The review window rates at the echo's peak whatever MeasMode says.
        const float p = m_state.plugInBuild
                            ? (a < 2 ? m_gateResults[0].peakPoint : m_gateResults[0].measuringPoint)
                            : position(0);
        if (!valid(p) || a <= -0.0001f)
            return M::Below();
        if (a >= 2)
            return M::Above();
        if (!(a > 0))
            return M::Below();
        const float s = std::max(soundPath(p), 0.0f);
        const float inches = m_state.units == UnitSystem::Metric ? s / 25.4f : s;
        const float c = inches > 1 ? 2 * (inches - 1) : 0.0f;
        // Rating is the dB below the 0.63 amplitude, less 2 dB per inch past the first: a = 0.315
        // at 1.5 in gives 6.02 − 1 ≈ 5.0.
        float rating = static_cast<float>(-20 * std::log10(a / 0.63)) - c;
        // Values in (-0.05, 0) would print as -0.0 at one decimal, so they are shown as 0.
        if (rating > -0.05f && rating < 0)
            rating = 0;
        MeasItem m = number(rating);
        // MeasItemText uses this flag to pick the text's trailing characters.
        m.pastOneInch = inches > 1;
        return m;
    }

    if (row.kind == kOverCurve) {
        const bool masked = (m_measValueMask & (1u << item)) != 0;
        // In the grid, a switched-off gate reads -1 and an item outside the mask reads 0; the
        // single readout goes on to the gate checks.
        if (!single) {
            if (!on[g])
                return M::Empty(-1);
            if (!masked)
                return M::Empty(0);
        }
        if (!active[g])
            return M::OutsideAbove();
        if (!masked)
            return M::Empty(0);
        const float a = results[g]->amplitude;
        if (a < 0)
            return M::Below();
        if (a >= 2)
            return M::Above();
        const float peak = std::clamp(results[g]->peakPoint, 0.0f, 1.0f);
        // The peak fraction 0..1 picks one of the curve's 400 points; gate A's curve (index 0)
        // serves either gate.
        const int16_t c = m_curves.GetReferenceCurve(0)[static_cast<size_t>(Round(peak * 399.0))];
        if (!(a > 0) || c <= 0)
            return M::Below();
        // The curve is on a scale where 511 is full screen: a = 0.5 against c = 128 gives
        // 20·log10(255.5/128) ≈ 6.0 dB.
        float db = static_cast<float>(20 * std::log10(std::fabs(a) * 511.0 / c));
        // The review window shows an echo below the curve as it is.
        if (single && db < 0 && !m_state.plugInBuild)
            db = 0;
        return number(db);
    }

    if (row.gate == MeasGate::kBoth) {
        // Two-gate items need both gates on in the grid and both active, and always read B minus
        // A.
        if (!single && !(on[0] && on[1]))
            return M::Empty(-1);
        if (!(active[0] && active[1]))
            return row.kind == kHeightDb ? M::OutsideAbove() : M::Below();
        if (needsAngle && !angled)
            return M::Empty(0);
        if (row.kind == kHeightDb) {
            const float a = results[0]->amplitude;
            const float b = results[1]->amplitude;
            if (a < 0 || b < 0)
                return M::Below();
            if (a >= 2 || b >= 2)
                return M::Above();
            if (single && a == 0)
                return number(0);
            // A zero height in gate B has no logarithm: no echo to compare.
            if (!(a > 0) || !(b > 0))
                return M::Below();
            // Gate B's height over gate A's: a 0.5 and b 0.25 give ≈ -6.02 dB.
            return number(static_cast<float>(20 * std::log10(static_cast<double>(b) / a)));
        }
        const float pa = position(0);
        const float pb = position(1);
        if (!valid(pa) || !valid(pb))
            return M::Below();
        switch (row.kind) {
        case kTime:
            return number(window * (pb - pa));
        case kSoundPath:
            return number(range * (pb - pa));
        case kDepth:
            return number(m_geometry.DepthFromSoundPath(soundPath(pb)) -
                          m_geometry.DepthFromSoundPath(soundPath(pa)));
        default:
            return number(m_geometry.SurfaceDistance(soundPath(pb)) -
                          m_geometry.SurfaceDistance(soundPath(pa)));
        }
    }

    // One gate's item.
    const bool height = row.kind == kHeightDb || row.kind == kHeight;
    if (!single && !on[g])
        return M::Empty(-1);
    // The review window reads gate B's echo height against nothing once the gate is out.
    if (!active[g])
        return m_state.plugInBuild && g == 1 && height ? M::OutsideAbove() : M::Below();
    if (needsAngle && !angled)
        return M::Empty(0);
    const float a = results[g]->amplitude;
    if (height) {
        if (a <= -0.0001f)
            return M::Below();
        if (a >= 2)
            return M::Above();
        if (row.kind == kHeight)
            return number(a * 100);
        // The threshold's sign is dropped, so the level works as a plain percentage.
        const float level = std::fabs(static_cast<float>(m_gates.GetGateScreen(g).level));
        if (single && a == 0)
            return number(0);
        // No echo height or no threshold: the ratio has no logarithm.
        if (!(a > 0) || !(level > 0))
            return M::Below();
        // Height over the gate's threshold: 80 % against level 40 gives ≈ 6.02 dB.
        return number(static_cast<float>(20 * std::log10(a * 100.0 / level)));
    }
    const float p = position(g);
    if (!valid(p))
        return M::Below();
    if (row.kind == kTime)
        return number(std::max(p * window + z, 0.0f));
    // Paths before the probe's exit point are clamped to 0 before depth or surface distance is
    // derived.
    const float s = std::max(soundPath(p), 0.0f);
    switch (row.kind) {
    case kSoundPath:
        return number(s);
    case kDepth:
        return number(m_geometry.DepthFromSoundPath(s));
    default:
        return number(m_geometry.SurfaceDistance(s));
    }
}

std::u16string ModelMeasurement::MeasItemText(const MeasItem& m) const
{
    // Empty items have no text, Below and Above have fixed texts, and only numbers go on to the
    // unit formatting.
    switch (m.state) {
    case MeasItem::kEmpty:
        return {};
    case MeasItem::kBelow:
        return Text(kTextBelowThreshold);
    case MeasItem::kAbove:
        return kAbove200;
    case MeasItem::kNumber:
        break;
    }
    switch (m.unit) {
    case MeasUnit::kNone:
        break;
    case MeasUnit::kTime:
        return Fixed(m.value, 2) + u" " + Text(kTextMicroseconds);
    case MeasUnit::kLength:
        return Fixed(m.value, m_readoutFormat.decimals) + m_readoutFormat.suffix;
    case MeasUnit::kDb:
        return Fixed(m.value, 1) + u" " + Text(kTextDb);
    case MeasUnit::kPercent:
        return Fixed(m.value, 1) + u"%";
    case MeasUnit::kAwsRating:
        // AWS ratings carry no unit; only the separator depends on whether the path is past one
        // inch.
        return Fixed(m.value, 1) + (m.pastOneInch ? u"" : u" ");
    }
    return {};
}

void ModelMeasurement::EvaluateMeasValues()
{
    // The values are wanted every frame (remote stream, calibrations); the texts only for the
    // cells that are shown, so they are formed when asked for.
    m_measuredValues[0] = 0;
    m_measuredValueTexts[0].clear();
    for (int item = 1; item < kValueCount; ++item) {
        const MeasItem m = ComputeMeasItem(item, false);
        m_measuredItems[static_cast<size_t>(item)] = m;
        m_measuredValues[static_cast<size_t>(item)] = m.value;
    }
    // Marks every text except OFF's for rebuilding; e.g. 20 values give bits 1..19, 0xFFFFE. This
    // needs kValueCount ≤ 32.
    m_staleTexts = ((1u << kValueCount) - 1) & ~1u;
}

const std::u16string* ModelMeasurement::GetCaption(int i) const
{
    if (i < 0 || i >= kValueCount)
        return nullptr;
    // A text is formed once after each EvaluateMeasValues and then returned from the cache; the
    // pointer refers to the member string.
    std::u16string& text = m_measuredValueTexts[static_cast<size_t>(i)];
    if ((m_staleTexts & (1u << i)) == 0)
        return &text;
    m_staleTexts &= ~(1u << i);
    const MeasItem& m = m_measuredItems[static_cast<size_t>(i)];
    text.clear();
    if (m.state == MeasItem::kEmpty)
        return &text;
    // The caption is the item's name from MeasValue, then " = " and the number, or just a space
    // before the below or above text.
    if (const std::u16string* name = Param(ParamId::MeasValue)->GetItemText(i))
        text = *name;
    text += m.state == MeasItem::kNumber ? u" = " : u" ";
    text += MeasItemText(m);
    return &text;
}

int ModelMeasurement::FormatMeasValue(float& value, std::u16string& text, int item)
{
    // Only the selected item can be one of the single readout alone; an explicit item is the grid's.
    const bool selected = item == -1;
    if (selected)
        item = Rounded(ParamId::MeasValue);
    // An explicit item must lie in the grid's range, while the selected one may also be AWS; out
    // of range returns 0 and leaves the outputs untouched.
    if (item < 0 || item >= (selected ? kMeasItemCount : kValueCount))
        return 0;
    return FormatMeasItem(value, text, item);
}

int ModelMeasurement::FormatMeasItem(float& value, std::u16string& text, int item)
{
    if (item < 0 || item >= kMeasItemCount)
        return 0;
    // OFF gives value 0 and empty text but still counts as a success.
    if (item == 0) {
        value = 0;
        text.clear();
        return 1;
    }
    // Single mode applies the readout-window rules, e.g. showing the curve value even for a
    // masked-out item.
    const MeasItem m = ComputeMeasItem(item, true);
    value = m.value;
    text = MeasItemText(m);
    return 1;
}

int ModelMeasurement::NextMeasValue() const
{
    const int current = std::clamp(Rounded(ParamId::MeasValue), 0, kMeasItemCount - 1);
    for (int step = 1; step < kMeasItemCount; ++step) {
        // Steps forward with wrap-around to the next item in the mask; 0 is always accepted. For
        // current 5 with mask bits {0, 3, 7}, the result is 7.
        const int i = (current + step) % kMeasItemCount;
        if (i == 0 || (m_measValueMask & (1u << i)))
            return i;
    }
    return 0;
}

int ModelMeasurement::PrevMeasValue() const
{
    const int current = std::clamp(Rounded(ParamId::MeasValue), 0, kMeasItemCount - 1);
    for (int step = 1; step < kMeasItemCount; ++step) {
        // The backward counterpart: for current 5 with mask bits {0, 3, 7}, the result is 3. From
        // 0 with nothing else allowed, both return 0.
        const int i = (current + kMeasItemCount - step) % kMeasItemCount;
        if (i == 0 || (m_measValueMask & (1u << i)))
            return i;
    }
    return 0;
}

int ModelMeasurement::FormatThicknessTof(std::u16string& thickness, std::u16string& firstEcho,
                                         std::u16string& secondEcho, float& thicknessOut)
{
    if (!m_thicknessReadingValid) {
        thickness.clear();
        firstEcho.clear();
        secondEcho.clear();
        return 0;
    }
    // Counts divided by 6400 give the microsecond values shown. Velocity 6000 and count 64000 give
    // vp 3, t 10 and d 30, which prints as "30.00 mm".
    const double d = Param(ParamId::USVelocity)->GetValue() / 2000.0 * m_lastThicknessCount / 6400;
    int decimals;
    // More decimals for thinner walls: imperial below 0.5 gets 4, below 4 gets 3, else 2; metric
    // below 10 gets 3, below 100 gets 2, else 1.
    if (m_state.units == UnitSystem::Imperial)
        decimals = d < 0.5 ? 4 : d < 4 ? 3 : 2;
    else
        decimals = d < 10 ? 3 : d < 100 ? 2 : 1;
    thicknessOut = static_cast<float>(d);
    thickness = Fixed(d, decimals) + u" " + Text(m_state.units == UnitSystem::Imperial ? kTextIn : kTextMm);
    firstEcho = Fixed(m_lastEchoCount1 / 6400.0, 2) + u" " + Text(kTextMicroseconds);
    secondEcho = Fixed(m_lastEchoCount2 / 6400.0, 2) + u" " + Text(kTextMicroseconds);
    return 1;
}

int ModelMeasurement::FormatThicknessEcho(std::u16string& text, float& thicknessOut)
{
    if (!m_echoPresent) {
        text.clear();
        thicknessOut = -1;
        return 0;
    }
    double t = m_lastThicknessCount / 6400.0;
    // In multi-echo mode the probe delay comes off the time. A negative result drops the echo
    // flag, so HasEchoSignal reports 0 from then on.
    if (Rounded(ParamId::Multiecho) == 1) {
        t -= Param(ParamId::ProbeDelay)->GetValue();
        if (t < 0) {
            text.clear();
            thicknessOut = -1;
            m_echoPresent = 0;
            return 0;
        }
    }
    const double d = Param(ParamId::USVelocity)->GetValue() / 2000.0 * t;
    const int decimals = m_state.units == UnitSystem::Imperial ? (d < 0.5 ? 3 : 2) : (d < 10 ? 2 : 1);
    thicknessOut = static_cast<float>(d);
    text = Fixed(d, decimals) + u" " + Text(m_state.units == UnitSystem::Imperial ? kTextIn : kTextMm);
    return 1;
}

int ModelMeasurement::UpdateMeasValueMask()
{
    const bool gateA = Rounded(ParamId::aSwitch) != 0;
    const bool gateB = Rounded(ParamId::bSwitch) != 0;
    const bool angled = Rounded(ParamId::Angle) >= 1;
    const bool dac = GetDacMode() == DacMode::Dac;
    // The record viewer also rates echoes against a curve synthesised from DBMM.
    const bool curve = dac || (m_state.plugInBuild && Param(ParamId::DBMM)->GetValue() > 0.0009f);
    const float dbmm = Param(ParamId::DBMM)->GetValue();
    const float velocity = Param(ParamId::USVelocity)->GetValue();
    // A weld set-up is recognised only from DBMM and the velocity lying in fixed bands for each
    // unit system.
    const bool weldSetup = m_state.units == UnitSystem::Metric
                               ? std::fabs(dbmm - 0.079) < 0.00099 && velocity >= 3200 && velocity <= 3400
                               : std::fabs(dbmm - 2) < 0.001 && velocity >= 126 && velocity <= 133.9;
    // Bit 0 (OFF) is always selectable; each other item needs its gates on, plus an angle for
    // depth and surface distance, a curve for the over-curve items, and for the weld rating top
    // mode, an angle, DAC and a weld set-up.
    uint32_t mask = 1u;
    for (int item = 1; item < kMeasItemCount; ++item) {
        const MeasItemRow& row = MeasItemOf(item);
        bool can = row.gate == MeasGate::kA ? gateA : row.gate == MeasGate::kB ? gateB : gateA && gateB;
        if (row.kind == MeasKind::kDepth || row.kind == MeasKind::kSurfaceDistance)
            can = can && angled;
        if (row.kind == MeasKind::kOverCurve)
            can = can && curve;
        if (row.kind == MeasKind::kWeldRating)
            can = can && Rounded(ParamId::MeasMode) == 1 && angled && dac && weldSetup;
        if (can)
            mask |= 1u << item;
    }
    m_measValueMask = mask;

    CKamselParam* measValue = Param(ParamId::MeasValue);
    // Whether the selected item is still valid is decided before OFF-only forces it to 0.
    const int current = Rounded(ParamId::MeasValue);
    // Items above 31 count as invalid, which also keeps the shift defined.
    const bool valid = current >= 0 && current <= 31 && (mask & (1u << current));
    // When only OFF is possible, MeasValue is set to 0 and then disabled.
    if (mask == 1u) {
        if (measValue->GetValue() != 0) {
            measValue->SetEnabled(1); // a disabled parameter would ignore the reset
            measValue->SetValue(0);
        }
        measValue->SetEnabled(0);
    } else {
        measValue->SetEnabled(1);
    }
    if (!valid) {
        measValue->SetValue(0);
        return 0;
    }
    return 1;
}

int ModelMeasurement::IsGateAlarm(int gate) const
{
    if (gate != 0 && gate != 1)
        return 0;
    const ParamId alarmSwitch = gate == 0 ? ParamId::AlarmSwitchA : ParamId::AlarmSwitchB;
    const ParamId alarmLogic = gate == 0 ? ParamId::AlarmLogicA : ParamId::AlarmLogicB;
    if (Rounded(alarmSwitch) == 0 || Rounded(GateParams(gate).onOff) == 0)
        return 0;
    const bool echo = GetGateResult(gate).measuringPoint > -0.001f;
    // Logic 0 alarms on an echo and any other logic on its absence: with logic 1 and no echo,
    // false == false gives 1.
    return (Rounded(alarmLogic) == 0) == echo ? 1 : 0;
}
