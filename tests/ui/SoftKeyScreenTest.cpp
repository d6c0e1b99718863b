#include "ControlsTestSupport.h"

#include "link/AcquisitionFrame.h"
#include "model/ITextSource.h"
#include "model/ui/CParamControl.h"
#include "platform/ISettingsStore.h"
#include "screens/CScreenTick.h"
#include "screens/ui/AScanPainterWidget.h"
#include "screens/ui/CMeasGrid.h"
#include "screens/ui/CTorvoDlg.h"
#include "shell/CLDBReader.h"
#include "shell/ProgramContext.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/ControlPainting.h"
#include "support/NewModel.h"
#include "support/ScopedSettings.h"
#include "support/TestLanguage.h"
#include "ui/WindowModelServices.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>
#include <vector>

using namespace controls_test;

namespace
{

class NoTexts final : public ITextSource
{
  public:
    const std::u16string& GetText(int) const override
    {
        static const std::u16string none;
        return none;
    }
};

// An instrument that always answers with an empty frame: the soft keys need no echoes.
class QuietLink final : public torvo::IScreenLink
{
  public:
    int FlushPendingRegisters() override { return 1; }
    int AcquireFrame(AcquisitionFrame&, MeasuringFamily) override { return 1; }
    int SetAlarmOutputs(bool, bool) override { return 1; }
    int WriteRegister(uint16_t, uint8_t) override { return 1; }
};

class SoftKeyScreen : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnsureApp();
        services.SetTexts(&texts);
        services.Serve(program);
    }
    void TearDown() override
    {
        screen.reset();
        current.model = nullptr;
        model.reset();
    }
    CTorvoDlg& Open(int family, int stage, float multiecho = 1, QWidget* window = nullptr)
    {
        screen.reset();
        current.model = nullptr;
        model = NewModel(services, 0, MeasuringFamily::FlawDetection, 0);
        model->Params().Param(ParamId::Multiecho)->SetValue(multiecho);
        current.model = model.get();
        PageContext context;
        context.program = &program;
        context.fields.screenFamily = FamilyFromNumber(family).value();
        context.fields.screenStage = stage;
        screen = std::make_unique<CTorvoDlg>(context, window, current, &link);
        screen->show();
        return *screen;
    }
    // Clicks through every page the keys lead to and climbs back from each with the back button;
    // every edit key opens the parameter control and back closes it again.
    // A page's parent is not always the page whose key led to it ("AUTO CAL"): after back the walk
    // climbs to the root and replays the keys that led here.
    void ReturnTo(CTorvoDlg& s, int page)
    {
        if (s.CurrentPage() == page)
            return;
        while (s.CurrentPage() != 0)
            Click(*s.BackButton());
        for (int k : path)
            Click(*s.SoftKey(k));
        ASSERT_EQ(s.CurrentPage(), page);
    }
    void Walk(CTorvoDlg& s, int page, std::set<int>& seen)
    {
        seen.insert(page);
        const torvo::SoftKeyPage& p = s.SoftKeyPages()[static_cast<size_t>(page)];
        for (int k = 0; k < 8; ++k) {
            const torvo::SoftKey& key = p.keys[static_cast<size_t>(k)];
            torvo::CSmallButton* b = s.SoftKey(k);
            ASSERT_EQ(b->isVisible(), key.enabled != 0) << "page " << page << " key " << k;
            if (!key.enabled || !b->isEnabled())
                continue;
            // The page a key opens may follow the echo mode of the set-up.
            const int target = torvo::SoftKeyTarget(key, model->Params().Rounded(ParamId::Multiecho) != 0);
            if (key.kind == torvo::kKeyPage && !seen.count(target)) {
                Click(*b);
                ASSERT_EQ(s.CurrentPage(), target) << "page " << page << " key " << k;
                path.push_back(k);
                Walk(s, target, seen);
                path.pop_back();
                Click(*s.BackButton());
                ASSERT_EQ(s.CurrentPage(), s.SoftKeyPages()[static_cast<size_t>(target)].parent);
                ReturnTo(s, page);
            } else if (key.kind == torvo::kKeyEdit) {
                Click(*b);
                EXPECT_EQ(s.EditedParam(), key.parameter);
                EXPECT_TRUE(s.ParamControl()->isVisible());
                EXPECT_EQ(s.ParamControl()->Param(), model->Params().Param(*key.parameter));
                EXPECT_FALSE(b->isVisible());
                Click(*s.BackButton());
                EXPECT_EQ(s.EditedParam(), std::nullopt);
                EXPECT_FALSE(s.ParamControl()->isVisible());
                EXPECT_EQ(s.ParamControl()->Param(), nullptr);
                ASSERT_EQ(s.CurrentPage(), page);
            }
        }
    }

    std::vector<int> path;
    NoTexts texts;
    WindowModelServices services;
    CurrentModelSlot current;
    QuietLink link;
    torvo::ProgramContext program{torvo::LanguageDb(), torvo::Settings()};
    std::unique_ptr<IModelParts> model;
    std::unique_ptr<CTorvoDlg> screen;
};

} // namespace

