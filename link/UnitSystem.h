#pragma once
// The unit system of the instrument, a set-up and its model: metric (mm, m/s) or imperial (in,
// in/ms). The numbers are the ones Init.ini, the set-up record's unit byte and the remote payloads
// hold; any non-zero stored flag reads as imperial, as the instrument reads it. Stored numbers are
// converted only where they are read or written.
#include <cstdint>

enum class UnitSystem : uint32_t { Metric = 0, Imperial = 1 };

constexpr UnitSystem UnitSystemFromFlag(int64_t flag)
{
    return flag != 0 ? UnitSystem::Imperial : UnitSystem::Metric;
}

constexpr uint32_t UnitSystemFlag(UnitSystem units)
{
    return uint32_t(units);
}
