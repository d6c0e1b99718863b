#pragma once
// The 51 values that the instrument-settings view draws, filled from a viewed set-up.
#include <array>
#include <cstddef>

struct InstrumentViewRecord {
    static constexpr size_t kFields = 51;
    std::array<float, kFields> values{};

    // Field n as the view numbers them, 1 to 51.
    float& Field(size_t n) { return values[n - 1]; }
    float Field(size_t n) const { return values[n - 1]; }
};
