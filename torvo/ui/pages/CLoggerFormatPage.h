#pragma once
// Base of the pages that format the data loggers: the instrument link and the roles of it they use,
// the progress window of the running transfer and what follows when the progress window reports the
// transfer done.
#include "link/LoggerFormatChain.h"
#include "shell/ui/CPageBase.h"
#include "shell/ui/UnstoredNotice.h"

#include <optional>

class CProgressChild;
class DataLoggerTransfer;
class IInstrumentAccess;
class InstrumentFileService;
class MultiFileChange;

class CLoggerFormatPage : public CPageBase
{
    Q_OBJECT
  public:
    CProgressChild* Progress() const { return m_progress; }

  protected:
    CLoggerFormatPage(const PageContext& context, QWidget* parent);

    // The operator's answers; tests put their own in place of the message boxes.
    virtual int ShowText(int textNumber, unsigned type);
    // A format or a download has started and its progress window is up.
    virtual void OnTransferStarted() {}
    // The page's way out once a format chain has ended, whether or not it succeeded.
    virtual void LeaveAfterFormat() = 0;

    // The link itself, to close the instrument and for its identity.
    IInstrumentAccess* Link() const { return m_context.instrument; }
    // The link's roles; none without a link.
    InstrumentFileService* FileService() const;
    DataLoggerTransfer* Loggers() const;
    MultiFileChange* Changes() const;
    void SetMainWindowEnabled(bool enabled);
    // Completes the change begun (m_changeBegun) once its loggers are formatted, and tells the
    // operator over the main window when it waits for the instrument (it outlives the page).
    void FinishChange(int completed);

    bool event(QEvent* e) override;

    CProgressChild* m_progress = nullptr;
    LoggerFormatChain m_chain;
    // The loggers of m_chain are formatted for a change of several files begun on the instrument,
    // which names what is told (Unit or LoggerLayouts); none: a format of its own.
    std::optional<Unstored> m_changeBegun;

  private:
    void OnProgressDone(bool failed, int completed);
};
