#include "shell/app/RemoteParameterCodes.h"

#include "shell/base/AppFunctions.h"

#include <cmath>

namespace remote
{

// code, parameter number, what happens to a value from the peer
const ParameterCode kParameterCodes[kParameterCodeCount] = {
    {0, 4, ValueRule::AsSent},              // Gain
    {1, 9, ValueRule::AsSent},              // DisplayDelay
    {2, 8, ValueRule::AsSent},              // Range
    {3, 7, ValueRule::AsSent},              // USVelocity
    {4, 11, ValueRule::AsSent},             // Display
    {5, 14, ValueRule::FlawOnlyRounded},    // aSwitch
    {6, 13, ValueRule::AsSent},             // aStart
    {7, 15, ValueRule::AsSent},             // aWidth
    {8, 16, ValueRule::Rounded},            // aThreshold
    {9, 18, ValueRule::FlawOnlyRounded},    // bSwitch
    {10, 17, ValueRule::FlawOnly},          // bStart
    {11, 19, ValueRule::FlawOnly},          // bWidth
    {12, 20, ValueRule::FlawOnlyRounded},   // bThreshold
    {13, 6, ValueRule::FlawOnlyRounded},    // Filter
    {14, 41, ValueRule::FlawOnly},          // Thickness
    {15, 42, ValueRule::FlawOnly},          // Diameter
    {16, 28, ValueRule::FlawOnlyRounded},   // Angle
    {17, 40, ValueRule::FlawOnly},          // xVal
    {18, 5, ValueRule::FlawOnlyRounded},    // PulserMode
    {19, 2, ValueRule::TenNanosecondSteps}, // PulseWidth
    {20, 12, ValueRule::NotInThickness},    // ProbeDelay
    {21, 27, ValueRule::FlawOnlyRounded},   // MeasMode
    {22, 3, ValueRule::Rounded},            // PRF
    {23, 32, ValueRule::Rounded},           // FiringLevel
};

const ParameterCode* FindByCode(int code)
{
    if (code < 0 || code >= kParameterCodeCount)
        return nullptr;
    return &kParameterCodes[code];
}

std::optional<int16_t> CodeForParameter(int number)
{
    for (const ParameterCode& row : kParameterCodes)
        if (row.parameter == number)
            return row.code;
    return std::nullopt;
}

std::optional<float> ConditionValue(const ParameterCode& row, int family, float value)
{
    // A NaN or an infinity would pass every limit check of the model unclamped.
    if (!std::isfinite(value))
        return std::nullopt;
    const bool flaw = family == 0;
    switch (row.rule) {
    case ValueRule::AsSent:
        return value;
    case ValueRule::Rounded:
        return float(torvo::RoundHalfAway(value));
    case ValueRule::FlawOnly:
        if (!flaw)
            return std::nullopt;
        return value;
    case ValueRule::FlawOnlyRounded:
        if (!flaw)
            return std::nullopt;
        return float(torvo::RoundHalfAway(value));
    case ValueRule::TenNanosecondSteps:
        return float(torvo::RoundHalfAway(double(value) / 10.0)) * 10.0f;
    case ValueRule::NotInThickness:
        if (family == 1)
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

} // namespace remote
