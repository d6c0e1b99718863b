#pragma once
// The painter's and the readout panel's calls into the current set-up model.
#include "screens/IAScanPainterModel.h"
#include "screens/MeasGridLayout.h"

class CKamsel;
class IAScanPainter;

namespace torvo
{

class CKamselViewModel final : public IAScanPainterModel, public IMeasGridModel
{
  public:
    explicit CKamselViewModel(CKamsel& model) : model_(model) {}

    // IAScanPainterModel
    void AddGain(float deltaDb) override;
    void SetGateFromScreen(int gate, float start, float width, int level) override;
    void SetAScanMode(int mode, int unused) override;
    float GetParamValue(int number) override;

    // IMeasGridModel
    std::u16string GetCaption(int i) override;

    // Where the painter sends the new gain caption (the painter's own SetCaptionB).
    void SetGainCaptionSink(::IAScanPainter* painter) { painter_ = painter; }

  private:
    CKamsel& model_;
    ::IAScanPainter* painter_ = nullptr;
};

} // namespace torvo
