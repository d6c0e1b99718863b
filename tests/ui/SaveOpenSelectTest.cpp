// The instrument-or-PC choice and its comment.
#include "ui/PagesTestSupport.h"

#include "screens/ui/CSaveOpenSelect.h"
#include "screens/ui/CSetupChooser.h"
#include "shell/CLDBReader.h"
#include "shell/KeypadHook.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/KeypadEventFilter.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace
{

using pagetest::EnsureApp;

// Instrument access stub: it reports one device that always opens and is never an extended model.
// Only the two hardware-variant queries depend on `variant`, which tests set before building a
// dialog.
struct VariantAccess : IInstrumentAccess {
    int variant = 1;
    int EnumerateDevices() override { return 1; }
    int OpenDevice(int) override { return 1; }
    void CloseDevice() override {}
    int ShutDown() override { return 1; }
    bool IsExtendedModel() override { return false; }
    bool IsHardwareVariant2() override { return variant == 2; }
    bool IsHardwareVariant3() override { return variant == 3; }
};

class SaveOpenSelect : public ::testing::Test
{
  protected:
    // Each dialog needs a QApplication and the program's language texts loaded before it is built.
    void SetUp() override
    {
        EnsureApp();
        pagetest::LoadProgramLanguage();
    }
    // A save-mode dialog with the comment box checked and the edit empty.
    std::unique_ptr<CSaveOpenSelect> Editing()
    {
        auto d = std::make_unique<CSaveOpenSelect>(&access);
        d->m_saveMode = 1;
        // OnInitDialog runs first so the controls are set up for save mode. The check box is then
        // set, and its handler is called directly so the dialog enables the edit as an operator's
        // click would.
        d->OnInitDialog();
        d->CommentCheck()->setChecked(true);
        d->OnCommentCheck();
        return d;
    }
    VariantAccess access;
};

// The two icons alone do not say which is the instrument and which the PC: each is named, as a
// tooltip and to screen readers, in the operator's language and for what the dialog does.
TEST_F(SaveOpenSelect, ItsTwoIconsAreNamedInTheOperatorsLanguage)
{
    // The language database is shared by every test. The test switches its language for each case
    // and restores the first language at the end, so later tests see the default texts.
    torvo::CLDBReader& db = torvo::LanguageDb();
    const struct {
        const char16_t* language;
        int saveMode;
        const char* instrument;
        const char* pc;
    } cases[] = {
        {u"English", 1, "Save on the instrument", "Save in a file on this PC"},
        {u"English", 0, "Open from the instrument", "Open a file on this PC"},
        {u"Deutsch", 1, "Im Gerät speichern", "In einer Datei auf diesem PC speichern"},
        {u"Deutsch", 0, "Aus dem Gerät öffnen", "Eine Datei auf diesem PC öffnen"},
    };
    const controls::ControlEnvironment environment{&db, {}, nullptr};
    QWidget owner;
    // The dialogs parented to owner take the language database from this environment. It is
    // withdrawn again at the end, so nothing keeps pointing at the local environment.
    controls::ProvideEnvironment(owner, &environment);
    for (const auto& c : cases) {
        ASSERT_TRUE(db.SelectLanguage(c.language));
        // A fresh dialog is built after each language switch. Both the tooltip and the accessible
        // name must equal the localised text, in save mode 1 and open mode 0.
        CSaveOpenSelect dialog(&access, &owner);
        dialog.m_saveMode = c.saveMode;
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.InstrumentButton()->toolTip(), QString::fromUtf8(c.instrument));
        EXPECT_EQ(dialog.PcButton()->toolTip(), QString::fromUtf8(c.pc));
        EXPECT_EQ(dialog.InstrumentButton()->accessibleName(), QString::fromUtf8(c.instrument));
        EXPECT_EQ(dialog.PcButton()->accessibleName(), QString::fromUtf8(c.pc));
    }
    controls::ProvideEnvironment(owner, nullptr);
    db.SelectLanguage(db.LanguageName(0));
}

