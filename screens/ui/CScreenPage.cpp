/*
 * Base of the live A-scan screens: attaching to the current set-up model, running the tick over
 * it, and letting go of it again. Attach stores the current model in m_shown and its parts in
 * m_parts. StartTick and ShowModelIn dereference these, so Attach must have found a model before
 * either is called. Detach, LeaveTo, InstrumentLost and hideEvent each stop the timer or detach.
 * After that, only calls that check m_parts may reach the model, because m_tick stays alive after
 * Detach.
 */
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
#include "screens/ui/CDgsViewControls.h"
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

ScreenPageModel ScreenPageModel::Of(IModelParts& model)
{
    // The struct holds only references into `model`, so it is valid only while that model lives;
    // m_parts is reset on Detach for that reason.
    return {model.Params(),  model.Measurement(), model.Record(), model.Gates(),
            model.Binding(), model.Dgs(),         model};
}

SetupFileModel ScreenPageModel::SetupFiles() const
{
    return {record, gates, editing.IsRFamily() != 0, editing.GetUnits() == UnitSystem::Imperial};
}

DgsViewModel ScreenPageModel::DgsView() const
{
    return {&dgs, &binding, &params};
}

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
    // Made on first use, so CommentNotice can answer null without creating the commands.
    if (!m_files) {
        ISetupFileScreen& screen = *this;
        m_files = std::make_unique<CSetupFileCommands>(Program(), *this, m_timer, screen);
    }
    return *m_files;
}

void CScreenPage::MakePainter(bool classicLayout)
{
    m_painter = new torvo::AScanPainterWidget(classicLayout, this, &Program().settings);
    // The lambda captures the program's language database by reference, so that database must
    // outlive the painter.
    m_painter->Painter().SetTextSource(
        [&language = Program().language](int n) { return language.GetText(n); });
}

void CScreenPage::ShowModelIn(torvo::CAScanPainter& painter)
{
    m_viewModel =
        std::make_unique<torvo::CKamselViewModel>(m_parts->editing, m_parts->params, m_parts->measurement);
    m_forwarder = std::make_unique<torvo::CPainterForwarder>(painter);
    painter.SetModel(m_viewModel.get());
    // The binding draws through the forwarder rather than into the painter directly; Detach clears
    // it again while the model is still current.
    m_parts->binding.SetPainter(m_forwarder.get());
}

void CScreenPage::Attach()
{
    m_shown = m_models.CurrentModel();
    // With no current model, m_parts stays empty and ShowsCurrentModel stays false.
    if (m_shown)
        m_parts.emplace(ScreenPageModel::Of(*m_shown));
}

void CScreenPage::StartTick(MeasuringFamily family)
{
    torvo::IScreenView& view = *this;
    m_tick = std::make_unique<torvo::CScreenTick>(torvo::ScreenTickModel::Of(*m_shown), *m_link, view, family,
                                                  LanguageTexts(), &Program().remote, Program().mirror);
}

std::function<std::u16string(int)> CScreenPage::LanguageTexts() const
{
    return [&language = Program().language](int n) { return language.GetText(n, true); };
}

bool CScreenPage::ShowsCurrentModel() const
{
    // Compares identities only: once another model has become current, the page no longer counts
    // as showing it, even though m_parts is still set.
    return m_parts && m_models.CurrentModel() == m_shown;
}

bool CScreenPage::ModelStillShown()
{
    if (m_tick && ShowsCurrentModel())
        return true;
    m_timer.stop();
    return false;
}

void CScreenPage::Detach()
{
    if (!m_parts)
        return;
    EndHalfScreen();
    // Only a model that is still the current one is ours to detach from.
    const bool current = ShowsCurrentModel();
    DetachControls(current);
    if (current) {
        m_parts->params.SetNotifyWindow(nullptr);
        m_parts->binding.SetPainter(nullptr);
    }
    DetachViews();
    // The painter's pointer to the view model was cleared just before, so resetting it leaves
    // nothing pointing at freed memory.
    m_viewModel.reset();
    m_parts.reset();
    m_shown = nullptr;
}

void CScreenPage::DetachViews()
{
    m_painter->Painter().SetModel(nullptr);
}

void CScreenPage::InstrumentLost()
{
    m_timer.stop();
    setEnabled(false);
    // m_lostPosted is never cleared, so repeated losses post the way back only once per page.
    if (!m_lostPosted) {
        m_lostPosted = true;
        PostBackToMenu();
    }
}

void CScreenPage::LinkFailing()
{
    // One notice is made and reused; each further failure fills it again and calls Create.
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
    // Clearing the keypad target stops keypad input reaching a page that is leaving.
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
    if (!m_tick || !m_parts)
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
    return m_parts && m_parts->dgs.CanUseDGS() == 1 &&
           m_parts->params.GetDisplayMode() == DisplayMode::Full &&
           m_parts->params.Rounded(ParamId::PulserMode) == 0;
}

void CScreenPage::RemoteSettingsLoaded()
{
    // The tick is used unchecked here; event calls this only when both m_tick and m_parts are set.
    m_tick->UpdateAlarms(true);
}

bool CScreenPage::event(QEvent* e)
{
    if (e->type() == torvo::MessageEvent::Type()) {
        const torvo::WindowMessage& m = static_cast<torvo::MessageEvent*>(e)->Message();
        if (m.code == WM_REMOTE_SETTINGS_LOADED) {
            if (m_tick && m_parts)
                RemoteSettingsLoaded();
            // The message is consumed even when the page is not attached, so it never reaches the
            // base class.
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
        // The timer stops first, so that no tick runs after m_parts has been reset.
        m_timer.stop();
        Detach();
    }
    CPageBase::hideEvent(e);
}