TEST_F(SoftKeyScreen, EveryPageIsReachedAndLeftWithBack)
{
    struct Case {
        int family, stage;
        float multiecho;
        std::set<int> pages;
    };
    const Case cases[] = {
        {0, 0, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {1, 0, 1, {0, 1, 2, 12, 13, 14, 15, 16}},
        {2, 0, 1, {0, 1, 2, 12, 13, 14, 15, 16, 17}}, // "0 to 1st": the two-point pages
        {2, 0, 0, {0, 1, 2, 12, 13, 14, 15, 18}},     // multi echo: the one-point page
        {1, 1, 1, {0, 13, 14}},
        {2, 1, 1, {0, 13, 14}},
    };
    for (const Case& c : cases) {
        CTorvoDlg& s = Open(c.family, c.stage, c.multiecho);
        std::set<int> seen;
        Walk(s, 0, seen);
        EXPECT_EQ(seen, c.pages) << "family " << c.family << " stage " << c.stage;
        EXPECT_EQ(s.CurrentPage(), 0);
        // Back at the root leaves the screen.
        Click(*s.BackButton());
        EXPECT_TRUE(s.Tick()->ExitRequested());
    }
}

TEST_F(SoftKeyScreen, SetKeysLatchByValueAndSwitchTheAutoCalPage)
{
    CTorvoDlg& s = Open(2, 0, 1);
    Click(*s.SoftKey(6)); // Measure
    ASSERT_EQ(s.CurrentPage(), torvo::kGaugeSetupPage);
    EXPECT_TRUE(s.SoftKey(2)->IsLatched()); // "0 to 1st"
    EXPECT_FALSE(s.SoftKey(3)->IsLatched());
    EXPECT_TRUE(s.SoftKey(1)->isEnabled()); // Probe Delay
    Click(*s.SoftKey(3));                   // Multi Echo
    EXPECT_EQ(model->Params().Param(ParamId::Multiecho)->GetValue(), 0);
    EXPECT_FALSE(s.SoftKey(2)->IsLatched());
    EXPECT_TRUE(s.SoftKey(3)->IsLatched());
    EXPECT_FALSE(s.SoftKey(1)->isEnabled());
    Click(*s.BackButton());
    EXPECT_TRUE(s.SoftKey(1)->isEnabled()) << "the root's Pulser key";
    Click(*s.SoftKey(0)); // Basics
    Click(*s.SoftKey(5)); // AUTO CAL
    EXPECT_EQ(s.CurrentPage(), torvo::kOnePointPage);
}

TEST_F(SoftKeyScreen, DDTogglesAndOtherKeysOnlyUnlatchIt)
{
    CTorvoDlg& s = Open(1, 1);
    ASSERT_EQ(model->GetDDFlag(), 0);
    Click(*s.SoftKey(2));
    EXPECT_EQ(model->GetDDFlag(), 1);
    EXPECT_TRUE(s.SoftKey(2)->IsLatched());
    Click(*s.SoftKey(0)); // Min/Max
    EXPECT_EQ(s.CurrentPage(), torvo::kMinMaxPage);
    EXPECT_EQ(model->GetDDFlag(), 1);
    EXPECT_FALSE(s.SoftKey(2)->IsLatched());
    Click(*s.BackButton());
    EXPECT_TRUE(s.SoftKey(2)->IsLatched()) << "the root shows the flag again";
    Click(*s.SoftKey(2));
    EXPECT_EQ(model->GetDDFlag(), 0);
    EXPECT_FALSE(s.SoftKey(2)->IsLatched());
}

TEST_F(SoftKeyScreen, MinMaxStartLatchesAndEndOrBackReleases)
{
    CTorvoDlg& s = Open(1, 0);
    Click(*s.SoftKey(4)); // Min/Max
    ASSERT_EQ(s.CurrentPage(), torvo::kMinMaxPage);
    EXPECT_TRUE(s.StaticDmin()->isVisible());
    // "Dmin:" keeps clear of the page's white frame, one pixel left of the static.
    {
        const QImage shown = s.StaticDmin()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int left = shown.width();
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < left; ++x)
                if (qGray(shown.pixel(x, y)) > 128)
                    left = x;
        EXPECT_GE(left + 1, controls::kBoxTextInset);
        EXPECT_LT(left + 1, controls::kBoxTextInset + 4);
    }
    Click(*s.SoftKey(0));
    EXPECT_TRUE(s.SoftKey(0)->IsLatched());
    Click(*s.SoftKey(1));
    EXPECT_FALSE(s.SoftKey(0)->IsLatched());
    Click(*s.SoftKey(0));
    Click(*s.BackButton());
    EXPECT_FALSE(s.StaticDmin()->isVisible());
    EXPECT_EQ(s.CurrentPage(), 0);
}

