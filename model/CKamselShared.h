#pragma once
// What the source files of CKamsel share: rounding to the nearest whole number, and the values that
// more than one of them tests.
#include "platform/NumberFormat.h"

#include <cstdint>

namespace kamsel
{

inline int32_t Round(double x)
{
    return torvo::RoundToInt32(x);
}

inline constexpr float kDbmmOff = 0.0009f; // any DBMM up to this counts as off

} // namespace kamsel
