#pragma once
// What the DAC curve does: nothing (off), it is drawn with its offset curves (DAC), or it is turned
// into gain factors that flatten the live trace (TCG). The numbers are the items of the DACMode
// list parameter, as the set-up record and the remote peer hold them; they are converted only
// where a parameter value is read or set.
#include <cstdint>
#include <optional>

enum class DacMode : uint32_t { Off = 0, Dac = 1, Tcg = 2 };

inline constexpr uint32_t kDacModeCount = 3;

// The mode a list item names; none outside 0..2.
constexpr std::optional<DacMode> DacModeFromNumber(int64_t number)
{
    return number >= 0 && number <= int64_t(DacMode::Tcg) ? std::optional<DacMode>(DacMode(number))
                                                          : std::nullopt;
}

constexpr uint32_t DacModeNumber(DacMode mode)
{
    return uint32_t(mode);
}
