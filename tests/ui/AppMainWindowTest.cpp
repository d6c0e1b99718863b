// The main window, its pages and the keypad emulation, run on the Qt event loop with recording
// fakes behind the instrument and the model.
#include "platform/ISettingsStore.h"
#include "platform/qt/MessageEvent.h"
#include "screens/ui/CTorvoDlg.h"
#include "shell/CLDBReader.h"
#include "shell/KeypadHook.h"
#include "shell/ProgramContext.h"
#include "shell/VlgBuilder.h"
#include "shell/WindowMessages.h"
#include "shell/ui/CCommentDlg.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/KeypadEventFilter.h"
#include "shell/ui/ModalLoops.h"
#include "shell/ui/ShowMessage.h"
#include "shell/ui/TitleBarWidth.h"
#include "shell/ui/UnstoredNotice.h"
#include "support/PageShots.h"
#include "support/ScopedSettings.h"
#include "support/TempDir.h"
#include "support/TestLanguage.h"
#include "torvo/KeptSetupFile.h"
#include "torvo/ui/CPageFactory.h"
#include "torvo/ui/CVeloraM1Dlg.h"
#include "ui/ControlsTestSupport.h"
#include "ui/PageManagerFakes.h"
#include "ui/WindowModelServices.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <fstream>

namespace
{

using controls_test::Pump;

void Key(QWidget* w, int key, bool press)
{
    QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Tap(QWidget* w, int key)
{
    Key(w, key, true);
    Key(w, key, false);
}

// Texts the message box and the pages read; English fallbacks are enough for the rest.
void LoadTestLanguage()
{
    torvo::VlgBuilder builder;
    const std::string table = "@face0 Liberation Sans\n@face1 Liberation Sans\n@face2 DejaVu Sans\n"
                              "0\tTest\n1\tJa\n2\tNein\n5\tGut\n6\tAbbruch\n7\tEinstellungen\n";
    ASSERT_TRUE(builder.AddTable(table, "test.txt")) << builder.Error();
    const auto bytes = builder.Build();
    ASSERT_TRUE(torvo::LanguageDb().LoadFromBytes(bytes.data(), bytes.size()));
}

class MainWindow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        controls_test::EnsureApp();
        // Any free port: a copy of the program listening on the usual one would put its box up.
        torvo::Settings().SetString("Remote", "Port", "0");
        keypad = std::make_unique<CKeypadEventFilter>(program.keypad);
        dialog = std::make_unique<CVeloraM1Dlg>(program,
                                                PageManagerInstrument{instrument, &instrument, &instrument},
                                                model, current, flags, pages);
        dialog->show();
        Pump();
    }
    void TearDown() override
    {
        dialog.reset();
        keypad.reset();
        Pump();
        controls::ResetModalLoops();
    }
    void Post(uint32_t code, uintptr_t w, intptr_t l)
    {
        torvo::PostWindowMessage(dialog.get(), {code, w, l});
        Pump();
    }

    CallLog log;
    FakeInstrument instrument{log};
    FakeModel model{log};
    CurrentModelSlot current; // the fake store builds no model the windows could show
    AppSettings flags;
    torvo::ProgramContext program{torvo::LanguageDb(), torvo::Settings()};
    CPageFactory pages{flags, current};
    std::unique_ptr<CKeypadEventFilter> keypad;
    std::unique_ptr<CVeloraM1Dlg> dialog;
};

TEST_F(MainWindow, OpensOnTheStartPageWithItsCaptionColourAndSize)
{
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Velora Torvo"));
    EXPECT_EQ(dialog->palette().color(QPalette::Window), QColor(228, 240, 255));
    ASSERT_NE(dialog->CurrentPage(), nullptr);
    EXPECT_EQ(dialog->CurrentPage()->Mode(), PageStart);
    EXPECT_EQ(dialog->size(), QSize(640, 480));
    EXPECT_EQ(dialog->CurrentPage()->geometry(), QRect(0, 0, 640, 480));
    EXPECT_EQ(program.keypad.target, dialog->CurrentPage());
    EXPECT_EQ(dialog->CurrentPage()->window(), dialog.get());
}

