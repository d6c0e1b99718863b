// CKamsel: the measured values of flaw detection, their texts, and the thickness readouts.
#include "model/CKamsel.h"

#include "model/CKamselShared.h"
#include "model/ITextSource.h"
#include "model/ModelServices.h"
#include "platform/NumberFormat.h"

#include <algorithm>
#include <cmath>

using kamsel::Round;

namespace
{

constexpr int kItemCount = 21; // items 0..20; item 20 (AWS) exists only in the single readout
constexpr int kAws = 20;
constexpr int kTextMicroseconds = 13;
constexpr int kTextDb = 14;
constexpr int kTextMm = 10;
constexpr int kTextIn = 15;
constexpr int kTextBelowThreshold = 176;
constexpr char16_t kAbove200[] = u"> 200%";

std::u16string Widen(const std::string& s)
{
    // Widens byte by byte, so only single-byte ASCII text comes through as the same characters.
    return std::u16string(s.begin(), s.end());
}

std::u16string Fixed(double v, int decimals)
{
    return Widen(torvo::FormatFixed(v, decimals));
}

} // namespace

// Builds one item's value. Items 1-6 are gate A and 7-12 gate B, 13-17 compare A with B, 18-19
// relate a gate's echo to reference curve 0, and 20 is the AWS rating. single selects the single
// readout's rules over the grid's.
CKamsel::MeasItem CKamsel::ComputeMeasItem(int item, bool single) const
{
    using M = MeasItem;
    if (item <= 0 || item >= kItemCount)
        return M::Empty(0);

    const float velocity = Param(ParamId::USVelocity)->GetValue();
    const float range = Param(ParamId::Range)->GetValue();
    const float vp = velocity / 2000;
    const float window = vp > 0 ? range / vp : 0;
    const float z = Param(ParamId::DisplayDelay)->GetValue() - Param(ParamId::ProbeDelay)->GetValue();
    const bool angled = Rounded(ParamId::Angle) >= 1;
    const bool on[2] = {Rounded(ParamId::aSwitch) != 0, Rounded(ParamId::bSwitch) != 0};
    // A gate counts as active only when it is switched on and its register reports active.
    const bool active[2] = {on[0] && m_gates.GetGateRegisters(0).active != 0,
                            on[1] && m_gates.GetGateRegisters(1).active != 0};
    const GateResult* results[2] = {&m_gateResultA, &m_gateResultB};
    const bool top = Rounded(ParamId::MeasMode) == 1;

    const auto position = [&](int g) {
        const GateResult& r = *results[g];
        // In top mode an echo below 2 (200 %) is located at its peak; otherwise it is located at
        // the measuring point.
        return top && r.amplitude < 2 ? r.peakPoint : r.measuringPoint;
    };
    const auto valid = [](float p) { return p > -0.001f; };
    // Example: p 0.5, range 100, vp 2.96 and z 5 give a sound path of 50 + 14.8 = 64.8.
    const auto soundPath = [&](float p) { return p * range + vp * z; };

    if (item <= 12) {
        const int g = item <= 6 ? 0 : 1;
        // For example, item 9 is gate B, kind 2.
        const int kind = (item - 1) % 6; // T, s, t, a, V, H
        // The grid blanks items of a switched-off gate; the single readout goes on to report them.
        if (!single && !on[g])
            return M::Empty(-1);
        // The review window reads gate B's echo height against nothing once the gate is out.
        if (!active[g])
            return m_plugInBuild && g == 1 && kind >= 4 ? M::OutsideAbove() : M::Below();
        // Kinds 2 and 3, the depth and surface-distance values, need Angle to round to at least 1.
        if ((kind == 2 || kind == 3) && !angled)
            return M::Empty(0);
        const float a = results[g]->amplitude;
        if (kind == 4 || kind == 5) {
            if (a <= -0.0001f)
                return M::Below();
            if (a >= 2)
                return M::Above();
            if (kind == 5)
                return M::Number(a * 100, M::kPercent);
            const float level = std::fabs(static_cast<float>(m_gates.GetGateScreen(g).level));
            if (single && a == 0)
                return M::Number(0, M::kDb);
            // No echo height or no threshold: the ratio has no logarithm.
            if (!(a > 0) || !(level > 0))
                return M::Below();
            // dB relative to the gate level. An amplitude of 0.8 against level 40 gives
            // 20·log10(2), about 6.0 dB.
            return M::Number(static_cast<float>(20 * std::log10(a * 100.0 / level)), M::kDb);
        }
        const float p = position(g);
        if (!valid(p))
            return M::Below();
        if (kind == 0)
            return M::Number(std::max(p * window + z, 0.0f), M::kTime);
        const float s = std::max(soundPath(p), 0.0f);
        if (kind == 1)
            return M::Number(s, M::kLength);
        return M::Number(kind == 2 ? m_geometry.DepthFromSoundPath(s) : m_geometry.SurfaceDistance(s),
                         M::kLength);
    }

    if (item <= 17) {
        // Items 13-17 need both gates. In the grid, either gate switched off blanks them.
        if (!single && !(on[0] && on[1]))
            return M::Empty(-1);
        if (!(active[0] && active[1]))
            return item == 17 ? M::OutsideAbove() : M::Below();
        if ((item == 15 || item == 16) && !angled)
            return M::Empty(0);
        if (item == 17) {
            const float a = results[0]->amplitude;
            const float b = results[1]->amplitude;
            if (a < 0 || b < 0)
                return M::Below();
            if (a >= 2 || b >= 2)
                return M::Above();
            if (single && a == 0)
                return M::Number(0, M::kDb);
            // A zero height in gate B has no logarithm: no echo to compare.
            if (!(a > 0) || !(b > 0))
                return M::Below();
            // Example: A 0.4 and B 0.2 give 20·log10(0.5), about -6.0 dB.
            return M::Number(static_cast<float>(20 * std::log10(static_cast<double>(b) / a)), M::kDb);
        }
        const float pa = position(0);
        const float pb = position(1);
        if (!valid(pa) || !valid(pb))
            return M::Below();
        switch (item) {
        case 13:
            // Differences are B minus A, so an echo in B earlier than A's gives a negative value.
            return M::Number(window * (pb - pa), M::kTime);
        case 14:
            return M::Number(range * (pb - pa), M::kLength);
        case 15:
            return M::Number(m_geometry.DepthFromSoundPath(soundPath(pb)) -
                                 m_geometry.DepthFromSoundPath(soundPath(pa)),
                             M::kLength);
        default:
            return M::Number(m_geometry.SurfaceDistance(soundPath(pb)) -
                                 m_geometry.SurfaceDistance(soundPath(pa)),
                             M::kLength);
        }
    }

    if (item <= 19) {
        const int g = item - 18;
        // Items 18 and 19 give a number only when their bit is set in m_measValueMask.
        const bool masked = (m_measValueMask & (1u << item)) != 0;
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
        // Reference curve 0 is read on its 400-point grid at the peak's position, so peak 0.5
        // reads about index 200.
        const int16_t c = m_curves.GetReferenceCurve(0)[static_cast<size_t>(Round(peak * 399.0))];
        if (!(a > 0) || c <= 0)
            return M::Below();
        // Example: a 0.5 against a curve value of 511 gives 20·log10(0.5), about -6.0 dB.
        float db = static_cast<float>(20 * std::log10(std::fabs(a) * 511.0 / c));
        // The review window shows an echo below the curve as it is.
        if (single && db < 0 && !m_plugInBuild)
            db = 0;
        return M::Number(db, M::kDb);
    }

    // AWS: the weld rating from gate A's echo.
    if (!active[0])
        return M::Below();
    const float a = results[0]->amplitude;
    // The review window rates at the echo's peak whatever MeasMode says.
    const float p =
        m_plugInBuild ? (a < 2 ? m_gateResultA.peakPoint : m_gateResultA.measuringPoint) : position(0);
    if (!valid(p) || a <= -0.0001f)
        return M::Below();
    if (a >= 2)
        return M::Above();
    if (!(a > 0))
        return M::Below();
    const float s = std::max(soundPath(p), 0.0f);
    // With m_units 0 the path is divided by 25.4; otherwise it is used as it stands.
    const float inches = m_units == 0 ? s / 25.4f : s;
    // Beyond 1 the rating drops by 2 per extra unit, so 3 subtracts 4.
    const float c = inches > 1 ? 2 * (inches - 1) : 0.0f;
    // Example: a 0.63 at 3 gives 0 - 4 = -4.0.
    float rating = static_cast<float>(-20 * std::log10(a / 0.63)) - c;
    // Values between -0.05 and 0 are set to 0, so they print as 0.0 rather than -0.0.
    if (rating > -0.05f && rating < 0)
        rating = 0;
    MeasItem m = M::Number(rating, M::kAwsRating);
    m.pastOneInch = inches > 1;
    return m;
}

