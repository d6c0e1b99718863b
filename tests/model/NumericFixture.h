#pragma once
// A model with a known display window, for the frame, curve, readout and geometry tests:
// metric, 5920 m/s, and whatever window and gates a test asks for.
#include "ModelFakes.h"
#include "RecordFixtures.h"

#include "link/AcquisitionFrame.h"
#include "model/CKamsel.h"

#include <memory>

namespace modeltest
{

using recordtest::Frame;

struct GateSetup {
    bool on = true;
    float start = 0; // mm from the probe-delay zero
    float width = 0;
    float threshold = 20;
};

class NumericTest : public ModelTest
{
  protected:
    std::unique_ptr<CKamsel> kamsel;

    void Build(uint32_t units = 0, uint32_t model = 0)
    {
        kamsel = CKamsel::CreateWithDefaults(services, UnitSystemFromFlag(units),
                                             FamilyFromNumber(model).value(), 0);
    }

    // Sets a parameter whatever its enabled state, which it keeps.
    void Set(int n, float x)
    {
        CKamselParam* p = kamsel->Params().Param(static_cast<ParamId>(n));
        const bool enabled = (p->GetFlags() & CKamselParam::kEnabled) != 0;
        p->SetEnabled(1);
        p->SetValue(x);
        p->SetEnabled(enabled ? 1 : 0);
    }

    // The window and the gates, and everything the model derives from them.
    void Window(float velocity, float range, float displayDelay, float probeDelay = 0)
    {
        Set(7, velocity);
        Set(8, range);
        Set(9, displayDelay);
        Set(12, probeDelay);
        Refresh();
    }
    void Gate(int g, const GateSetup& s)
    {
        const int first = g == 0 ? 13 : 17;
        Set(first + 1, s.on ? 1 : 0);
        Set(first, s.start);
        Set(first + 2, s.width);
        Set(first + 3, s.threshold);
        Refresh();
    }
    void Refresh()
    {
        kamsel->Gates().SendRangeAndDelay();
        kamsel->Gates().SendGate(0, 7);
        kamsel->Gates().SendGate(1, 7);
        kamsel->Gates().SendDisplayMode();
        kamsel->Gates().SyncGates(3);
        kamsel->Measurement().UpdateMeasValueMask();
    }

    // Window length in µs.
    float WindowUs() const
    {
        return kamsel->Params().Param(ParamId::Range)->GetValue() /
               (kamsel->Params().Param(ParamId::USVelocity)->GetValue() / 2000);
    }
    // Time in µs of window fraction f.
    float TimeAt(float f) const
    {
        return kamsel->Params().Param(ParamId::DisplayDelay)->GetValue() + WindowUs() * f;
    }

    std::string Reading(int item)
    {
        float value = 0;
        std::u16string text;
        EXPECT_EQ(kamsel->Measurement().FormatMeasValue(value, text, item), 1);
        return Utf8(text);
    }
    float Value(int item)
    {
        float value = 0;
        std::u16string text;
        kamsel->Measurement().FormatMeasValue(value, text, item);
        return value;
    }
};

} // namespace modeltest
