#pragma once
// One numbered instrument parameter: a number with limits, step sizes, decimals and unit, or a
// list of named items. It steps and sets itself within its limits, formats itself for display
// and tells its bound observer about every change (value, then step, then state). Keeping other
// parameters consistent is the model's work, not the parameter's.
#include "model/ObserverRef.h"
#include "model/ParamDescriptor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class IParamStepper;
class ModelServices;

class CKamselParam
{
  public:
    enum Kind : int32_t { kUndefined = -1, kNumeric = 0, kList = 1 };
    enum Flags : uint32_t { kEnabled = 1, kCanStepUp = 2, kCanStepDown = 4 };

    CKamselParam();
    virtual ~CKamselParam();
    CKamselParam(const CKamselParam&) = delete;
    CKamselParam& operator=(const CKamselParam&) = delete;

    // The services whose texts this parameter shows and whose instrument a sending parameter
    // writes to (not owned; the model binds its own). Unbound, it has no texts and writes nothing.
    void BindServices(const ModelServices* services) { m_services = services; }
    // The change propagation of the model this parameter is one of (not owned), through which a
    // control's steps go; nullptr for a parameter of no model.
    void SetStepper(IParamStepper* stepper) { m_stepper = stepper; }
    IParamStepper* Stepper() const { return m_stepper; }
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
    float GetMin() const { return m_min; }
    float GetMax() const { return m_max; }
    // The number, -1 while undefined.
    int16_t GetNumber() const { return Defined() ? static_cast<int16_t>(Number(m_id)) : int16_t{-1}; }
    // Which parameter this is; none while undefined.
    std::optional<ParamId> Id() const { return Defined() ? std::optional<ParamId>(m_id) : std::nullopt; }
    uint32_t GetFlags() const { return m_flags; }
    int16_t GetStepIndex() const { return m_stepIndex; }
    int HasStepChoice() const { return m_kind == kNumeric && m_stepCount > 1; }

    // Texts stay valid until the next text operation on this parameter.
    const std::u16string& GetNameText();
    const std::u16string& GetValueText();
    const std::u16string& GetStepText();
    const std::u16string& GetDisplayText();
    const std::u16string* GetItemText(int i) const;

    // Read-only views used by the model, the set-up record and tests.
    int32_t GetKind() const { return m_kind; }
    const std::string& GetKey() const { return m_key; }
    const std::u16string& GetUnitText() const { return m_unitText; }
    uint32_t GetNameTextId() const { return m_nameTextId; }
    int IsSending() const { return m_send; }
    int Wraps() const { return m_wrap; }
    int HasSecondRange() const { return m_secondRange; }
    float GetDefaultValue() const { return m_defaultValue; }
    int32_t GetStepCount() const { return m_stepCount; }
    float GetStepSize(int i) const;
    IParamObserver* GetWindow() const { return m_window.Get(); }

  private:
    enum Bits : unsigned { kBitValue = 1, kBitStep = 2, kBitState = 4 };

    bool Defined() const { return m_kind == kNumeric || m_kind == kList; }
    bool UseFine() const { return m_secondRange && m_value < m_threshold; }
    float CurrentStep() const;
    int RoundedValue() const;
    // Moves the step index to the coarse steps and the value onto the coarse grid when the value
    // has just crossed the second-range threshold upwards. Returns the step bit when it moved.
    unsigned CrossThreshold(float oldValue);
    void SetFlag(uint32_t flag, bool on, unsigned& bits);
    // One step towards the maximum (`up`) or the minimum: a number stops at the limit, a list
    // wraps round when it may.
    void Step(bool up);
    void Notify(unsigned bits);
    static std::u16string FormatNumber(float value, int decimals, bool withSign);
    // x formatted to `decimals` places (halves away from zero) and read back.
    static float RoundToDecimals(float x, int decimals);

    const ModelServices* m_services = nullptr;
    IParamStepper* m_stepper = nullptr;
    ParamId m_id{}; // meaningful once defined
    int32_t m_kind = kUndefined;
    uint32_t m_nameTextId = 0;
    float m_min = 0;
    float m_max = 0;
    std::vector<float> m_steps;
    int32_t m_stepCount = 0;
    std::vector<std::u16string> m_items;
    int m_wrap = 0;
    int m_secondRange = 0;
    uint32_t m_flags = 0;
    float m_threshold = 0;
    int16_t m_secondRangeStepIndex = 0;
    float m_value = 0;
    int16_t m_stepIndex = 0;
    ObserverRef m_window;
    std::string m_key;
    std::u16string m_valueText;
    std::u16string m_stepText;
    std::u16string m_nameText;
    std::u16string m_unitText;
    int m_send = 0;
    float m_defaultValue = 0;
    int m_signedDisplay = 0;
    // The value formats are signed only after SetSignedDisplay(1); Init rebuilds them unsigned
    // but keeps the flag.
    bool m_signedFormat = false;
    int32_t m_decimals = 0;
    int32_t m_fineDecimals = 0;
    float m_zeroLimit = 0;
    float m_fineZeroLimit = 0;
};