std::u16string CKamsel::MeasItemText(const MeasItem& m) const
{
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
    case MeasItem::kTime:
        return Fixed(m.value, 2) + u" " + Text(kTextMicroseconds);
    case MeasItem::kLength:
        return Fixed(m.value, m_readoutFormat.decimals) + m_readoutFormat.suffix;
    case MeasItem::kDb:
        return Fixed(m.value, 1) + u" " + Text(kTextDb);
    case MeasItem::kPercent:
        return Fixed(m.value, 1) + u"%";
    case MeasItem::kAwsRating:
        // AWS ratings carry no unit text; a trailing space is added only when pastOneInch is
        // false.
        return Fixed(m.value, 1) + (m.pastOneInch ? u"" : u" ");
    }
    return {};
}

void CKamsel::EvaluateMeasValues()
{
    // The values are wanted every frame (remote stream, calibrations); the texts only for the
    // cells that are shown, so they are formed when asked for.
    m_measuredValues[0] = 0;
    m_measuredValueTexts[0].clear();
    for (int item = 1; item < kMeasuredValueCount; ++item) {
        const MeasItem m = ComputeMeasItem(item, false);
        m_measuredItems[static_cast<size_t>(item)] = m;
        m_measuredValues[static_cast<size_t>(item)] = m.value;
    }
    // Sets a stale bit for every item from 1 up; item 0 keeps its cleared text.
    m_staleTexts = ((1u << kMeasuredValueCount) - 1) & ~1u;
}

