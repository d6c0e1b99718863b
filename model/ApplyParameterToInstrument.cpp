#include "model/ApplyParameterToInstrument.h"

#include "model/IInstrumentPort.h"
#include "model/ModelParams.h"
#include "model/ModelServices.h"
#include "platform/NumberFormat.h"

#include <algorithm>
#include <iterator>

namespace
{

constexpr ParamSend kSends[] = {
    {ParamId::PRF, RegisterGroup::Prf, SendForm::kRounded, SentBy::kParameter},
    {ParamId::Gain, RegisterGroup::Gain, SendForm::kValue, SentBy::kParameter},
    {ParamId::Filter, RegisterGroup::Filter, SendForm::kRounded, SentBy::kParameter},
    {ParamId::Reject, RegisterGroup::Reject, SendForm::kRounded, SentBy::kParameter},
    {ParamId::AutoDelay, RegisterGroup::Gain, SendForm::kAutoDelayBit, SentBy::kParameter},
    {ParamId::PulseWidth, RegisterGroup::PulseWidth, SendForm::kRounded, SentBy::kReaction},
    {ParamId::FiringLevel, RegisterGroup::FiringLevel, SendForm::kRounded, SentBy::kReaction},
    {ParamId::PulserMode, RegisterGroup::PulserMode, SendForm::kPulser, SentBy::kReaction},
    {ParamId::PulseShape, RegisterGroup::PulserMode, SendForm::kPulser, SentBy::kReaction},
    // Flank and Top both give 0: the flag is only set by items this program does not offer.
    {ParamId::MeasMode, RegisterGroup::MeasModeFlag, SendForm::kAboveOne, SentBy::kReaction},
};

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
        return rounded | (shape * 2);
    case SendForm::kAboveOne:
        return rounded > 1 ? 1 : 0;
    case SendForm::kAutoDelayBit:
        return rounded != 0 ? 1 : 0;
    }
    return 0;
}

} // namespace

std::span<const ParamSend> ParamSends()
{
    return kSends;
}

const ParamSend* FindParamSend(ParamId id)
{
    const auto* row =
        std::find_if(std::begin(kSends), std::end(kSends), [id](const ParamSend& r) { return r.id == id; });
    return row == std::end(kSends) ? nullptr : row;
}

bool SentByParameter(ParamId id)
{
    const ParamSend* row = FindParamSend(id);
    return row && row->by == SentBy::kParameter;
}

double RegisterValue(const ModelParams& params, ParamId id)
{
    const ParamSend* row = FindParamSend(id);
    if (!row)
        return 0;
    if (row->form == SendForm::kPulser)
        return FormValue(row->form, params.Param(ParamId::PulserMode)->GetValue(),
                         params.Rounded(ParamId::PulseShape));
    return FormValue(row->form, params.Param(id)->GetValue(), 0);
}

void ApplyParameterToInstrument(const ModelServices& services, ParamId id, float value)
{
    IInstrumentPort* port = services.Port();
    const ParamSend* row = FindParamSend(id);
    if (services.Loading() || !port || !row || row->by != SentBy::kParameter)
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
    if (services.Loading() || !port || !row || row->form == SendForm::kAutoDelayBit)
        return;
    port->Queue(row->group, RegisterValue(params, id));
}
