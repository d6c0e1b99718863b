/*
 * Maps the peer's numeric parameter codes to instrument parameters and conditions the values the
 * peer sends. Each row's code equals its position in the table, so a code is looked up by bounds
 * check and index, while a parameter's code is found by scanning the rows. ConditionValue takes a
 * looked-up row and the model's measuring family and returns the value to set, or none when the
 * request is to be ignored.
 */
#include "torvo/RemoteParameterCodes.h"

#include "shell/AppFunctions.h"

#include <cmath>

namespace remote
{

// code, parameter, what happens to a value from the peer
const ParameterCode kParameterCodes[kParameterCodeCount] = {
    {0, ParamId::Gain, ValueRule::AsSent},
    {1, ParamId::DisplayDelay, ValueRule::AsSent},
    {2, ParamId::Range, ValueRule::AsSent},
    {3, ParamId::USVelocity, ValueRule::AsSent},
    {4, ParamId::Display, ValueRule::AsSent},
    {5, ParamId::aSwitch, ValueRule::FlawOnlyRounded},
    {6, ParamId::aStart, ValueRule::AsSent},
    {7, ParamId::aWidth, ValueRule::AsSent},
    {8, ParamId::aThreshold, ValueRule::Rounded},
    {9, ParamId::bSwitch, ValueRule::FlawOnlyRounded},
    {10, ParamId::bStart, ValueRule::FlawOnly},
    {11, ParamId::bWidth, ValueRule::FlawOnly},
    {12, ParamId::bThreshold, ValueRule::FlawOnlyRounded},
    {13, ParamId::Filter, ValueRule::FlawOnlyRounded},
    {14, ParamId::Thickness, ValueRule::FlawOnly},
    {15, ParamId::Diameter, ValueRule::FlawOnly},
    {16, ParamId::Angle, ValueRule::FlawOnlyRounded},
    {17, ParamId::xVal, ValueRule::FlawOnly},
    {18, ParamId::PulserMode, ValueRule::FlawOnlyRounded},
    {19, ParamId::PulseWidth, ValueRule::TenNanosecondSteps},
    {20, ParamId::ProbeDelay, ValueRule::NotInThickness},
    {21, ParamId::MeasMode, ValueRule::FlawOnlyRounded},
    {22, ParamId::PRF, ValueRule::Rounded},
    {23, ParamId::FiringLevel, ValueRule::Rounded},
};

// Relies on row i holding code i; a row out of order would make this index return another
// parameter.
const ParameterCode* FindByCode(int code)
{
    if (code < 0 || code >= kParameterCodeCount)
        return nullptr;
    return &kParameterCodes[code];
}

// The first matching row wins, so a parameter listed twice would report its lower code.
std::optional<int16_t> CodeForParameter(int number)
{
    for (const ParameterCode& row : kParameterCodes)
        if (Number(row.parameter) == number)
            return row.code;
    return std::nullopt;
}

std::optional<float> ConditionValue(const ParameterCode& row, MeasuringFamily family, float value)
{
    // A NaN or an infinity would pass every limit check of the model unclamped.
    if (!std::isfinite(value))
        return std::nullopt;
    // Only flaw detection takes the FlawOnly rules; any other family makes them return none.
    const bool flaw = family == MeasuringFamily::FlawDetection;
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
        // Divides in double before rounding, then scales back: a sent 47 becomes 4.7, rounds to 5
        // and is set as 50.
        return float(torvo::RoundHalfAway(double(value) / 10.0)) * 10.0f;
    case ValueRule::NotInThickness:
        // Thickness is the only family that ignores it; every other family gets the value as sent.
        if (family == MeasuringFamily::Thickness)
            return std::nullopt;
        return value;
    }
    // Reached only for a rule value the switch does not name.
    return std::nullopt;
}

} // namespace remote
