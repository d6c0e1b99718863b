#include "model/ApplyParameterToInstrument.h"

#include "model/IInstrumentPort.h"
#include "model/ModelServices.h"
#include "platform/NumberFormat.h"

void ApplyParameterToInstrument(const ModelServices& services, ParamId id, float value)
{
    IInstrumentPort* port = services.Port();
    if (services.Loading() || !port)
        return;
    const int32_t rounded = torvo::RoundToInt32(value);
    switch (id) {
    case ParamId::PRF:
        port->Queue(RegisterGroup::Prf, rounded);
        break;
    case ParamId::Gain:
        port->Queue(RegisterGroup::Gain, value);
        break; // the link rounds dB x 2 itself
    case ParamId::Filter:
        port->Queue(RegisterGroup::Filter, rounded);
        break;
    case ParamId::Reject:
        port->Queue(RegisterGroup::Reject, rounded);
        break;
    case ParamId::AutoDelay:
        port->SetAutoDelay(rounded != 0 ? 1 : 0);
        break;
    default:
        break;
    }
}
