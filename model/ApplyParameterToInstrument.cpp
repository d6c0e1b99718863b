/*
 * Forms each parameter's register value by the SendForm of its row in the change table and hands
 * it to the instrument port. Rows of the kAutoDelayBit form go straight to SetAutoDelay; every
 * other row is queued by register group for the next flush. Loading services, a missing port or a
 * parameter without a row send nothing.
 */
#include "model/ApplyParameterToInstrument.h"

#include "model/IInstrumentPort.h"
#include "model/ModelParams.h"
#include "model/ModelServices.h"
#include "platform/NumberFormat.h"

namespace
{

// A row's register value from its own parameter's value; kPulser takes PulseShape from `shape`.
double FormValue(SendForm form, float value, int32_t shape)
{
    const int32_t rounded = torvo::RoundToInt32(value);
    switch (form) {
    case SendForm::kValue:
        return value;
    case SendForm::kRounded:
        return rounded;
    case SendForm::kPulser:
        // Mode in bit 0, shape in bit 1: mode 1 with shape 1 gives 1 | 2 = 3.
        return rounded | (shape * 2);
    case SendForm::kAboveOne:
        // Measuring mode 2 gives 1, mode 1 or 0 gives 0.
        return rounded > 1 ? 1 : 0;
    case SendForm::kAutoDelayBit:
        return rounded != 0 ? 1 : 0;
    }
    return 0;
}

bool SendsItself(const ParamSend& send)
{
    return send.by == SentBy::kParameter || send.by == SentBy::kParameterAndReaction;
}

} // namespace

bool SentByParameter(ParamId id)
{
    const ParamSend* send = FindParamSend(id);
    return send && SendsItself(*send);
}

double RegisterValue(const ModelParams& params, ParamId id)
{
    const ParamSend* row = FindParamSend(id);
    if (!row)
        return 0;
    // A pulser row always reads PulserMode, whichever parameter asked, so the value carries both
    // mode and shape.
    if (row->form == SendForm::kPulser)
        return FormValue(row->form, params.Param(ParamId::PulserMode)->GetValue(),
                         params.Rounded(ParamId::PulseShape));
    return FormValue(row->form, params.Param(id)->GetValue(), 0);
}

void ApplyParameterToInstrument(const ModelServices& services, ParamId id, float value)
{
    IInstrumentPort* port = services.Port();
    const ParamSend* row = FindParamSend(id);
    if (services.Loading() || !port || !row || !SendsItself(*row))
        return;
    const double v = FormValue(row->form, value, 0);
    if (row->form == SendForm::kAutoDelayBit)
        port->SetAutoDelay(static_cast<int32_t>(v));
    else
        port->Queue(row->group, v);
}

void QueueParameter(const ModelServices& services, IInstrumentPort* port, const ModelParams& params,
                    ParamId id)
{
    const ParamSend* row = FindParamSend(id);
    // The auto-delay bit is a control-register bit, not a register group, so it cannot be queued.
    if (services.Loading() || !port || !row || row->form == SendForm::kAutoDelayBit)
        return;
    port->Queue(row->group, RegisterValue(params, id));
}