TEST_F(MainWindow, PostedSwitchReplacesThePageAndFreesTheOldOne)
{
    QPointer<CPageBase> start = dialog->CurrentPage();
    Post(WM_SWITCH_PAGE, uintptr_t(PageExit::StartToSettings), 0);
    EXPECT_TRUE(start.isNull());
    ASSERT_NE(dialog->CurrentPage(), nullptr);
    EXPECT_EQ(dialog->CurrentPage()->Mode(), PageSettings);
    EXPECT_EQ(dialog->findChildren<CPageBase*>().size(), 1);
}

TEST_F(MainWindow, KeypadOpensTheScreenWhoseBackButtonLeavesIt)
{
    // Space on the start page's first button is Flaw: the instrument is opened for the screen, then
    // (1, 1) is posted.
    ASSERT_NE(dialog->CurrentPage()->focusProxy(), nullptr);
    Tap(dialog->CurrentPage()->focusProxy(), Qt::Key_Space);
    Pump();
    ASSERT_EQ(dialog->PageManager().PageMode(), PageFlaw);
    EXPECT_LT(log.IndexOf("enumerate"), log.IndexOf("open 0"));
    EXPECT_LT(log.IndexOf("open 0"), log.IndexOf("model 0"));
    // The screen's back button leads back to the start page, saving the set-up and closing.
    auto* screen = qobject_cast<CTorvoDlg*>(dialog->CurrentPage());
    ASSERT_NE(screen, nullptr);
    controls_test::Click(*screen->BackButton());
    Pump();
    EXPECT_EQ(dialog->PageManager().PageMode(), PageStart);
    EXPECT_TRUE(log.Has("write KMSEL10.ini"));
    EXPECT_TRUE(log.Has("close"));
}

TEST_F(MainWindow, EscOnTheSettingsPageIsBackAndNeverClosesTheMainWindow)
{
    Post(WM_SWITCH_PAGE, uintptr_t(PageExit::StartToSettings), 0);
    Tap(dialog->CurrentPage(), Qt::Key_Escape);
    Pump();
    EXPECT_EQ(dialog->PageManager().PageMode(), PageStart);
    Tap(dialog.get(), Qt::Key_Escape);
    Tap(dialog.get(), Qt::Key_Return);
    Pump();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->PageManager().Ended());
}

TEST_F(MainWindow, BackToMenuFromAPageThatHasGoneIsIgnored)
{
    Post(WM_SWITCH_PAGE, uintptr_t(PageExit::StartToFlaw), 0);
    const uint32_t screenSerial = dialog->PageManager().PageSerial();
    Post(WM_SWITCH_PAGE, uintptr_t(PageExit::FlawToMisc), 0);
    Post(WM_SWITCH_PAGE, uintptr_t(PageExit::MiscToFlaw), 0); // a new flaw screen
    log.calls.clear();
    Post(WM_BACK_TO_MENU, screenSerial, 0);
    EXPECT_EQ(dialog->PageManager().PageMode(), PageFlaw);
    Post(WM_BACK_TO_MENU, dialog->PageManager().PageSerial(), 0);
    EXPECT_EQ(dialog->PageManager().PageMode(), PageStart);
    EXPECT_FALSE(model.exists);
    EXPECT_FALSE(log.Has("write KMSEL10.ini"));
}

