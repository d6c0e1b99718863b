#pragma once
// The model's angle-beam geometry: the sound path of an echo turned into the reflector's depth and
// its surface distance from the probe, for a plate of known thickness or a pipe wall of known
// outside diameter, from Angle, Thickness, Diameter, UseThickness, UseDiameter and xVal.
#include "model/ParamId.h"

#include <cstdint>

class CKamsel;
class CKamselParam;

class ModelGeometry
{
  public:
    // `model` (not owned) holds the parameters and outlives its part.
    explicit ModelGeometry(CKamsel& model);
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
    CKamselParam* Param(ParamId id) const;
    int Rounded(ParamId id) const;

    CKamsel& m_model;
    float m_legLength = 0;
    float m_legAngle = 0;
    int32_t m_curvedMode = 0;
};
