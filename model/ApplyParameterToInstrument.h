#pragma once
#include <cstdint>

// Queues the register write of the few parameters that map to one register group each
// (PRF, Gain, Filter, Reject; AutoDelay is written at once). Nothing while LoadingFlag is set.
void ApplyParameterToInstrument(int32_t number, float value);
