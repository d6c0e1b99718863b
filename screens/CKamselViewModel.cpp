#include "screens/CKamselViewModel.h"

#include "model/ApplyParameterToInstrument.h"
#include "model/CKamsel.h"
#include "model/IAScanPainter.h"

namespace torvo
{

void CKamselViewModel::AddGain(float deltaDb)
{
    CKamselParam* gain = model_.Param(4);
    gain->SetValue(gain->GetValue() + deltaDb);
    const float value = gain->GetValue();
    // The gain register goes out with the next tick's flush.
    ApplyParameterToInstrument(4, value);
    if (model_.GetAScanMode() != 0)
        model_.SetAScanMode(0);
    if (painter_)
        painter_->SetCaptionB(gain->GetDisplayText());
    model_.NotifyParamChanged(4);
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
