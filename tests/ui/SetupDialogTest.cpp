// The installer's window over a session unpacked from an archive made in code, installing into
// folders of the test's own. Set TORVO_SCREENSHOT_DIR to keep pictures of its states.
#include "ControlsTestSupport.h"

#include "setup/ArchiveBuilder.h"
#include "setup/InstallLock.h"
#include "setup/SetupSession.h"
#include "setup/ui/CVM1SetupDlg.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace controls_test;
using setup_test::Member;
using torvo::setup::CVM1SetupDlg;
namespace fs = std::filesystem;

namespace
{

// Reads the whole file as bytes. A missing file gives an empty string, because the failed stream
// yields no characters.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Saves a PNG of the widget under the given name, and only when the variable names a folder;
// otherwise it does nothing.
void Keep(QWidget& w, const char* name)
{
    if (const char* dir = std::getenv("TORVO_SCREENSHOT_DIR"))
        w.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// The install list has a [Global] section with the title, program name, menu icon, menu group and
// target folder, and a [Files] section with one line per archive member. The title reappears as
// the window title followed by " Setup". Each listed file adds a progress step to four fixed ones:
// 2 + 4 here, and 4 with no list.
const char* kList = "[Global]\nTitle=Velora Torvo for PC\nExeName=Torvo\nIcon=Torvo,Velora Torvo Instrument\n"
                    "Group=Velora Torvo for PC\nTarget=$(ProgramFiles)/velora-torvo\n[Files]\n"
                    "Torvo,,0,0,0,01000000\nTorvo.vlg,,0,0,0,0\n";

class SetupDialogTest : public ::testing::Test
{
  protected:
    void SetUp() override { EnsureApp(); }

    // A session over an archive of `members` (the list, the logo and two files unless told otherwise).
    void Open(std::vector<Member> members = {})
    {
        // The default archive holds the list, the logo read from the source tree (or the current
        // folder when TORVO_SOURCE_DIR is unset), the program with an executable Unix mode, and
        // the language file.
        if (members.empty()) {
            const char* source = std::getenv("TORVO_SOURCE_DIR");
            members = {{"setup.lst", kList},
                       {"logo.bmp", ReadFile(fs::path(source ? source : ".") / "resources/setup/logo.bmp")},
                       {"Torvo", "program", 0100755},
                       {"Torvo.vlg", "language"}};
        }
        torvo::setup::SetupOptions options;
        // A system install under the test's own prefix and system root keeps every file it writes
        // inside tmp. Configure returns an empty string on success.
        options.scope = torvo::setup::InstallScope::System;
        options.prefix = (tmp / "opt").string();
        options.systemRoot = (tmp / "root").string();
        ASSERT_EQ(session.Configure(options), "");
        // The language comes from the fixture member, which cases set before calling Open, so the
        // dialog is built over a session that already speaks it.
        session.SetLanguage(language);
        session.Unpack(setup_test::MakeArchive(members));
        dialog = std::make_unique<CVM1SetupDlg>(session, runner);
        dialog->show();
        // WaitUntil polls until the window is shown, which need not happen within show() itself.
        ASSERT_TRUE(WaitUntil([&] { return dialog->isVisible(); }));
    }

    // Runs no command: every call answers -1.
    struct NoRunner : torvo::setup::ICommandRunner {
        int Run(const std::vector<std::string>&) override { return -1; }
    } runner;
    torvo::test::TempDir tmp;
    // The session clears abandoned working folders in the temporary folder: only ours here.
    torvo::test::ScopedEnv tmpdir{"TMPDIR", tmp.Path().string()};
    torvo::test::ScopedEnv lockdir{"TORVO_SETUP_LOCK_DIR", tmp.Path().string()};
    // The session is built after the variables, so it already sees TMPDIR and the lock folder. The
    // dialog, declared last, is destroyed before the session it refers to.
    torvo::setup::SetupSession session;
    torvo::setup::SetupLanguage language = torvo::setup::SetupLanguage::English;
    std::unique_ptr<CVM1SetupDlg> dialog;
};

TEST_F(SetupDialogTest, OpensWithTheLogoTheWelcomeAndTheButtonsOnTheBand)
{
    Open();
    EXPECT_EQ(dialog->windowTitle(), "Velora Torvo for PC Setup");
    EXPECT_EQ(dialog->StateText()->text(),
              "Welcome to Velora Torvo for PC Setup\nIn order to continue click on Install button");
    // The window is 450 by 301 pixels, with two 120 by 35 buttons at y 256 on the band. The
    // progress maximum of 6 is the list's two files plus four fixed steps.
    EXPECT_EQ(dialog->size(), QSize(450, 301));
    EXPECT_EQ(dialog->InstallButton()->geometry(), QRect(55, 256, 120, 35));
    EXPECT_EQ(dialog->ExitButton()->geometry(), QRect(275, 256, 120, 35));
    EXPECT_EQ(dialog->StateText()->geometry(), QRect(20, 100, 410, 40));
    EXPECT_EQ(dialog->Progress()->geometry(), QRect(30, 180, 390, 20));
    EXPECT_EQ(dialog->Progress()->maximum(), 2 + 4);
    EXPECT_FALSE(dialog->StepText()->isVisible());
    EXPECT_FALSE(dialog->Progress()->isVisible());
    ASSERT_FALSE(dialog->Logo()->pixmap().isNull());
    EXPECT_EQ(dialog->Logo()->pixmap().size(), QSize(450, 80));
    EXPECT_FALSE(dialog->windowIcon().isNull());

    // grab() renders the window into an image, so the band's colour can be checked at points left
    // of and between the buttons, with white above it.
    const QImage shot = dialog->grab().toImage();
    Keep(*dialog, "setup-welcome");
    EXPECT_EQ(QColor(shot.pixel(5, 250)), QColor(228, 240, 255)) << "the band";
    EXPECT_EQ(QColor(shot.pixel(5, 200)), QColor(Qt::white));
    EXPECT_EQ(QColor(shot.pixel(225, 256)), QColor(228, 240, 255)) << "between the buttons";
}

TEST_F(SetupDialogTest, InstallShowsSuccessAndKeepsInstallDisabled)
{
    Open();
    // The window is repainted while the install runs (timers still fire; input does not).
    bool sawProgress = false;
    QTimer::singleShot(0, dialog.get(), [&] {
        sawProgress = dialog->StepText()->isVisible() && dialog->Progress()->isVisible() &&
                      !dialog->InstallButton()->isEnabled() && !dialog->ExitButton()->isEnabled() &&
                      dialog->StateText()->text() == "Installation in progress...";
        Keep(*dialog, "setup-installing");
    });
    // Click returns only once the install has ended, so sawProgress can only have been set by the
    // timer while the install ran.
    Click(*dialog->InstallButton(), QPoint(60, 17));
    EXPECT_TRUE(sawProgress);
    EXPECT_EQ(dialog->StateText()->text(), "Successfully installed");
    EXPECT_FALSE(dialog->InstallButton()->isEnabled());
    EXPECT_TRUE(dialog->ExitButton()->isEnabled());
    EXPECT_FALSE(dialog->Progress()->isVisible());
    // Where the programs went and how to start them.
    ASSERT_TRUE(dialog->ErrorList()->isVisible());
    // The result text names the install folder under the prefix, taken from the list's Target, and
    // the menu group with its icon title.
    const QString where = dialog->ErrorList()->toPlainText();
    EXPECT_TRUE(
        where.contains("The programs are in " + QString::fromStdString((tmp / "opt/velora-torvo").string())))
        << where.toStdString();
    EXPECT_TRUE(where.contains("menu group \"Velora Torvo for PC\" (Velora Torvo Instrument)"))
        << where.toStdString();
    EXPECT_EQ(dialog->LastStatus(), torvo::setup::InstallOutcome::Installed);
    // The installed program holds exactly the archive member's bytes.
    EXPECT_EQ(ReadFile(tmp / "opt/velora-torvo/Torvo"), "program");
    Keep(*dialog, "setup-done");

    Click(*dialog->ExitButton(), QPoint(60, 17));
    EXPECT_FALSE(dialog->isVisible());
}

// In German the window speaks German, from the welcome to where the programs went; the result
// box is as tall as its text, so that nothing of it has to be scrolled to, in either language.
TEST_F(SetupDialogTest, TheWindowSpeaksTheSessionsLanguageAndShowsTheWholeResult)
{
    struct Case {
        torvo::setup::SetupLanguage language;
        const char* install;
        const char* exit;
        const char* welcome;
        const char* done;
        const char* where;
    } cases[] = {
        {torvo::setup::SetupLanguage::English, "Install", "Exit", "Welcome to Velora Torvo for PC Setup",
         "Successfully installed", "To remove them: "},
        {torvo::setup::SetupLanguage::German, "Installieren", "Beenden",
         "Willkommen bei Velora Torvo for PC Setup", "Erfolgreich installiert", "Zum Entfernen: "},
    };
    for (const Case& c : cases) {
        language = c.language;
        // Both programs in the menu, and the uninstaller, which the result names on its last line.
        std::string list = kList;
        // A second Icon line is added before Group, so both programs get a menu entry. The files
        // list also gains the viewer and the uninstaller.
        list.insert(list.find("Group="), "Icon=TorvoViewer,Velora Torvo Viewer\n");
        Open({{"setup.lst", list + "TorvoViewer,,0,0,0,0\ntorvo-uninstall,,0,0,0,0\n"},
              {"Torvo", "program", 0100755},
              {"TorvoViewer", "viewer", 0100755},
              {"Torvo.vlg", "language"},
              {"torvo-uninstall", "uninstaller", 0100755}});
        EXPECT_EQ(dialog->InstallButton()->text(), QString::fromUtf8(c.install));
        EXPECT_EQ(dialog->ExitButton()->text(), QString::fromUtf8(c.exit));
        EXPECT_TRUE(dialog->StateText()->text().startsWith(QString::fromUtf8(c.welcome)))
            << dialog->StateText()->text().toStdString();
        Click(*dialog->InstallButton(), QPoint(60, 17));
        EXPECT_EQ(dialog->StateText()->text(), QString::fromUtf8(c.done));
        const QString result = dialog->ErrorList()->toPlainText();
        EXPECT_TRUE(result.contains(QString::fromUtf8(c.where))) << result.toStdString();
        // Pending layout events are handled first, so the scroll bar's maximum reflects the final
        // size; 0 means the whole result fits.
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog->ErrorList()->verticalScrollBar()->maximum(), 0) << result.toStdString();
        EXPECT_LE(dialog->ErrorList()->geometry().bottom(), dialog->ExitButton()->y());
        // With the 301-pixel window and a 35-pixel button at y 256, QRect::bottom is 256 + 35 - 1
        // = 290, which is 301 - 11.
        EXPECT_EQ(dialog->ExitButton()->geometry().bottom(), dialog->height() - 11) << "on the band";
        Keep(*dialog, c.language == torvo::setup::SetupLanguage::German ? "setup-done-de" : "setup-done-en");
        // Each case ends with the dialog gone, the session finished and the installed folders
        // removed, so the next language installs from scratch.
        dialog.reset();
        session.Finish();
        fs::remove_all(tmp / "opt");
        fs::remove_all(tmp / "root");
    }
}

// The keyboard alone installs: Tab moves between the buttons, the focused one shows it, and
// either Enter key presses it as Space does.
TEST_F(SetupDialogTest, TheKeyboardAloneInstallsAndEnds)
{
    Open();
    dialog->activateWindow();
    QWindow* window = dialog->windowHandle();
    // Window activation is asynchronous, so the test polls until Install holds the focus before it
    // grabs the unfocused-state picture.
    ASSERT_TRUE(WaitUntil([&] { return dialog->InstallButton()->hasFocus(); })) << "Install has no focus";
    const QImage focused = dialog->InstallButton()->grab().toImage();
    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_TRUE(dialog->ExitButton()->hasFocus());
    // Install's picture with the focus moved away must differ from its focused one, or the focus
    // would not show.
    EXPECT_NE(dialog->InstallButton()->grab().toImage(), focused) << "the focus does not show";
    Keep(*dialog, "setup-focus-on-exit");
    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_TRUE(dialog->InstallButton()->hasFocus());
    // Return presses Install and the whole install runs before keyClick returns. The focus then
    // sits on Exit, which keypad Enter presses to close the window.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(dialog->LastStatus(), torvo::setup::InstallOutcome::Installed);
    ASSERT_TRUE(dialog->ExitButton()->hasFocus());
    QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(SetupDialogTest, AnInterruptWaitsForTheInstallToEnd)
{
    Open();
    // The zero timer fires during the install. RequestClose must leave the window open then, yet
    // the window is hidden once the install has ended.
    QTimer::singleShot(0, dialog.get(), [&] {
        dialog->RequestClose();
        EXPECT_TRUE(dialog->isVisible()) << "closed in the middle of the install";
    });
    Click(*dialog->InstallButton(), QPoint(60, 17));
    EXPECT_EQ(dialog->LastStatus(), torvo::setup::InstallOutcome::Installed);
    EXPECT_FALSE(dialog->isVisible());
}

// While another install of the same user runs, Install waits and says so in the window, in a line
// that fits; it installs once the other has ended, and Exit (as the window's close button or an
// interrupt) ends the wait with nothing installed.
TEST_F(SetupDialogTest, AnInstallWaitsForAnotherRunAndSaysSo)
{
    const struct {
        torvo::setup::SetupLanguage language;
        const char* waiting;
        bool leave;
    } cases[] = {{torvo::setup::SetupLanguage::English, "Waiting for another install or removal...", false},
                 {torvo::setup::SetupLanguage::German, "Warten auf andere Installation...", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.waiting);
        language = c.language;
        // A second lock on the same folder is taken before Open, so the dialog's install finds it
        // held. It is released when it goes out of scope at the end of each case.
        torvo::setup::InstallLock other(tmp.Path());
        ASSERT_EQ(other.TryTake(), torvo::setup::InstallLock::State::Held);
        Open();
        bool sawWait = false;
        // After 300 ms the install is still waiting. The step text must show the wait message, fit
        // its label's width, and nothing may be installed yet. Then the timer either presses Exit
        // or releases the other lock.
        QTimer::singleShot(300, dialog.get(), [&] {
            QLabel* step = dialog->StepText();
            sawWait = step->isVisible() && step->text() == QString::fromUtf8(c.waiting);
            EXPECT_LE(step->fontMetrics().horizontalAdvance(step->text()), step->width());
            EXPECT_FALSE(fs::exists(tmp / "opt/velora-torvo")) << "installed while another run held the lock";
            Keep(*dialog, c.leave ? "setup-waiting-de" : "setup-waiting-en");
            if (c.leave) {
                EXPECT_TRUE(dialog->ExitButton()->isEnabled()) << "no way out of the wait";
                Click(*dialog->ExitButton(), QPoint(60, 17));
            } else
                other.Release();
        });
        Click(*dialog->InstallButton(), QPoint(60, 17));
        EXPECT_TRUE(sawWait) << dialog->StepText()->text().toStdString();
        if (c.leave) {
            EXPECT_EQ(dialog->LastStatus(), torvo::setup::InstallOutcome::Stopped);
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_FALSE(fs::exists(tmp / "opt/velora-torvo"));
        } else {
            EXPECT_EQ(dialog->LastStatus(), torvo::setup::InstallOutcome::Installed);
            EXPECT_TRUE(fs::exists(tmp / "opt/velora-torvo/Torvo"));
        }
        dialog.reset();
        session.Finish();
        fs::remove_all(tmp / "opt");
        fs::remove_all(tmp / "root");
    }
}

TEST_F(SetupDialogTest, AFailedInstallSaysThatNothingWasInstalledAndWhy)
{
    // A plain file stands where the target folder belongs, so the install fails, names that path
    // in the error list, and creates nothing under the system root.
    fs::create_directories(tmp / "opt");
    std::ofstream(tmp / "opt/velora-torvo") << "a file where the folder belongs";
    Open();
    Click(*dialog->InstallButton(), QPoint(60, 17));
    EXPECT_EQ(dialog->StateText()->text(), "Installation failed: nothing was installed");
    ASSERT_TRUE(dialog->ErrorList()->isVisible());
    EXPECT_TRUE(dialog->ErrorList()->toPlainText().contains("velora-torvo"))
        << dialog->ErrorList()->toPlainText().toStdString();
    EXPECT_EQ(dialog->LastStatus(), torvo::setup::InstallOutcome::NotInstalled);
    EXPECT_FALSE(fs::exists(tmp / "root"));
    Keep(*dialog, "setup-errors");
}

// The header picture's line under the name is in the window's language; an archive without a
// German picture shows the other one.
TEST_F(SetupDialogTest, TheHeaderPictureSpeaksTheWindowsLanguage)
{
    const char* source = std::getenv("TORVO_SOURCE_DIR");
    const fs::path pictures = fs::path(source ? source : ".") / "resources/setup";
    const std::string english = ReadFile(pictures / "logo.bmp");
    const std::string german = ReadFile(pictures / "logo-de.bmp");
    ASSERT_NE(english, german);
    struct Case {
        torvo::setup::SetupLanguage language;
        bool withGerman;
        // shown refers to one of the two picture strings above, which outlive the cases.
        const std::string& shown;
    } cases[] = {
        {torvo::setup::SetupLanguage::English, true, english},
        {torvo::setup::SetupLanguage::German, true, german},
        {torvo::setup::SetupLanguage::German, false, english},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language == torvo::setup::SetupLanguage::German ? "German" : "English") +
                     (c.withGerman ? ", both pictures" : ", one picture"));
        language = c.language;
        // The archive holds only the list and the English logo, plus the German logo when the case
        // asks for it. Without the German logo, the German window shows the English one.
        std::vector<Member> members = {{"setup.lst", kList}, {"logo.bmp", english}};
        if (c.withGerman)
            members.push_back({"logo-de.bmp", german});
        Open(members);
        const QImage expected = QImage::fromData(QByteArray::fromStdString(c.shown), "BMP");
        // Both images are converted to one format, because the loaded pixmap and the decoded BMP
        // may be held in different formats.
        EXPECT_EQ(dialog->Logo()->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
                  expected.convertToFormat(QImage::Format_RGB32));
        if (c.withGerman && c.language == torvo::setup::SetupLanguage::German)
            Keep(*dialog, "setup-welcome-de");
        dialog.reset();
        session.Finish();
    }
}

TEST_F(SetupDialogTest, WithoutAnInstallListTheTitleIsEmpty)
{
    // Without setup.lst the title is empty, leaving " Setup". The progress bar has only its four
    // fixed steps, and there is no logo.
    Open({{"other", "x"}});
    EXPECT_EQ(dialog->windowTitle(), " Setup");
    EXPECT_EQ(dialog->StateText()->text(), "Welcome to  Setup\nIn order to continue click on Install button");
    EXPECT_EQ(dialog->Progress()->maximum(), 4);
    EXPECT_TRUE(dialog->Logo()->pixmap().isNull());
}

} // namespace
