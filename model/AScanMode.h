#pragma once
// What the A-scan shows: the live trace, a frozen one, the highest trace since (peak hold), or that
// peak held with the gates evaluated in software. The numbers are the ones the remote peer sends in
// its run-state command and reads in the settings summary; they are converted only there.
#include <cstdint>
#include <optional>

enum class AScanMode : uint32_t { Live = 0, Frozen = 1, PeakHold = 2, Held = 3 };

// The mode a received number names; none outside 0..3.
constexpr std::optional<AScanMode> AScanModeFromNumber(uint32_t number)
{
    return number <= uint32_t(AScanMode::Held) ? std::optional<AScanMode>(AScanMode(number)) : std::nullopt;
}

constexpr uint32_t AScanModeNumber(AScanMode mode)
{
    return uint32_t(mode);
}

// Peak hold and held: the trace is the peak of what came in, its gates evaluated in software.
constexpr bool IsPeakHeld(AScanMode mode)
{
    return mode == AScanMode::PeakHold || mode == AScanMode::Held;
}
