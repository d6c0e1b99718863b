#pragma once
// The operating program's main window: it shows one page at a time and hands the pages' requests
// to the page manager.
#include "shell/ui/CPageBase.h"
#include "torvo/CPageManager.h"
#include "torvo/IPageHost.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class CDialogKeys;

class CMainWindowRemote;
class IModelSource;
class IPageFactory;
namespace torvo
{
class CMirrorServer;
struct ProgramContext;
} // namespace torvo
class QEventLoop;
class QLabel;
class QMessageBox;
class CCommentDlg;

class CVeloraM1Dlg : public QDialog, public IPageHost
{
    Q_OBJECT
  public:
    // `program` goes to every page; `instrument` is what the page manager uses of the link (the
    // pages get its `link`); `model` is what the page manager builds and drops, `models` where the
    // remote peer finds the current model.
    CVeloraM1Dlg(torvo::ProgramContext& program, const PageManagerInstrument& instrument, IModelStore& model,
                 const IModelSource& models, AppSettings& flags, IPageFactory& pages,
                 QWidget* parent = nullptr);
    ~CVeloraM1Dlg() override;

    // Shows the window and runs the program's loop until the window ends. Hiding the window does
    // not end it; whatever else ends the loop (the application quitting) leaves the page as the
    // close box does, so its set-up is stored. The result the window ended with.
    int Run();
    // Where set-ups waiting for a lost instrument are kept between runs (see CPageManager).
    void SetKeptSetupFolder(const std::string& folder) { m_manager.SetKeptSetupFolder(folder); }
    // A signal: every nested loop ends (message boxes and dialogs included), then the window's own
    // loop, and Run leaves the page as the close box does.
    void EndOnSignal();

    CPageManager& PageManager() { return m_manager; }
    CMainWindowRemote& Remote() { return *m_remote; }
    CPageBase* CurrentPage() const { return m_page.data(); }

    // IPageHost
    void DestroyCurrentPage() override;
    void FreeDestroyedPage() override;
    void CreatePage(int pageMode, const PageFields& fields, uint32_t serial) override;
    void EndMainWindow(int result) override;
    void SendLeaveNotice() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void RestoreIfMinimised() override;
    void TellStoredSetupDamaged() override;
    void TellStoredSetupUnread() override;
    void TellInstrumentLost(bool setupKept) override;
    void TellSetupNotStored(WriteFailure why, bool keptOnPc) override;
    bool AskUseKept(const KeptSetupNote& kept) override;
    bool AskKeptSetupIsOlder(const KeptSetupNote& kept) override;
    void TellKeptSetupsDropped(const std::vector<KeptSetupNote>& dropped) override;
    void TellSetupNotKept(const NotKeptBlock& block) override;
    void TellWriteLeftUndone(const std::string& target, const std::string& kept, bool removed) override;
    void TellSetupKeptOnPc(const std::string& folder, const std::vector<KeptSetupNote>& kept) override;
    void TellKeptSetupSetAside(KeptSetAside why, const std::string& folder, bool atEnd) override;

    // Enter and Esc never end the main window; only the close box, the start page's Close and the
    // remote peer do.
    void accept() override {}
    void reject() override {}

  protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    // A notice on the screen about the family set-up, in the operator's language (`textId`).
    void ShowSetupNotice(int textId, const QString& english, const QStringList& args = {},
                         bool untilAcknowledged = false);
    void OnInitDialog();
    // Shows `box` in `slot` (in place of the one there) without holding the program up.
    void ShowOpenBox(QMessageBox* box, QPointer<QWidget>& slot);
    // How a look at the instrument settled a write left unconfirmed: told once, in one notice with
    // the others that look settled.
    void TellSettled(const std::string& file, bool stored, bool reading);

    torvo::ProgramContext& m_program;
    IInstrumentAccess& m_instrument;
    IPageFactory& m_pages;
    CPageManager m_manager;
    std::unique_ptr<CMainWindowRemote> m_remote;
    QPointer<CPageBase> m_page;
    QPointer<CPageBase> m_destroyedPage;
    QLabel* m_shuttingDown = nullptr;
    CCommentDlg* m_setupNotice = nullptr;
    CCommentDlg* m_settledNotice = nullptr;
    QStringList m_settledLines;      // told by the look now being made, shown once it is done
    bool m_settledNotStored = false; // a line of them says something is not stored
    bool m_ending = false;
    QEventLoop* m_loop = nullptr;
    QPointer<QWidget> m_lostNotice;
    QPointer<QWidget> m_setAsideNotice;
    QPointer<QWidget> m_notKeptNotice;
    std::unique_ptr<CDialogKeys> m_openBoxKeys; // the keys go to such a box while one is up
    torvo::CMirrorServer* m_mirror = nullptr;
};
