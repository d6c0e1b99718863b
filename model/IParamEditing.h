#pragma once
// What a window or the remote peer changes in the set-up model besides the calls of its parts: a
// step or a new value of a parameter with everything the change drives, the gate dragged on the
// display, the A-scan mode and the delay-reference flag, and the circumstances the model was made
// for (units, measuring family, R family), which decide how a change is shown.
#include "link/MeasuringFamily.h"
#include "model/AScanMode.h"
#include "model/ParamId.h"

#include <cstdint>

class IParamEditing
{
  public:
    virtual ~IParamEditing() = default;

    virtual int Increment(ParamId id) = 0;
    virtual int Decrement(ParamId id) = 0;
    virtual void SetValue(ParamId id, float x) = 0;
    virtual void SetRange(float x) = 0;
    virtual void AddGain(float delta) = 0;
    virtual void SetVelocityAndProbeDelay(float velocity, float probeDelay) = 0;
    // Start and width as window fractions (a width of -0.1 or less keeps the width), level in percent.
    virtual void SetGateFromScreen(int gate, float start, float width, float level) = 0;

    virtual void SetAScanMode(AScanMode mode) = 0;
    virtual AScanMode GetAScanMode() const = 0;
    virtual int GetDDFlag() const = 0;
    virtual void SetDDFlag(int on) = 0;

    virtual uint32_t GetUnits() const = 0;
    virtual MeasuringFamily GetModel() const = 0;
    virtual int IsRFamily() const = 0;
};