TEST_F(SoftKeyScreen, EditingDacPointsSwitchesGateAOn)
{
    CTorvoDlg& s = Open(0, 0);
    model->SetValue(ParamId::aSwitch, 0);
    Click(*s.SoftKey(6)); // DAC
    ASSERT_EQ(s.CurrentPage(), torvo::kDacPage);
    if (!s.SoftKey(3)->isEnabled())
        GTEST_SKIP() << "DAC points not editable with the default set-up";
    Click(*s.SoftKey(3)); // Rec
    EXPECT_EQ(model->Params().Param(ParamId::aSwitch)->GetValue(), 1);
    EXPECT_EQ(s.EditedParam(), ParamId::DACPoints);
    Click(*s.BackButton());
    EXPECT_EQ(s.EditedParam(), std::nullopt);
    EXPECT_EQ(s.CurrentPage(), torvo::kDacPage);
}

TEST_F(SoftKeyScreen, ApiPageMeasuresGateAHeightAndShowsTheKValue)
{
    CTorvoDlg& s = Open(0, 0);
    model->SetValue(ParamId::aSwitch, 0);
    model->Params().Param(ParamId::APIK)->SetValue(0);
    Click(*s.SoftKey(7)); // Measure
    Click(*s.SoftKey(2)); // API-ADD
    ASSERT_EQ(s.CurrentPage(), torvo::kApiPage);
    EXPECT_EQ(model->Params().Param(ParamId::aSwitch)->GetValue(), 1);
    EXPECT_EQ(model->Params().Param(ParamId::MeasValue)->GetValue(), 6);
    EXPECT_TRUE(s.SoftKey(0)->text().endsWith(QStringLiteral(" = ???")));
    EXPECT_FALSE(s.SoftKey(1)->isEnabled()) << "Evaluate works on the peak-hold trace only";
    model->SetAScanMode(AScanMode::PeakHold);
    EXPECT_TRUE(s.SoftKey(1)->isEnabled());
    Click(*s.SoftKey(1)); // Evaluate without a reference
    EXPECT_TRUE(s.ApiResult()->isVisible());
    EXPECT_FALSE(s.ApiResult()->text().startsWith(QStringLiteral("D =")));
    Click(*s.BackButton());
    EXPECT_EQ(s.CurrentPage(), torvo::kFlawMeasurePage);
    EXPECT_FALSE(s.ApiResult()->isVisible());
}

TEST_F(SoftKeyScreen, CalibrationAppliesOnlyFiniteResultsWithinLimits)
{
    struct Case {
        float velocity, delay;
        bool applied;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{5000, 1, true}, {inf, 1, false}, {-1, 1, false}, {1e9f, 1, false}};
    for (const Case& c : cases) {
        CTorvoDlg& s = Open(1, 0);
        const float before = model->Params().Param(ParamId::USVelocity)->GetValue();
        Click(*s.SoftKey(0)); // Basics
        Click(*s.SoftKey(5)); // AUTO CAL
        ASSERT_EQ(s.CurrentPage(), torvo::kCalibrationPage);
        s.SetCalibrationResults(c.velocity, c.delay);
        s.OnSoftKey(0); // SET, as the tick would have enabled it
        EXPECT_FLOAT_EQ(model->Params().Param(ParamId::USVelocity)->GetValue(),
                        c.applied ? c.velocity : before)
            << c.velocity;
        EXPECT_FALSE(s.SoftKey(0)->isEnabled());
    }
    // Corrosion two-point: a probe delay outside its limits refuses both values.
    CTorvoDlg& s = Open(2, 0, 1);
    const float velocity = model->Params().Param(ParamId::USVelocity)->GetValue();
    Click(*s.SoftKey(0));
    Click(*s.SoftKey(5));
    Click(*s.SoftKey(0)); // Next
    ASSERT_EQ(s.CurrentPage(), torvo::kSecondPointPage);
    s.SetCalibrationResults(5000, model->Params().Param(ParamId::ProbeDelay)->GetMax() + 100);
    s.OnSoftKey(0);
    EXPECT_FLOAT_EQ(model->Params().Param(ParamId::USVelocity)->GetValue(), velocity);
}

