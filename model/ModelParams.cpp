/*
 * Implements the parameter store. Construction gives every parameter the shared stepper, DefineAll
 * hands the whole array to the catalogue, value reads are rounded, and list values are turned into
 * modes. Notices go to the single observer window; setting a window announces six parameters at
 * once so a new screen starts from their present values, and with no window nothing is announced.
 */
#include "model/ModelParams.h"

#include "model/IModelHost.h"
#include "platform/NumberFormat.h"

namespace
{

// Parameters that SetNotifyWindow announces at once, in this order.
constexpr ParamId kAnnounced[] = {ParamId::PulserMode, ParamId::AlarmSwitchA, ParamId::AlarmSwitchB,
                                  ParamId::DACMode,    ParamId::Display,      ParamId::MeasValue};

} // namespace

ModelParams::ModelParams(IParamStepper& stepper)
{
    for (CKamselParam& p : m_params)
        p.SetStepper(&stepper);
}

void ModelParams::DefineAll(const ParamCatalogue::Conditions& c, const ModelServices& services)
{
    ParamCatalogue::DefineAll(m_params, c, services);
}

int ModelParams::Rounded(ParamId id) const
{
    return torvo::RoundToInt32(Param(id)->GetValue());
}

// Both lists hold only the items of their enums; an undefined parameter reads as item 0.
DisplayMode ModelParams::GetDisplayMode() const
{
    return DisplayModeFromNumber(Rounded(ParamId::Display));
}

DacMode ModelParams::GetDacMode() const
{
    // An item number that DacModeFromNumber does not know reads as Off.
    return DacModeFromNumber(Rounded(ParamId::DACMode)).value_or(DacMode::Off);
}

void ModelParams::SetNotifyWindow(IParamObserver* window)
{
    m_notifyWindow = ObserverRef(window);
    if (!m_notifyWindow.Get())
        return;
    for (ParamId id : kAnnounced)
        NotifyParamChanged(id);
}

void ModelParams::NotifyParamChanged(ParamId id) const
{
    m_notifyWindow.Send(kParamValue, id);
}

void ModelParams::NotifyAScanModeChanged() const
{
    m_notifyWindow.SendAScanModeChanged();
}