const std::u16string* CKamsel::GetCaption(int i) const
{
    // Texts are rebuilt lazily. A set bit forces one rebuild from the stored item, and the cached
    // string is then returned until EvaluateMeasValues runs again.
    if (i < 0 || i >= kMeasuredValueCount)
        return nullptr;
    std::u16string& text = m_measuredValueTexts[static_cast<size_t>(i)];
    if ((m_staleTexts & (1u << i)) == 0)
        return &text;
    m_staleTexts &= ~(1u << i);
    const MeasItem& m = m_measuredItems[static_cast<size_t>(i)];
    text.clear();
    if (m.state == MeasItem::kEmpty)
        return &text;
    if (const std::u16string* name = Param(ParamId::MeasValue)->GetItemText(i))
        text = *name;
    // Numbers read as "name = value"; the below, above and similar states read as "name text".
    text += m.state == MeasItem::kNumber ? u" = " : u" ";
    text += MeasItemText(m);
    return &text;
}

int CKamsel::FormatMeasValue(float& value, std::u16string& text, int item)
{
    // Only the selected item can be AWS; an explicit item is one of the grid's 0..19.
    const bool selected = item == -1;
    if (selected)
        item = Rounded(ParamId::MeasValue);
    // Item -1 reads MeasValue and may be 20, while an explicit 20 is refused.
    if (item < 0 || item > (selected ? kAws : kMeasuredValueCount - 1))
        return 0;
    return FormatMeasItem(value, text, item);
}

int CKamsel::FormatMeasItem(float& value, std::u16string& text, int item)
{
    if (item < 0 || item > kAws)
        return 0;
    // Item 0 yields value 0 and empty text, and still returns success.
    if (item == 0) {
        value = 0;
        text.clear();
        return 1;
    }
    const MeasItem m = ComputeMeasItem(item, true);
    value = m.value;
    text = MeasItemText(m);
    return 1;
}

int CKamsel::NextMeasValue() const
{
    const int current = std::clamp(Rounded(ParamId::MeasValue), 0, kItemCount - 1);
    // Walks forward with wraparound to the next item set in m_measValueMask, or to 0. From 19,
    // with 20 not in the mask, the result is 0.
    for (int step = 1; step < kItemCount; ++step) {
        const int i = (current + step) % kItemCount;
        if (i == 0 || (m_measValueMask & (1u << i)))
            return i;
    }
    return 0;
}

int CKamsel::PrevMeasValue() const
{
    const int current = std::clamp(Rounded(ParamId::MeasValue), 0, kItemCount - 1);
    for (int step = 1; step < kItemCount; ++step) {
        // The same walk backwards, so from 0 it tries 20 first.
        const int i = (current + kItemCount - step) % kItemCount;
        if (i == 0 || (m_measValueMask & (1u << i)))
            return i;
    }
    return 0;
}

int CKamsel::FormatThicknessTof(std::u16string& thickness, std::u16string& firstEcho,
                                std::u16string& secondEcho, float& thicknessOut)
{
    if (!m_thicknessReadingValid) {
        thickness.clear();
        firstEcho.clear();
        secondEcho.clear();
        return 0;
    }
    // Thickness is velocity/2000 times count/6400, so velocity 5920 and count 64000 give 2.96 × 10
    // = 29.6.
    const double d = Param(ParamId::USVelocity)->GetValue() / 2000.0 * m_lastThicknessCount / 6400;
    int decimals;
    // Fewer decimals as the thickness grows, so 29.6 with m_units 0 shows 2 decimals.
    if (m_units != 0)
        decimals = d < 0.5 ? 4 : d < 4 ? 3 : 2;
    else
        decimals = d < 10 ? 3 : d < 100 ? 2 : 1;
    thicknessOut = static_cast<float>(d);
    thickness = Fixed(d, decimals) + u" " + Text(m_units != 0 ? kTextIn : kTextMm);
    firstEcho = Fixed(m_lastEchoCount1 / 6400.0, 2) + u" " + Text(kTextMicroseconds);
    secondEcho = Fixed(m_lastEchoCount2 / 6400.0, 2) + u" " + Text(kTextMicroseconds);
    return 1;
}

int CKamsel::FormatThicknessEcho(std::u16string& text, float& thicknessOut)
{
    if (!m_echoPresent) {
        text.clear();
        thicknessOut = -1;
        return 0;
    }
    // With Multiecho 1 the probe delay is subtracted. A negative result also clears m_echoPresent,
    // so later calls report nothing until a new frame sets it.
    double t = m_lastThicknessCount / 6400.0;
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
    const int decimals = m_units != 0 ? (d < 0.5 ? 3 : 2) : (d < 10 ? 2 : 1);
    thicknessOut = static_cast<float>(d);
    text = Fixed(d, decimals) + u" " + Text(m_units != 0 ? kTextIn : kTextMm);
    return 1;
}
