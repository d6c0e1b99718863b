#include "screens/ui/CScreenPage.h"

#include "model/CKamsel.h"
#include "screens/CAScanPainter.h"
#include "shell/controls/KeypadEventFilter.h"

#include <QHideEvent>

CScreenPage::CScreenPage(const PageContext& context, QWidget* parent) : CPageBase(context, parent) {}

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

void CScreenPage::ShowModelIn(CKamsel& model, torvo::CAScanPainter& painter)
{
    m_viewModel = std::make_unique<torvo::CKamselViewModel>(model);
    m_forwarder = std::make_unique<torvo::CPainterForwarder>(painter);
    painter.SetModel(m_viewModel.get());
    model.SetPainter(m_forwarder.get());
}

void CScreenPage::StopForLostInstrument()
{
    m_timer.stop();
    setEnabled(false);
    if (!m_lostPosted) {
        m_lostPosted = true;
        PostBackToMenu();
    }
}

void CScreenPage::LeaveTo(int group, int code)
{
    m_timer.stop();
    Detach();
    if (KeypadTarget() == this)
        SetKeypadTarget(nullptr);
    Leave(group, code);
}

void CScreenPage::hideEvent(QHideEvent* e)
{
    // Hidden by the program (not by minimising) means the page manager is tearing the page down:
    // the model goes right after.
    if (!e->spontaneous()) {
        m_timer.stop();
        Detach();
    }
    CPageBase::hideEvent(e);
}
