// Every caption and value of every page is shown whole, in each language of the program: the
// pages are rendered in turn and each visible control is asked whether it cut its text.
#include "ui/PagesTestSupport.h"
#include "ui/SimScreenFixture.h"
#include "ui/TextFit.h"

#include "screens/SoftKeyPages.h"
#include "screens/ui/CClassicKamsel.h"
#include "screens/ui/CSaveOpenSelect.h"
#include "screens/ui/CUSBSaveOpen.h"
#include "shell/ui/CSmallButton.h"
#include "support/NewModel.h"
#include "support/PageShots.h"
#include "support/TestLanguage.h"
#include "torvo/AppSettings.h"
#include "torvo/ui/pages/CBuzzerDlg.h"
#include "torvo/ui/pages/CDLDialog.h"
#include "torvo/ui/pages/CDLG_LockMngr.h"
#include "torvo/ui/pages/CGeometryDlg.h"
#include "torvo/ui/pages/CLangDialog.h"
#include "torvo/ui/pages/CLinkDelDlg.h"
#include "torvo/ui/pages/CMainMenu.h"
#include "torvo/ui/pages/CMiscDlg.h"
#include "torvo/ui/pages/CNewMUDlg.h"
#include "torvo/ui/pages/CSensorIDDlg.h"
#include "torvo/ui/pages/CSettingsDlg.h"
#include "torvo/ui/pages/CSleepDlg.h"
#include "torvo/ui/pages/CThicknessMenu.h"
#include "torvo/ui/pages/CXValDlg.h"

