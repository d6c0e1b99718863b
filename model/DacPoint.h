#pragma once
#include <cstdint>

// One point of a DAC table or of a DGS curve.
struct DacPoint {
    float time = 0;        // µs
    float gain = 0;        // dB at capture
    int16_t amplitude = 0; // 511 = full screen height
    int16_t reserved = 0;
};
static_assert(sizeof(DacPoint) == 12);
