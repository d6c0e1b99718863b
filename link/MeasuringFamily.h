#pragma once
// The measuring family of a screen, a set-up and the instrument's acquisition: flaw detection,
// thickness or corrosion. The numbers are the instrument's and the set-up record's (its family
// field); the data loggers exist for thickness and corrosion only, and their files count those two
// from 0 (LoggerSlot). Stored numbers are converted only where they are read or written.
#include <cstddef>
#include <cstdint>
#include <optional>

enum class MeasuringFamily : uint32_t { FlawDetection = 0, Thickness = 1, Corrosion = 2 };

inline constexpr size_t kMeasuringFamilyCount = 3;

// The family a stored or received number names; none outside 0..2.
constexpr std::optional<MeasuringFamily> FamilyFromNumber(int64_t number)
{
    return number >= 0 && number <= int64_t(MeasuringFamily::Corrosion)
               ? std::optional<MeasuringFamily>(MeasuringFamily(number))
               : std::nullopt;
}

constexpr uint32_t FamilyNumber(MeasuringFamily family)
{
    return uint32_t(family);
}

// The logger's place in the files that hold both loggers (Init.ini's cursors and layouts):
// thickness 0, corrosion 1. Only the two logger families have one.
constexpr size_t LoggerSlot(MeasuringFamily logger)
{
    return logger == MeasuringFamily::Thickness ? 0 : 1;
}

// Thickness and corrosion keep their readings in a data logger; flaw detection has none.
constexpr bool HasLogger(MeasuringFamily family)
{
    return family == MeasuringFamily::Thickness || family == MeasuringFamily::Corrosion;
}
