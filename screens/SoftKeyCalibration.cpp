/*
 * Computes calibration results for the soft-key screens and decides whether the two-point SET may
 * be pressed. Each calculation refuses non-finite or out-of-limit input or results, returning a
 * result that is not ok, or -1. Also splits a logger axis value into digits and rebuilds it.
 */
#include "screens/SoftKeyCalibration.h"

#include <algorithm>
#include <cmath>

namespace torvo
{

TwoPointResult TwoPointFlawCalibration(float s1, float s2, float tA, float tB, float probeDelay,
                                       const CalibrationLimits& limits)
{
    TwoPointResult r;
    const float dt = tB - tA;
    // The negated comparisons such as !(dt > 0) also reject NaN, which plain comparisons would let
    // through.
    if (!std::isfinite(s1) || !std::isfinite(s2) || !std::isfinite(tA) || !std::isfinite(tB) || tA < 0 ||
        tB < 0 || !(dt > 0) || !(s2 > s1))
        return r;
    // Example: s1 = 20, s2 = 40, tA = 10, tB = 18 gives c = 20 x 2000 / 8 = 5000.
    const float c = (s2 - s1) * 2000.0f / dt;
    if (!std::isfinite(c) || c <= 0)
        return r;
    // The new delay is the part of tA that s1's travel does not explain, added to the delay in
    // use. Continuing the example, 20 x 2000 / 5000 = 8, so d = probeDelay + 2.
    const float d = probeDelay + tA - s1 * 2000.0f / c;
    if (!std::isfinite(d) || c < limits.velocityMin || c > limits.velocityMax || d < limits.delayMin ||
        d > limits.delayMax)
        return r;
    r.ok = true;
    r.velocity = c;
    r.probeDelay = d;
    return r;
}

bool TwoPointSetAllowed(const TwoPointReadings& r)
{
    const float minimumSpan = r.imperial ? 0.02f : 0.5f;
    // Gate A must end at or before the start of gate B, and both gates must be on.
    if (!(r.s2 - r.s1 >= minimumSpan) || !r.gateAOn || !r.gateBOn || !(r.aStart + r.aWidth <= r.bStart))
        return false;
    if (!(r.tA >= 0) || !(r.tB >= 0))
        return false;
    if (!(r.hA >= 0 && r.hA < 200) || !(r.hB >= 0 && r.hB < 200))
        return false;
    // Each echo must reach its own gate's threshold, compared by magnitude.
    return std::fabs(r.hA) >= std::fabs(r.aThreshold) && std::fabs(r.hB) >= std::fabs(r.bThreshold);
}

namespace
{
bool Within(float v, float lo, float hi)
{
    return std::isfinite(v) && v >= lo && v <= hi;
}
} // namespace

float ThicknessCalibrationVelocity(float reference, float measured, float velocity,
                                   const CalibrationLimits& limits)
{
    if (!(measured > 0) || !std::isfinite(reference) || !std::isfinite(velocity))
        return -1;
    // The velocity scales with reference over measured: a reading of 10.2 for a reference of 10.0
    // at 5900 gives 5784.3.
    const float v = reference / measured * velocity;
    return Within(v, limits.velocityMin, limits.velocityMax) ? v : -1;
}

CorrosionResult CorrosionCalibration(float reference, float t1, float t2, bool twoPoint,
                                     const CalibrationLimits& limits)
{
    CorrosionResult r;
    if (!(t2 > 0) || !std::isfinite(t2) || !std::isfinite(reference))
        return r;
    // One-point calibration leaves -1 in probeDelay; only the two-point branch sets it.
    float d = -1;
    if (twoPoint) {
        if (!(t1 >= 0) || !std::isfinite(t1))
            return r;
        d = t1 - t2;
        if (!Within(d, limits.delayMin, limits.delayMax))
            return r;
    }
    // Example: reference 10 and t2 = 4 give 10 x 2000 / 4 = 5000.
    const float c = reference * 2000.0f / t2;
    if (!Within(c, limits.velocityMin, limits.velocityMax))
        return r;
    r.ok = true;
    r.velocity = c;
    r.probeDelay = d;
    return r;
}

std::array<int, 4> SplitAxisDigits(int value)
{
    value = std::clamp(value, 0, 9999);
    std::array<int, 4> d{};
    for (int i = 0; i < 4; ++i, value /= 10)
        d[static_cast<size_t>(i)] = value % 10;
    return d;
}

int ComposeAxisValue(const std::array<int, 4>& digits, int used)
{
    int v = 0;
    // Rebuilds from the highest used digit down: {4, 3, 2, 1} with used 2 gives 34, and used 0
    // gives 0.
    for (int i = std::clamp(used, 0, 4) - 1; i >= 0; --i)
        v = v * 10 + digits[static_cast<size_t>(i)];
    return v;
}

} // namespace torvo
