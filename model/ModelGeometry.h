#pragma once
// The model's angle-beam geometry: the sound path of an echo turned into the reflector's depth and
// its surface distance from the probe, for a plate of known thickness or a pipe wall of known
// outside diameter, from Angle, Thickness, Diameter, UseThickness, UseDiameter and xVal.
#include "model/ModelParams.h"
#include "model/ParamId.h"

#include <cstdint>

class ModelState;

class ModelGeometry : private ParamReader
{
  public:
    // The parameters and the model's units (not owned; both outlive the part).
    ModelGeometry(ModelParams& params, const ModelState& state);
    ModelGeometry(const ModelGeometry&) = delete;
    ModelGeometry& operator=(const ModelGeometry&) = delete;

    // Leg length, leg angle and curved mode from the parameters; nothing changes at angle 0.
    void UpdateCurvedSurface();
    float DepthFromSoundPath(float s) const;
    float SurfaceDistance(float s) const;
    void SetUseThickness(int on);
    void SetUseDiameter(int on);

    float GetLegLength() const { return m_legLength; }
    float GetLegAngle() const { return m_legAngle; }
    int32_t GetCurvedMode() const { return m_curvedMode; }

  private:
    const ModelState& m_state;
    float m_legLength = 0;
    float m_legAngle = 0;
    int32_t m_curvedMode = 0;
};
