// The lock page against the simulated instrument: what Set leaves in the instrument's lock file for
// each choice, the messages that keep the page up, and the start page following the lock.
#include "ui/PagesTestSupport.h"

#include "shell/KeypadKey.h"
#include "shell/ui/CCommentDlg.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/CSimpleRadio.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/UnstoredNotice.h"
#include "sim/SimFault.h"
#include "torvo/ui/pages/CDLG_LockMngr.h"
#include "torvo/ui/pages/CMainMenu.h"

#include <QLineEdit>

#include <optional>

namespace
{

using namespace pagetest;
using Bytes = std::vector<uint8_t>;
using Requests = std::vector<PageExit>;

// Name of the lock file on the simulated instrument.
constexpr char kLock[] = "lckdt.ini";

// Layout of the lock file: a flag byte (1 locked, 0 unlocked in these cases), the count of UTF-16
// units plus one, each unit low byte first, then two zero bytes. For flag 1 and "kelup": {1, 6,
// 'k', 0, 'e', 0, 'l', 0, 'u', 0, 'p', 0, 0, 0}, 14 bytes.
Bytes LockFile(uint8_t flag, std::u16string_view password)
{
    Bytes b{flag, uint8_t(password.size() + 1)};
    for (char16_t u : password) {
        b.push_back(uint8_t(u & 0xFF));
        b.push_back(uint8_t(u >> 8));
    }
    b.push_back(0);
    b.push_back(0);
    return b;
}

class LockPage : public SimPageTest
{
  protected:
    // Firmware before the setup file, so that opening and closing exchange no other files.
    void Start(std::optional<Bytes> lock, std::vector<torvo::sim::SimFault> faults = {})
    {
        torvo::sim::SimSettings s;
        s.firmwareVersion = 297;
        s.faults = std::move(faults);
        std::vector<std::pair<std::string, Bytes>> files;
        // With no bytes given, the instrument starts without a lock file.
        if (lock)
            files.push_back({kLock, *lock});
        StartInstrument(s, files);
    }

    CDLG_LockMngr* Open() { return Make<CDLG_LockMngr>(PageLock); }

    // Sets the text directly, without key events.
    void Type(QLineEdit* field, const char16_t* text) { field->setText(QString::fromStdU16String(text)); }

