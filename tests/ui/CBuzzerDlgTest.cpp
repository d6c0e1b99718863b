// The buzzer, sleep and link option pages: after Save or Cancel the instrument's setup.ini holds
// exactly the chosen bytes, and the blank option acts on the instrument's screen at once.
#include "ui/PagesTestSupport.h"

#include "shell/ui/CLargeButton.h"
#include "shell/ui/CSimpleRadio.h"
#include "torvo/AppSettings.h"
#include "torvo/ui/pages/CBuzzerDlg.h"
#include "torvo/ui/pages/CLinkDelDlg.h"
#include "torvo/ui/pages/CSleepDlg.h"

namespace
{

using namespace pagetest;
using Bytes = std::vector<uint8_t>;
using Requests = std::vector<PageExit>;

// setup.ini: 1, 0, link option, alarm outputs on, sleep minutes.
class OptionPages : public SimPageTest
{
  protected:
    // Restarts the simulated instrument with setup.ini holding exactly the given bytes, so each
    // case reads its own starting values rather than those left by the previous case.
    void Start(Bytes setup)
    {
        StartInstrument({}, {{"setup.ini", setup}});
        OpenInstrument(); // as the settings page leaves it
    }
    // Shared by the sleep cases; the blank test sets blankScreen back to false at its end so later
    // tests start from the same value.
    AppSettings flags; // the program's options
};

TEST_F(OptionPages, BuzzerSavesTheChoiceAndCancelRewritesTheOldOne)
{
    struct Case {
        Bytes before;
        bool clickOff, clickOn, save;
        Bytes after;
    };
    // Byte 3 is the alarm output flag. Case 1 clicks Off and saves, so 1 becomes 0; case 4 clicks
    // Off and then cancels, and setup.ini still ends with the old 1.
    const Case cases[] = {
        {{1, 0, 1, 1, 5}, true, false, true, {1, 0, 1, 0, 5}},
        {{1, 0, 0, 0, 30}, false, true, true, {1, 0, 0, 1, 30}},
        {{1, 0, 0, 1, 10}, false, false, true, {1, 0, 0, 1, 10}},
        {{1, 0, 0, 1, 10}, true, false, false, {1, 0, 0, 1, 10}},
    };
    for (const Case& c : cases) {
        // host collects exit requests across cases, so it is cleared to check that each case makes
        // exactly one.
        host.requests.clear();
        Start(c.before);
        CBuzzerDlg* b = Make<CBuzzerDlg>(PageBuzzer);
        EXPECT_EQ(b->OnChoice()->GetCheck(), c.before[3] == 1);
        EXPECT_EQ(b->OffChoice()->GetCheck(), c.before[3] == 0);
        if (c.clickOff)
            Click(b->OffChoice());
        if (c.clickOn)
            Click(b->OnChoice());
        // After any click the On and Off radios remain opposite, never both checked or both clear.
        EXPECT_NE(b->OnChoice()->GetCheck(), b->OffChoice()->GetCheck());
        // Exchanges counts traffic with the simulated instrument; its growth shows that Cancel,
        // like Save, talks to the instrument.
        const uint64_t writesBefore = sim->Exchanges();
        Click(c.save ? b->SaveButton() : b->CancelButton());
        EXPECT_GT(sim->Exchanges(), writesBefore);
        EXPECT_EQ(File("setup.ini"), c.after);
        EXPECT_EQ(host.requests, (Requests{PageExit::BuzzerBack}));
        EXPECT_FALSE(InstrumentOpen());
        // Dropping the page and freeing the link lets the next case start and open the instrument
        // afresh.
        page.reset();
        FreeLink();
    }
}

TEST_F(OptionPages, SleepTimeIsSavedAndAnUnlistedTimeIsKept)
{
    struct Case {
        uint8_t stored;
        int pick; // -1 none; else never, 5, 10, 30
        uint8_t saved;
    };
    // Pick indexes the minutes list below, so pick 2 saves 10. Stored 7 is not listed: no radio
    // starts checked and saving without a pick keeps 7.
    const Case cases[] = {{7, -1, 7}, {7, 2, 10}, {0, 3, 30}, {30, 0, 0}, {10, 1, 5}};
    for (const Case& c : cases) {
        Start({1, 0, 0, 1, c.stored});
        CSleepDlg* s = Make<CSleepDlg>(PageSleep, {}, flags);
        const uint8_t minutes[] = {0, 5, 10, 30};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(s->TimeChoice(i)->GetCheck(), minutes[i] == c.stored) << i;
        if (c.pick >= 0)
            Click(s->TimeChoice(c.pick));
        int selected = 0;
        for (int i = 0; i < 4; ++i)
            selected += s->TimeChoice(i)->GetCheck();
        // The bool converts to 1 or 0: one radio is checked after a pick or when the stored value
        // is listed, otherwise none.
        EXPECT_EQ(selected,
                  c.pick >= 0 || c.stored == 0 || c.stored == 5 || c.stored == 10 || c.stored == 30);
        Click(s->SaveButton());
        EXPECT_EQ(File("setup.ini"), (Bytes{1, 0, 0, 1, c.saved})) << int(c.stored);
        page.reset();
        FreeLink();
    }
}

TEST_F(OptionPages, BlankOptionActsAtOnceAndOnlySaveKeepsIt)
{
    flags.blankScreen = false;
    Start({1, 0, 0, 1, 5});
    CSleepDlg* s = Make<CSleepDlg>(PageSleep, {}, flags);
    EXPECT_FALSE(s->BlankOption()->GetCheck());
    // Each click toggles the instrument's screen straight away, before Save or Cancel.
    Click(s->BlankOption());
    EXPECT_TRUE(sim->ScreenBlanked());
    EXPECT_TRUE(s->BlankOption()->GetCheck());
    Click(s->BlankOption());
    EXPECT_FALSE(sim->ScreenBlanked());
    Click(s->BlankOption());
    EXPECT_TRUE(sim->ScreenBlanked());
    Click(s->CancelButton());
    EXPECT_FALSE(sim->ScreenBlanked()) << "closing unblanks";
    // Cancel leaves the connect option, the flags and setup.ini unchanged.
    EXPECT_FALSE(link.BlankScreenOnConnect());
    EXPECT_FALSE(flags.blankScreen);
    EXPECT_EQ(File("setup.ini"), (Bytes{1, 0, 0, 1, 5}));
    EXPECT_EQ(host.requests, (Requests{PageExit::SleepBack}));

    OpenInstrument();
    s = Make<CSleepDlg>(PageSleep, {}, flags);
    Click(s->BlankOption());
    Click(s->SaveButton());
    // Save stores the option in the link and the flags but does not blank now; only the next
    // opening does.
    EXPECT_TRUE(link.BlankScreenOnConnect());
    EXPECT_TRUE(flags.blankScreen);
    EXPECT_FALSE(sim->ScreenBlanked());
    OpenInstrument();
    EXPECT_TRUE(sim->ScreenBlanked()) << "the next opening blanks";
    // Closing the link and clearing the flag keep later tests from starting blanked.
    link.CloseDevice();
    flags.blankScreen = false;
}

TEST_F(OptionPages, LinkOptionSwitchesBothWaysAndCancelKeepsIt)
{
    struct Case {
        uint8_t stored;
        int clicks;
        bool save;
        uint8_t written;
    };
    // Clicks toggle the option, so stored 0 with two clicks saves 0; cancelling still writes the
    // stored 1 back.
    const Case cases[] = {{1, 1, true, 0}, {0, 1, true, 1}, {0, 2, true, 0}, {1, 1, false, 1}};
    for (const Case& c : cases) {
        host.requests.clear();
        Start({1, 0, c.stored, 1, 10});
        CLinkDelDlg* l = Make<CLinkDelDlg>(PageLink);
        EXPECT_EQ(l->Option()->GetCheck(), c.stored == 1);
        for (int i = 0; i < c.clicks; ++i)
            Click(l->Option());
        EXPECT_EQ(l->Option()->GetCheck(), l->WorkingValue());
        Click(c.save ? l->SaveButton() : l->CancelButton());
        EXPECT_EQ(File("setup.ini"), (Bytes{1, 0, c.written, 1, 10}));
        // After closing, the link's option follows the byte written to setup.ini.
        EXPECT_EQ(link.LinkDelayOption(), c.written == 1);
        EXPECT_EQ(host.requests, (Requests{PageExit::LinkBack}));
        EXPECT_FALSE(InstrumentOpen());
        page.reset();
        FreeLink();
    }
}

} // namespace
