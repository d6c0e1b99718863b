#include "model/CKamselParam.h"

#include "model/ApplyParameterToInstrument.h"
#include "model/ITextSource.h"
#include "model/ModelGlobals.h"
#include "platform/NumberFormat.h"
#include "shell/base/AppFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

std::u16string Widen(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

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
    if (!std::isfinite(x))
        return x;
    const std::string text = torvo::FormatFixed(static_cast<double>(x), decimals);
    return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

std::u16string CKamselParam::FormatNumber(float value, int decimals, bool withSign)
{
    std::string text = torvo::FormatFixed(static_cast<double>(value), decimals);
    if (withSign && !text.empty() && text[0] != '-')
        text.insert(text.begin(), '+');
    return Widen(text);
}

float CKamselParam::GetStepSize(int i) const
{
    return i >= 0 && i < static_cast<int>(steps_.size()) ? steps_[static_cast<size_t>(i)] : 0.0f;
}

float CKamselParam::CurrentStep() const
{
    return GetStepSize(stepIndex_);
}

int CKamselParam::RoundedValue() const
{
    return torvo::RoundToInt32(value_);
}

void CKamselParam::SetFlag(uint32_t flag, bool on, unsigned& bits)
{
    const uint32_t next = on ? (flags_ | flag) : (flags_ & ~flag);
    if (next != flags_) {
        flags_ = next;
        bits |= kBitState;
    }
}

void CKamselParam::Notify(unsigned bits)
{
    if (bits == 0)
        return;
    // The fields already hold the new state; the observer runs before the device push.
    if (bits & kBitValue)
        window_.Send(kParamValue, number_);
    if (bits & kBitStep)
        window_.Send(kParamStep, number_);
    if (bits & kBitState)
        window_.Send(kParamState, number_);
    if (send_ && (bits & kBitValue))
        ApplyParameterToInstrument(number_, value_);
}

void CKamselParam::Init(const ParamDescriptor& d)
{
    send_ = d.send;
    number_ = d.number;
    kind_ = d.kind == kList ? static_cast<int32_t>(kList) : static_cast<int32_t>(kNumeric);
    nameTextId_ = d.nameTextId;
    wrap_ = d.wrap;
    key_ = d.key;
    flags_ = d.enabled ? static_cast<uint32_t>(kEnabled) : 0u;
    steps_.clear();
    items_.clear();
    signedFormat_ = false;

    if (kind_ == kNumeric) {
        decimals_ = d.decimals;
        min_ = d.min;
        max_ = d.max;
        stepCount_ = static_cast<int32_t>(d.steps.size());
        steps_ = d.steps;
        stepIndex_ = d.defaultStepIndex;
        const ITextSource& texts = ModelTexts();
        unitText_.clear();
        if (d.unitTextId > 0) {
            const std::u16string& unit = texts.GetText(d.unitTextId);
            unitText_ = unit == u"%" ? unit : u" " + unit;
        }
        max_ = RoundToDecimals(max_, decimals_);
        secondRange_ = d.secondRange;
        if (secondRange_) {
            fineDecimals_ = d.fineDecimals;
            threshold_ = d.threshold;
            secondRangeStepIndex_ = d.secondRangeStepIndex;
            value_ = d.defaultValue;
            if (value_ >= threshold_ && stepIndex_ <= secondRangeStepIndex_)
                stepIndex_ = static_cast<int16_t>(secondRangeStepIndex_ + 1);
            min_ = RoundToDecimals(min_, fineDecimals_);
        } else {
            fineDecimals_ = decimals_;
            min_ = RoundToDecimals(min_, decimals_);
            value_ = d.defaultValue;
        }
        if (max_ > value_)
            flags_ |= kCanStepUp;
        if (min_ < value_)
            flags_ |= kCanStepDown;
    } else {
        secondRange_ = 0;
        unitText_.clear();
        stepCount_ = static_cast<int32_t>(d.items.size());
        items_ = d.items;
        stepIndex_ = 0;
        // A default beyond the items (DUAL where only SINGLE exists) would leave the list showing
        // nothing; it is pulled onto the nearest item.
        const int last = std::max(stepCount_ - 1, 0);
        value_ = static_cast<float>(std::clamp(torvo::RoundToInt32(d.defaultValue), 0, last));
        if (value_ < static_cast<float>(stepCount_ - 1) || wrap_)
            flags_ |= kCanStepUp;
        if (value_ > 0 || wrap_)
            flags_ |= kCanStepDown;
        min_ = 0;
        max_ = static_cast<float>(stepCount_ - 1);
    }
    defaultValue_ = value_;
    if (send_)
        ApplyParameterToInstrument(number_, value_);
}

unsigned CKamselParam::CrossThreshold(float oldValue)
{
    if (!secondRange_ || !(oldValue < threshold_ && threshold_ <= value_))
        return 0;
    unsigned bits = 0;
    if (stepIndex_ <= secondRangeStepIndex_) {
        stepIndex_ = static_cast<int16_t>(secondRangeStepIndex_ + 1);
        bits |= kBitStep;
    }
    value_ = RoundToDecimals(value_, decimals_); // onto the coarse grid
    return bits;
}

void CKamselParam::StepUp()
{
    if (!Defined() || !(flags_ & kEnabled))
        return;
    unsigned bits = 0;
    if (kind_ == kNumeric) {
        const float old = value_;
        SetFlag(kCanStepDown, true, bits);
        float next = value_ + CurrentStep();
        if (next >= max_) {
            next = max_;
            SetFlag(kCanStepUp, false, bits);
            bits |= kBitState; // reported even when the flag was already clear
        }
        value_ = next;
        bits |= kBitValue;
        bits |= CrossThreshold(old);
    } else {
        const int rmin = torvo::RoundToInt32(min_);
        const int rmax = torvo::RoundToInt32(max_);
        int i = RoundedValue() + 1;
        if (i > rmax) {
            if (!wrap_)
                return;
            i = rmin;
        }
        SetFlag(kCanStepDown, true, bits);
        if (!wrap_ && i == rmax)
            SetFlag(kCanStepUp, false, bits);
        value_ = static_cast<float>(i);
        bits |= kBitValue;
    }
    Notify(bits);
}

void CKamselParam::StepDown()
{
    if (!Defined() || !(flags_ & kEnabled))
        return;
    unsigned bits = 0;
    if (kind_ == kNumeric) {
        SetFlag(kCanStepUp, true, bits);
        float next = value_ - CurrentStep();
        if (next <= min_) {
            next = min_;
            SetFlag(kCanStepDown, false, bits);
            bits |= kBitState;
        }
        value_ = next;
        bits |= kBitValue;
    } else {
        const int rmin = torvo::RoundToInt32(min_);
        const int rmax = torvo::RoundToInt32(max_);
        int i = RoundedValue() - 1;
        if (i < rmin) {
            if (!wrap_)
                return;
            i = rmax;
        }
        SetFlag(kCanStepUp, true, bits);
        if (!wrap_ && i == rmin)
            SetFlag(kCanStepDown, false, bits);
        value_ = static_cast<float>(i);
        bits |= kBitValue;
    }
    Notify(bits);
}

void CKamselParam::SetValue(float x)
{
    // A non-finite value would poison the limits, the formats and the registers.
    if (!Defined() || !(flags_ & kEnabled) || !std::isfinite(x))
        return;
    unsigned bits = kBitValue | kBitState;
    if (kind_ == kNumeric) {
        const float old = value_;
        float v = x;
        if (x <= min_) {
            v = min_;
            flags_ &= ~kCanStepDown;
        } else {
            flags_ |= kCanStepDown;
        }
        if (v >= max_) {
            v = max_;
            flags_ &= ~kCanStepUp;
        } else {
            flags_ |= kCanStepUp;
        }
        value_ = v;
        bits |= CrossThreshold(old);
    } else {
        const int rmin = torvo::RoundToInt32(min_);
        const int rmax = torvo::RoundToInt32(max_);
        int i = torvo::RoundToInt32(x);
        if (i < rmin)
            i = rmin;
        if (i > rmax)
            i = rmax;
        if (i > rmin || wrap_)
            flags_ |= kCanStepDown;
        else
            flags_ &= ~kCanStepDown;
        if (i < rmax)
            flags_ |= kCanStepUp;
        else if (!wrap_)
            flags_ &= ~kCanStepUp;
        value_ = static_cast<float>(i);
    }
    Notify(bits);
}

void CKamselParam::SetMin(float x)
{
    if (!Defined() || !std::isfinite(x))
        return;
    unsigned bits = 0;
    if (kind_ == kNumeric) {
        min_ = RoundToDecimals(x, secondRange_ ? fineDecimals_ : decimals_);
        if (value_ <= min_) {
            value_ = min_;
            flags_ &= ~kCanStepDown;
            bits = kBitValue | kBitState;
        } else {
            SetFlag(kCanStepDown, true, bits);
        }
    } else {
        min_ = x;
        if (RoundedValue() > torvo::RoundToInt32(min_)) {
            SetFlag(kCanStepDown, true, bits);
        } else {
            flags_ &= ~kCanStepDown;
            value_ = min_;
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
    if (kind_ == kNumeric)
        max_ = RoundToDecimals(x, decimals_); // never the fine format
    else
        max_ = x;
    const bool below = kind_ == kNumeric ? value_ < max_ : RoundedValue() < torvo::RoundToInt32(max_);
    if (below) {
        SetFlag(kCanStepUp, true, bits);
    } else {
        flags_ &= ~kCanStepUp;
        value_ = max_;
        bits = kBitValue | kBitState;
    }
    Notify(bits);
}

void CKamselParam::Reset()
{
    SetEnabled(1);
    SetValue(defaultValue_);
}

void CKamselParam::SetEnabled(int on)
{
    if (on)
        flags_ |= kEnabled;
    else
        flags_ &= ~kEnabled;
    Notify(kBitState);
}

void CKamselParam::NextStepSize()
{
    if (!HasStepChoice())
        return;
    int i = stepIndex_ + 1;
    if (i >= stepCount_)
        i = 0;
    if (secondRange_ && value_ >= threshold_ && i <= secondRangeStepIndex_)
        i = secondRangeStepIndex_ + 1;
    stepIndex_ = static_cast<int16_t>(i);
    Notify(kBitStep);
}

void CKamselParam::SetSignedDisplay(int on)
{
    if (kind_ != kNumeric)
        return;
    signedDisplay_ = on;
    signedFormat_ = on != 0;
    if (on) {
        zeroLimit_ = ZeroLimit(decimals_);
        if (secondRange_)
            fineZeroLimit_ = ZeroLimit(fineDecimals_);
    }
}

void CKamselParam::AttachWindow(IParamObserver* window)
{
    if (!Defined())
        return;
    window_ = ObserverRef(window);
    Notify(kBitValue | kBitStep | kBitState);
}

float CKamselParam::GetValue() const
{
    if (kind_ == kList)
        return static_cast<float>(RoundedValue());
    return kind_ == kNumeric ? value_ : 0.0f;
}

const std::u16string& CKamselParam::GetNameText()
{
    nameText_ = ModelTexts().GetText(static_cast<int>(nameTextId_));
    return nameText_;
}

const std::u16string& CKamselParam::GetValueText()
{
    if (kind_ == kList) {
        valueText_ = Widen(std::to_string(RoundedValue()));
        return valueText_;
    }
    if (kind_ != kNumeric) {
        valueText_.clear();
        return valueText_;
    }
    const bool fine = UseFine();
    const float zeroLimit = fine ? fineZeroLimit_ : zeroLimit_;
    if (signedDisplay_ && std::fabs(value_) < zeroLimit) {
        valueText_ = u"0";
        return valueText_;
    }
    valueText_ = FormatNumber(value_, fine ? fineDecimals_ : decimals_, signedFormat_);
    torvo::TrimDecimalZeros(valueText_);
    return valueText_;
}

const std::u16string& CKamselParam::GetStepText()
{
    stepText_.clear();
    if (!HasStepChoice())
        return stepText_;
    stepText_ = FormatNumber(CurrentStep(), UseFine() ? fineDecimals_ : decimals_, false);
    torvo::TrimDecimalZeros(stepText_);
    return stepText_;
}

const std::u16string& CKamselParam::GetDisplayText()
{
    if (kind_ == kList) {
        const std::u16string* item = GetItemText(RoundedValue());
        valueText_ = item ? *item : std::u16string();
    } else {
        GetValueText();
        valueText_ += unitText_;
    }
    torvo::TrimDecimalZeros(valueText_);
    return valueText_;
}

const std::u16string* CKamselParam::GetItemText(int i) const
{
    if (kind_ != kList || i < 0 || i >= static_cast<int>(items_.size()))
        return nullptr;
    return &items_[static_cast<size_t>(i)];
}
