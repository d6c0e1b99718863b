#pragma once
// Base of the pages that format the data loggers: the instrument link and the roles of it they use,
// the progress window of the running transfer and what follows when the progress window reports the
// transfer done.
#include "link/LoggerFormatChain.h"
#include "shell/ui/CPageBase.h"

class CProgressChild;
class DataLoggerTransfer;
class IInstrumentAccess;
class InstrumentFileService;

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
    void SetMainWindowEnabled(bool enabled);

    bool event(QEvent* e) override;

    CProgressChild* m_progress = nullptr;
    LoggerFormatChain m_chain;

  private:
    void OnProgressDone(bool failed, int completed);
};
