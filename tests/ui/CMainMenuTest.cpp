// The start page against the simulated instrument: its checks, its button states and the hidden
// key sequence that opens the lock page.
#include "ui/PagesTestSupport.h"

#include "shell/CLDBReader.h"
#include "shell/KeypadKey.h"
#include "shell/ui/CLargeButton.h"
#include "support/PageShots.h"
#include "support/TestLanguage.h"
#include "torvo/AppSettings.h"
#include "torvo/LockPageKeySequence.h"
#include "torvo/ui/pages/CBuzzerDlg.h"
#include "torvo/ui/pages/CDLDialog.h"
#include "torvo/ui/pages/CLangDialog.h"
#include "torvo/ui/pages/CLinkDelDlg.h"
#include "torvo/ui/pages/CMainMenu.h"
#include "torvo/ui/pages/CMiscDlg.h"
#include "torvo/ui/pages/CSensorIDDlg.h"
#include "torvo/ui/pages/CSettingsDlg.h"
#include "torvo/ui/pages/CSleepDlg.h"
#include "torvo/ui/pages/CThicknessMenu.h"

namespace
{

using namespace pagetest;
using Request = PageExit;
using Requests = std::vector<Request>;

class StartPage : public SimPageTest
{
  protected:
    CMainMenu* Open() { return Make<CMainMenu>(PageStart); }
    // Every key is posted first and the event loop is pumped once afterwards, so the whole
    // sequence is delivered before the checks that follow.
    void Keys(CMainMenu* m, std::initializer_list<int> keys)
    {
        for (int k : keys)
            torvo::PostWindowMessage(m, {WM_KEYPAD_KEY, uintptr_t(k), 0});
        Pump();
    }
    // Passed to the settings page when the pictures are taken.
    AppSettings flags; // the program's options
};

// A variant-1 call with no other arguments gives register 85 as 0 and firmware 320, which is the
// unrestricted row of the button-state table.
torvo::sim::SimSettings Instrument(uint8_t variant, uint8_t reg85 = 0, uint16_t firmware = 320)
{
    torvo::sim::SimSettings s;
    s.hardwareVariant = variant;
    s.register85 = reg85;
    s.firmwareVersion = firmware;
    return s;
}

TEST_F(StartPage, WithoutAnInstrumentEveryCheckSaysSoOnceAndThePageStays)
{
    // Only the link is bound and no instrument is started. Each of the three buttons must then
    // show text 235 exactly once, leave the page enabled with the keypad still aimed at it, and
    // ask for no page change.
    BindLink();
    CMainMenu* m = Open();
    for (CLargeButton* b : {m->FlawButton(), m->ThicknessButton(), m->SettingsButton()}) {
        op.texts.clear();
        Click(b);
        // The button's text is streamed so that a failure names which of the three buttons
        // misbehaved.
        EXPECT_EQ(op.texts, std::vector<QString>{LoadedText(235)}) << b->text().toStdString();
        EXPECT_TRUE(m->isEnabled());
        EXPECT_EQ(program.keypad.target, m);
    }
    EXPECT_TRUE(host.requests.empty());
}

TEST_F(StartPage, AnInstrumentThatCannotBeOpenedSays234)
{
    StartInstrument(Instrument(1));
    // Pulled out between being found and being opened.
    struct PulledOut : CLinkInstrumentAccess {
        using CLinkInstrumentAccess::CLinkInstrumentAccess;
        torvo::sim::SimInstrument* sim = nullptr;
        // The simulator is unplugged only around the base call, so the device was found during
        // enumeration but cannot be opened, and it is plugged back in for whatever follows.
        int OpenDevice(int entry) override
        {
            sim->Unplug();
            const int r = CLinkInstrumentAccess::OpenDevice(entry);
            sim->Plug();
            return r;
        }
    } pulled{program};
    pulled.sim = sim.get();
    // The page's opening now goes through this object. It lives on the stack until the end of the
    // test, which outlasts the page.
    access = &pulled;
    CMainMenu* m = Open();
    Click(m->FlawButton());
    EXPECT_EQ(op.texts, std::vector<QString>{LoadedText(234)});
    EXPECT_TRUE(m->isEnabled());
    EXPECT_TRUE(host.requests.empty());
}

TEST_F(StartPage, AnInstrumentBackAMomentAfterItWasLostIsFoundWhenTheOperatorAsks)
{
    StartInstrument(Instrument(1));
    torvo::sim::SimInstrument* instrument = sim.get();
    // The transport's clock follows the simulator's clock, so its timeouts run on simulated time.
    program.linkOwner->Transport().SetClock([instrument] { return instrument->Clock().NowMs(); });
    OpenInstrument();
    // It stops answering until the link gives it up, then answers again at once.
    torvo::sim::SimFault silent;
    silent.kind = torvo::sim::SimFaultKind::NoReply;
    silent.count = 0;
    sim->AddFault(silent);
    // Register 9 is written up to eight times and the loop stops as soon as the transport reports
    // the link lost; the ASSERT ends the test if eight writes were not enough.
    for (int i = 0; i < 8 && !program.linkOwner->Transport().IsLost(); ++i)
        program.linkOwner->Registers().WriteRegister(9, 1);
    ASSERT_TRUE(program.linkOwner->Transport().IsLost());
    // The lost device is closed before the faults are cleared, so the next open starts from a
    // closed link with an instrument that answers.
    link.CloseDevice();
    sim->ClearFaults();

    // Each row pairs a member-function pointer to a button getter with the single request that
    // button must produce.
    const struct {
        CLargeButton* (CMainMenu::*button)() const;
        Request request;
    } cases[] = {{&CMainMenu::FlawButton, PageExit::StartToFlaw},
                 {&CMainMenu::ThicknessButton, PageExit::StartToThicknessMenu},
                 {&CMainMenu::CorrosionButton, PageExit::StartToCorrosionMenu},
                 {&CMainMenu::SettingsButton, PageExit::StartToSettings}};
    for (const auto& c : cases) {
        host.requests.clear();
        op.texts.clear();
        CMainMenu* m = Open();
        Click((m->*c.button)());
        // Finding the instrument again must not put any message in front of the operator.
        EXPECT_TRUE(op.texts.empty()) << int(c.request);
        EXPECT_EQ(host.requests, Requests{c.request});
        link.CloseDevice();
        // Lost again before the next button.
        sim->AddFault(silent);
        OpenInstrument();
        for (int i = 0; i < 8 && !program.linkOwner->Transport().IsLost(); ++i)
            program.linkOwner->Registers().WriteRegister(9, 1);
        link.CloseDevice();
        sim->ClearFaults();
    }
}

TEST_F(StartPage, HardwareVariantRegister85AndLockDisableTheirButtons)
{
    struct Case {
        uint8_t variant, reg85;
        uint16_t firmware;
        bool locked;
        bool flaw, thickness, corrosion, logger, settings;
    };
    // Variants 2 and 3 keep only Flaw and Settings enabled. Register 85 set to 1 disables only
    // Flaw on firmware 320, while on firmware 316 it has no effect. The locked row disables the
    // logger and Settings.
    const Case cases[] = {
        {1, 0, 320, false, true, true, true, true, true},
        {2, 0, 320, false, true, false, false, false, true},
        {3, 0, 320, false, true, false, false, false, true},
        {1, 1, 320, false, false, true, true, true, true},
        {1, 1, 316, false, true, true, true, true, true}, // older firmware has no register 85
        {1, 0, 320, true, true, true, true, false, false},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        if (c.locked)
            files.push_back({"lckdt.ini", {1, 0, 0, 0}});
        StartInstrument(Instrument(c.variant, c.reg85, c.firmware), files);
        CMainMenu* m = Open();
        const std::string what = "variant " + std::to_string(c.variant) + " reg85 " +
                                 std::to_string(c.reg85) + " locked " + std::to_string(c.locked);
        EXPECT_EQ(m->FlawButton()->isEnabled(), c.flaw) << what;
        EXPECT_EQ(m->ThicknessButton()->isEnabled(), c.thickness) << what;
        EXPECT_EQ(m->CorrosionButton()->isEnabled(), c.corrosion) << what;
        EXPECT_EQ(m->DataLoggerButton()->isEnabled(), c.logger) << what;
        EXPECT_EQ(m->SettingsButton()->isEnabled(), c.settings) << what;
        EXPECT_TRUE(m->CloseButton()->isEnabled());
        // Reading the identity to set the button states leaves the instrument closed.
        EXPECT_FALSE(InstrumentOpen()) << what;
        // Page, link and storage folder are all released, so the next row starts without the
        // previous row's files or open link.
        page.reset();
        FreeLink();
        std::filesystem::remove_all(dir.Path() / "storage");
    }
}

TEST_F(StartPage, ButtonsLeaveTheInstrumentAsTheNextPageExpects)
{
    StartInstrument(Instrument(1));
    struct Case {
        CLargeButton* (CMainMenu::*button)() const;
        Request request;
        bool open;
    };
    // Only Flaw and the data logger leave the instrument open for the page they lead to; all the
    // others leave it closed.
    const Case cases[] = {
        {&CMainMenu::FlawButton, PageExit::StartToFlaw, true},
        {&CMainMenu::SettingsButton, PageExit::StartToSettings, false},
        {&CMainMenu::CloseButton, PageExit::StartClose, false},
        {&CMainMenu::ThicknessButton, PageExit::StartToThicknessMenu, false},
        {&CMainMenu::CorrosionButton, PageExit::StartToCorrosionMenu, false},
        {&CMainMenu::DataLoggerButton, PageExit::StartToDataLogger, true},
    };
    for (const Case& c : cases) {
        host.requests.clear();
        CMainMenu* m = Open();
        const uint64_t before = sim->Exchanges();
        Click((m->*c.button)());
        EXPECT_EQ(host.requests, Requests{c.request});
        EXPECT_EQ(InstrumentOpen(), c.open) << int(c.request);
        // Whichever button asks to leave, the page disables itself.
        EXPECT_FALSE(m->isEnabled());
        if (c.request == PageExit::StartClose) {
            // Close must not exchange anything with the instrument; the exchange count is compared
            // with the value taken before the click.
            EXPECT_EQ(sim->Exchanges(), before) << "Close touched the instrument";
        }
        EXPECT_TRUE(op.texts.empty());
        link.CloseDevice();
    }
}

TEST_F(StartPage, RunningRealTimeLogIsStoppedOnlyWhenTheOperatorSaysYes)
{
    // Log.ini starts as {1, 3}. With the answer No, text 225 is shown and the file, the requests
    // and the closed instrument all stay as they were; with Yes, the file becomes {0, 0} and the
    // page moves on.
    StartInstrument(Instrument(1), {{"Log.ini", {1, 3}}});
    CMainMenu* m = Open();
    op.answers = {QMessageBox::No};
    Click(m->ThicknessButton());
    EXPECT_EQ(op.texts, std::vector<QString>{LoadedText(225)});
    EXPECT_TRUE(host.requests.empty());
    EXPECT_EQ(File("Log.ini"), (std::vector<uint8_t>{1, 3}));
    EXPECT_FALSE(InstrumentOpen());

    op.answers = {QMessageBox::Yes};
    Click(m->ThicknessButton());
    EXPECT_EQ(File("Log.ini"), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(host.requests, (Requests{PageExit::StartToThicknessMenu}));
    EXPECT_FALSE(InstrumentOpen());
}

TEST_F(StartPage, HiddenSequenceOpensTheLockPageWithinItsTime)
{
    StartInstrument(Instrument(1));
    // No setting is stored, so the default sequence applies.
    const torvo::KeySequence k = torvo::kDefaultLockPageKeys;
    CMainMenu* m = Open();

    // A wrong key in the middle ends the attempt; the next key does not start a new one.
    Keys(m, {k[0], k[1], KeyEnter, k[2], k[3], k[4]});
    EXPECT_TRUE(host.requests.empty());
    EXPECT_EQ(m->SequenceStep(), -1);

    // Too slow: the timer of the first key runs out before the fifth.
    Keys(m, {k[0], k[1], k[2]});
    EXPECT_TRUE(m->SequenceTimer().isActive());
    EXPECT_EQ(m->SequenceTimer().interval(), 5000);
    // The timeout slot is called directly instead of waiting the 5000 ms, which expires the
    // attempt that started with k[0].
    m->OnSequenceTimeout();
    Keys(m, {k[3], k[4]});
    EXPECT_TRUE(host.requests.empty());

    // In time.
    Keys(m, {k[0], k[1], k[2], k[3], k[4]});
    EXPECT_EQ(host.requests, (Requests{PageExit::StartToLock}));
    // Going to the lock page leaves the instrument closed.
    EXPECT_FALSE(InstrumentOpen());
}

TEST_F(StartPage, HiddenSequenceComesFromTheSettingAndIsDeadOnVariants2And3)
{
    // The spaces are accepted by the parser, so this stored value gives the sequence 1, 2, 3, 4,
    // 5.
    settings.Store().SetString("", torvo::kLockPageKeysSetting, "1, 2,3,4,5");
    StartInstrument(Instrument(2));
    CMainMenu* m = Open();
    // On variant 2 the sequence from the setting neither advances the step nor opens anything.
    Keys(m, {1, 2, 3, 4, 5});
    EXPECT_EQ(m->SequenceStep(), -1);
    EXPECT_TRUE(host.requests.empty());
    // Page and link are released before the instrument is restarted as variant 1.
    page.reset();
    FreeLink();

    StartInstrument(Instrument(1));
    m = Open();
    Keys(m, {1, 2, 3, 4, 5});
    EXPECT_EQ(host.requests, (Requests{PageExit::StartToLock}));
}

TEST(LockPageKeys, OnlyFiveKeypadCodesMakeASequence)
{
    struct Case {
        const char* text;
        std::optional<torvo::KeySequence> keys;
    };
    // An accepted value has exactly five comma-separated codes, with spaces around them allowed.
    // These rows accept 1 and 18 and refuse 0 and 19, and they also refuse an empty field, a
    // number too large to hold, letters and an empty string.
    const Case cases[] = {
        {"1,2,3,4,5", torvo::KeySequence{1, 2, 3, 4, 5}},
        {" 18 , 17,16,15 ,14 ", torvo::KeySequence{18, 17, 16, 15, 14}},
        {"1,2,3,4", std::nullopt},
        {"1,2,3,4,5,6", std::nullopt},
        {"0,2,3,4,5", std::nullopt},
        {"1,2,3,4,19", std::nullopt},
        {"1,2,,4,5", std::nullopt},
        {"1,2,3,4,99999999999999999999", std::nullopt},
        {"a,2,3,4,5", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(torvo::ParseKeySequence(c.text), c.keys) << c.text;

    torvo::test::ScopedSettings settings;
    // With nothing stored, the default is used, and a stored value that does not parse, such as
    // "1,2,3", falls back to the same default.
    EXPECT_EQ(torvo::LockPageKeySequence(settings.Store()), torvo::kDefaultLockPageKeys);
    settings.Store().SetString("", torvo::kLockPageKeysSetting, "1,2,3");
    EXPECT_EQ(torvo::LockPageKeySequence(settings.Store()), torvo::kDefaultLockPageKeys);
}

} // namespace

namespace
{

// Pictures of every page of this set for a person to look at; only when TORVO_PAGE_SHOTS names a
// folder.
TEST_F(StartPage, PicturesOfThePagesWhenAsked)
{
    const std::string shots = PageShotsFolder();
    // An empty folder name means the variable is unset, so the pictures are skipped instead of
    // failing.
    if (shots.empty())
        GTEST_SKIP() << "set TORVO_PAGE_SHOTS to a folder to get the pictures";
    const char* folder = shots.c_str();
    StartInstrument(Instrument(1), {{"setup.ini", {1, 0, 1, 1, 10}}});
    torvo::CLDBReader& db = torvo::LanguageDb();
    // The first language's pictures under their plain names, every other's with "-<language>".
    for (int language = 0; language < db.LanguageCount(); ++language) {
        // Each language is selected by its own name, so every picture is taken in that language's
        // texts.
        ASSERT_TRUE(db.SelectLanguage(db.LanguageName(language)));
        const QString suffix =
            language == 0 ? QString()
                          : QStringLiteral("-") + QString::fromStdU16String(db.LanguageName(language));
        auto shot = [&](QWidget* w, const char* name) {
            // grab renders the widget into an image, which is saved as folder/name plus the suffix
            // plus ".png"; a failed save is reported with the picture's name.
            EXPECT_TRUE(w->grab().save(QString::fromUtf8(folder) + "/" + name + suffix + ".png")) << name;
        };
        shot(Open(), "start");
        shot(Make<CSettingsDlg>(PageSettings, {}, flags), "settings");
        shot(Make<CMiscDlg>(PageMisc), "misc-variant1");
        shot(Make<CThicknessMenu>(PageThicknessMenu), "family-menu");
        shot(Make<CLangDialog>(PageLanguage), "language");
        // The pages from the buzzer page on are pictured with device 0 open.
        link.EnumerateDevices();
        link.OpenDevice(0);
        shot(Make<CBuzzerDlg>(PageBuzzer), "buzzer");
        shot(Make<CSleepDlg>(PageSleep, {}, flags), "sleep");
        shot(Make<CLinkDelDlg>(PageLink), "link-option");
        shot(Make<CDLDialog>(PageDataLogger), "data-logger");
        // The last page is released before the sensor-ID dialog, which is built directly and not
        // as a page.
        page.reset();
        {
            // The dialog is shown and the event loop pumped so it is painted before the grab, and
            // it is destroyed at the end of this block, before the link is closed.
            CSensorIDDlg dialog(*program.link.control);
            dialog.show();
            Pump();
            shot(&dialog, "sensor-id");
        }
        link.CloseDevice();
    }
    // The first language is selected again so that later tests read its texts.
    db.SelectLanguage(db.LanguageName(0));
}

} // namespace
