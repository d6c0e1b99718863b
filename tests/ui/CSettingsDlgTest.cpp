// The settings page, the miscellaneous page and the family menu against the simulated instrument.
#include "ui/PagesTestSupport.h"

#include "shell/KeypadKey.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/CSimpleRadio.h"
#include "torvo/AppSettings.h"
#include "torvo/ui/pages/CMiscDlg.h"
#include "torvo/ui/pages/CSensorIDDlg.h"
#include "torvo/ui/pages/CSettingsDlg.h"
#include "torvo/ui/pages/CThicknessMenu.h"
#include "torvo/ui/pages/RealTimeLoggerDialog.h"

#include <QLabel>
#include <QLineEdit>

namespace
{

using namespace pagetest;
using Requests = std::vector<PageExit>;

torvo::sim::SimSettings Instrument(uint8_t variant, uint16_t firmware = 320)
{
    torvo::sim::SimSettings s;
    s.hardwareVariant = variant;
    s.firmwareVersion = firmware;
    return s;
}

class MenuPages : public SimPageTest
{
  protected:
    // The identity the pages read is that of the instrument as last opened.
    void Identify()
    {
        // Opening and then closing records the instrument's identity, so the pages that read it
        // find the instrument closed.
        OpenInstrument();
        link.CloseDevice();
    }
    AppSettings flags; // the program's options
};

TEST_F(MenuPages, FirmwareBelow298KeepsTheOptionPagesShut)
{
    struct Case {
        uint16_t firmware;
        bool misc;
        // The getter takes the page's base type so that rows for the settings page and the misc
        // page can share one table.
        CLargeButton* (*button)(CPageBase*);
        PageExit request;
    };
    auto buzzer = [](CPageBase* p) { return static_cast<CSettingsDlg*>(p)->BuzzerButton(); };
    auto sleep = [](CPageBase* p) { return static_cast<CSettingsDlg*>(p)->SleepButton(); };
    auto delay = [](CPageBase* p) { return static_cast<CMiscDlg*>(p)->DisplayDelayButton(); };
    // Each button is tried at firmware 297 and at 298. At 297 it shows text 208 and stays put with
    // the instrument closed; at 298 it asks for its page and leaves the instrument open.
    const Case cases[] = {
        {297, false, buzzer, PageExit::SettingsToBuzzer}, {298, false, buzzer, PageExit::SettingsToBuzzer},
        {297, false, sleep, PageExit::SettingsToSleep},   {298, false, sleep, PageExit::SettingsToSleep},
        {297, true, delay, PageExit::MiscToLink},         {298, true, delay, PageExit::MiscToLink},
    };
    for (const Case& c : cases) {
        StartInstrument(Instrument(1, c.firmware));
        Identify();
        host.requests.clear();
        op.texts.clear();
        // Both branches are cast to CPageBase so the conditional operator has a single type.
        CPageBase* p = c.misc ? static_cast<CPageBase*>(Make<CMiscDlg>(PageMisc))
                              : static_cast<CPageBase*>(Make<CSettingsDlg>(PageSettings, {}, flags));
        Click(c.button(p));
        const std::string what = std::to_string(c.firmware) + " " + std::to_string(int(c.request));
        if (c.firmware < 298) {
            EXPECT_EQ(op.texts, std::vector<QString>{LoadedText(208)}) << what;
            EXPECT_TRUE(host.requests.empty()) << what;
            EXPECT_FALSE(InstrumentOpen()) << what;
            EXPECT_TRUE(p->isEnabled()) << what;
        } else {
            EXPECT_TRUE(op.texts.empty()) << what;
            EXPECT_EQ(host.requests, Requests{c.request}) << what;
            EXPECT_TRUE(InstrumentOpen()) << what;
        }
        // Page and link are released so the next row starts a fresh instrument with its own
        // firmware.
        page.reset();
        FreeLink();
    }
}

TEST_F(MenuPages, SettingsPageOpensOrLeavesTheInstrumentForTheNextPage)
{
    StartInstrument(Instrument(1));
    Identify();
    CSettingsDlg* s = Make<CSettingsDlg>(PageSettings, {}, flags);
    EXPECT_EQ(s->VersionLine()->text(), QStringLiteral("Velora Torvo for PC v2.8"));
    EXPECT_EQ(s->BuzzerButton()->text(), LoadedText(201));
    // The unit button sits at 20, 30 with size 280 by 120.
    EXPECT_EQ(s->UnitButton()->geometry(), QRect(20, 30, 280, 120));
    Click(s->UnitButton());
    EXPECT_EQ(host.requests, (Requests{PageExit::SettingsToUnit}));
    // Unit leaves the instrument open for its page, while Language leaves it closed.
    EXPECT_TRUE(InstrumentOpen());
    link.CloseDevice();

    host.requests.clear();
    s = Make<CSettingsDlg>(PageSettings, {}, flags);
    Click(s->LanguageButton());
    EXPECT_EQ(host.requests, (Requests{PageExit::SettingsToLanguage}));
    EXPECT_FALSE(InstrumentOpen());
}

TEST_F(MenuPages, OnlyEscOfTheKeypadActsOnTheSettingsPageAsBack)
{
    StartInstrument(Instrument(1));
    CSettingsDlg* s = Make<CSettingsDlg>(PageSettings, {}, flags);
    ASSERT_EQ(program.keypad.target, s);
    // Enter, F1 and Up are posted and must produce no request.
    for (int key : {int(KeyEnter), int(KeyF1), int(KeyUp)})
        torvo::PostWindowMessage(s, {WM_KEYPAD_KEY, uintptr_t(key), 0});
    Pump();
    EXPECT_TRUE(host.requests.empty());
    torvo::PostWindowMessage(s, {WM_KEYPAD_KEY, uintptr_t(KeyEsc), 0});
    Pump();
    EXPECT_EQ(host.requests, (Requests{PageExit::SettingsBack}));
    // After going back, the page no longer receives keypad keys.
    EXPECT_EQ(program.keypad.target, nullptr);
}

TEST_F(MenuPages, ShutdownOptionTogglesOnEveryClick)
{
    StartInstrument(Instrument(1));
    flags.shutdown = false;
    CSettingsDlg* s = Make<CSettingsDlg>(PageSettings, {}, flags);
    EXPECT_FALSE(s->ShutdownOption()->GetCheck());
    Click(s->ShutdownOption());
    EXPECT_TRUE(flags.shutdown);
    EXPECT_TRUE(s->ShutdownOption()->GetCheck());
    Click(s->ShutdownOption()); // a click on the selected option clears it
    EXPECT_FALSE(flags.shutdown);
    EXPECT_FALSE(s->ShutdownOption()->GetCheck());
}

TEST_F(MenuPages, OnVariants2And3BuzzerIsTheSensorIdDialogAndTheInstrumentIsClosedAfter)
{
    // Variant 2 with stored sensor ID 40, so the dialog must show "40".
    torvo::sim::SimSettings s = Instrument(2);
    s.sensorId = 40;
    StartInstrument(s);
    Identify();
    CSettingsDlg* dlg = Make<CSettingsDlg>(PageSettings, {}, flags);
    EXPECT_EQ(dlg->BuzzerButton()->text(), LoadedText(233));
    EXPECT_FALSE(dlg->SleepButton()->isEnabled());
    EXPECT_FALSE(dlg->ShutdownOption()->isEnabled());
    QString shown;
    bool openMeanwhile = false;
    // The callback runs when the dialog is shown. It records the field text and whether the
    // instrument is open at that moment, then rejects the dialog.
    op.dialogs.push_back([&](QDialog* d) {
        auto* dialog = qobject_cast<CSensorIDDlg*>(d);
        ASSERT_NE(dialog, nullptr);
        shown = dialog->IdField()->text();
        openMeanwhile = InstrumentOpen();
        d->reject();
    });
    Click(dlg->BuzzerButton());
    EXPECT_EQ(shown, QStringLiteral("40"));
    EXPECT_TRUE(openMeanwhile);
    // The instrument is closed once the dialog ends. No page change is asked for, and the page
    // stays enabled and keeps the keypad.
    EXPECT_FALSE(InstrumentOpen());
    EXPECT_TRUE(host.requests.empty());
    EXPECT_TRUE(dlg->isEnabled());
    EXPECT_EQ(program.keypad.target, dlg);
}

TEST_F(MenuPages, MiscPageIsLargerWithTheLoggerOnVariant1)
{
    struct Case {
        uint8_t variant;
        QSize client;
        bool logger;
        QRect back;
    };
    // Variant 1 gives 800 by 600 and places Back at y 32 + 4 × 113 = 484; variant 2 gives 640 by
    // 480 and places it at 32 + 3 × 112 = 368. Geometry is four or three rows above Back, at y 32
    // in both cases.
    const Case cases[] = {
        {1, {800, 600}, true, QRect(150, 32 + 4 * 113, 500, 81)},
        {2, {640, 480}, false, QRect(100, 32 + 3 * 112, 440, 80)},
    };
    for (const Case& c : cases) {
        StartInstrument(Instrument(c.variant));
        Identify();
        CMiscDlg* m = Make<CMiscDlg>(PageMisc);
        EXPECT_EQ(m->ClientSize(), c.client);
        EXPECT_EQ(m->RealTimeLoggerButton()->isVisible(), c.logger);
        EXPECT_EQ(m->BackButton()->geometry(), c.back);
        EXPECT_EQ(m->GeometryButton()->geometry().topLeft(),
                  c.back.topLeft() - QPoint(0, c.logger ? 4 * 113 : 3 * 112));
        int shown = 0;
        for (QWidget* b :
             {static_cast<QWidget*>(m->GeometryButton()), static_cast<QWidget*>(m->XValueButton()),
              static_cast<QWidget*>(m->DisplayDelayButton()),
              static_cast<QWidget*>(m->RealTimeLoggerButton()), static_cast<QWidget*>(m->BackButton())})
            shown += b->isVisible();
        // Variant 1 shows all five buttons, and variant 2 hides only the logger button.
        EXPECT_EQ(shown, c.logger ? 5 : 4);
        page.reset();
        FreeLink();
    }
}

TEST_F(MenuPages, MiscBackGoesToTheScreenOnlyWithAnInstrument)
{
    StartInstrument(Instrument(1));
    CMiscDlg* m = Make<CMiscDlg>(PageMisc);
    Click(m->BackButton());
    EXPECT_EQ(host.requests, (Requests{PageExit::MiscToFlaw}));
    EXPECT_TRUE(InstrumentOpen());
    link.CloseDevice();

    // With the instrument unplugged, Back falls back to MiscBack and shows no message.
    sim->Unplug();
    host.requests.clear();
    m = Make<CMiscDlg>(PageMisc);
    Click(m->BackButton());
    EXPECT_EQ(host.requests, (Requests{PageExit::MiscBack}));
    EXPECT_TRUE(op.texts.empty());
}

TEST_F(MenuPages, RealTimeLoggerNeedsTheFilterAndLeavesOnlyAfterOk)
{
    StartInstrument(Instrument(1));
    Identify();
    int runs = 0;
    int result = 0;
    // Nothing of the page shows around the smaller logger page while it runs.
    std::vector<QString> shownBehind;
    // The runner stands in for the logger page. It counts its runs, records every child of the
    // owner that is visible while it runs, and returns the result chosen by the test.
    const RealTimeLoggerDialogRunner logger = [&](QWidget* owner) {
        ++runs;
        for (QWidget* child : owner->findChildren<QWidget*>())
            if (child->isVisible())
                shownBehind.push_back(child->objectName() + u' ' + child->metaObject()->className());
        return result;
    };
    PageFields off;
    // With the filter flag 0, the button shows text 231 and never calls the runner.
    off.miscFilterFlag = 0;
    CMiscDlg* m = Make<CMiscDlg>(PageMisc, off, logger);
    Click(m->RealTimeLoggerButton());
    EXPECT_EQ(op.texts, std::vector<QString>{LoadedText(231)});
    EXPECT_EQ(runs, 0);

    m = Make<CMiscDlg>(PageMisc, {}, logger);
    Click(m->RealTimeLoggerButton());
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(host.requests.empty());
    // The streamed message is evaluated only when the check fails, so front() is read only when
    // the list has an entry.
    EXPECT_TRUE(shownBehind.empty()) << shownBehind.front().toStdString();
    // and all of it is back when the logger page ends
    EXPECT_TRUE(m->RealTimeLoggerButton()->isVisible());
    EXPECT_TRUE(m->GeometryButton()->isVisible());
    EXPECT_TRUE(m->BackButton()->isVisible());
    // A result of 0 kept the page in place; a result of 1 makes it ask for MiscLoggerDone.
    result = 1;
    Click(m->RealTimeLoggerButton());
    EXPECT_EQ(host.requests, (Requests{PageExit::MiscLoggerDone}));

    // Without the logger's page the button is no silent dead end.
    op.texts.clear();
    host.requests.clear();
    // Built without a runner, the button shows text 276, which must not be empty, and asks for
    // nothing.
    m = Make<CMiscDlg>(PageMisc);
    Click(m->RealTimeLoggerButton());
    EXPECT_EQ(op.texts, std::vector<QString>{LoadedText(276)});
    EXPECT_FALSE(LoadedText(276).isEmpty());
    EXPECT_TRUE(host.requests.empty());
}

TEST_F(MenuPages, FamilyMenuKeepsCalibrationLockedAndBackLeavesTheInstrumentAlone)
{
    StartInstrument(Instrument(1));
    PageFields corrosion;
    corrosion.familyPageMode = PageCorrosionMenu;
    // With the instrument locked, Calibration is disabled and a click on it does nothing, while
    // Measurement still opens the instrument and moves on.
    program.instrumentLocked = 1;
    CThicknessMenu* f = Make<CThicknessMenu>(PageCorrosionMenu, corrosion);
    EXPECT_FALSE(f->CalibrationButton()->isEnabled());
    Click(f->CalibrationButton());
    EXPECT_TRUE(host.requests.empty());
    Click(f->MeasurementButton());
    EXPECT_EQ(host.requests, (Requests{PageExit::CorrosionMenuToMeasurement}));
    EXPECT_TRUE(InstrumentOpen());
    link.CloseDevice();

    program.instrumentLocked = 0;
    host.requests.clear();
    f = Make<CThicknessMenu>(PageCorrosionMenu, corrosion);
    // Back must not exchange anything with the instrument; the count taken before the click must
    // be unchanged.
    const uint64_t before = sim->Exchanges();
    Click(f->BackButton());
    EXPECT_EQ(host.requests, (Requests{PageExit::CorrosionMenuBack}));
    EXPECT_EQ(sim->Exchanges(), before);
    f = Make<CThicknessMenu>(PageCorrosionMenu, corrosion);
    host.requests.clear();
    // Once unlocked, Calibration asks for its page.
    Click(f->CalibrationButton());
    EXPECT_EQ(host.requests, (Requests{PageExit::CorrosionMenuToCalibration}));
    link.CloseDevice();
}

} // namespace
