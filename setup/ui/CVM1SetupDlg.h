#pragma once
// The installer's window: the header picture, the welcome text (later the overall state), the
// current step with a progress bar, and the Install and Exit buttons on a light band at the bottom.
// The install itself runs in the session's engine; the window shows its steps and asks its
// questions.
#include "setup/ISetupObserver.h"
#include "setup/InstallSequence.h"
#include "setup/ui/CInstallerButton.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace torvo::setup
{

class ICommandRunner;
class SetupSession;

class CVM1SetupDlg : public QDialog, public ISetupObserver
{
    Q_OBJECT
  public:
    // Client size of the window: 300 x 185 dialog units of the 8-point dialog face.
    static constexpr int kWidth = 450;
    static constexpr int kHeight = 301;
    static constexpr int kLogoWidth = 450;
    static constexpr int kLogoHeight = 80;
    static constexpr int kBandHeight = 55;
    // The window grows up to this height to show the whole result.
    static constexpr int kMaxHeight = 560;

    // The session has unpacked its archive and read its install list.
    CVM1SetupDlg(SetupSession& session, ICommandRunner& runner, QWidget* parent = nullptr);
    ~CVM1SetupDlg() override;

    // The Install button's command: the whole install, once per run.
    void OnInstall();
    // Ends the window as Exit does; while the install runs, once it is over.
    void RequestClose();
    // Exit, Esc and the window's close button: the same, so a window closed while the install
    // waits for another one ends the wait instead of leaving it running unseen.
    void reject() override;

    // The install's result; Stopped until an install has run.
    InstallOutcome::Status LastStatus() const { return m_status; }

    CInstallerButton* InstallButton() const { return m_install; }
    CInstallerButton* ExitButton() const { return m_exit; }
    QLabel* StateText() const { return m_state; }
    QLabel* StepText() const { return m_step; }
    QProgressBar* Progress() const { return m_progress; }
    QPlainTextEdit* ErrorList() const { return m_errors; }
    QLabel* Logo() const { return m_logo; }

    // ISetupObserver
    void ShowStep(const std::string& text) override;
    void StepProgress() override;
    bool AskYesNo(const std::string& caption, const std::string& text) override;
    void ShowExclamation(const std::string& caption, const std::string& text) override;
    bool KeepWaiting(const std::string& text) override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void LayoutControls();
    void FitResultList();
    // Shows what the install did so far, without letting the operator act meanwhile.
    void ShowNow();

    SetupSession& m_session;
    ICommandRunner& m_runner;
    QLabel* m_logo = nullptr;
    QLabel* m_state = nullptr;
    QLabel* m_step = nullptr;
    QProgressBar* m_progress = nullptr;
    QPlainTextEdit* m_errors = nullptr;
    CInstallerButton* m_install = nullptr;
    CInstallerButton* m_exit = nullptr;
    InstallOutcome::Status m_status = InstallOutcome::Stopped;
    bool m_installing = false;
    bool m_closeWhenDone = false;
    int m_height = kHeight;
};

} // namespace torvo::setup
