/*
 * Turns an angle-beam sound path into the reflector's depth and its surface distance from the
 * probe, for a flat plate of known thickness or around a pipe wall of known outside diameter.
 * UpdateCurvedSurface caches the leg length, the leg's angle around the pipe axis and the curved
 * mode. DepthFromSoundPath and SurfaceDistance unfold a path into legs using those cached values,
 * so UpdateCurvedSurface has to run after Angle, Thickness or Diameter change. The two setters
 * keep the UseThickness and UseDiameter switches consistent and then re-run it.
 */
#include "model/ModelGeometry.h"

#include "model/ModelState.h"
#include <cmath>

namespace
{

constexpr double kPi = 3.1415925;
constexpr float kPiF = 3.1415925f;

// True for odd leg indices. Callers pass floor()ed values, and because fmod keeps the sign, -1
// also counts as odd.
bool Odd(double n)
{
    return std::fmod(n, 2.0) != 0;
}

// Sets a parameter whatever its enabled state, which it keeps.
void ForceValue(CKamselParam* p, float x)
{
    const bool enabled = (p->GetFlags() & CKamselParam::kEnabled) != 0;
    if (!enabled)
        p->SetEnabled(1);
    p->SetValue(x);
    if (!enabled)
        p->SetEnabled(0);
}

} // namespace

ModelGeometry::ModelGeometry(ModelParams& params, const ModelState& state)
    : ParamReader(params), m_state(state)
{
}

float ModelGeometry::DepthFromSoundPath(float s) const
{
    // Angle 0 is a straight beam, so the depth is the sound path itself.
    if (Rounded(ParamId::Angle) == 0)
        return s;
    const double theta = Param(ParamId::Angle)->GetValue() * kPi / 180;
    const double leg = m_legLength;
    const double radius = Param(ParamId::Diameter)->GetValue() / 2.0;
    // Pipe: n is the leg index and x the distance along the current leg from the outer surface; in
    // curved mode 1 odd legs run back from the bore, so x is taken from the leg's end. The law of
    // cosines gives r, the distance from the axis; e.g. radius 100, 60°, x 50 gives r = √7500 ≈
    // 86.6 and depth 13.4.
    if (Rounded(ParamId::UseDiameter) != 0 && leg > 0 && radius > 0) {
        const double n = std::floor(s / leg);
        const double x = m_curvedMode == 1 && Odd(n) ? (n + 1) * leg - s : s - n * leg;
        const double r = std::sqrt(radius * radius + x * x - 2 * radius * x * std::cos(theta));
        return static_cast<float>(radius - r);
    }
    const double d = s * std::cos(theta);
    // With no thickness in use or no leg length known, the depth stays unfolded.
    if (Rounded(ParamId::UseThickness) == 0 || !(leg > 0))
        return static_cast<float>(d);
    const double thickness = Param(ParamId::Thickness)->GetValue();
    const double n = std::floor(s / leg);
    // Legs alternate down and up: thickness 20 at 45° (leg 28.28) and s 40 give d 28.28, n 1,
    // inLeg 8.28, depth 11.72.
    const double inLeg = d - thickness * n;
    return static_cast<float>(Odd(n) ? thickness - inLeg : inLeg);
}

float ModelGeometry::SurfaceDistance(float s) const
{
    if (Rounded(ParamId::Angle) == 0)
        return 0;
    const double theta = Param(ParamId::Angle)->GetValue() * kPi / 180;
    const double xVal = Param(ParamId::xVal)->GetValue();
    const double leg = m_legLength;
    const double radius = Param(ParamId::Diameter)->GetValue() / 2.0;
    // Flat surface: the horizontal projection of the path, less the xVal offset.
    if (Rounded(ParamId::UseDiameter) == 0 || !(leg > 0) || !(radius > 0))
        return static_cast<float>(s * std::sin(theta) - xVal);

    // Angle at the pipe axis between the entry point and the point x along a leg. Taken with
    // atan2 so that it may pass 90 degrees, which a chord of a thick wall does at small angles.
    const auto alpha = [&](double x) {
        return std::atan2(x * std::sin(theta), radius - x * std::cos(theta));
    };
    // Each full leg advances m_legAngle around the axis. The arc on the outer surface is wrapped
    // into one circumference, e.g. 700 on 628.3 gives 71.7.
    const double phi = m_legAngle;
    const double n = std::floor(s / leg);
    double angle;
    if (m_curvedMode == 1 && Odd(n))
        angle = phi * n + phi - alpha((n + 1) * leg - s);
    else
        angle = phi * n + alpha(s - n * leg);
    const double circumference = kPi * 2 * radius;
    const double arc = radius * angle;
    return static_cast<float>(arc - circumference * std::floor(arc / circumference) - xVal);
}

