#pragma once
// Queues the register write of the few parameters that map to one register group each
// (PRF, Gain, Filter, Reject; AutoDelay is written at once) to the services' instrument.
// Nothing while the services are loading.
#include <cstdint>

class ModelServices;

void ApplyParameterToInstrument(const ModelServices& services, int32_t number, float value);
