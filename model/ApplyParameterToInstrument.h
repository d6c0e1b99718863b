#pragma once
// A parameter's register group on its way to the instrument, as the change table (ParamChangeTable)
// says: the parameter itself sends every change of its value (ApplyParameterToInstrument, the
// catalogue's "sends"); the model's reaction to a change queues the others (QueueParameter); the
// full push forms each group's value from the current parameters (RegisterValue). Nothing is sent
// while the services are loading.
#include "model/ParamChangeTable.h"

class IInstrumentPort;
class ModelParams;
class ModelServices;

// Whether the parameter itself sends every change of its value.
bool SentByParameter(ParamId id);
// The register value of a parameter's send from the current parameters (0 for none).
double RegisterValue(const ModelParams& params, ParamId id);

// The parameter's own send of a new value.
void ApplyParameterToInstrument(const ModelServices& services, ParamId id, float value);
// Queues the parameter's register group as its send forms it from the current parameters; `port`
// nullptr or loading sends nothing.
void QueueParameter(const ModelServices& services, IInstrumentPort* port, const ModelParams& params,
                    ParamId id);
