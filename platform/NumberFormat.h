#pragma once
// Numbers shown to the operator or sent to the instrument as text. printf rounds ties to even
// (2.5 -> "2"); the instrument and its earlier software round halves away from zero, so every
// shown or sent number goes through here instead.
#include <cstdint>
#include <string>

namespace torvo
{

// `value` rounded half away from zero on its exact binary value, to `decimals` places (0..15),
// in the "C" locale ("-0" never appears: a result that rounds to zero is "0", "0.00"...).
// NaN gives "nan", infinities "inf" and "-inf".
std::string FormatFixed(double value, int decimals);

// Rounds half away from zero to an integer and saturates to the 32-bit range; NaN gives 0.
int32_t RoundToInt32(double value);

} // namespace torvo