TEST_F(MainWindow, ALostInstrumentIsToldOnTheStartPageWithTheKeptSetUpWithoutHoldingTheProgram)
{
    // A folder on the PC to keep the screen's set-up in: the box then says it is kept.
    torvo::test::TempDir kept;
    dialog->SetKeptSetupFolder(kept.Path().string());
    Post(WM_SWITCH_PAGE, uintptr_t(PageExit::StartToFlaw), 0);
    ASSERT_EQ(dialog->PageManager().PageMode(), PageFlaw);
    Post(WM_BACK_TO_MENU, dialog->PageManager().PageSerial(), 0);
    EXPECT_EQ(dialog->PageManager().PageMode(), PageStart);
    EXPECT_TRUE(dialog->PageManager().HasKeptSetup(MeasuringFamily::FlawDetection));
    const auto boxes = dialog->findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0]->isVisible());
    EXPECT_EQ(boxes[0]->text(), LoadedText(234) + "\n\n" + LoadedText(282));
    // No loop of its own (Post came back with the box up), but the input of the main window is
    // the box's: a click on the Corrosion button under it, or a keypad key, reaches no page.
    const QPoint corrosion(172, 240);
    QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {}, corrosion);
    Pump();
    EXPECT_EQ(dialog->PageManager().PageMode(), PageStart);
    EXPECT_TRUE(program.keypad.state.messageBoxUp);
    boxes[0]->button(QMessageBox::Ok)->click();
    Pump();
    EXPECT_TRUE(dialog->findChildren<QMessageBox*>().empty());
    EXPECT_FALSE(program.keypad.state.messageBoxUp);
    // Once it has gone the start page takes the click.
    QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {}, corrosion);
    Pump();
    EXPECT_EQ(dialog->PageManager().PageMode(), PageCorrosionMenu);
}

// What the screen was telling as the instrument went (a reading not confirmed, told over the page;
// the position its leaving could not store, over the main window) is named in the box that the
// lost instrument brings, and no line is left on the screen over it.
TEST_F(MainWindow, WhatTheScreenToldAsTheInstrumentWentIsNamedInTheBoxAndNoLineStays)
{
    // A folder on the PC to keep the screen's set-up in: the box then says it is kept.
    torvo::test::TempDir kept;
    dialog->SetKeptSetupFolder(kept.Path().string());
    Post(WM_SWITCH_PAGE, uintptr_t(PageExit::StartToFlaw), 0);
    ASSERT_EQ(dialog->PageManager().PageMode(), PageFlaw);
    QWidget* screen = dialog->CurrentPage();
    ASSERT_TRUE(screen);
    TellUnstored(screen, Unstored::LoggerReading, WriteFailure::Unsettled);
    TellUnstored(dialog.get(), Unstored::LoggerCursor, WriteFailure::NoAnswer);
    Post(WM_BACK_TO_MENU, dialog->PageManager().PageSerial(), 0);
    const auto boxes = dialog->findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->text(),
              LoadedText(234) + "\n\n" +
                  UnstoredText(dialog.get(), Unstored::LoggerReading, WriteFailure::Unsettled) + "\n" +
                  UnstoredText(dialog.get(), Unstored::LoggerCursor, WriteFailure::NoAnswer) + "\n\n" +
                  LoadedText(282));
    for (CCommentDlg* notice : dialog->findChildren<CCommentDlg*>())
        EXPECT_FALSE(notice->IsUp()) << notice->text.toStdString();
    boxes[0]->button(QMessageBox::Ok)->click();
    Pump();
    for (CCommentDlg* notice : dialog->findChildren<CCommentDlg*>())
        EXPECT_FALSE(notice->IsUp()) << "told again after the box: " << notice->text.toStdString();
}

TEST_F(MainWindow, ADamagedStoredSetUpIsToldInTheOperatorsLanguage)
{
    controls_test::LoadProgramLanguage();
    torvo::CLDBReader& db = torvo::LanguageDb();
    ASSERT_TRUE(db.SelectLanguage(u"Deutsch"));
    instrument.files["KMSEL10.ini"] = std::vector<uint8_t>(100, 7); // cut off
    Post(WM_SWITCH_PAGE, uintptr_t(PageExit::StartToFlaw), 0);
    ASSERT_EQ(dialog->PageManager().PageMode(), PageFlaw);
    QStringList shown;
    for (const CCommentDlg* notice : dialog->findChildren<CCommentDlg*>())
        if (notice->IsUp())
            shown << notice->text;
    const QString german = QString::fromStdU16String(db.GetText(285));
    db.SelectLanguage(db.LanguageName(0));
    EXPECT_FALSE(german.isEmpty());
    EXPECT_EQ(shown, QStringList{german});
}

