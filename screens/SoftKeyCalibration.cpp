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
    if (!std::isfinite(s1) || !std::isfinite(s2) || !std::isfinite(tA) || !std::isfinite(tB) || tA < 0 ||
        tB < 0 || !(dt > 0) || !(s2 > s1))
        return r;
    const float c = (s2 - s1) * 2000.0f / dt;
    if (!std::isfinite(c) || c <= 0)
        return r;
    const float d = probeDelay + tA - s1 * 2000.0f / c;
    if (!std::isfinite(d) || c < limits.velocityMin || c > limits.velocityMax || d < limits.delayMin ||
        d > limits.delayMax)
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
    for (int i = std::clamp(used, 0, 4) - 1; i >= 0; --i)
        v = v * 10 + digits[static_cast<size_t>(i)];
    return v;
}

} // namespace torvo
