/*
 * Gives the logger format pages the link's roles from Program().link, a message helper, and the
 * end of a transfer. The progress window reports the end as a WM_PROGRESS_DONE MessageEvent. On
 * that event the main window is re-enabled. A change begun on the instrument is then completed
 * through FinishChange, or a failed format of its own is reported. Finally the subclass's
 * LeaveAfterFormat runs.
 */
#include "torvo/ui/pages/CLoggerFormatPage.h"

#include "link/DataLoggerLayout.h"
#include "link/MultiFileChange.h"
#include "platform/qt/MessageEvent.h"
#include "shell/ProgramContext.h"
#include "shell/WindowMessages.h"
#include "shell/ui/ShowMessage.h"
#include "torvo/ui/pages/CProgressChild.h"

#include <utility>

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

MultiFileChange* CLoggerFormatPage::Changes() const
{
    return Program().link.changes;
}

void CLoggerFormatPage::FinishChange(int completed)
{
    // Clearing m_changeBegun first means a second call returns at once, so each change is finished
    // at most once.
    const std::optional<Unstored> what = std::exchange(m_changeBegun, std::nullopt);
    MultiFileChange* changes = Changes();
    if (!what || !changes)
        return;
    // Only the first `completed` loggers are reported as formatted, but every kept cursor in the
    // chain is dropped: with 3 loggers and completed = 2, loggers 0 and 1 are reported and all
    // three cursors are dropped.
    for (size_t i = 0; i < m_chain.Size(); ++i) {
        if (int(i) < completed)
            changes->Formatted(m_chain.Logger(i));
        // A cursor kept for a logger formatted afresh points at nothing any more.
        if (Program().keptCursor)
            Program().keptCursor->DropCursor(m_chain.Logger(i));
    }
    if (changes->Finish() == MultiFileChange::Outcome::Pending)
        TellUnfinished(m_context.mainWindow, *what, true);
}

void CLoggerFormatPage::SetMainWindowEnabled(bool enabled)
{
    if (m_context.mainWindow)
        m_context.mainWindow->setEnabled(enabled);
}

void CLoggerFormatPage::OnProgressDone(bool failed, int completed)
{
    // The main window comes back in every case, before any message box opens.
    SetMainWindowEnabled(true);
    // The change was decided when it began: a logger not formatted here is formatted by its
    // completion, now or at the next connection.
    if (m_changeBegun)
        FinishChange(completed);
    else if (failed)
        ShowText(173, MB_OK | MB_ICONERROR);
    LeaveAfterFormat();
}

bool CLoggerFormatPage::event(QEvent* e)
{
    if (e->type() == torvo::MessageEvent::Type()) {
        const torvo::WindowMessage& m = static_cast<torvo::MessageEvent*>(e)->Message();
        if (m.code == WM_PROGRESS_DONE) {
            // Any wParam other than kTransferComplete counts as a failure; lParam carries how many
            // loggers were completed.
            OnProgressDone(m.wParam != uintptr_t(DataLogger::kTransferComplete), int(m.lParam));
            return true;
        }
    }
    return CPageBase::event(e);
}
