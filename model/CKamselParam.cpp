/*
 * Implements one parameter's behaviour. Init loads a descriptor into the fields and works out
 * which step directions are open. Each mutator (Step, SetValue, SetMin, SetMax, SetEnabled,
 * NextStepSize) first changes the fields, then collects change bits and passes them to Notify.
 * Notify messages the attached observer and, for a sending parameter, writes the value to the
 * instrument. Numbers are kept on a decimal grid by formatting with FormatFixed and reading the
 * text back. With a second range, values below the threshold use the fine decimals and steps, and
 * an upward crossing moves to the coarse ones.
 */
#include "model/CKamselParam.h"

#include "model/ApplyParameterToInstrument.h"
#include "model/ITextSource.h"
#include "model/ModelServices.h"
#include "platform/NumberFormat.h"
#include "shell/AppFunctions.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace
{

// Each char becomes one char16_t unit; it is used for the digits, sign and point of formatted
// numbers.
std::u16string Widen(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// Returns one unit of the last decimal place: 2 decimals gives 1 / 10 / 10 = 0.01, and 0 or fewer
// decimals gives 1.
float ZeroLimit(int decimals)
{
    float limit = 1.0f;
    for (int i = 0; i < decimals; ++i)
        limit /= 10.0f;
    return limit;
}

} // namespace

CKamselParam::CKamselParam() = default;
CKamselParam::~CKamselParam() = default;

float CKamselParam::RoundToDecimals(float x, int decimals)
{
    // NaN and infinity are returned unchanged because formatting them yields no number to read
    // back.
    if (!std::isfinite(x))
        return x;
    // Read back in the "C" form it was written in: strtod would stop at the point under a German
    // locale and turn 0.5 into 0.
    const std::string text = torvo::FormatFixed(static_cast<double>(x), decimals);
    // If from_chars fails, this stays 0. For example, 1.26 with 1 decimal becomes "1.3" and then
    // 1.3f.
    double rounded = 0;
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    return static_cast<float>(rounded);
}

std::u16string CKamselParam::FormatNumber(float value, int decimals, bool withSign)
{
    std::string text = torvo::FormatFixed(static_cast<double>(value), decimals);
    // A '+' goes only in front of non-negative text, since negative text already carries its '-'.
    // For example, 1.5 with 1 decimal becomes "+1.5".
    if (withSign && !text.empty() && text[0] != '-')
        text.insert(text.begin(), '+');
    return Widen(text);
}

float CKamselParam::GetStepSize(int i) const
{
    // An out-of-range index gives step 0, so a step with it leaves a number where it is.
    return i >= 0 && i < static_cast<int>(m_steps.size()) ? m_steps[static_cast<size_t>(i)] : 0.0f;
}

float CKamselParam::CurrentStep() const
{
    return GetStepSize(m_stepIndex);
}

int CKamselParam::RoundedValue() const
{
    // A list's value is the item index, stored as a float.
    return torvo::RoundToInt32(m_value);
}

void CKamselParam::SetFlag(uint32_t flag, bool on, unsigned& bits)
{
    // The state bit is raised only when the flag really changes, so a no-op sends no state
    // message.
    const uint32_t next = on ? (m_flags | flag) : (m_flags & ~flag);
    if (next != m_flags) {
        m_flags = next;
        bits |= kBitState;
    }
}

void CKamselParam::Notify(unsigned bits)
{
    // Observer messages always go out in the order value, step, state. The instrument write
    // happens only for a value change, and only with services bound.
    if (bits == 0)
        return;
    // The fields already hold the new state; the observer runs before the device push.
    if (bits & kBitValue)
        m_window.Send(kParamValue, m_id);
    if (bits & kBitStep)
        m_window.Send(kParamStep, m_id);
    if (bits & kBitState)
        m_window.Send(kParamState, m_id);
    if (m_send && (bits & kBitValue) && m_services)
        ApplyParameterToInstrument(*m_services, m_id, m_value);
}

void CKamselParam::Init(const ParamDescriptor& d)
{
    m_send = d.send;
    m_id = d.id;
    // Any kind other than a list is taken as numeric.
    m_kind = d.kind == kList ? static_cast<int32_t>(kList) : static_cast<int32_t>(kNumeric);
    m_nameTextId = d.nameTextId;
    m_wrap = d.wrap;
    m_key = d.key;
    // The flags start with at most kEnabled, so the step-direction flags below are recomputed from
    // scratch.
    m_flags = d.enabled ? static_cast<uint32_t>(kEnabled) : 0u;
    m_steps.clear();
    m_items.clear();
    m_signedFormat = false;

    if (m_kind == kNumeric) {
        m_decimals = d.decimals;
        m_min = d.min;
        m_max = d.max;
        m_stepCount = static_cast<int32_t>(d.steps.size());
        m_steps = d.steps;
        m_stepIndex = d.defaultStepIndex;
        m_unitText.clear();
        if (d.unitTextId > 0 && m_services) {
            const std::u16string& unit = m_services->Texts().GetText(d.unitTextId);
            // "%" is attached directly, while any other unit gets a space: "mm" becomes " mm".
            m_unitText = unit == u"%" ? unit : u" " + unit;
        }
        // The maximum uses the coarse decimals even with a second range, because values at the top
        // are never in the fine range.
        m_max = RoundToDecimals(m_max, m_decimals);
        m_secondRange = d.secondRange;
        if (m_secondRange) {
            m_fineDecimals = d.fineDecimals;
            m_threshold = d.threshold;
            m_secondRangeStepIndex = d.secondRangeStepIndex;
            m_value = d.defaultValue;
            // A default at or above the threshold starts on the first coarse step. For example,
            // with secondRangeStepIndex 2 and default step index 0, the index becomes 3.
            if (m_value >= m_threshold && m_stepIndex <= m_secondRangeStepIndex)
                m_stepIndex = static_cast<int16_t>(m_secondRangeStepIndex + 1);
            // The minimum lies below the threshold, so it uses the fine grid.
            m_min = RoundToDecimals(m_min, m_fineDecimals);
        } else {
            m_fineDecimals = m_decimals;
            m_min = RoundToDecimals(m_min, m_decimals);
            m_value = d.defaultValue;
        }
        // The comparisons are strict: a default equal to a limit leaves that direction closed.
        if (m_max > m_value)
            m_flags |= kCanStepUp;
        if (m_min < m_value)
            m_flags |= kCanStepDown;
    } else {
        m_secondRange = 0;
        m_unitText.clear();
        m_stepCount = static_cast<int32_t>(d.items.size());
        m_items = d.items;
        m_stepIndex = 0;
        // A default beyond the items (DUAL where only SINGLE exists) would leave the list showing
        // nothing; it is pulled onto the nearest item.
        const int last = std::max(m_stepCount - 1, 0);
        // The default is rounded and clamped. With 3 items, a default of 5 becomes 2; with no
        // items, last is 0, so the value is 0.
        m_value = static_cast<float>(std::clamp(torvo::RoundToInt32(d.defaultValue), 0, last));
        // A wrapping list can always step both ways.
        if (m_value < static_cast<float>(m_stepCount - 1) || m_wrap)
            m_flags |= kCanStepUp;
        if (m_value > 0 || m_wrap)
            m_flags |= kCanStepDown;
        m_min = 0;
        // With no items the maximum is -1.
        m_max = static_cast<float>(m_stepCount - 1);
    }
    // This is the value Reset returns to, taken after clamping.
    m_defaultValue = m_value;
    // A sending parameter writes its initial value to the instrument here; Init sends no observer
    // message.
    if (m_send && m_services)
        ApplyParameterToInstrument(*m_services, m_id, m_value);
}

unsigned CKamselParam::CrossThreshold(float oldValue)
{
    // Acts only on an upward crossing, from below the threshold to at or above it.
    if (!m_secondRange || !(oldValue < m_threshold && m_threshold <= m_value))
        return 0;
    unsigned bits = 0;
    if (m_stepIndex <= m_secondRangeStepIndex) {
        m_stepIndex = static_cast<int16_t>(m_secondRangeStepIndex + 1);
        bits |= kBitStep;
    }
    // For example, with fine decimals 2 and coarse decimals 1, stepping 9.96 by 0.05 gives 10.01,
    // which becomes 10.0.
    m_value = RoundToDecimals(m_value, m_decimals); // onto the coarse grid
    return bits;
}

void CKamselParam::StepUp()
{
    Step(true);
}

void CKamselParam::StepDown()
{
    Step(false);
}

void CKamselParam::Step(bool up)
{
    // An undefined or disabled parameter does nothing and sends no message.
    if (!Defined() || !(m_flags & kEnabled))
        return;
    // The flag of the direction stepped in, and the one of the way back.
    const uint32_t onward = up ? kCanStepUp : kCanStepDown;
    const uint32_t back = up ? kCanStepDown : kCanStepUp;
    unsigned bits = 0;
    if (m_kind == kNumeric) {
        const float old = m_value;
        const float limit = up ? m_max : m_min;
        // After any step, the way back is open.
        SetFlag(back, true, bits);
        float next = up ? m_value + CurrentStep() : m_value - CurrentStep();
        // Reaching or passing the limit clamps the value to it. For example, max 10, value 9.5 and
        // step 1 give 10.5, which becomes 10, and kCanStepUp is cleared.
        if (up ? next >= limit : next <= limit) {
            next = limit;
            SetFlag(onward, false, bits);
            bits |= kBitState; // reported even when the flag was already clear
        }
        m_value = next;
        bits |= kBitValue;
        // Only an upward step can cross the threshold. Going back below it just switches the
        // formatting through UseFine.
        if (up)
            bits |= CrossThreshold(old);
    } else {
        // first is where a wrap lands and last is the bound in the stepping direction. With 3
        // items stepping up from 2, i = 3 passes last = 2: it wraps to 0, or without wrap the call
        // returns with no message.
        const int first = torvo::RoundToInt32(up ? m_min : m_max);
        const int last = torvo::RoundToInt32(up ? m_max : m_min);
        int i = RoundedValue() + (up ? 1 : -1);
        if (up ? i > last : i < last) {
            if (!m_wrap)
                return;
            i = first;
        }
        SetFlag(back, true, bits);
        // Without wrap, landing on the end closes further steps that way; with wrap, both flags
        // stay set.
        if (!m_wrap && i == last)
            SetFlag(onward, false, bits);
        m_value = static_cast<float>(i);
        bits |= kBitValue;
    }
    Notify(bits);
}

void CKamselParam::SetValue(float x)
{
    // A non-finite value would poison the limits, the formats and the registers.
    if (!Defined() || !(m_flags & kEnabled) || !std::isfinite(x))
        return;
    // Value and state are reported even when nothing changed.
    unsigned bits = kBitValue | kBitState;
    if (m_kind == kNumeric) {
        const float old = m_value;
        float v = x;
        // A value equal to a limit also closes that direction. The value is not put on the decimal
        // grid here unless CrossThreshold moves it.
        if (x <= m_min) {
            v = m_min;
            m_flags &= ~kCanStepDown;
        } else {
            m_flags |= kCanStepDown;
        }
        if (v >= m_max) {
            v = m_max;
            m_flags &= ~kCanStepUp;
        } else {
            m_flags |= kCanStepUp;
        }
        m_value = v;
        bits |= CrossThreshold(old);
    } else {
        const int rmin = torvo::RoundToInt32(m_min);
        const int rmax = torvo::RoundToInt32(m_max);
        // x is rounded to the nearest index and clamped: with items 0..3, 2.6 gives 3.
        int i = torvo::RoundToInt32(x);
        if (i < rmin)
            i = rmin;
        if (i > rmax)
            i = rmax;
        if (i > rmin || m_wrap)
            m_flags |= kCanStepDown;
        else
            m_flags &= ~kCanStepDown;
        // With wrap, reaching the maximum leaves kCanStepUp as it was.
        if (i < rmax)
            m_flags |= kCanStepUp;
        else if (!m_wrap)
            m_flags &= ~kCanStepUp;
        m_value = static_cast<float>(i);
    }
    Notify(bits);
}

void CKamselParam::SetMin(float x)
{
    if (!Defined() || !std::isfinite(x))
        return;
    unsigned bits = 0;
    if (m_kind == kNumeric) {
        // The minimum uses the fine decimals whenever a second range exists.
        m_min = RoundToDecimals(x, m_secondRange ? m_fineDecimals : m_decimals);
        // A value at or below the new minimum is pulled up to it and reported. Otherwise only a
        // newly opened down direction is reported.
        if (m_value <= m_min) {
            m_value = m_min;
            m_flags &= ~kCanStepDown;
            bits = kBitValue | kBitState;
        } else {
            SetFlag(kCanStepDown, true, bits);
        }
    } else {
        // A list's minimum is stored as given; the comparisons use the rounded value.
        m_min = x;
        if (RoundedValue() > torvo::RoundToInt32(m_min)) {
            SetFlag(kCanStepDown, true, bits);
        } else {
            m_flags &= ~kCanStepDown;
            m_value = m_min;
            bits = kBitValue | kBitState;
        }
    }
    Notify(bits);
}

void CKamselParam::SetMax(float x)
{
    if (!Defined() || !std::isfinite(x))
        return;
    unsigned bits = 0;
    if (m_kind == kNumeric)
        m_max = RoundToDecimals(x, m_decimals); // never the fine format
    else
        m_max = x;
    // A value at or above the new maximum, including equal to it, is set to the maximum and
    // reported.
    const bool below = m_kind == kNumeric ? m_value < m_max : RoundedValue() < torvo::RoundToInt32(m_max);
    if (below) {
        SetFlag(kCanStepUp, true, bits);
    } else {
        m_flags &= ~kCanStepUp;
        m_value = m_max;
        bits = kBitValue | kBitState;
    }
    Notify(bits);
}

void CKamselParam::Reset()
{
    // The parameter is enabled first because SetValue ignores a disabled one; this yields a state
    // message and then a value message.
    SetEnabled(1);
    SetValue(m_defaultValue);
}

void CKamselParam::SetEnabled(int on)
{
    if (on)
        m_flags |= kEnabled;
    else
        m_flags &= ~kEnabled;
    // State is reported even when the flag did not change.
    Notify(kBitState);
}

void CKamselParam::NextStepSize()
{
    if (!HasStepChoice())
        return;
    // Step sizes cycle and wrap to 0. At or above the threshold, the fine indices are skipped:
    // with 4 steps, secondRangeStepIndex 1 and index 3, the next index 0 becomes 2.
    int i = m_stepIndex + 1;
    if (i >= m_stepCount)
        i = 0;
    if (m_secondRange && m_value >= m_threshold && i <= m_secondRangeStepIndex)
        i = m_secondRangeStepIndex + 1;
    m_stepIndex = static_cast<int16_t>(i);
    Notify(kBitStep);
}

void CKamselParam::SetSignedDisplay(int on)
{
    if (m_kind != kNumeric)
        return;
    // Turning off keeps the old zero limits, but m_signedDisplay 0 turns the zero check off.
    m_signedDisplay = on;
    m_signedFormat = on != 0;
    if (on) {
        m_zeroLimit = ZeroLimit(m_decimals);
        if (m_secondRange)
            m_fineZeroLimit = ZeroLimit(m_fineDecimals);
    }
}

void CKamselParam::AttachWindow(IParamObserver* window)
{
    // An undefined parameter gets no observer. A new observer receives all three messages so that
    // it can draw at once.
    if (!Defined())
        return;
    m_window = ObserverRef(window);
    Notify(kBitValue | kBitStep | kBitState);
}

float CKamselParam::GetValue() const
{
    if (m_kind == kList)
        return static_cast<float>(RoundedValue());
    // An undefined parameter reads 0.
    return m_kind == kNumeric ? m_value : 0.0f;
}

const std::u16string& CKamselParam::GetNameText()
{
    // The text is fetched afresh on each call.
    if (m_services)
        m_nameText = m_services->Texts().GetText(static_cast<int>(m_nameTextId));
    else
        m_nameText.clear();
    return m_nameText;
}

const std::u16string& CKamselParam::GetValueText()
{
    if (m_kind == kList) {
        m_valueText = Widen(std::to_string(RoundedValue()));
        return m_valueText;
    }
    if (m_kind != kNumeric) {
        m_valueText.clear();
        return m_valueText;
    }
    // Below the threshold, the fine decimals and fine zero limit apply.
    const bool fine = UseFine();
    const float zeroLimit = fine ? m_fineZeroLimit : m_zeroLimit;
    // In signed display, magnitudes under one unit of the last place show as "0". With 2 decimals,
    // 0.004 shows "0", while 0.01 is formatted.
    if (m_signedDisplay && std::fabs(m_value) < zeroLimit) {
        m_valueText = u"0";
        return m_valueText;
    }
    m_valueText = FormatNumber(m_value, fine ? m_fineDecimals : m_decimals, m_signedFormat);
    torvo::TrimDecimalZeros(m_valueText);
    return m_valueText;
}

const std::u16string& CKamselParam::GetStepText()
{
    m_stepText.clear();
    // The step text is empty for lists and for numbers with a single step size.
    if (!HasStepChoice())
        return m_stepText;
    m_stepText = FormatNumber(CurrentStep(), UseFine() ? m_fineDecimals : m_decimals, false);
    torvo::TrimDecimalZeros(m_stepText);
    return m_stepText;
}

const std::u16string& CKamselParam::GetDisplayText()
{
    if (m_kind == kList) {
        // An out-of-range index shows empty text. The result shares m_valueText with GetValueText,
        // so an earlier reference from that call sees this text.
        const std::u16string* item = GetItemText(RoundedValue());
        m_valueText = item ? *item : std::u16string();
    } else {
        GetValueText();
        m_valueText += m_unitText;
    }
    torvo::TrimDecimalZeros(m_valueText);
    return m_valueText;
}

const std::u16string* CKamselParam::GetItemText(int i) const
{
    // The pointer stays valid until the next Init replaces m_items.
    if (m_kind != kList || i < 0 || i >= static_cast<int>(m_items.size()))
        return nullptr;
    return &m_items[static_cast<size_t>(i)];
}
