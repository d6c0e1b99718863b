#pragma once
// What a window or the remote peer changes in the set-up model besides the calls of its parts: a
// step or a new value of a parameter with everything the change drives, the gate dragged on the
// display, the A-scan mode and the delay-reference flag, and the circumstances the model was made
// for (units, measuring family, R family), which decide how a change is shown. The steps, the gate
// and the A-scan mode are those the model's own parts ask of it (IModelHost).
#include "link/MeasuringFamily.h"
#include "link/UnitSystem.h"
#include "model/IModelHost.h"

#include <cstdint>

class IParamEditing : public IModelHost
{
  public:
    virtual ~IParamEditing() = default;

    virtual void SetValue(ParamId id, float x) = 0;
    virtual void SetRange(float x) = 0;
    virtual void AddGain(float delta) = 0;
    virtual void SetVelocityAndProbeDelay(float velocity, float probeDelay) = 0;

    virtual int GetDDFlag() const = 0;
    virtual void SetDDFlag(int on) = 0;

    virtual UnitSystem GetUnits() const = 0;
    virtual MeasuringFamily GetModel() const = 0;
    virtual int IsRFamily() const = 0;
};
