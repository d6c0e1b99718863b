#include "screens/ui/CScreenPage.h"

#include "model/IModelParts.h"
#include "model/IModelSource.h"
#include "model/ModelBinding.h"
#include "model/ModelDgs.h"
#include "model/ModelParams.h"
#include "platform/NumberFormat.h"
#include "platform/qt/MessageEvent.h"
#include "screens/CAScanPainter.h"
#include "screens/ui/AScanPainterWidget.h"
#include "shell/CLDBReader.h"
#include "shell/ProgramContext.h"
#include "shell/RemoteState.h"
#include "shell/WindowMessages.h"

#include "shell/ui/CCommentDlg.h"

#include <QHideEvent>

namespace
{
// "The instrument does not answer reliably. Please check its USB connection."
constexpr int kTextLinkFailing = 281;
} // namespace

CScreenPage::CScreenPage(const PageContext& context, QWidget* parent, const IModelSource& models,
                         torvo::IScreenLink* link)
    : CPageBase(context, parent), m_models(models), m_usbLink(*context.program),
      m_link(link ? link : &m_usbLink)
{
}

CScreenPage::~CScreenPage() = default;

void CScreenPage::SetSetupChooser(std::unique_ptr<CSetupChooser> chooser)
{
    Files().SetChooser(std::move(chooser));
}

CCommentDlg* CScreenPage::CommentNotice()
{
    return m_files ? m_files->CommentNotice() : nullptr;
}

CSetupFileCommands& CScreenPage::Files()
{
    if (!m_files) {
        ISetupFileScreen& screen = *this;
        m_files = std::make_unique<CSetupFileCommands>(Program(), *this, m_timer, screen);
    }
    return *m_files;
}

void CScreenPage::MakePainter(bool classicLayout)
{
    m_painter = new torvo::AScanPainterWidget(classicLayout, this, &Program().settings);
    m_painter->Painter().SetTextSource(
        [&language = Program().language](int n) { return language.GetText(n); });
}

void CScreenPage::ShowModelIn(IModelParts& model, torvo::CAScanPainter& painter)
{
    m_viewModel = std::make_unique<torvo::CKamselViewModel>(model, model.Params(), model.Measurement());
    m_forwarder = std::make_unique<torvo::CPainterForwarder>(painter);
    painter.SetModel(m_viewModel.get());
    model.Binding().SetPainter(m_forwarder.get());
}

void CScreenPage::StartTick(MeasuringFamily family)
{
    torvo::IScreenView& view = *this;
    m_tick = std::make_unique<torvo::CScreenTick>(
        torvo::ScreenTickModel::Of(*m_model), *m_link, view, family,
        [&language = Program().language](int n) { return language.GetText(n, true); }, &Program().remote,
        Program().mirror);
    m_attached = true;
}

bool CScreenPage::ModelStillShown()
{
    if (m_tick && m_attached && m_models.CurrentModel() == m_model)
        return true;
    m_timer.stop();
    return false;
}

void CScreenPage::Detach()
{
    if (!m_attached)
        return;
    EndHalfScreen();
    m_attached = false;
    // Only a model that is still the current one is ours to detach from.
    if (m_model && m_models.CurrentModel() == m_model) {
        DetachControls();
        m_model->Params().SetNotifyWindow(nullptr);
        m_model->Binding().SetPainter(nullptr);
    }
    DetachViews();
}

void CScreenPage::DetachViews()
{
    m_painter->Painter().SetModel(nullptr);
}

void CScreenPage::InstrumentLost()
{
    m_timer.stop();
    setEnabled(false);
    if (!m_lostPosted) {
        m_lostPosted = true;
        PostBackToMenu();
    }
}

void CScreenPage::LinkFailing()
{
    if (!m_linkNotice)
        m_linkNotice = new CCommentDlg(this);
    m_linkNotice->owner = m_painter;
    m_linkNotice->text = QString::fromStdU16String(Program().language.GetText(kTextLinkFailing, true));
    m_linkNotice->Create();
}

void CScreenPage::LeaveTo(PageExit exit)
{
    m_timer.stop();
    Detach();
    if (Program().keypad.target == this)
        Program().keypad.target = nullptr;
    Leave(exit);
}

void CScreenPage::AlarmsOff()
{
    SetLed(0, false);
    SetLed(1, false);
    m_link->SetAlarmOutputs(false, false);
}

void CScreenPage::AlarmsFromGates()
{
    if (!m_tick)
        return;
    // The outputs were written as 0: whatever alarm is on now is written again, and both lights
    // show the state the tick keeps.
    m_tick->UpdateAlarms(true);
    SetLed(0, m_tick->Led(0));
    SetLed(1, m_tick->Led(1));
}

QWidget* CScreenPage::CommentAnchor()
{
    return m_painter;
}

bool CScreenPage::DgsViewAllowed() const
{
    return m_model && m_model->Dgs().CanUseDGS() == 1 && m_model->Params().Rounded(ParamId::Display) == 0 &&
           m_model->Params().Rounded(ParamId::PulserMode) == 0;
}

void CScreenPage::RemoteSettingsLoaded()
{
    m_tick->UpdateAlarms(true);
}

bool CScreenPage::event(QEvent* e)
{
    if (e->type() == torvo::MessageEvent::Type()) {
        const torvo::WindowMessage& m = static_cast<torvo::MessageEvent*>(e)->Message();
        if (m.code == WM_REMOTE_SETTINGS_LOADED) {
            if (m_tick && m_attached)
                RemoteSettingsLoaded();
            return true;
        }
    }
    return CPageBase::event(e);
}

void CScreenPage::hideEvent(QHideEvent* e)
{
    // Only the page hidden itself means the page manager is tearing it down, and the model goes
    // right after. Minimising the main window or a remote peer hiding it hides the page with it: the
    // screen goes on measuring and is there again when the window is shown.
    if (isHidden()) {
        m_timer.stop();
        Detach();
    }
    CPageBase::hideEvent(e);
}