TEST_F(SoftKeyScreen, OperatorLockLeavesOnlyTheDDKey)
{
    program.instrumentLocked = 1;
    struct Case {
        int family, stage;
        int enabledKey; // -1: none
    };
    for (const Case c : {Case{0, 0, -1}, Case{1, 0, -1}, Case{1, 1, 2}, Case{2, 1, 2}}) {
        CTorvoDlg& s = Open(c.family, c.stage);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(s.SoftKey(k)->isEnabled(), k == c.enabledKey)
                << c.family << "/" << c.stage << " key " << k;
    }
}

// A parameter changed elsewhere (here as the remote peer changes it) shows on the keys at once.
TEST_F(SoftKeyScreen, ParameterNoticesRefreshTheKeysOfThePage)
{
    CTorvoDlg& s = Open(0, 0);
    model->SetValue(ParamId::aSwitch, 1);
    Click(*s.SoftKey(3)); // Gate A
    ASSERT_EQ(s.CurrentPage(), torvo::kGateAPage);
    EXPECT_TRUE(s.SoftKey(0)->IsLatched()); // A-ON
    EXPECT_FALSE(s.SoftKey(3)->IsLatched());
    model->SetValue(ParamId::aSwitch, 0);
    EXPECT_FALSE(s.SoftKey(0)->IsLatched());
    EXPECT_TRUE(s.SoftKey(3)->IsLatched()); // A-OFF

    // An edit key follows its parameter's enabled state.
    Click(*s.BackButton());
    Click(*s.SoftKey(1)); // Pulser
    ASSERT_EQ(s.CurrentPage(), torvo::kPulserPage);
    ASSERT_TRUE(s.SoftKey(1)->isEnabled()); // PRF
    model->Params().Param(ParamId::PRF)->SetEnabled(0);
    model->SetValue(ParamId::aSwitch, 1); // any value notice refreshes the page
    EXPECT_FALSE(s.SoftKey(1)->isEnabled());
}

// The page manager tears the screen down (the program closes, the remote peer switches the mode)
// and then stores the set-up: by then the half-screen view has given the operator's Range back.
TEST_F(SoftKeyScreen, LeavingInHalfScreenViewStoresTheOperatorsRange)
{
    CTorvoDlg& s = Open(0, 0);
    const float range = model->Params().Param(ParamId::Range)->GetValue();
    Click(*s.SoftKey(0)); // Basics: the half-screen view is allowed here
    s.Painter()->Painter().SetHalfScreen(1);
    Pump(20);
    ASSERT_FLOAT_EQ(model->Params().Param(ParamId::Range)->GetValue(), range * 1.1f);
    s.hide();
    EXPECT_FLOAT_EQ(model->Params().Param(ParamId::Range)->GetValue(), range);
    EXPECT_FALSE(s.Painter()->Painter().HalfScreenOn());
    Pump(20);
    EXPECT_FLOAT_EQ(model->Params().Param(ParamId::Range)->GetValue(), range);

    // Leaving page 1 ends the view at once, not when its notice arrives.
    CTorvoDlg& again = Open(0, 0);
    Click(*again.SoftKey(0));
    again.Painter()->Painter().SetHalfScreen(1);
    Pump(20);
    Click(*again.BackButton());
    EXPECT_FLOAT_EQ(model->Params().Param(ParamId::Range)->GetValue(), range);
}