TEST_F(SaveOpenSelect, SaveModeOffersTheCommentSelectedAndOpenModeHidesIt)
{
    CSaveOpenSelect save(&access);
    save.m_saveMode = 1;
    save.m_comment = QStringLiteral("WELD-2");
    // OnInitDialog returns false when it has placed the focus itself, here on the preset comment.
    // It returns true in the empty and open cases below.
    EXPECT_FALSE(save.OnInitDialog()); // the focus is on the comment
    // Wide enough for its title beside the title bar's icon and buttons (the caption alone is some
    // 80 pixels), the controls centred in it.
    EXPECT_EQ(save.height(), 158);
    // Open mode hides the comment controls and is 110 pixels tall against save mode's 158. In both
    // modes the width leaves a margin around the controls, which stay centred within one pixel.
    EXPECT_GE(save.width(), 170 + 40);
    EXPECT_NEAR(save.CommentEdit()->geometry().center().x(), save.width() / 2, 1);
    EXPECT_TRUE(save.CommentCheck()->isChecked());
    EXPECT_TRUE(save.CommentEdit()->isEnabled());
    EXPECT_EQ(save.CommentEdit()->selectedText(), QStringLiteral("WELD-2"));

    CSaveOpenSelect empty(&access);
    empty.m_saveMode = 1;
    // With no preset comment, the check box starts unchecked and the edit disabled.
    EXPECT_TRUE(empty.OnInitDialog());
    EXPECT_FALSE(empty.CommentCheck()->isChecked());
    EXPECT_FALSE(empty.CommentEdit()->isEnabled());

    CSaveOpenSelect open(&access);
    open.m_saveMode = 0;
    EXPECT_TRUE(open.OnInitDialog());
    EXPECT_EQ(open.height(), 110);
    EXPECT_GE(open.width(), 130 + 80);
    EXPECT_NEAR(open.CancelButton()->geometry().center().x(), open.width() / 2, 1);
    EXPECT_TRUE(open.CommentEdit()->isHidden());
    EXPECT_TRUE(open.CommentCheck()->isHidden());
    open.OnChoice(CSaveOpenSelect::kIdInstrument);
    EXPECT_EQ(open.result(), CSaveOpenSelect::kResultInstrument);
    // Open mode has no comment to return, so m_comment stays null after a choice.
    EXPECT_EQ(open.m_comment, QString());
}

TEST_F(SaveOpenSelect, TypedCommentIsCapitalisedAndCharactersOutsideTheSetAreRefused)
{
    struct Case {
        const char* before;
        int caret;
        const char* typed;
        const char* after;
        int caretAfter;
    };
    // Each case gives the text before, the caret, what is inserted, and the expected text and
    // caret, where -1 skips the caret check. For example, "AB" with the caret at 0 plus "x" gives
    // "XAB" with the caret at 1: the character is capitalised and the caret moves past it. A
    // refused character such as "." leaves both text and caret as they were.
    const Case cases[] = {
        {"", 0, "ab", "AB", 2},   {"", 0, "tfd_12", "TFD_12", 6},
        {"AB", 2, ".", "AB", 2},  {"AB", 1, " ", "AB", -1}, // a blank between characters
        {"AB", 0, "x", "XAB", 1}, {"AB", 2, "\xc3\xa4", "AB", 2},
    };
    for (const Case& c : cases) {
        auto d = Editing();
        d->CommentEdit()->insert(QString::fromUtf8(c.before));
        d->CommentEdit()->setCursorPosition(c.caret);
        d->CommentEdit()->insert(QString::fromUtf8(c.typed));
        EXPECT_EQ(d->CommentEdit()->text(), QString::fromUtf8(c.after)) << c.before << " + " << c.typed;
        if (c.caretAfter >= 0) {
            EXPECT_EQ(d->CommentEdit()->cursorPosition(), c.caretAfter) << c.before << " + " << c.typed;
        }
    }
    // A leading or trailing blank goes at once.
    auto d = Editing();
    // " A" is trimmed to "A" at once, and a blank appended after it is removed the same way.
    d->CommentEdit()->insert(QStringLiteral(" A"));
    EXPECT_EQ(d->CommentEdit()->text(), QStringLiteral("A"));
    d->CommentEdit()->insert(QStringLiteral(" "));
    EXPECT_EQ(d->CommentEdit()->text(), QStringLiteral("A"));
}

TEST_F(SaveOpenSelect, UncheckingEmptiesTheCommentAndTheChoiceReturnsIt)
{
    auto d = Editing();
    d->CommentEdit()->insert(QStringLiteral("weld"));
    d->CommentCheck()->setChecked(false);
    // Unchecking clears the typed "weld" and disables the edit, so choosing the PC returns an
    // empty comment.
    d->OnCommentCheck();
    EXPECT_FALSE(d->CommentEdit()->isEnabled());
    d->OnChoice(CSaveOpenSelect::kIdPc);
    EXPECT_EQ(d->result(), CSaveOpenSelect::kResultPc);
    EXPECT_EQ(d->m_comment, QString());

    auto kept = Editing();
    kept->CommentEdit()->insert(QStringLiteral("weld"));
    kept->OnChoice(CSaveOpenSelect::kIdInstrument);
    EXPECT_EQ(kept->result(), CSaveOpenSelect::kResultInstrument);
    // With the box left checked, the comment typed as "weld" is returned capitalised.
    EXPECT_EQ(kept->m_comment, QStringLiteral("WELD"));

    kept->reject();
    // Rejecting the dialog overwrites the earlier choice with IDCANCEL.
    EXPECT_EQ(kept->result(), IDCANCEL);
}

TEST_F(SaveOpenSelect, HardwareVariantsTwoAndThreeCannotChooseTheInstrument)
{
    for (int variant : {1, 2, 3}) {
        access.variant = variant;
        CSaveOpenSelect d(&access);
        d.m_saveMode = 1;
        d.OnInitDialog();
        // Only variant 1 enables the instrument button. The PC button stays enabled for every
        // variant.
        EXPECT_EQ(d.InstrumentButton()->isEnabled(), variant == 1) << variant;
        EXPECT_TRUE(d.PcButton()->isEnabled());
    }
}