// A set-up the instrument did not take on leaving the screen is told over the start page in one
// line of the operator's language; at the end the box that it stays on the PC names the folder.
TEST_F(MainWindow, ASetUpNotStoredIsToldInOneLineAndTheBoxNamesTheFolderItIsKeptIn)
{
    controls_test::LoadProgramLanguage();
    torvo::CLDBReader& db = torvo::LanguageDb();
    torvo::test::TempDir kept;
    dialog->PageManager().SetKeptSetupFolder(kept.Path().string());
    // The second time the screen opens, the screen asks whether the kept set-up goes to this
    // instrument, which cannot be told from another of its kind: the operator says No.
    QTimer answerer;
    answerer.setInterval(0);
    QObject::connect(&answerer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            if (QAbstractButton* no = box->button(QMessageBox::No))
                no->click();
    });
    answerer.start();
    for (const char16_t* language : {u"English", u"Deutsch"}) {
        SCOPED_TRACE(QString::fromStdU16String(language).toStdString());
        ASSERT_TRUE(db.SelectLanguage(language));
        // The instrument takes nothing: the second time the screen opens, the set-up kept the
        // first time comes back and stays kept.
        instrument.writesFail = true;
        instrument.failWith = WriteFailure::StorageFull;
        Post(WM_SWITCH_PAGE, uintptr_t(PageExit::StartToFlaw), 0);
        Post(WM_SWITCH_PAGE, uintptr_t(PageExit::FlawBack), 0);
        instrument.writesFail = false;
        ASSERT_EQ(dialog->PageManager().PageMode(), PageStart);
        QStringList shown;
        QRect noticeRect;
        for (const CCommentDlg* notice : dialog->findChildren<CCommentDlg*>())
            if (notice->IsUp()) {
                shown << QString(notice->text).replace(QLatin1Char('\n'), QLatin1Char(' '));
                noticeRect = notice->geometry();
            }
        const QString line = UnstoredText(dialog.get(), Unstored::KeptSetup, WriteFailure::StorageFull);
        EXPECT_EQ(shown, QStringList{line});
        // Within the 640 px start page, and clear of what its buttons say.
        const QRect page(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
        EXPECT_EQ(page.width(), 640);
        EXPECT_TRUE(page.contains(noticeRect)) << noticeRect.x() << "," << noticeRect.width();
        int captions = 0;
        for (const CLargeButton* button : dialog->findChildren<CLargeButton*>()) {
            if (!button->isVisible())
                continue;
            const int h =
                QFontMetrics(controls::ControlFont(button, 0, button->FittingFontSize(), controls::kFontBold))
                    .height();
            const QRect caption(button->mapToGlobal(QPoint(0, (button->height() - h) / 2)),
                                QSize(button->width(), h));
            EXPECT_FALSE(noticeRect.intersects(caption)) << button->text().toStdString();
            ++captions;
        }
        EXPECT_EQ(captions, 6);
        EXPECT_TRUE(line.contains(language[0] == u'E' ? QStringLiteral("the instrument's storage is full")
                                                      : QStringLiteral("Gerätespeicher voll")))
            << line.toStdString();
        EXPECT_TRUE(dialog->PageManager().HasKeptSetup(MeasuringFamily::FlawDetection));
    }

    // Every line a store that did not arrive can give, in either language, stands on one line
    // within the widest window of the program.
    QWidget owner;
    controls::ProvideEnvironment(owner, &LoadedLanguage());
    for (const char16_t* language : {u"English", u"Deutsch"}) {
        ASSERT_TRUE(db.SelectLanguage(language));
        for (int what = 0; what <= int(Unstored::LoggerCursor); ++what)
            for (const WriteFailure why : {WriteFailure::NoAnswer, WriteFailure::StorageFull,
                                           WriteFailure::Decided, WriteFailure::Unsettled}) {
                CCommentDlg notice(&owner, UnstoredText(&owner, Unstored(what), why));
                EXPECT_LE(notice.Picture().width(), 800) << notice.text.toStdString();
                // For a person to look at, when TORVO_PAGE_SHOTS names a folder.
                if (const std::string folder = PageShotsFolder(); !folder.empty())
                    notice.Picture().save(QStringLiteral("%1/unstored-%2-%3-%4.png")
                                              .arg(QString::fromLocal8Bit(folder.c_str()))
                                              .arg(QString::fromStdU16String(language))
                                              .arg(what)
                                              .arg(int(why)));
                EXPECT_FALSE(notice.text.contains(QLatin1Char('%'))) << notice.text.toStdString();
                notice.Destroy();
            }
        // How the next connection settled a reading or a record cut short, over the main window.
        for (const char* file : {"ThIndex.DL", "TFD_0001.tfd", "Init.ini"})
            for (const bool stored : {true, false}) {
                const bool reading = file[0] == 'T' && file[1] == 'h';
                const QString line = SettledText(&owner, file, stored, reading);
                CCommentDlg notice(&owner, line);
                EXPECT_LE(notice.Picture().width(), 800) << line.toStdString();
                EXPECT_FALSE(line.isEmpty());
                EXPECT_FALSE(line.contains(QLatin1Char('%'))) << line.toStdString();
                notice.Destroy();
            }
        // How the next connection settled a change of several files, over the main window.
        for (const Unstored what : {Unstored::Unit, Unstored::LoggerLayouts})
            for (const ChangeSettled& settled :
                 {ChangeSettled{what, true, {true, true}}, ChangeSettled{what, false, {true, false}},
                  ChangeSettled{what, false, {}, false}, ChangeSettled{what, false, {}, false, false}}) {
                CCommentDlg notice(&owner, ChangeSettledText(&owner, settled));
                EXPECT_LE(notice.Picture().width(), 800) << notice.text.toStdString();
                EXPECT_FALSE(notice.text.contains(QLatin1Char('%'))) << notice.text.toStdString();
                notice.Destroy();
            }
        // A change of several files is told over the unit and data-logger pages, 640 wide.
        for (const Unstored what : {Unstored::Unit, Unstored::LoggerLayouts})
            for (const bool known : {true, false}) {
                CCommentDlg notice(&owner, UnfinishedText(&owner, what, known));
                EXPECT_LE(notice.Picture().width(), 640) << notice.text.toStdString();
                EXPECT_FALSE(notice.text.contains(QLatin1Char('%'))) << notice.text.toStdString();
                notice.Destroy();
            }
    }

    // The end, with the instrument still refusing: the box names the folder.
    ASSERT_TRUE(db.SelectLanguage(u"Deutsch"));
    instrument.writesFail = true;
    QString boxText;
    // The question about the kept set-up (answered No above) may come first; the box that tells
    // is the one with OK alone.
    QTimer teller;
    teller.setInterval(0);
    QObject::connect(&teller, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (QAbstractButton* ok = box ? box->button(QMessageBox::Ok) : nullptr) {
            boxText = box->text();
            ok->click();
        }
    });
    teller.start();
    dialog->close();
    Pump();
    db.SelectLanguage(db.LanguageName(0));
    EXPECT_TRUE(boxText.contains(QString::fromStdString(kept.Path().string()))) << boxText.toStdString();
    // In German, naming the set-up kept and its instrument, and nothing that is no longer so.
    EXPECT_TRUE(boxText.startsWith(QStringLiteral("Auf diesem PC aufbewahrt"))) << boxText.toStdString();
    EXPECT_TRUE(boxText.contains(QString::fromUtf8("Fehlerprüfung des Geräts Modell 50, Firmware 320")))
        << boxText.toStdString();
    EXPECT_FALSE(std::filesystem::is_empty(kept.Path()));
}

