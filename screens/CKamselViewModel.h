/*
 * Serves the A-scan painter's model interface and the measurement grid's caption interface from
 * three model objects held by reference. Because nothing is copied or owned, the editing,
 * parameter and measurement objects given to the constructor must outlive the view model.
 */
#pragma once
// The painter's and the readout panel's calls into the current set-up model.
#include "screens/IAScanPainterModel.h"
#include "screens/MeasGridLayout.h"

class IParamEditing;
class ModelMeasurement;
class ModelParams;

namespace torvo
{

class CKamselViewModel final : public IAScanPainterModel, public IMeasGridModel
{
  public:
    CKamselViewModel(IParamEditing& editing, ModelParams& params, ModelMeasurement& measurement)
        : m_editing(editing), m_params(params), m_measurement(measurement)
    {
    }

    // IAScanPainterModel
    void AddGain(float deltaDb) override;
    void SetGateFromScreen(int gate, float start, float width, int level) override;
    void SetAScanMode(AScanMode mode) override;
    float GetParamValue(ParamId id) override;

    // IMeasGridModel
    std::u16string GetCaption(int i) override;

  private:
    IParamEditing& m_editing;
    ModelParams& m_params;
    ModelMeasurement& m_measurement;
};

} // namespace torvo
