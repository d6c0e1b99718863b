#include "screens/CKamselViewModel.h"

#include "model/CKamsel.h"
#include "model/IAScanPainter.h"

namespace torvo
{

void CKamselViewModel::AddGain(float deltaDb)
{
    model_.AddGain(deltaDb);
}

void CKamselViewModel::SetGateFromScreen(int gate, float start, float width, int level)
{
    if (gate == 0 || gate == 1)
        model_.SetGateFromScreen(gate, start, width, static_cast<float>(level));
}

void CKamselViewModel::SetAScanMode(int mode, int unused)
{
    if (mode >= 0 && mode <= 3)
        model_.SetAScanMode(static_cast<uint32_t>(mode), unused);
}

float CKamselViewModel::GetParamValue(int number)
{
    if (number < 0 || number >= CKamsel::kParamCount)
        return 0;
    return model_.Param(number)->GetValue();
}

std::u16string CKamselViewModel::GetCaption(int i)
{
    const std::u16string* text = model_.GetCaption(i);
    return text ? *text : std::u16string();
}

} // namespace torvo