namespace
{

// Collects the name of every language the language database holds, in index order, so the first
// entry is the language that both TearDowns select again.
std::vector<std::u16string> Languages()
{
    std::vector<std::u16string> names;
    for (int i = 0; i < torvo::LanguageDb().LanguageCount(); ++i)
        names.push_back(torvo::LanguageDb().LanguageName(i));
    return names;
}

// Converts a language name for use in gtest failure labels, by way of QString.
std::string Utf8(const std::u16string& s)
{
    return QString::fromStdU16String(s).toStdString();
}

// Expands to a bare range-for that adds one failure per text that CutTexts reports as cut,
// labelled with `what`. The widget expression is evaluated once, so a Make call inside it builds
// its page only once. An empty list adds nothing.
#define EXPECT_WHOLE(widget, what)                                                                           \
    for (const std::string& cut : textfit::CutTexts(widget))                                                 \
    ADD_FAILURE() << what << ": " << cut

class MenuCaptions : public pagetest::SimPageTest
{
  protected:
    // Releases the page before the model, because the geometry and x-value pages were built over
    // `FlawPageModel::Of(model.get())`. It then goes back to the first language so that later
    // tests do not start in whichever language this one ended on.
    void TearDown() override
    {
        page.reset();
        model.reset();
        torvo::LanguageDb().SelectLanguage(torvo::LanguageDb().LanguageName(0));
        SimPageTest::TearDown();
    }
    std::unique_ptr<IModelParts> model;
    AppSettings flags; // the program's options
};

TEST_F(MenuCaptions, EveryMenuPageFitsInEveryLanguage)
{
    torvo::sim::SimSettings s;
    s.hardwareVariant = 1; // the miscellaneous page with all its buttons
    StartInstrument(s, {{"setup.ini", {1, 0, 1, 1, 10}}});
    model = NewModel(services, 0, MeasuringFamily::FlawDetection, 0);
    const auto languages = Languages();
    // Needs at least two languages, so that the loop really switches language at least once.
    ASSERT_GE(languages.size(), 2u);
    for (const std::u16string& language : languages) {
        // A language that cannot be selected stops the whole test; checking the pages in the wrong
        // language would say nothing.
        ASSERT_TRUE(torvo::LanguageDb().SelectLanguage(language));
        const std::string l = Utf8(language);
        EXPECT_WHOLE(Make<CMainMenu>(PageStart), l + " start");
        EXPECT_WHOLE(Make<CSettingsDlg>(PageSettings, {}, flags), l + " settings");
        EXPECT_WHOLE(Make<CMiscDlg>(PageMisc), l + " miscellaneous");
        // `page` still holds the miscellaneous page made just above; an empty string means its
        // captions were found even.
        EXPECT_EQ(textfit::UnevenCaptions(page.get()), "") << l << " miscellaneous";
        EXPECT_WHOLE(Make<CThicknessMenu>(PageThicknessMenu), l + " family menu");
        EXPECT_WHOLE(Make<CLangDialog>(PageLanguage), l + " language");
        OpenInstrument();
        EXPECT_WHOLE(Make<CBuzzerDlg>(PageBuzzer), l + " buzzer");
        EXPECT_WHOLE(Make<CSleepDlg>(PageSleep, {}, flags), l + " sleep");
        EXPECT_WHOLE(Make<CLinkDelDlg>(PageLink), l + " link option");
        EXPECT_WHOLE(Make<CDLG_LockMngr>(PageLock), l + " lock");
        EXPECT_WHOLE(Make<CNewMUDlg>(PageUnit), l + " unit");
        EXPECT_WHOLE(Make<CGeometryDlg>(PageGeometry, {}, FlawPageModel::Of(model.get())), l + " geometry");
        EXPECT_WHOLE(Make<CXValDlg>(PageXValue, {}, FlawPageModel::Of(model.get())), l + " x value");
        EXPECT_WHOLE(Make<CDLDialog>(PageDataLogger), l + " data logger");
        // Drops the last page made before the dialogs below, which are built directly on the
        // program's links rather than through Make.
        page.reset();
        {
            // Scoped, so the sensor dialog is destroyed before the file dialogs of this language
            // are built.
            CSensorIDDlg dialog(*program.link.control);
            dialog.show();
            pagetest::Pump();
            EXPECT_WHOLE(&dialog, l + " sensor id");
        }
        // Checks both modes. The two dialogs encode the mode oppositely: `m_openMode` 0 is save,
        // while `m_saveMode` 1 is save.
        for (bool save : {true, false}) {
            CUSBSaveOpen files(*program.link.files);
            files.m_prefix = QStringLiteral("TFD_");
            files.m_type = QStringLiteral("tfd");
            files.m_openMode = save ? 0 : 1;
            // The fields above are set before OnInitDialog so that the dialog builds its captions
            // for this mode. Pump then lets the show and layout events run before the texts are
            // measured.
            files.OnInitDialog();
            files.show();
            pagetest::Pump();
            EXPECT_WHOLE(&files, l + " instrument files");
            CSaveOpenSelect choice(&link);
            choice.m_saveMode = save ? 1 : 0;
            choice.OnInitDialog();
            choice.show();
            pagetest::Pump();
            EXPECT_WHOLE(&choice, l + " save or open");
        }
        // Closes the device at the end of each language; the next language opens it again through
        // OpenInstrument.
        link.CloseDevice();
    }
}

class ScreenCaptions : public SimScreenTest
{
  protected:
    void SetUp() override
    {
        SimScreenTest::SetUp();
        pagetest::LoadProgramLanguage();
    }
    void TearDown() override
    {
        torvo::LanguageDb().SelectLanguage(torvo::LanguageDb().LanguageName(0));
        SimScreenTest::TearDown();
    }
    // The classic panel over a flaw-detection model built as the page manager builds it, ticked `ticks`
    // times.
    std::unique_ptr<CClassicKamsel> OpenClassic(int ticks)
    {
        // Releases any measurement screen first, so that only the panel is built over the fresh
        // flaw-detection model.
        screen.reset();
        services.SetClassicLayout(true);
        BuildModel(0);
        PageContext context;
        context.mainWindow = &main;
        context.program = &program;
        context.pageMode = PageClassic;
        auto panel = std::make_unique<CClassicKamsel>(context, nullptr, current);
        panel->resize(panel->ClientSize());
        panel->show();
        // Calls OnTimer directly `ticks` times rather than waiting on the panel's timer. The
        // caller owns the returned panel.
        for (int i = 0; i < ticks; ++i)
            panel->OnTimer();
        return panel;
    }
    // Every soft-key page of the open screen, and the parameter control of every edit key on it.
    void CheckPages(const std::string& what)
    {
        CTorvoDlg& s = *screen;
        // Skips any page whose keys are all disabled, since showing it would check nothing.
        for (int page = 0; page < torvo::kSoftKeyPageCount; ++page) {
            const torvo::SoftKeyPage& p = s.SoftKeyPages()[static_cast<size_t>(page)];
            bool any = false;
            for (const torvo::SoftKey& key : p.keys)
                any = any || key.enabled;
            if (!any)
                continue;
            s.ShowSoftKeyPage(page);
            pagetest::Pump();
            EXPECT_WHOLE(&s, what + " page " + std::to_string(page));
            // Goes through the eight keys of the page. A key is pressed only when it is an enabled
            // edit key and its button is enabled too. If the press opens no edited parameter,
            // nothing is checked for that key.
            for (int k = 0; k < 8; ++k) {
                const torvo::SoftKey& key = p.keys[static_cast<size_t>(k)];
                if (!key.enabled || key.kind != torvo::kKeyEdit || !s.SoftKey(k)->isEnabled())
                    continue;
                Press(k);
                if (!s.EditedParam())
                    continue;
                pagetest::Pump();
                EXPECT_WHOLE(&s, what + " page " + std::to_string(page) + " editing " +
                                     std::to_string(Number(*key.parameter)));
                // OnBack leaves the edit. The page is then shown again so that the next key is
                // pressed on this same page.
                s.OnBack();
                s.ShowSoftKeyPage(page);
            }
        }
    }
};

TEST_F(ScreenCaptions, EveryMeasurementScreenFitsInEveryLanguage)
{
    StartInstrument();
    for (const std::u16string& language : Languages()) {
        ASSERT_TRUE(torvo::LanguageDb().SelectLanguage(language));
        const std::string l = Utf8(language);
        // Covers five family/stage pairs; family 0 is opened only at stage 0.
        for (const auto& [family, stage] : {std::pair{0, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}) {
            BuildModel(family);
            OpenScreen(family, stage);
            Ticks(2);
            CheckPages(l + " family " + std::to_string(family) + "/" + std::to_string(stage));
        }
        // The reference thickness of the calibration pages with a step of two digits.
        BuildModel(1);
        CTorvoDlg& s = OpenScreen(1, 0);
        Press(0); // Basics
        // Press 0 then press 5 must land on the calibration page; otherwise the step loop below
        // would check the wrong screen.
        Press(5); // AUTO CAL
        ASSERT_EQ(s.CurrentPage(), torvo::kCalibrationPage);
        CKamselParam* reference = model->Params().Param(ParamId::PDThickness);
        // Steps through the reference thickness's step sizes, at most eight times, and stops early
        // when the parameter offers no step choice.
        for (int i = 0; i < 8 && reference->HasStepChoice(); ++i) {
            reference->NextStepSize();
            pagetest::Pump();
            EXPECT_WHOLE(&s, l + " reference thickness, step " + Utf8(reference->GetStepText()));
        }
    }
}

TEST_F(ScreenCaptions, ClassicPanelFitsInEveryLanguage)
{
    StartInstrument();
    for (const std::u16string& language : Languages()) {
        ASSERT_TRUE(torvo::LanguageDb().SelectLanguage(language));
        // A new panel per language, ticked once; it is destroyed at the end of each iteration.
        const std::unique_ptr<CClassicKamsel> panel = OpenClassic(1);
        // Selects each of the eight menu cells in turn, because each cell binds other controls
        // with other captions.
        for (int cell = 0; cell < 8; ++cell) {
            panel->Menu()->SetSelection(cell);
            pagetest::Pump();
            EXPECT_WHOLE(panel.get(), Utf8(language) + " classic panel cell " + std::to_string(cell));
        }
        // Checked after the last cell has been selected.
        EXPECT_EQ(textfit::UnevenCaptions(panel.get()), "") << Utf8(language) << " classic panel";
    }
}

// Pictures of the measurement screens against the simulated block at the defaults, for a person to
// look at (the README's); only when TORVO_PAGE_SHOTS names a folder.
TEST_F(ScreenCaptions, PicturesOfTheScreensWhenAsked)
{
    const std::string shots = PageShotsFolder();
    // Without a folder the test is skipped rather than failed, so ordinary runs need no setup.
    if (shots.empty())
        GTEST_SKIP() << "set TORVO_PAGE_SHOTS to a folder to get the pictures";
    // Points into `shots`, which lives for the whole test, so the lambda can keep using it.
    const char* folder = shots.c_str();
    auto shot = [&](QWidget* w, const char* name) {
        // `grab` renders the widget; a failed save is reported under the picture's name.
        EXPECT_TRUE(w->grab().save(QString::fromUtf8(folder) + "/" + name + ".png")) << name;
    };
    StartInstrument();
    BuildModel(0);
    CTorvoDlg& flaw = OpenScreen(0);
    Ticks(5);
    shot(&flaw, "flaw-detection");
    // The readout panel is switched on for one picture and switched off again before the back-wall
    // values are set.
    flaw.OnReadoutPanelSwitch();
    Ticks(2);
    shot(&flaw, "flaw-detection-readout-panel");
    flaw.OnReadoutPanelSwitch();
    // The back wall alone: the steel velocity, a 30 mm window, the flaws rejected, gate A over 25 mm.
    for (const auto& [n, v] : {std::pair{7, 5920.0f},
                               {8, 30.0f},
                               {10, 55.0f},
                               {14, 1.0f},
                               {13, 20.0f},
                               {15, 10.0f},
                               {16, 40.0f},
                               {26, 2.0f}})
        model->SetValue(static_cast<ParamId>(n), v);
    Ticks(5);
    shot(&flaw, "flaw-detection-backwall");

    BuildModel(1);
    CTorvoDlg& thickness = OpenScreen(1, 1);
    Ticks(5);
    shot(&thickness, "thickness");

    // The temporary panel lives until the end of this statement, long enough to be grabbed.
    shot(OpenClassic(5).get(), "classic-panel");

    // In every language: a parameter being edited, the thickness screen's min/max page and the
    // classic panel; the first language's under plain names.
    for (int language = 0; language < torvo::LanguageDb().LanguageCount(); ++language) {
        const std::u16string name = torvo::LanguageDb().LanguageName(language);
        ASSERT_TRUE(torvo::LanguageDb().SelectLanguage(name));
        // With an empty suffix, the first language's pictures carry the plain names. Its classic
        // panel was already taken above, which is why the panel is shot only for `language > 0`.
        const std::string suffix = language == 0 ? std::string() : "-" + Utf8(name);
        BuildModel(0);
        CTorvoDlg& gain = OpenScreen(0);
        Press(0); // Basics
        Press(0); // Gain
        Ticks(2);
        shot(&gain, ("flaw-detection-gain" + suffix).c_str());
        BuildModel(1);
        CTorvoDlg& minMax = OpenScreen(1, 1);
        // Shows the min/max page directly instead of pressing keys to reach it.
        minMax.ShowSoftKeyPage(torvo::kMinMaxPage);
        Ticks(2);
        shot(&minMax, ("thickness-min-max" + suffix).c_str());
        if (language > 0)
            shot(OpenClassic(5).get(), ("classic-panel" + suffix).c_str());
    }
}

} // namespace
