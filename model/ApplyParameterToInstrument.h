#pragma once
// Queues the register write of the few parameters that map to one register group each
// (PRF, Gain, Filter, Reject; AutoDelay is written at once) to the services' instrument.
// Nothing while the services are loading.
#include "model/ParamId.h"

class ModelServices;

void ApplyParameterToInstrument(const ModelServices& services, ParamId id, float value);
