/*
 * A thin adapter: the painter's gain, gate and mode calls go straight to the parameter editing,
 * readouts come from ModelParams and captions come from ModelMeasurement.
 */
#include "screens/CKamselViewModel.h"

#include "model/IAScanPainter.h"
#include "model/IParamEditing.h"
#include "model/ModelMeasurement.h"
#include "model/ModelParams.h"

namespace torvo
{

void CKamselViewModel::AddGain(float deltaDb)
{
    m_editing.AddGain(deltaDb);
}

void CKamselViewModel::SetGateFromScreen(int gate, float start, float width, int level)
{
    // Only gates 0 and 1 are passed on; any other gate number is dropped.
    if (gate == 0 || gate == 1)
        m_editing.SetGateFromScreen(gate, start, width, static_cast<float>(level));
}

void CKamselViewModel::SetAScanMode(AScanMode mode)
{
    m_editing.SetAScanMode(mode);
}

float CKamselViewModel::GetParamValue(ParamId id)
{
    return m_params.Param(id)->GetValue();
}

std::u16string CKamselViewModel::GetCaption(int i)
{
    const std::u16string* text = m_measurement.GetCaption(i);
    // A caption the measurement does not have comes back as an empty string.
    return text ? *text : std::u16string();
}

} // namespace torvo
