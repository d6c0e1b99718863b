#include "model/ApplyParameterToInstrument.h"

#include "model/IInstrumentPort.h"
#include "model/ModelGlobals.h"
#include "platform/NumberFormat.h"

void ApplyParameterToInstrument(int32_t number, float value)
{
    IInstrumentPort* port = ModelInstrumentPort();
    if (torvo::LoadingFlag || !port)
        return;
    const int32_t rounded = torvo::RoundToInt32(value);
    switch (number) {
    case 3:
        port->Queue(RegisterGroup::Prf, rounded);
        break;
    case 4:
        port->Queue(RegisterGroup::Gain, value);
        break; // the link rounds dB x 2 itself
    case 6:
        port->Queue(RegisterGroup::Filter, rounded);
        break;
    case 10:
        port->Queue(RegisterGroup::Reject, rounded);
        break;
    case 35:
        port->SetAutoDelay(rounded != 0 ? 1 : 0);
        break;
    default:
        break;
    }
}
