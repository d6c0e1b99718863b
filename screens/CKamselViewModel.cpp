#include "screens/CKamselViewModel.h"

#include "model/CKamsel.h"
#include "model/IAScanPainter.h"

namespace torvo
{

void CKamselViewModel::AddGain(float deltaDb)
{
    m_model.AddGain(deltaDb);
}

void CKamselViewModel::SetGateFromScreen(int gate, float start, float width, int level)
{
    if (gate == 0 || gate == 1)
        m_model.SetGateFromScreen(gate, start, width, static_cast<float>(level));
}

void CKamselViewModel::SetAScanMode(AScanMode mode)
{
    m_model.SetAScanMode(mode);
}

float CKamselViewModel::GetParamValue(ParamId id)
{
    return m_model.Params().Param(id)->GetValue();
}

std::u16string CKamselViewModel::GetCaption(int i)
{
    const std::u16string* text = m_model.Measurement().GetCaption(i);
    return text ? *text : std::u16string();
}

} // namespace torvo
