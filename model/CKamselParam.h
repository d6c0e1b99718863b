#pragma once
// One numbered instrument parameter: a number with limits, step sizes, decimals and unit, or a
// list of named items. It steps and sets itself within its limits, formats itself for display
// and tells its bound observer about every change (value, then step, then state). Keeping other
// parameters consistent is the model's work, not the parameter's.
#include "model/ObserverRef.h"
#include "model/ParamDescriptor.h"

#include <cstdint>
#include <string>
#include <vector>

class CKamselParam
{
  public:
    enum Kind : int32_t { kUndefined = -1, kNumeric = 0, kList = 1 };
    enum Flags : uint32_t { kEnabled = 1, kCanStepUp = 2, kCanStepDown = 4 };

    CKamselParam();
    virtual ~CKamselParam();
    CKamselParam(const CKamselParam&) = delete;
    CKamselParam& operator=(const CKamselParam&) = delete;

    void Init(const ParamDescriptor& d);
    void StepUp();
    void StepDown();
    void SetValue(float x);
    void SetMin(float x);
    void SetMax(float x);
    void Reset();
    void SetEnabled(int on);
    void NextStepSize();
    void SetSignedDisplay(int on);
    void AttachWindow(IParamObserver* window);

    float GetValue() const;
    float GetMin() const { return min_; }
    float GetMax() const { return max_; }
    int16_t GetNumber() const { return number_; }
    uint32_t GetFlags() const { return flags_; }
    int16_t GetStepIndex() const { return stepIndex_; }
    int HasStepChoice() const { return kind_ == kNumeric && stepCount_ > 1; }

    // Texts stay valid until the next text operation on this parameter.
    const std::u16string& GetNameText();
    const std::u16string& GetValueText();
    const std::u16string& GetStepText();
    const std::u16string& GetDisplayText();
    const std::u16string* GetItemText(int i) const;

    // Read-only views used by the model, the set-up record and tests.
    int32_t GetKind() const { return kind_; }
    const std::string& GetKey() const { return key_; }
    const std::u16string& GetUnitText() const { return unitText_; }
    uint32_t GetNameTextId() const { return nameTextId_; }
    int IsSending() const { return send_; }
    int Wraps() const { return wrap_; }
    int HasSecondRange() const { return secondRange_; }
    float GetThreshold() const { return threshold_; }
    int16_t GetSecondRangeStepIndex() const { return secondRangeStepIndex_; }
    float GetDefaultValue() const { return defaultValue_; }
    int32_t GetStepCount() const { return stepCount_; }
    float GetStepSize(int i) const;
    int32_t GetDecimals() const { return decimals_; }
    int32_t GetFineDecimals() const { return fineDecimals_; }
    int IsSignedDisplay() const { return signedDisplay_; }
    IParamObserver* GetWindow() const { return window_.Get(); }

    // x formatted to `decimals` places (halves away from zero) and read back.
    static float RoundToDecimals(float x, int decimals);

  private:
    enum Bits : unsigned { kBitValue = 1, kBitStep = 2, kBitState = 4 };

    bool Defined() const { return kind_ == kNumeric || kind_ == kList; }
    bool UseFine() const { return secondRange_ && value_ < threshold_; }
    float CurrentStep() const;
    int RoundedValue() const;
    // Moves the step index to the coarse steps and the value onto the coarse grid when the value
    // has just crossed the second-range threshold upwards. Returns the step bit when it moved.
    unsigned CrossThreshold(float oldValue);
    void SetFlag(uint32_t flag, bool on, unsigned& bits);
    void Notify(unsigned bits);
    static std::u16string FormatNumber(float value, int decimals, bool withSign);

    int16_t number_ = -1;
    int32_t kind_ = kUndefined;
    uint32_t nameTextId_ = 0;
    float min_ = 0;
    float max_ = 0;
    std::vector<float> steps_;
    int32_t stepCount_ = 0;
    std::vector<std::u16string> items_;
    int wrap_ = 0;
    int secondRange_ = 0;
    uint32_t flags_ = 0;
    float threshold_ = 0;
    int16_t secondRangeStepIndex_ = 0;
    float value_ = 0;
    int16_t stepIndex_ = 0;
    ObserverRef window_;
    std::string key_;
    std::u16string valueText_;
    std::u16string stepText_;
    std::u16string nameText_;
    std::u16string unitText_;
    int send_ = 0;
    float defaultValue_ = 0;
    int signedDisplay_ = 0;
    // The value formats are signed only after SetSignedDisplay(1); Init rebuilds them unsigned
    // but keeps the flag.
    bool signedFormat_ = false;
    int32_t decimals_ = 0;
    int32_t fineDecimals_ = 0;
    float zeroLimit_ = 0;
    float fineZeroLimit_ = 0;
};
