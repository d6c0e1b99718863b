#pragma once
// The painter's and the readout panel's calls into the current set-up model.
#include "screens/IAScanPainterModel.h"
#include "screens/MeasGridLayout.h"

class CKamsel;

namespace torvo
{

class CKamselViewModel final : public IAScanPainterModel, public IMeasGridModel
{
  public:
    explicit CKamselViewModel(CKamsel& model) : m_model(model) {}

    // IAScanPainterModel
    void AddGain(float deltaDb) override;
    void SetGateFromScreen(int gate, float start, float width, int level) override;
    void SetAScanMode(AScanMode mode) override;
    float GetParamValue(ParamId id) override;

    // IMeasGridModel
    std::u16string GetCaption(int i) override;

  private:
    CKamsel& m_model;
};

} // namespace torvo
