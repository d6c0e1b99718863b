#include "model/ui/CParamControl.h"

#include "model/CKamselParam.h"
#include "model/IModelHost.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ControlImages.h"
#include "shell/ui/ControlMessages.h"
#include "shell/ui/ControlPainting.h"

#include <QPainter>

#include <algorithm>

namespace
{

// The controls of the DGS view, which use the compact look on every page.
bool IsDgsViewControl(int id)
{
    return id == 1038 || id == 1039 || id == 1040 || id == 1052;
}

// One step of parameter n as the operator's step: Increment and Decrement run the model's
// change propagation.
void StepModelParam(IParamStepper& model, ParamId id, bool up)
{
    if (up)
        model.Increment(id);
    else
        model.Decrement(id);
}

} // namespace

CParamControl::CParamControl(QWidget* parent)
    : QWidget(parent), m_down(new torvo::CSmallButton(this)), m_up(new torvo::CSmallButton(this)),
      m_step(new torvo::CSmallButton(this))
{
    m_down->SetControlId(kDownButtonId);
    m_up->SetControlId(kUpButtonId);
    m_step->SetControlId(kStepButtonId);
    for (torvo::CSmallButton* button : {m_down, m_up, m_step}) {
        button->hide();
        connect(button, &torvo::CSmallButton::Message, this,
                [this](uint32_t code, quintptr wParam, qintptr) { OnButtonMessage(code, wParam); });
    }
    connect(m_up, &torvo::CSmallButton::clicked, this, [this] { OnStep(true); });
    connect(m_down, &torvo::CSmallButton::clicked, this, [this] { OnStep(false); });
    connect(m_step, &torvo::CSmallButton::clicked, this, [this] { OnStepSize(); });
    // The face covers every pixel: nothing to erase beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CParamControl::~CParamControl()
{
    // The buttons go first, while the control can still take their notices.
    delete m_up;
    delete m_step;
    delete m_down;
}

void CParamControl::Create(const QRect& rect, int controlId, bool disabledInTemplate)
{
    if (m_created) {
        setGeometry(rect);
        return;
    }
    m_id = controlId;
    m_look.compact = controls::EnvironmentOf(this).ClassicLayout() || IsDgsViewControl(controlId);
    m_look.topLine = m_look.compact && disabledInTemplate;
    // A compact control laid out disabled is shown enabled, marked by its top line instead.
    if (disabledInTemplate)
        setEnabled(m_look.compact);
    m_inCreate = true;
    setGeometry(rect);
    m_inCreate = false;
    m_created = true;
    SetButtonImages();
    m_up->SetRepeatInterval(kRepeatInterval);
    m_down->SetRepeatInterval(kRepeatInterval);
    for (torvo::CSmallButton* button : {m_down, m_up, m_step})
        button->show();
    ApplyLayout(false);
    UpdateButtons();
    Redraw();
}

void CParamControl::SetButtonImages()
{
    using namespace controls;
    if (m_look.compact) {
        m_up->SetImage(ControlImage(kImageUpCompact), 20, 25, false);
        m_down->SetImage(ControlImage(kImageDownCompact), 22, 25, false);
        SetStepImage();
    } else {
        m_up->SetImage(ControlImage(kImageUpLarge), 64, 64, true);
        m_step->SetImage(ControlImage(kImageStepLarge), 64, 64, true);
        m_down->SetImage(ControlImage(kImageDownLarge), 64, 64, true);
    }
}

void CParamControl::SetStepImage()
{
    using namespace controls;
    if (m_slot >= 0 && m_slot <= 4) {
        m_step->SetImage(ControlImage(kImageStepSlot[m_slot]), 12, 20, false);
    } else if (m_slot == 5) {
        // The classic panel and the DGS view show the level of the current step as a column of
        // bars, as large as the button takes, and follow it as the step cycles.
        const int height = std::max(20, std::min(m_step->height() - 8, (m_step->width() - 6) * 5 / 3));
        m_stepLevel = StepLevel();
        m_step->SetImage(ControlImage(kImageStepSlot[m_stepLevel]), height * 3 / 5, height, false);
    } else {
        m_step->SetImage(QImage(), 0, 0, false);
    }
}

int CParamControl::StepLevel() const
{
    if (!m_param || m_param->GetStepCount() < 1)
        return 0;
    // One bar for the finest step of up to four; five steps start from the empty column.
    const int index = m_param->GetStepIndex() + (m_param->GetStepCount() > 4 ? 0 : 1);
    return std::clamp(index, 0, 4);
}

void CParamControl::ApplyLayout(bool resized)
{
    m_layout = controls::ComputeParamControlLayout(size(), m_look, resized);
    m_down->setGeometry(m_layout.down);
    m_step->setGeometry(m_layout.step);
    m_up->setGeometry(m_layout.up);
    if (m_look.compact && m_slot == 5)
        SetStepImage();
    m_background = controls::RenderParamControlBackground(m_layout, m_look);
    m_work = m_background;
}

void CParamControl::resizeEvent(QResizeEvent*)
{
    // The creation lays out itself, and a hidden control gets its first resize only when shown:
    // only a change of size after the creation counts as a resize.
    if (!m_created || m_inCreate || size() == m_layout.size)
        return;
    ApplyLayout(true);
    Redraw();
}

void CParamControl::paintEvent(QPaintEvent*)
{
    if (m_work.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_work);
}

void CParamControl::AttachParam(CKamselParam* p)
{
    m_param = p;
    // The parameter announces value, step and state at once. An undefined one announces nothing,
    // so the buttons are set here as well.
    if (p)
        p->AttachWindow(this);
    if (m_created && m_look.compact && m_slot == 5)
        SetStepImage();
    UpdateButtons();
    Redraw();
}

void CParamControl::SetDisabled(int disabled)
{
    setEnabled(disabled == 0);
    UpdateButtons();
}

void CParamControl::SetSlot(int slot, int)
{
    m_slot = slot >= 0 && slot <= 5 ? slot : -1;
    if (m_created && m_look.compact)
        SetStepImage();
}

void CParamControl::SetHighlight(int on)
{
    const bool highlight = on != 0;
    if (highlight == m_highlight)
        return;
    m_highlight = highlight;
    Redraw();
}

void CParamControl::OnParamMessage(ParamMessage message, ParamId id)
{
    switch (message) {
    case kParamValue:
        if (m_directMode)
            emit Message(kParamValue, quintptr(Number(id)), 0);
        Redraw();
        break;
    case kParamStep:
        if (m_look.compact && m_slot == 5 && StepLevel() != m_stepLevel)
            SetStepImage();
        Redraw();
        break;
    case kParamState:
        UpdateButtons();
        break;
    }
}

void CParamControl::UpdateButtons()
{
    const uint32_t flags = m_param ? m_param->GetFlags() : 0;
    const bool live = m_param && (flags & CKamselParam::kEnabled) && isEnabled();
    m_step->setEnabled(live && m_param->HasStepChoice());
    m_up->setEnabled(live && (flags & CKamselParam::kCanStepUp));
    m_down->setEnabled(live && (flags & CKamselParam::kCanStepDown));
}

void CParamControl::OnButtonMessage(uint32_t code, quintptr wParam)
{
    const int id = int(wParam);
    if (code == controls::WM_BUTTON_RELEASED) {
        if (id == kUpButtonId)
            OnStep(true);
        else if (id == kDownButtonId)
            OnStep(false);
    }
}

void CParamControl::OnStep(bool up)
{
    if (!m_param || !(up ? m_up : m_down)->isEnabled())
        return;
    if (!m_directMode)
        StepThroughModel(up);
    else if (up)
        m_param->StepUp();
    else
        m_param->StepDown();
}

void CParamControl::OnStepSize()
{
    if (!m_param || !m_step->isEnabled())
        return;
    m_param->NextStepSize();
}

void CParamControl::StepThroughModel(bool up)
{
    const std::optional<ParamId> id = m_param->Id();
    IParamStepper* model = m_param->Stepper();
    // Without a model there is nothing to propagate through; an undefined parameter is none of
    // its parameters.
    if (!model || !id)
        return;
    StepModelParam(*model, *id, up);
}

void CParamControl::Redraw()
{
    if (!m_created)
        return;
    ++m_redrawCount;
    controls::ParamControlTexts texts;
    if (m_param) {
        texts.name = QString::fromStdU16String(m_param->GetNameText());
        texts.hasStepChoice = m_param->HasStepChoice() != 0;
        if (texts.hasStepChoice)
            texts.step = QString::fromStdU16String(m_param->GetStepText());
        texts.value = QString::fromStdU16String(m_param->GetDisplayText());
    }
    const QString face = QString::fromStdU16String(controls::EnvironmentOf(this).FaceName(0));
    const controls::CaptionCutWatch watch;
    m_work = controls::RenderParamControlFace(m_background, m_layout, m_look, m_param ? &texts : nullptr,
                                              m_highlight, face);
    m_textCut = watch.Cut();
    if (isVisible())
        repaint();
}
