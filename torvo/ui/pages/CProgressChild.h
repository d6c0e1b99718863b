#pragma once
// The small window a page shows in its middle while a long instrument transfer runs. The transfer
// reports its progress here; in format mode the window chains the pending corrosion format and
// finally tells its page that the work is done: wParam whether all of it succeeded, lParam how many
// formats of the chain did.
#include "link/DataLoggerTransfer.h"
#include "link/TransferPump.h"
#include "platform/WindowMessage.h"

#include <QWidget>

class QLabel;
class QProgressBar;

class CProgressChild : public QWidget, public torvo::IMessageTarget
{
    Q_OBJECT
  public:
    enum Mode { ModeFormat = 0, ModeTransfer = 1 };

    // `pendingLayout`: the layout (1..4) of a corrosion logger still to be formatted, 0 none.
    // While the window exists, transfers let waiting window messages through, except user input
    // and socket notices. `loggers`: the link's logger transfers; none without a link.
    CProgressChild(QWidget* page, int mode, int pendingLayout, DataLoggerTransfer* loggers);
    ~CProgressChild() override;

    int Position() const;
    int PendingLayout() const { return m_pendingLayout; }
    // Set once any format of this window fell short.
    bool Failed() const { return m_failed; }
    int FormatsCompleted() const { return m_completed; }
    QString Caption() const;
    // What a transfer shown here reports to: its progress and completion become this window's
    // WM_TRANSFER_PROGRESS and WM_TRANSFER_DONE.
    TransferCallback Reporter();

    bool PostMessage(uint32_t code, uintptr_t wParam = 0, intptr_t lParam = 0) override;
    intptr_t SendMessage(uint32_t code, uintptr_t wParam = 0, intptr_t lParam = 0) override;

  protected:
    bool event(QEvent* e) override;

  private:
    intptr_t Handle(const torvo::WindowMessage& m);
    intptr_t OnProgress(uintptr_t percent);
    intptr_t OnTransferDone(uintptr_t percent, intptr_t outcome);

    QProgressBar* m_bar;
    QLabel* m_caption;
    int m_mode;
    int m_pendingLayout;
    DataLoggerTransfer* m_loggers;
    bool m_failed = false;
    int m_completed = 0;
    torvo::TransferPump m_previousPump;
};
