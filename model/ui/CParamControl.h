#pragma once
// The widget that shows one instrument parameter (its name, step size and value with unit) with
// down, step-size and up buttons to its right. It is passive: it redraws only when its parameter
// notifies it, and its up and down buttons hand the operator's steps to the model its parameter
// belongs to, so that every step runs the model's change propagation. In direct mode it steps the parameter
// itself and passes value notices on to its parent.
//
// Two looks: the full look of the 800 x 600 screens, and the compact look used while the classic
// panel is the measuring view and for the DGS view's controls (identifiers 1038, 1039, 1040, 1052).
// The look is chosen when the control is created.
//
// Notices to the parent come through Message(code, wParam, lParam), synchronously: in direct mode
// kParamValue with the parameter number as wParam and lParam 0.
#include "model/IParamControl.h"
#include "model/IParamObserver.h"
#include "model/ui/ParamControlRender.h"

#include <QImage>
#include <QWidget>
#include <cstdint>

class CKamselParam;
namespace torvo
{
class CSmallButton;
}

class CParamControl : public QWidget, public IParamControl, public IParamObserver
{
    Q_OBJECT
  public:
    static constexpr int kUpButtonId = 8192;
    static constexpr int kStepButtonId = 8193;
    static constexpr int kDownButtonId = 8194;
    // Milliseconds between steps while the up or down button is held.
    static constexpr int kRepeatInterval = 250;

    explicit CParamControl(QWidget* parent = nullptr);
    ~CParamControl() override;

    // Creates the control at `rect` of its parent as a page lays it out: chooses the look, makes
    // the buttons, lays them out and builds the empty picture. `controlId` is the control's
    // identifier on its page; `disabledInTemplate` marks a control that its page lays out
    // disabled, which in the compact look is enabled and drawn with a line at its top edge.
    // Until then the control draws nothing. A second call only moves the control.
    void Create(const QRect& rect, int controlId = 0, bool disabledInTemplate = false);
    bool IsCreated() const { return m_created; }

    // Binds `p` (not owned) and has it announce its state at once; nullptr shows the empty
    // control with all buttons disabled. The previous parameter is not detached here.
    void AttachParam(CKamselParam* p) override;
    IParamObserver* ParamWindow() override { return this; }
    // Lets go of the parameter without drawing again, for a page that leaves its model: the face
    // stays as it is, and the control reaches the parameter no more.
    void ReleaseParam() { m_param = nullptr; }

    // Disables (non-zero) or enables the control, then sets the buttons from the parameter.
    void SetDisabled(int disabled);
    void SetDirectMode(int on) { m_directMode = on != 0; }
    // Slot 0 to 5 (else none): in the compact look, the step button's picture. The second
    // argument has no effect.
    void SetSlot(int slot, int unused = 0);
    // Compact look: draw the text area highlighted. Redraws only when it changes.
    void SetHighlight(int on);

    void OnParamMessage(ParamMessage message, ParamId id) override;

    // State views.
    CKamselParam* Param() const { return m_param; }
    int ControlId() const { return m_id; }
    bool IsCompact() const { return m_look.compact; }
    bool HasTopLine() const { return m_look.topLine; }
    int Slot() const { return m_slot; }
    bool IsDirectMode() const { return m_directMode; }
    bool IsHighlighted() const { return m_highlight; }
    const controls::ParamControlLayout& Layout() const { return m_layout; }
    // The empty control and the face last drawn (null before creation).
    const QImage& Background() const { return m_background; }
    const QImage& Face() const { return m_work; }
    // How many times the face was drawn; repaints only copy it.
    int RedrawCount() const { return m_redrawCount; }
    // The last redraw could not show the name, step or value whole.
    bool TextCut() const { return m_textCut; }
    torvo::CSmallButton& UpButton() const { return *m_up; }
    torvo::CSmallButton& StepButton() const { return *m_step; }
    torvo::CSmallButton& DownButton() const { return *m_down; }

  signals:
    void Message(uint32_t code, quintptr wParam, qintptr lParam);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void OnButtonMessage(uint32_t code, quintptr wParam);
    void OnStep(bool up);
    void OnStepSize();
    void StepThroughModel(bool up);
    void UpdateButtons();
    void SetButtonImages();
    void SetStepImage();
    // 0 to 4: the bars of the step button's picture for the current step.
    int StepLevel() const;
    void ApplyLayout(bool resized);
    void Redraw();

    bool m_highlight = false;
    CKamselParam* m_param = nullptr;
    QImage m_work;
    QImage m_background;
    torvo::CSmallButton* m_down;
    torvo::CSmallButton* m_up;
    torvo::CSmallButton* m_step;
    controls::ParamControlLook m_look;
    int m_slot = -1;
    int m_stepLevel = -1; // the level the step button shows
    bool m_directMode = false;
    controls::ParamControlLayout m_layout;
    int m_id = 0;
    bool m_created = false;
    bool m_inCreate = false;
    int m_redrawCount = 0;
    bool m_textCut = false;
};