// A set-up that could not be kept is told with why its place could not be cleared, the reason in
// the operator's language as well: the reason as the kept file's helper gives it, path and all.
TEST_F(MainWindow, ASetUpNotKeptIsToldWithItsReasonInTheOperatorsLanguage)
{
    controls_test::LoadProgramLanguage();
    torvo::CLDBReader& db = torvo::LanguageDb();
    torvo::test::TempDir kept;
    const std::string file = (kept.Path() / "KMSEL10.kept").string();
    const std::string blocked = (kept.Path() / "set-aside").string();
    std::ofstream(file) << "kept";
    std::ofstream(blocked) << "a file where the set-aside folder goes";
    std::string moved, error;
    ASSERT_FALSE(torvo::SetKeptSetupFileAside(file, blocked, "KMSEL10.ini", moved, error));
    const struct {
        const char16_t* language;
        std::string ending;
    } cases[] = {
        {u"English", "holds a set-up kept for another instrument, which could not be set aside: " + blocked +
                         ": not a folder"},
        {u"Deutsch", "enthält eine für ein anderes Gerät aufbewahrte Einstellung, die nicht beiseitegelegt "
                     "werden konnte: " +
                         blocked + ": kein Ordner"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(db.SelectLanguage(c.language));
        dialog->TellSetupNotKept({NotKeptBlock::Holds::KeptForAnother, file, error});
        Pump();
        QMessageBox* shown = nullptr;
        for (QMessageBox* box : dialog->findChildren<QMessageBox*>())
            if (box->isVisible())
                shown = box;
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(
            QString(shown->text()).remove(QLatin1Char('\n')).endsWith(QString::fromStdString(c.ending)))
            << shown->text().toStdString();
        if (const std::string folder = PageShotsFolder(); !folder.empty()) {
            EXPECT_TRUE(shown->grab().save(
                QString::fromStdString(folder + "/set-up-not-kept-" +
                                       QString::fromStdU16String(c.language).toStdString() + ".png")));
        }
        shown->close();
        Pump();
    }
    db.SelectLanguage(db.LanguageName(0));
}

// A kept set-up its instrument can no longer take is told once, in the operator's language, in a
// box over the screen that holds nothing up and names the folder it was set aside in.
TEST_F(MainWindow, AKeptSetUpSetAsideIsToldOnceInABoxNamingItsFolder)
{
    controls_test::LoadProgramLanguage();
    torvo::CLDBReader& db = torvo::LanguageDb();
    ASSERT_TRUE(db.SelectLanguage(u"Deutsch"));
    torvo::test::TempDir kept;
    dialog->PageManager().SetKeptSetupFolder(kept.Path().string());
    instrument.files["KMSEL10.ini"] = std::vector<uint8_t>(890, 0x55);
    Post(WM_SWITCH_PAGE, uintptr_t(PageExit::StartToFlaw), 0);
    instrument.writesFail = true;
    Post(WM_SWITCH_PAGE, uintptr_t(PageExit::FlawBack), 0);
    instrument.writesFail = false;
    // A new unit erases it, as the unit page tells what is kept.
    dialog->PageManager().Kept().BeforeFamilySetupsErased();
    instrument.files.erase("KMSEL10.ini");
    dialog->PageManager().Kept().FamilySetupsErased();
    const auto boxes = [this] {
        QStringList texts;
        for (const QMessageBox* box : dialog->findChildren<QMessageBox*>())
            if (box->isVisible())
                texts << box->text();
        return texts;
    };
    Post(WM_SWITCH_PAGE, uintptr_t(PageExit::StartToFlaw), 0);
    const QStringList shown = boxes();
    db.SelectLanguage(db.LanguageName(0));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Eine für das Gerät"))) << shown[0].toStdString();
    EXPECT_TRUE(QString(shown[0])
                    .remove(QLatin1Char('\n'))
                    .contains(QString::fromStdString((kept.Path() / "set-aside").string())))
        << shown[0].toStdString();
    EXPECT_FALSE(dialog->PageManager().HasKeptSetup(MeasuringFamily::FlawDetection));
    for (QMessageBox* box : dialog->findChildren<QMessageBox*>())
        box->close();
    Pump();
    Post(WM_SWITCH_PAGE, uintptr_t(PageExit::FlawBack), 0);
    EXPECT_TRUE(boxes().isEmpty()) << "told twice";
}

TEST_F(MainWindow, ASignalEndsEveryNestedLoopAndThenLeavesThePageAsTheCloseBoxDoes)
{
    Post(WM_SWITCH_PAGE, uintptr_t(PageExit::StartToThicknessMenu), 0);
    Post(WM_SWITCH_PAGE, uintptr_t(PageExit::ThicknessMenuToMeasurement), 0);
    ASSERT_EQ(dialog->PageManager().PageMode(), PageThicknessMeas);
    // A page asks a question; a dialog of its own opens over the box; the signal comes then.
    int answer = 0, later = 0;
    bool dialogEnded = false;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            QDialog inner;
            QTimer::singleShot(0, [&] { dialog->EndOnSignal(); });
            inner.exec();
            dialogEnded = true;
        });
        answer = ShowMessage(dialog.get(), "?", CaptionText(), MB_YESNO);
        log.Add("box answered");
        // What the page does next still finds its model; a box it asks on the way out is not shown.
        later = ShowMessage(dialog.get(), "!", CaptionText(), MB_OK);
    });
    dialog->Run();
    EXPECT_TRUE(dialogEnded);
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_EQ(later, IDOK);
    ASSERT_TRUE(log.Has("write KMSEL20.ini")) << "the set-up was not stored";
    EXPECT_LT(log.IndexOf("box answered"), log.IndexOf("snapshot"));
    EXPECT_TRUE(log.Has("close"));
    EXPECT_TRUE(dialog->PageManager().Ended());
}