// Only capitals, digits and [ ] + - ~ _ are kept: when something typed has to be changed, the
// dialog says so at once, below the comment, and grows to show it.
TEST_F(SaveOpenSelect, ACommentThatHadToBeChangedIsExplainedWhileTyping)
{
    struct Case {
        const char* typed;
        const char* kept;
        bool note;
    } cases[] = {
        {"WELD7", "WELD7", false},
        {"Weld 7", "WELD7", true},
        {"A-1_[2]", "A-1_[2]", false},
        {"A.1", "A1", true},
    };
    for (const Case& c : cases) {
        auto d = Editing();
        // The dialog must be shown, because QWidget::isVisible is true only when the widget and
        // all its ancestors are shown.
        d->show();
        // Characters are inserted one at a time, as typing does, so the note reacts to each one.
        // "Weld 7" loses its blank and is capitalised, so the note appears. "A-1_[2]" uses only
        // allowed characters, so no note appears.
        for (const QChar ch : QString::fromUtf8(c.typed))
            d->CommentEdit()->insert(ch);
        EXPECT_EQ(d->CommentEdit()->text(), QString::fromUtf8(c.kept)) << c.typed;
        EXPECT_EQ(d->CommentNote()->isVisible(), c.note) << c.typed;
        if (c.note) {
            EXPECT_FALSE(d->CommentNote()->text().isEmpty());
            // The note must be tall enough for its wrapped text, and the Cancel button must sit
            // below it and still inside the dialog.
            EXPECT_GE(d->CommentNote()->height(),
                      d->CommentNote()->heightForWidth(d->CommentNote()->width()));
            EXPECT_GE(d->CancelButton()->y(), d->CommentNote()->geometry().bottom());
            EXPECT_LE(d->CancelButton()->geometry().bottom(), d->height());
        } else {
            // Without a note the dialog keeps its save-mode height of 158.
            EXPECT_EQ(d->height(), 158) << c.typed;
        }
    }
}

// The PC's file dialog answers Enter and Esc itself, also while a page takes the keypad's keys:
// the page behind hears nothing of them.
TEST_F(SaveOpenSelect, ThePcFileDialogTakesEnterAndEsc)
{
    // Recorder stands for the page behind the dialog. Any keypad key routed to it would be
    // recorded, and the test requires that none is.
    struct Recorder final : IKeypadTarget {
        std::vector<int> keys;
        void KeypadKey(int key) override { keys.push_back(key); }
    } page;
    Keypad keypad;
    keypad.target = &page;
    CKeypadEventFilter filter(keypad);
    controls::ControlEnvironment environment;
    environment.keypad = &keypad.state;
    QWidget owner;
    controls::ProvideEnvironment(owner, &environment);
    owner.resize(400, 300);
    owner.show();
    torvo::test::TempDir folder;
    struct Case {
        int key;
        QString chosen;
    } cases[] = {
        {Qt::Key_Return, QString::fromStdString((folder / "WELD7.tfd").string())},
        {Qt::Key_Enter, QString::fromStdString((folder / "WELD7.tfd").string())},
        {Qt::Key_Escape, QString()},
    };
    for (const Case& c : cases) {
        bool typed = false;
        // ChoosePcFile blocks until its file dialog closes, so this zero timer fires inside the
        // dialog's modal loop. It types the name into the name field and presses the key on
        // whichever widget has the focus.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // If no file dialog is modal when the timer fires, typed stays false and the check
            // after the call fails.
            if (!dialog)
                return;
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
                name->setText(QStringLiteral("WELD7"));
            typed = true;
            QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
            QTest::keyPress(focus, Qt::Key(c.key));
            QTest::keyRelease(focus, Qt::Key(c.key));
            // A dialog that did not take the key is ended here, so that the test goes on.
            QTimer::singleShot(2000, dialog, [dialog] { dialog->reject(); });
        });
        // The arguments are the owner, save mode, the folder, the proposed name, the filter, the
        // extension and the title. Return and keypad Enter must accept WELD7 with the ".tfd"
        // extension added in the folder; Esc must give an empty string.
        const QString chosen = CSetupChooser().ChoosePcFile(
            &owner, true, QString::fromStdString(folder.Path().string()), QStringLiteral("TFD_0001.tfd"),
            QStringLiteral("Settings"), QStringLiteral("tfd"), QStringLiteral("Save"));
        EXPECT_TRUE(typed);
        EXPECT_EQ(chosen, c.chosen) << c.key;
        EXPECT_TRUE(page.keys.empty()) << c.key;
        // After each key no message box is marked as up, and the keypad state still asks for Esc
        // and Enter to be swallowed.
        EXPECT_FALSE(keypad.state.messageBoxUp);
        EXPECT_TRUE(keypad.state.swallowEscEnter);
    }
    // The environment is withdrawn before owner and the local environment go out of scope.
    controls::ProvideEnvironment(owner, nullptr);
}

} // namespace