// The page manager hides the screen and deletes the model before the screen itself is freed:
// whatever still reaches the screen meanwhile (its timer, a key, the parameter control it was
// editing with, a queued notice of the painter) must find no model.
TEST_F(SoftKeyScreen, ATornDownScreenTouchesNoDeletedModel)
{
    const struct {
        int family, stage;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {1, 1}, {2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << "/" << c.stage);
        CTorvoDlg& s = Open(c.family, c.stage);
        Click(*s.SoftKey(0)); // Basics, or min/max when measuring thickness
        if (s.CurrentPage() == torvo::kBasicsPage) {
            Click(*s.SoftKey(0)); // Gain, on the parameter control
            ASSERT_TRUE(s.EditedParam());
        }
        CParamControl& control = *s.ParamControl();
        s.hide();
        current.model = nullptr;
        model.reset();

        s.OnTimer();
        Click(control.UpButton());
        Click(*s.BackButton()); // the edit ends on the basics page
        s.Painter()->Painter().SetHalfScreen(1);
        Pump(20);
        s.OnFreezeCommand();
        s.OnSaveCommand();
        s.OnLoadCommand();
        s.OnReadoutPanelSwitch();
        s.OnReadoutPanelPage();
        // Every key of every page the keys lead to, and back.
        for (int round = 0; round < 4; ++round) {
            for (int k = 0; k < torvo::kSoftKeysPerPage; ++k)
                s.OnSoftKey(k);
            s.OnBack();
        }
        s.OnTimer();
        EXPECT_FALSE(s.Ticking());
        screen.reset();
    }
}

// Minimising the main window, or a remote peer hiding it, hides the screen with it: the screen goes
// on measuring and takes the operator's keys again when it is back. Only the screen hidden itself,
// as the page manager does before the model goes, lets go of the model.
TEST_F(SoftKeyScreen, HidingOrMinimisingTheWindowAroundItLeavesItMeasuring)
{
    QWidget window;
    CTorvoDlg& s = Open(0, 0, 1, &window);
    struct ScreenFirst {
        std::unique_ptr<CTorvoDlg>& screen;
        ~ScreenFirst() { screen.reset(); }
    } screenGoesFirst{screen};
    window.show();
    Pump();
    int gainKey = -1;
    for (int k = 0; k < 8; ++k)
        if (s.SoftKeyPages()[torvo::kBasicsPage].keys[size_t(k)].parameter == ParamId::Gain)
            gainKey = k;
    ASSERT_GE(gainKey, 0);

    struct Case {
        const char* what;
        void (QWidget::*away)();
        void (QWidget::*back)();
    };
    const Case cases[] = {
        {"hidden, then shown", &QWidget::hide, &QWidget::show},
        {"minimised, then restored", &QWidget::showMinimized, &QWidget::showNormal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (window.*c.away)();
        Pump();
        EXPECT_TRUE(s.Ticking()) << "stopped while away";
        (window.*c.back)();
        Pump();
        ASSERT_TRUE(s.Ticking()) << "stopped after coming back";
        Click(*s.SoftKey(0)); // Basics
        ASSERT_EQ(s.CurrentPage(), torvo::kBasicsPage);
        Click(*s.SoftKey(gainKey));
        ASSERT_EQ(s.EditedParam(), ParamId::Gain);
        const float gain = model->Params().Param(ParamId::Gain)->GetValue();
        Click(s.ParamControl()->UpButton());
        EXPECT_GT(model->Params().Param(ParamId::Gain)->GetValue(), gain);
        for (int i = 0; i < 3 && (s.CurrentPage() != torvo::kRootPage || s.EditedParam()); ++i)
            Click(*s.BackButton());
        ASSERT_EQ(s.CurrentPage(), torvo::kRootPage) << "back no longer leads back";
    }

    s.hide();
    EXPECT_FALSE(s.Ticking());
}

TEST_F(SoftKeyScreen, ReadoutPanelOpensOnceAGateIsOnWhateverTheGatesWereAtTheStart)
{
    screen.reset();
    current.model = nullptr;
    model = NewModel(services, 0, MeasuringFamily::FlawDetection, 0);
    model->SetValue(ParamId::aSwitch, 0);
    model->SetValue(ParamId::bSwitch, 0);
    current.model = model.get();
    PageContext context;
    context.program = &program;
    screen = std::make_unique<CTorvoDlg>(context, nullptr, current, &link);
    screen->show();
    CTorvoDlg& s = *screen;
    s.OnTimer();
    s.OnReadoutPanelSwitch();
    EXPECT_FALSE(s.ReadoutPanel()->isVisible()) << "no gate, no values";
    model->SetValue(ParamId::aSwitch, 1);
    s.OnTimer();
    s.OnReadoutPanelSwitch();
    EXPECT_TRUE(s.ReadoutPanel()->isVisible());
    EXPECT_EQ(s.ReadoutPanel()->GetPage(), 0);
}
