#include "screens/ui/CDACCurveDlg.h"

#include "model/CKamselParam.h"
#include "model/IModelParts.h"
#include "model/IModelSource.h"
#include "model/ModelParams.h"
#include "model/ui/CParamControl.h"
#include "platform/qt/MessageEvent.h"
#include "shell/CLDBReader.h"
#include "shell/KeypadHook.h"
#include "shell/WindowMessages.h"

#include <QKeyEvent>
#include <QPalette>

namespace
{

constexpr QColor kDialogBackground(228, 240, 255);
constexpr int kTitleText = 41; // "DAC Curve"

// Where `w` lies on the screen: a window by its frame, a child by its client area.
QRect ScreenRect(const QWidget& w)
{
    return w.isWindow() ? w.frameGeometry() : QRect(w.mapToGlobal(QPoint(0, 0)), w.size());
}

} // namespace

CDACCurveDlg::CDACCurveDlg(const IModelSource& models, const torvo::CLDBReader& language, KeypadState& keypad,
                           QWidget* owner)
    : QDialog(owner), m_models(models), m_language(language), m_keypad(keypad), m_owner(owner)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kDialogBackground);
    setPalette(pal);
    setAutoFillBackground(true);
    for (CParamControl*& control : m_controls)
        control = new CParamControl(this);
}

CDACCurveDlg::~CDACCurveDlg()
{
    if (HasWindow()) {
        Unbind();
        m_keypad.suspended = false;
    }
}

void CDACCurveDlg::SetOwner(QWidget* owner)
{
    if (HasWindow() || owner == m_owner)
        return;
    m_owner = owner;
    // A popup of its owner: kept above it and taken down with it.
    setParent(owner, windowFlags());
}

bool CDACCurveDlg::Create()
{
    if (HasWindow())
        return false;
    OnInitDialog();
    show();
    // Shown, the window knows its frame: place it again so the frame, not the client area, sits
    // on the owner's corner.
    PlaceOnOwner();
    raise();
    activateWindow();
    return true;
}

void CDACCurveDlg::OnInitDialog()
{
    m_state = State::Open;
    // The keypad emulation passes every key on while the popup is up.
    m_keypad.suspended = true;
    resize(kClientWidth, kClientHeight);
    PlaceOnOwner();
    for (size_t i = 0; i < m_controls.size(); ++i)
        m_controls[i]->Create(QRect(0, kControlHeight * int(i), kClientWidth, kControlHeight),
                              kControlIds[i]);
    Bind();
    setWindowTitle(QString::fromStdU16String(m_language.GetText(kTitleText, true)));
}

void CDACCurveDlg::PlaceOnOwner()
{
    if (!m_owner)
        return;
    const QSize frame = frameGeometry().size() - geometry().size() + size();
    move(BottomRightOn(ScreenRect(*m_owner), frame));
}

QPoint CDACCurveDlg::BottomRightOn(const QRect& ownerRect, QSize frameSize)
{
    return QPoint(ownerRect.x() + ownerRect.width() - frameSize.width(),
                  ownerRect.y() + ownerRect.height() - frameSize.height());
}

void CDACCurveDlg::Bind()
{
    m_boundModel = m_models.CurrentModel();
    for (size_t i = 0; i < m_controls.size(); ++i) {
        CParamControl* control = m_controls[i];
        // Each step goes through the model, whose propagation moves the painter's curve.
        control->SetDirectMode(0);
        if (!m_boundModel) {
            control->AttachParam(nullptr);
            continue;
        }
        CKamselParam* p = m_boundModel->Params().Param(kParams[i]);
        control->AttachParam(p);
        p->AttachWindow(control->ParamWindow());
    }
}

void CDACCurveDlg::Unbind()
{
    for (CParamControl* control : m_controls)
        control->AttachParam(nullptr);
    // A model that was replaced meanwhile took its bindings with it.
    if (m_boundModel && m_boundModel == m_models.CurrentModel())
        for (ParamId id : kParams)
            m_boundModel->Params().Param(id)->AttachWindow(nullptr);
    m_boundModel = nullptr;
}

void CDACCurveDlg::Closing()
{
    // Enter, Esc and the loss of activation can all arrive before the window goes: only the first
    // asks for it, so a later popup is never taken down by an earlier request.
    if (m_state != State::Open)
        return;
    m_state = State::Closing;
    Unbind();
    torvo::PostWindowMessage(this, {WM_PANEL_CLOSE, 0, 0});
}

void CDACCurveDlg::DestroyWindow()
{
    if (m_state == State::Closed)
        return;
    Unbind();
    m_state = State::Closed;
    hide();
    m_keypad.suspended = false;
}

void CDACCurveDlg::accept()
{
    Closing();
}

void CDACCurveDlg::reject()
{
    Closing();
}

void CDACCurveDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        accept();
        return;
    case Qt::Key_Escape:
        reject();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

bool CDACCurveDlg::event(QEvent* event)
{
    if (event->type() == torvo::MessageEvent::Type()) {
        if (static_cast<torvo::MessageEvent*>(event)->Message().code == WM_PANEL_CLOSE) {
            DestroyWindow();
            return true;
        }
        return false;
    }
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowDeactivate)
        Closing();
    return handled;
}
