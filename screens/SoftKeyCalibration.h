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

// A logger axis value as four decimal digits, units first.
std::array<int, 4> SplitAxisDigits(int value);
// The value of the first `used` digits (the ones whose statics are shown).
int ComposeAxisValue(const std::array<int, 4>& digits, int used);
inline int DigitUp(int d) { return (d + 1) % 10; }
inline int DigitDown(int d) { return d == 0 ? 9 : d - 1; }

} // namespace torvo
