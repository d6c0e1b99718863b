#include "torvo/ui/pages/CLoggerFormatPage.h"

#include "link/DataLoggerLayout.h"
#include "platform/qt/MessageEvent.h"
#include "shell/ProgramContext.h"
#include "shell/WindowMessages.h"
#include "shell/ui/ShowMessage.h"
#include "torvo/ui/pages/CProgressChild.h"

CLoggerFormatPage::CLoggerFormatPage(const PageContext& context, QWidget* parent) : CPageBase(context, parent)
{
}

int CLoggerFormatPage::ShowText(int textNumber, unsigned type)
{
    return ShowMessage(this, LanguageText(this, textNumber), CaptionText(), type);
}

InstrumentFileService* CLoggerFormatPage::FileService() const
{
    return Program().link.files;
}

DataLoggerTransfer* CLoggerFormatPage::Loggers() const
{
    return Program().link.loggers;
}

void CLoggerFormatPage::SetMainWindowEnabled(bool enabled)
{
    if (m_context.mainWindow)
        m_context.mainWindow->setEnabled(enabled);
}

void CLoggerFormatPage::OnProgressDone(bool failed, int completed)
{
    SetMainWindowEnabled(true);
    if (failed)
        ShowText(RestoreAfterFailedFormat(m_chain, FileService(), completed), MB_OK | MB_ICONERROR);
    LeaveAfterFormat();
}

bool CLoggerFormatPage::event(QEvent* e)
{
    if (e->type() == torvo::MessageEvent::Type()) {
        const torvo::WindowMessage& m = static_cast<torvo::MessageEvent*>(e)->Message();
        if (m.code == WM_PROGRESS_DONE) {
            OnProgressDone(m.wParam != uintptr_t(DataLogger::kTransferComplete), int(m.lParam));
            return true;
        }
    }
    return CPageBase::event(e);
}