TEST_F(MainWindow, CloseBoxSavesTheScreensSetUpAndEnds)
{
    Post(WM_SWITCH_PAGE, uintptr_t(PageExit::StartToThicknessMenu), 0);
    Post(WM_SWITCH_PAGE, uintptr_t(PageExit::ThicknessMenuToMeasurement), 0);
    ASSERT_EQ(dialog->PageManager().PageMode(), PageThicknessMeas);
    dialog->close();
    Pump();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(log.Has("write KMSEL20.ini"));
    EXPECT_TRUE(log.Has("tof 0"));
    EXPECT_TRUE(log.Has("close"));
    EXPECT_EQ(dialog->CurrentPage(), nullptr);
}

TEST_F(MainWindow, RemoteExitEndsWithResult2)
{
    int result = -1;
    QObject::connect(dialog.get(), &QDialog::finished, [&](int r) { result = r; });
    Post(WM_REMOTE_EXIT, 0, 0);
    EXPECT_EQ(result, 2);
}

TEST_F(MainWindow, HidingKeepsTheRunGoingAndAnyEndOfTheLoopStoresTheSetUp)
{
    Post(WM_SWITCH_PAGE, uintptr_t(PageExit::StartToThicknessMenu), 0);
    Post(WM_SWITCH_PAGE, uintptr_t(PageExit::ThicknessMenuToMeasurement), 0);
    ASSERT_EQ(dialog->PageManager().PageMode(), PageThicknessMeas);
    bool hiddenAndRunning = false;
    bool shownAgain = false;
    QTimer::singleShot(0, [&] { dialog->hide(); });
    QTimer::singleShot(50, [&] {
        hiddenAndRunning = !dialog->isVisible() && dialog->CurrentPage() != nullptr;
        dialog->showNormal();
    });
    QTimer::singleShot(100, [&] {
        shownAgain = dialog->isVisible();
        QCoreApplication::exit(0); // the application quitting, not the window
    });
    dialog->Run();
    EXPECT_TRUE(hiddenAndRunning) << "hiding ended the run";
    EXPECT_TRUE(shownAgain);
    EXPECT_TRUE(log.Has("write KMSEL20.ini")) << "the set-up was not stored";
    EXPECT_EQ(dialog->CurrentPage(), nullptr);
}