void ModelGeometry::SetUseDiameter(int on)
{
    CKamselParam* thickness = Param(ParamId::Thickness);
    // A pipe needs a wall thickness, so diameter on also forces UseThickness on and caps Thickness
    // at the radius. Off restores the unit system's plain limit.
    if (on) {
        Param(ParamId::Diameter)->SetEnabled(1);
        thickness->SetEnabled(1);
        ForceValue(Param(ParamId::UseDiameter), 1);
        ForceValue(Param(ParamId::UseThickness), 1);
        thickness->SetMax(Param(ParamId::Diameter)->GetValue() * 0.5f);
    } else {
        ForceValue(Param(ParamId::UseDiameter), 0);
        thickness->SetMax(m_state.units == UnitSystem::Metric ? 500.0f : 20.0f);
    }
    UpdateCurvedSurface();
}

void ModelGeometry::SetUseThickness(int on)
{
    if (on) {
        ForceValue(Param(ParamId::UseThickness), 1);
        Param(ParamId::Thickness)->SetEnabled(1);
        UpdateCurvedSurface();
        return;
    }
    // Without a thickness there is no pipe wall, so diameter mode goes off too, and that call
    // re-runs UpdateCurvedSurface.
    ForceValue(Param(ParamId::UseThickness), 0);
    Param(ParamId::Thickness)->SetEnabled(0);
    SetUseDiameter(0);
}

void ModelGeometry::UpdateCurvedSurface()
{
    // At angle 0, and when neither switch is on, the leg values keep what they held.
    if (Rounded(ParamId::Angle) == 0)
        return;
    const float theta = Param(ParamId::Angle)->GetValue() * kPiF / 180;
    const float thickness = Param(ParamId::Thickness)->GetValue();
    if (Rounded(ParamId::UseDiameter) != 0) {
        const float diameter = Param(ParamId::Diameter)->GetValue();
        const float radius = diameter / 2;
        Param(ParamId::Thickness)->SetMax(radius);
        // R·sin θ is the chord's closest approach to the axis, so a wall thicker than R(1 − sin θ)
        // keeps the beam inside the wall.
        if (thickness > radius * (1 - std::sin(theta))) {
            // The beam never reaches the bore: each leg is a chord of the outer circle.
            m_curvedMode = 0;
            // The leg angle is the central angle the chord spans, and the leg is the chord
            // 2R·sin(φ/2): diameter 200 at 60° gives φ 60° and leg 100.
            m_legAngle = kPiF - 2 * theta;
            m_legLength = std::sqrt(diameter * diameter / 2 * (1 - std::cos(m_legAngle)));
        } else {
            // Law of sines in the triangle of axis, entry point and bore point: radius 100,
            // thickness 10 and 45° give ψ ≈ 51.8°, a leg angle of ≈ 6.8° and a leg of ≈ 15.1.
            m_curvedMode = 1;
            const float psi = std::asin(radius * std::sin(theta) / (radius - thickness));
            m_legAngle = psi - theta;
            m_legLength = (radius - thickness) * std::sin(m_legAngle) / std::sin(theta);
        }
    } else if (Rounded(ParamId::UseThickness) != 0) {
        m_legLength = thickness / std::cos(theta);
    }
}
