#pragma once
// What a part of the set-up model asks of the model it belongs to: the A-scan mode, which the
// model keeps and shows, and the changes that run the model's change propagation (a gate set
// from the display, one step of a parameter).
#include "model/AScanMode.h"
#include "model/ParamId.h"

#include <cstdint>

class IParamStepper
{
  public:
    // One step of a parameter as the operator's step, with everything it drives.
    virtual int Increment(ParamId id) = 0;
    virtual int Decrement(ParamId id) = 0;

  protected:
    ~IParamStepper() = default;
};

class IModelHost : public IParamStepper
{
  public:
    virtual AScanMode GetAScanMode() const = 0;
    virtual void SetAScanMode(AScanMode mode) = 0;
    virtual void ResumeLive() = 0;
    // Gate from the display: start and width as window fractions (a width of -0.1 or less keeps the
    // width), level in percent.
    virtual void SetGateFromScreen(int gate, float start, float width, float level) = 0;

  protected:
    ~IModelHost() = default;
};
