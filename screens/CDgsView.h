#pragma once
// The DGS view of a measuring screen, without the window: entering and leaving the model's DGS
// mode, the probe and reflector choices, the two references (calibration block, back wall) that
// lock the inputs, "Modify" that unlocks them and "Apply" that takes the curve.
#include "screens/DgsBlockCaption.h"

#include <functional>
#include <string>

class ModelDgs;
class ModelParams;

namespace torvo
{

// What the view changes on the screen.
class IDgsViewView
{
  public:
    virtual ~IDgsViewView() = default;
    // The inputs (reference buttons, the four DGS controls, both lists) enabled and "Modify" and
    // "Apply" disabled, or the other way round; the painter's gain buttons are locked while the
    // inputs are off.
    virtual void SetInputsEnabled(bool on) = 0;
    virtual void SetApplyEnabled(bool on) = 0;
    virtual void HighlightFirstControl() = 0;
    // The faces of the two reference buttons; `block` is the calibration block's caption.
    virtual void DrawPictures(const DgsBlockCaption& block) = 0;
    // The calibration-block reference could not be applied.
    virtual void ShowReferenceError() = 0;
    // Leaving: the painter's gain buttons take presses again.
    virtual void ReleaseGainLock() = 0;
};

class CDgsView
{
  public:
    // Texts by language number.
    CDgsView(IDgsViewView& view, std::function<std::u16string(int)> texts);

    // The model the view drives (not owned); none after Detach().
    void Attach(ModelDgs* dgs, const ModelParams* params);
    void Detach() { Attach(nullptr, nullptr); }

    // The model enters DGS mode with the current catalogue choice; the inputs are ready.
    void Enter();
    // The model leaves DGS mode.
    void Leave();
    bool On() const { return m_on; }

    void OnProbeSelected();
    void OnDiameterSelected();
    void OnEquivalentReference();
    void OnBackwallReference();
    void OnModify();
    void OnApply();

  private:
    bool Active() const { return m_on && m_dgs; }
    void DrawPictures();

    IDgsViewView& m_view;
    std::function<std::u16string(int)> m_texts;
    ModelDgs* m_dgs = nullptr;
    const ModelParams* m_params = nullptr;
    bool m_on = false;
};

} // namespace torvo