    // Clears everything a case leaves behind (page, link, stored files, exit requests, shown
    // messages) so the next case in a loop starts fresh.
    void Reset()
    {
        page.reset();
        FreeLink();
        std::filesystem::remove_all(dir.Path() / "storage");
        host.requests.clear();
        op.texts.clear();
    }
};

TEST_F(LockPage, OpensUnlockedWithNoAndTheNewFieldDisabled)
{
    Start(LockFile(1, u"secret"));
    CDLG_LockMngr* p = Open();
    EXPECT_TRUE(p->UnlockedChoice()->GetCheck());
    EXPECT_FALSE(p->LockedChoice()->GetCheck());
    EXPECT_TRUE(p->NoChoice()->GetCheck());
    EXPECT_FALSE(p->YesChoice()->GetCheck());
    EXPECT_FALSE(p->NewPasswordField()->isEnabled());
    EXPECT_EQ(p->CurrentPasswordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(p->NewPasswordField()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(InstrumentOpen()) << "the page uses the instrument only while Set runs";

    Click(p->YesChoice());
    EXPECT_TRUE(p->NewPasswordField()->isEnabled());
    EXPECT_FALSE(p->NoChoice()->GetCheck());
    Click(p->LockedChoice());
    EXPECT_FALSE(p->UnlockedChoice()->GetCheck());
    // Clicking the selected choice again does not clear it.
    Click(p->LockedChoice()); // a selected choice stays selected
    EXPECT_TRUE(p->LockedChoice()->GetCheck());
    Click(p->NoChoice());
    EXPECT_FALSE(p->NewPasswordField()->isEnabled());
    EXPECT_FALSE(p->YesChoice()->GetCheck());
}

TEST_F(LockPage, SetLeavesTheLockFileTheChoicesAskFor)
{
    const std::u16string sixteen = u"0123456789abcdef";
    struct Case {
        const char* what;
        std::optional<Bytes> before;
        const char16_t* current;
        bool lock;
        const char16_t* newPassword; // null: No
        int message;                 // 0 none
        std::optional<Bytes> after;
    };
    // The factory password opens only an instrument without a lock file; both fields are trimmed;
    // a new password of three or seventeen characters is refused and one of sixteen is taken; a
    // refusal or a wrong password leaves the file as it was.
    const Case cases[] = {
        {"factory password locks a fresh instrument", std::nullopt, u"kelup", true, nullptr, 0,
         LockFile(1, u"kelup")},
        {"trimmed, sixteen characters", std::nullopt, u"  kelup\t", false, u" 0123456789abcdef ", 0,
         LockFile(0, sixteen)},
        {"three characters refused", std::nullopt, u"kelup", true, u" abc ", 251, std::nullopt},
        {"seventeen characters refused", std::nullopt, u"kelup", true, u"0123456789abcdefg", 251,
         std::nullopt},
        {"factory password gone once stored", LockFile(1, u"secret"), u"kelup", false, nullptr, 244,
         LockFile(1, u"secret")},
        {"case matters", LockFile(1, u"secret"), u"Secret", false, nullptr, 244, LockFile(1, u"secret")},
        {"empty never opens", LockFile(1, u"secret"), u"  ", false, nullptr, 244, LockFile(1, u"secret")},
        {"malformed file opens nothing", Bytes{1}, u"kelup", false, nullptr, 244, Bytes{1}},
        {"unlock keeping the password", LockFile(1, u"secret"), u"secret", false, nullptr, 0,
         LockFile(0, u"secret")},
        {"new password on a locked instrument", LockFile(1, u"secret"), u"secret", true, u"Neu-4711", 0,
         LockFile(1, u"Neu-4711")},
    };
    // Message 244 follows a wrong current password and 251 a new password of the wrong length;
    // index 0 is unused.
    const QString texts[] = {{}, LoadedText(244), LoadedText(251)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.before);
        CDLG_LockMngr* p = Open();
        Type(p->CurrentPasswordField(), c.current);
        if (c.lock)
            Click(p->LockedChoice());
        if (c.newPassword) {
            Click(p->YesChoice());
            Type(p->NewPasswordField(), c.newPassword);
        }
        Click(p->SetButton());
        // A refusal shows one message, asks for no exit, and keeps the page usable with its typed
        // password.
        if (c.message) {
            ASSERT_EQ(op.texts.size(), 1u);
            EXPECT_EQ(op.texts[0], texts[c.message == 244 ? 1 : 2]);
            EXPECT_TRUE(host.requests.empty());
            EXPECT_TRUE(p->isEnabled()) << "the page stays usable";
            EXPECT_EQ(p->CurrentPasswordField()->text(), QString::fromStdU16String(c.current));
        } else {
            EXPECT_TRUE(op.texts.empty());
            EXPECT_EQ(host.requests, (Requests{PageExit::LockStored}));
        }
        // A refused case on a fresh instrument must leave the lock file absent.
        EXPECT_EQ(sim->Files().ReadAll(kLock), c.after);
        EXPECT_FALSE(InstrumentOpen());
        Reset();
    }
}

TEST_F(LockPage, EscCancelsAlsoAfterAMessage)
{
    Start(LockFile(1, u"secret"));
    CDLG_LockMngr* p = Open();
    Type(p->CurrentPasswordField(), u"wrong");
    Click(p->SetButton());
    ASSERT_EQ(op.texts.size(), 1u);
    // Enter sent as a keypad message does nothing; only Esc cancels, and the file stays unchanged.
    torvo::PostWindowMessage(p, {WM_KEYPAD_KEY, uintptr_t(KeyEnter), 0});
    Pump();
    EXPECT_TRUE(host.requests.empty()) << "other keys are ignored";
    torvo::PostWindowMessage(p, {WM_KEYPAD_KEY, uintptr_t(KeyEsc), 0});
    Pump();
    EXPECT_EQ(host.requests, (Requests{PageExit::LockCancelled}));
    EXPECT_EQ(File(kLock), LockFile(1, u"secret"));
}

TEST_F(LockPage, LinkFailuresChangeNothingAndSayTheConnectionFailed)
{
    using torvo::sim::SimFault;
    using torvo::sim::SimFaultKind;
    struct Case {
        const char* what;
        bool instrument;
        std::optional<Bytes> before;
        std::vector<SimFault> faults;
    };
    // Every read of the lock file fails: a locked instrument must not open with the factory password.
    const SimFault failedRead{SimFaultKind::ShortReply, 0xA0, 0xA3, 0, 0, 1};
    // The new file cannot be created.
    const SimFault failedCreate{SimFaultKind::ShortReply, 0xA0, 0xA2, 0, 0, 1};
    const Case cases[] = {
        {"no instrument", false, std::nullopt, {}},
        {"lock file unreadable", true, LockFile(1, u"secret"), {failedRead}},
        {"lock file not written", true, std::nullopt, {failedCreate}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.instrument)
            Start(c.before, c.faults);
        else
            BindLink();
        CDLG_LockMngr* p = Open();
        Type(p->CurrentPasswordField(), u"kelup");
        Click(p->SetButton());
        // Only the failed create is told by a notice over the page; the other failures show
        // message 234.
        if (c.faults.empty() || c.faults[0].sub != 0xA2) {
            ASSERT_EQ(op.texts.size(), 1u);
            EXPECT_EQ(op.texts[0], LoadedText(234));
        } else {
            // A lock file that was not stored is told in one line over the page.
            EXPECT_TRUE(op.texts.empty());
            const auto* notice = p->findChild<CCommentDlg*>();
            ASSERT_NE(notice, nullptr);
            EXPECT_EQ(notice->text, UnstoredText(p, Unstored::Password, WriteFailure::NoAnswer));
        }
        EXPECT_TRUE(host.requests.empty());
        EXPECT_TRUE(p->isEnabled());
        if (c.instrument) {
            // The faults are cleared first so that the file can be read back for the comparison.
            sim->ClearFaults();
            EXPECT_EQ(File(kLock), c.before.value_or(Bytes{})); // empty: absent
        }
        EXPECT_FALSE(InstrumentOpen());
        Reset();
    }
}

TEST_F(LockPage, StartPageFollowsTheLock)
{
    Start(LockFile(1, u"secret"));
    // The start page reads the lock when it is made, so a second page is needed to see a change.
    CMainMenu* m = Make<CMainMenu>(PageStart);
    EXPECT_EQ(program.instrumentLocked, 1);
    EXPECT_FALSE(m->SettingsButton()->isEnabled());
    EXPECT_FALSE(m->DataLoggerButton()->isEnabled());

    CDLG_LockMngr* p = Open();
    // A wrong password gives message 244 and the page stays up, so the right one can be tried
    // next.
    Type(p->CurrentPasswordField(), u"geheim");
    Click(p->SetButton());
    EXPECT_EQ(op.texts, std::vector<QString>{LoadedText(244)});
    Type(p->CurrentPasswordField(), u"secret");
    Click(p->SetButton());
    EXPECT_EQ(host.requests, (Requests{PageExit::LockStored}));

    m = Make<CMainMenu>(PageStart);
    EXPECT_EQ(program.instrumentLocked, 0);
    EXPECT_TRUE(m->SettingsButton()->isEnabled());
    EXPECT_TRUE(m->DataLoggerButton()->isEnabled());
}

} // namespace

namespace
{

TEST_F(LockPage, StartPageTakesAnUnreadableLockFileForLocked)
{
    // The instrument answers, but every read of its lock file fails.
    Start(std::nullopt, {{torvo::sim::SimFaultKind::ShortReply, 0xA0, 0xA3, 0, 0, 1}});
    // A lock file that cannot be read counts as locked, and Settings stays disabled.
    CMainMenu* m = Make<CMainMenu>(PageStart);
    EXPECT_EQ(program.instrumentLocked, 1);
    EXPECT_FALSE(m->SettingsButton()->isEnabled());
    sim->ClearFaults();
    // After the faults are cleared, no lock file is found, which counts as unlocked.
    m = Make<CMainMenu>(PageStart);
    EXPECT_EQ(program.instrumentLocked, 0) << "no lock file: unlocked";
    EXPECT_TRUE(m->SettingsButton()->isEnabled());
}

} // namespace
