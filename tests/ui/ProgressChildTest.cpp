// The transfer progress window: how it ends a format chain, and its message pump.
#include "ui/ControlsTestSupport.h"

#include "link/CUSBInstrument.h"
#include "link/DataLoggerLayout.h"
#include "link/TransferPump.h"
#include "platform/qt/MessageEvent.h"
#include "shell/WindowMessages.h"
#include "torvo/ui/pages/CProgressChild.h"

#include <gtest/gtest.h>

namespace
{

// Records every MessageEvent posted to it as a WindowMessage, in arrival order, so a test can
// count and inspect what the progress window sent its parent; any other event goes on to QWidget
// unchanged.
class RecordingPage : public QWidget
{
  public:
    std::vector<torvo::WindowMessage> messages;

  protected:
    bool event(QEvent* e) override
    {
        if (e->type() == torvo::MessageEvent::Type()) {
            messages.push_back(static_cast<torvo::MessageEvent*>(e)->Message());
            return true;
        }
        return QWidget::event(e);
    }
};

// The app member is declared before the page because members are built in declaration order, and a
// QWidget needs the application to exist first.
struct ProgressChildTest : ::testing::Test {
    controls_test::AppFirst app;
    RecordingPage page;
    void Settle()
    {
        // The predicate never holds, so this just waits out the full timeout of 20 while posted
        // messages are delivered.
        controls_test::WaitUntil([] { return false; }, 20);
    }
};

TEST_F(ProgressChildTest, DoneEndsTheChainWithTheOutcome)
{
    struct Case {
        const char* what;
        int mode;
        int pending;
        intptr_t outcome;
        int done;           // WM_PROGRESS_DONE messages to the page
        uintptr_t flag;     // their wParam
        intptr_t completed; // their lParam: formats of the chain that succeeded
    };
    // For example "failure skips the pending format": pending layout 3 and a failed outcome give
    // one WM_PROGRESS_DONE with wParam 1 and lParam 0. "no link" has the same pending 3 but a
    // complete outcome, so lParam 1 counts the one format that ran, while wParam 1 shows the
    // pending one could not start.
    const Case cases[] = {
        {"transfer mode ignores done", CProgressChild::ModeTransfer, 0, DataLogger::kTransferComplete, 0, 0,
         0},
        {"single format", CProgressChild::ModeFormat, 0, DataLogger::kTransferComplete, 1, 0, 1},
        {"failed format", CProgressChild::ModeFormat, 0, DataLogger::kTransferFailed, 1, 1, 0},
        {"failure skips the pending format", CProgressChild::ModeFormat, 3, DataLogger::kTransferFailed, 1, 1,
         0},
        {"no link for the pending format", CProgressChild::ModeFormat, 3, DataLogger::kTransferComplete, 1, 1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        page.messages.clear();
        CProgressChild child(&page, c.mode, c.pending, nullptr);
        // Progress to 40, then done at 100: format mode takes the done and ends at 100, while
        // transfer mode ignores it and stays at 40.
        child.PostMessage(WM_TRANSFER_PROGRESS, 40, 0);
        child.PostMessage(WM_TRANSFER_DONE, 100, c.outcome);
        Settle();
        EXPECT_EQ(child.Position(), c.mode == CProgressChild::ModeFormat ? 100 : 40);
        // Format mode uses up the pending layout whether or not it could run; transfer mode leaves
        // it as given.
        EXPECT_EQ(child.PendingLayout(), c.mode == CProgressChild::ModeFormat ? 0 : c.pending);
        ASSERT_EQ(int(page.messages.size()), c.done);
        if (c.done) {
            EXPECT_EQ(page.messages[0].code, WM_PROGRESS_DONE);
            EXPECT_EQ(page.messages[0].wParam, c.flag);
            EXPECT_EQ(page.messages[0].lParam, c.completed);
        }
    }
}

TEST_F(ProgressChildTest, TransfersPumpThroughItWhileItExists)
{
    torvo::CUSBInstrument link{UsbEntryPoints{}}; // no instrument: only its logger transfer's pump is used
    page.resize(640, 480);
    {
        // Given the loggers, the window installs itself as their transfer pump for as long as it
        // exists.
        CProgressChild child(&page, CProgressChild::ModeTransfer, 0, &link.Loggers());
        EXPECT_EQ(child.geometry().center(), QRect(0, 0, 640, 480).center());
        child.PostMessage(WM_TRANSFER_PROGRESS, 7, 0);
        // No Settle here: the logger's own pump delivers the posted progress, so position 7 shows
        // the window is the installed pump.
        link.Loggers().PumpDuringTransfer();
        EXPECT_EQ(child.Position(), 7);
    }
    // With the window gone the transfers no longer pump.
    const torvo::TransferPump none = link.Loggers().SetTransferPump({});
    EXPECT_FALSE(none);
}

} // namespace
