#include "model/ApplyParameterToInstrument.h"

#include "model/IInstrumentPort.h"
#include "model/ModelServices.h"
#include "model/ParamId.h"
#include "platform/NumberFormat.h"

void ApplyParameterToInstrument(const ModelServices& services, int32_t number, float value)
{
    IInstrumentPort* port = services.Port();
    if (services.Loading() || !port)
        return;
    const int32_t rounded = torvo::RoundToInt32(value);
    switch (static_cast<ParamId>(number)) {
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
