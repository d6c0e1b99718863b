#pragma once
// Arithmetic behind the soft keys that needs no window: the two-point flaw calibration and the
// logger cell cursor's digits.
#include <array>

namespace torvo
{

struct CalibrationLimits {
    float velocityMin = 0, velocityMax = 0;
    float delayMin = 0, delayMax = 0;
};

struct TwoPointResult {
    bool ok = false; // false: no usable result, nothing may be applied
    float velocity = 0;
    float probeDelay = 0;
};

// Sound paths s1 < s2 of two known reflectors, their echo times tA, tB (µs) and the probe delay in
// use. Equal echo times, a lost echo or a result outside the limits is refused, never infinity.
TwoPointResult TwoPointFlawCalibration(float s1, float s2, float tA, float tB, float probeDelay,
                                       const CalibrationLimits& limits);

// What decides whether the two-point flaw calibration's "SET" may be pressed: the two sound paths, the
// two gates and the echoes they hold.
struct TwoPointReadings {
    float s1 = 0, s2 = 0;
    bool imperial = false;
    bool gateAOn = false, gateBOn = false;
    float aStart = 0, aWidth = 0, bStart = 0;
    float tA = -1, tB = -1; // echo times in the gates, µs
    float hA = -1, hB = -1; // echo heights, % of the screen
    float aThreshold = 0, bThreshold = 0;
};
bool TwoPointSetAllowed(const TwoPointReadings& r);

// The thickness calibration: the velocity that makes the measured thickness read as the reference
// thickness; -1 when there is no reading or the result lies outside the velocity limits.
float ThicknessCalibrationVelocity(float reference, float measured, float velocity,
                                   const CalibrationLimits& limits);

// The corrosion calibrations from the first-echo time t1 and the echo-to-echo time t2 (µs, -1 when
// absent). Two-point: probe delay t1 - t2 and velocity reference x 2000 / t2, both within limits.
// One-point: the velocity only (the probe delay is left as it is).
struct CorrosionResult {
    bool ok = false;
    float velocity = -1;
    float probeDelay = -1;
};
CorrosionResult CorrosionCalibration(float reference, float t1, float t2, bool twoPoint,
                                     const CalibrationLimits& limits);

// A logger axis value as four decimal digits, units first.
std::array<int, 4> SplitAxisDigits(int value);
// The value of the first `used` digits (the ones whose statics are shown).
int ComposeAxisValue(const std::array<int, 4>& digits, int used);
inline int DigitUp(int d)
{
    return (d + 1) % 10;
}
inline int DigitDown(int d)
{
    return d == 0 ? 9 : d - 1;
}

} // namespace torvo