// Runs `inspect` on the message box once it is up, from inside its modal loop.
void WhenBoxIsUp(std::function<void(QMessageBox*)> inspect)
{
    QTimer::singleShot(0, [inspect] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        inspect(box);
    });
}

QStringList ButtonTexts(QMessageBox* box)
{
    QStringList texts;
    for (QAbstractButton* b : box->buttons())
        texts << b->text();
    texts.sort();
    return texts;
}

TEST(ShowMessage, ButtonTextsComeFromTheOwnersLanguage)
{
    controls_test::EnsureApp();
    LoadTestLanguage();
    const controls::ControlEnvironment environment{&torvo::LanguageDb(), {}, nullptr};
    QWidget owner;
    controls::ProvideEnvironment(owner, &environment);
    QStringList yesNo, single, okCancel;
    WhenBoxIsUp([&](QMessageBox* box) {
        yesNo = ButtonTexts(box);
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(ShowMessage(&owner, "?", CaptionText(), MB_YESNO), IDNO);
    WhenBoxIsUp([&](QMessageBox* box) {
        single = ButtonTexts(box);
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(ShowMessage(&owner, "!", CaptionText(), MB_OK | MB_ICONERROR), IDOK);
    WhenBoxIsUp([&](QMessageBox* box) {
        okCancel = ButtonTexts(box);
        box->button(QMessageBox::Cancel)->click();
    });
    EXPECT_EQ(ShowMessage(&owner, "?", CaptionText(), MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(yesNo, (QStringList{"Ja", "Nein"}));
    EXPECT_EQ(single, QStringList{"Gut"});
    EXPECT_EQ(okCancel.size(), 2);
    EXPECT_TRUE(okCancel.contains("Abbruch"));
    EXPECT_FALSE(okCancel.contains("Gut")); // an OK beside Cancel keeps its own text
}

// A short text ("Data transfer complete") does not make a box narrower than its title bar needs:
// the desktop would cut the program's name short in it.
TEST(ShowMessage, IsWideEnoughForItsWholeTitle)
{
    controls_test::EnsureApp();
    QWidget owner;
    for (const unsigned type : {unsigned(MB_OK), unsigned(MB_YESNO | MB_ICONQUESTION)}) {
        int width = 0;
        WhenBoxIsUp([&](QMessageBox* box) {
            width = box->width();
            box->reject();
        });
        ShowMessage(&owner, "Data transfer complete", CaptionText(), type);
        EXPECT_GE(width, TitleBarWidth(CaptionText())) << type;
    }
}

TEST_F(MainWindow, EnterThatClosesAMessageBoxDoesNotReachThePage)
{
    struct Recorder final : IKeypadTarget {
        std::vector<int> keys;
        void KeypadKey(int key) override { keys.push_back(key); }
    } page;
    program.keypad.target = &page;
    const KeypadState before = program.keypad.state;
    WhenBoxIsUp([](QMessageBox* box) {
        Key(box, Qt::Key_Return, true); // closes the box on the press
        if (box->isVisible()) {
            ADD_FAILURE() << "Enter did not close the box";
            box->done(0);
        }
    });
    ShowMessage(dialog.get(), "!", CaptionText(), MB_OK);
    Key(dialog.get(), Qt::Key_Return, false); // its release arrives after the box has gone
    EXPECT_TRUE(page.keys.empty());
    EXPECT_EQ(program.keypad.state.swallowEscEnter, before.swallowEscEnter);
    EXPECT_FALSE(program.keypad.state.messageBoxUp);
    Tap(dialog.get(), Qt::Key_Enter); // the keypad's Enter is Enter too
    EXPECT_EQ(page.keys, std::vector<int>{KeyEnter});
    program.keypad.target = nullptr;
}

} // namespace
