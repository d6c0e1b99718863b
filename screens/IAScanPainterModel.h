#pragma once
// The calls the A-scan painter makes into the parameter model. The screen that owns the
// painter connects it to the current model; without one the painter's input changes nothing.
#include "model/AScanMode.h"
#include "model/ParamId.h"

namespace torvo
{

class IAScanPainterModel
{
  public:
    virtual ~IAScanPainterModel() = default;
    // Gain += delta dB (+0.5 or -0.5 from the gain buttons).
    virtual void AddGain(float deltaDb) = 0;
    // gate 0 = A, 1 = B; fractions of the display window; width -1 keeps the stored width;
    // level in whole percent of the screen height (signed in the RF display).
    virtual void SetGateFromScreen(int gate, float start, float width, int level) = 0;
    virtual void SetAScanMode(AScanMode mode) = 0;
    // Param(id)->GetValue(); the painter reads Gain for its readout.
    virtual float GetParamValue(ParamId id) = 0;
};

} // namespace torvo
