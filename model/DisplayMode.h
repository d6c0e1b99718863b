#pragma once
// How the trace is rectified: the full wave, the positive or the negative half wave, or the
// unrectified RF signal around a zero line. The numbers are the items of the Display list
// parameter, as the set-up record and the remote payloads hold them; the instrument gets its own
// display code for each (ModelGates::SendDisplayMode), and the painter draws by the same mode.
// They are converted only where a parameter value is read or set, or a payload is written.
#include <cstdint>

enum class DisplayMode : uint32_t { Full = 0, PosHalf = 1, NegHalf = 2, Rf = 3 };

// The display a list item names. A number beyond the list takes its nearer end, as the list
// parameter clamps what it is given.
constexpr DisplayMode DisplayModeFromNumber(int64_t number)
{
    return number <= 0                          ? DisplayMode::Full
           : number >= int64_t(DisplayMode::Rf) ? DisplayMode::Rf
                                                : DisplayMode(number);
}

constexpr uint32_t DisplayModeNumber(DisplayMode mode)
{
    return uint32_t(mode);
}
