#pragma once
// The one table of what a change of a parameter sends to the instrument: per parameter, the
// register group, how its value is formed, and who sends it. The parameter itself sends every
// change of its value (ApplyParameterToInstrument, the catalogue's "send"); the others go out from
// the model's reaction to a change (QueueParameter), which also recomputes what depends on it (the
// reaction tables in CKamselChange.cpp). Range, delay, display code and gates are formed from
// several parameters by ModelGates. Nothing is sent while the services are loading.
#include "link/RegisterTable.h"
#include "model/ParamId.h"

#include <cstdint>
#include <span>

class IInstrumentPort;
class ModelParams;
class ModelServices;

enum class SentBy : uint8_t { kParameter, kReaction };

enum class SendForm : uint8_t {
    kValue,        // as it is (the link rounds dB x 2 itself)
    kRounded,      // rounded half away from zero
    kPulser,       // PulserMode in bit 0, PulseShape in bit 1
    kAboveOne,     // 1 for a value above 1, else 0
    kAutoDelayBit, // the control register's auto-delay bit, written at once (no group)
};

struct ParamSend {
    ParamId id;
    RegisterGroup group; // unused for kAutoDelayBit
    SendForm form;
    SentBy by;
};

std::span<const ParamSend> ParamSends();
// The row of a parameter; none for a parameter that sends nothing by itself.
const ParamSend* FindParamSend(ParamId id);
// Whether the parameter itself sends every change of its value.
bool SentByParameter(ParamId id);
// The register value of a parameter's row from the current parameters (0 for none).
double RegisterValue(const ModelParams& params, ParamId id);

// The parameter's own send of a new value.
void ApplyParameterToInstrument(const ModelServices& services, ParamId id, float value);
// Queues the parameter's register group as the table forms it from the current parameters; `port`
// nullptr or loading sends nothing.
void QueueParameter(const ModelServices& services, IInstrumentPort* port, const ModelParams& params,
                    ParamId id);
