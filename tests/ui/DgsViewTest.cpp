// The DGS view of the flaw-detection screen with the shipped probe catalogue, against the simulated
// instrument.
#include "SimScreenFixture.h"
#include "ui/PagesTestSupport.h"
#include "ui/TextFit.h"

#include "model/ui/CParamControl.h"
#include "screens/ui/AScanPainterWidget.h"
#include "screens/ui/CDgsViewControls.h"
#include "shell/CLDBReader.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/CSmallButton.h"
#include "support/PageShots.h"
#include "support/ScopedSettings.h"
#include "support/TestLanguage.h"

#include <QComboBox>

namespace
{

// Fixture for the DGS view. Every test starts with the shipped probe catalogue, a running
// simulated instrument and a model 0 that can use DGS.
class DgsView : public SimScreenTest
{
  protected:
    void SetUp() override
    {
        SimScreenTest::SetUp();
        // Set before the model is built; the last test clears it and rebuilds to get a model
        // without a catalogue.
        services.SetDgsDataFactory(&ShippedCatalogue);
        StartInstrument();
        BuildModel(0);
        // Every test relies on this, and a failure here stops the test before any screen opens.
        ASSERT_EQ(model->Dgs().CanUseDGS(), 1);
    }
    // The DAC page, then its "DGS" key.
    CTorvoDlg& OpenDgsView()
    {
        CTorvoDlg& s = OpenScreen(0);
        Press(6);
        EXPECT_EQ(s.CurrentPage(), torvo::kDacPage);
        // Soft key 7 must be enabled, or the press below would not open the view.
        EXPECT_TRUE(s.SoftKey(7)->isEnabled());
        Press(7);
        EXPECT_TRUE(s.DgsViewOn());
        return s;
    }
    // True only when the block, backwall and probe controls are disabled, Modify is enabled and
    // the A-scan painter refuses edits; any one of these failing makes it false.
    bool Locked(CTorvoDlg& s)
    {
        return !s.DgsView()->BlockButton()->isEnabled() && !s.DgsView()->BackwallButton()->isEnabled() &&
               !s.DgsView()->Probes()->isEnabled() && s.DgsView()->ModifyButton()->isEnabled() &&
               s.Painter()->Painter().EditLocked();
    }

    torvo::test::ScopedSettings settings;
};

// Pictures of the view in every language, for a person to look at; only when TORVO_PAGE_SHOTS names
// a folder.
TEST_F(DgsView, PicturesWhenAsked)
{
    // An empty folder name skips the test rather than failing it.
    const std::string shots = PageShotsFolder();
    if (shots.empty())
        GTEST_SKIP() << "set TORVO_PAGE_SHOTS to a folder to get the pictures";
    const char* folder = shots.c_str();
    pagetest::LoadProgramLanguage();
    torvo::CLDBReader& db = torvo::LanguageDb();
    // The model is rebuilt for each language so the view is made with that language's texts.
    for (int language = 0; language < db.LanguageCount(); ++language) {
        ASSERT_TRUE(db.SelectLanguage(db.LanguageName(language)));
        BuildModel(0);
        CTorvoDlg& s = OpenDgsView();
        Ticks(3);
        // The first language gives plain dgs-view.png; each other language adds a dash and its
        // name.
        const QString name =
            QStringLiteral("/dgs-view") +
            (language == 0 ? QString()
                           : QStringLiteral("-") + QString::fromStdU16String(db.LanguageName(language)));
        EXPECT_TRUE(s.grab().save(QString::fromUtf8(folder) + name + QStringLiteral(".png")));
    }
    // Puts the first language back so that later tests do not run in the last one.
    db.SelectLanguage(db.LanguageName(0));
}

TEST_F(DgsView, ItsButtonsShareOneCaptionSizeInEveryLanguage)
{
    pagetest::LoadProgramLanguage();
    torvo::CLDBReader& db = torvo::LanguageDb();
    for (int language = 0; language < db.LanguageCount(); ++language) {
        ASSERT_TRUE(db.SelectLanguage(db.LanguageName(language)));
        BuildModel(0);
        CTorvoDlg& s = OpenDgsView();
        // An empty string means every button caption shares one size; the streamed text names the
        // failing language.
        EXPECT_EQ(textfit::UnevenCaptions(&s), "")
            << QString::fromStdU16String(db.LanguageName(language)).toStdString();
    }
    db.SelectLanguage(db.LanguageName(0));
}

TEST_F(DgsView, OpensOverTheDacPageAndClosesBackToIt)
{
    CTorvoDlg& s = OpenDgsView();
    // The view covers the page, so all eight soft keys and Back are hidden while it is up.
    for (int k = 0; k < 8; ++k)
        EXPECT_FALSE(s.SoftKey(k)->isVisible());
    EXPECT_FALSE(s.BackButton()->isVisible());
    // The shipped catalogue gives 18 probes and 14 reflector diameters.
    EXPECT_EQ(s.DgsView()->Probes()->count(), 18);
    EXPECT_EQ(s.DgsView()->Diameters()->count(), 14);
    EXPECT_TRUE(s.DgsView()->BlockButton()->isEnabled());
    EXPECT_FALSE(s.DgsView()->ModifyButton()->isEnabled());
    EXPECT_FALSE(s.DgsView()->ApplyButton()->isEnabled());
    EXPECT_EQ(model->Dgs().IsDgsModeActive(), 1);
    // The view's first control edits the DGS gain parameter.
    EXPECT_EQ(s.DgsView()->Control(0)->Param(), model->Params().Param(ParamId::DGSGain));
    // Back does not leave the view; only "Close" does.
    s.OnBack();
    EXPECT_TRUE(s.DgsViewOn());
    Ticks(2); // the tick forms no readout meanwhile

    // Another probe takes its range into the set-up.
    s.DgsView()->Probes()->setCurrentIndex(1); // a 4 MHz probe with the 100 mm range
    // Choosing the probe sets the Range parameter to 100 mm at once.
    EXPECT_FLOAT_EQ(model->Params().Param(ParamId::Range)->GetValue(), 100);

    s.DgsView()->Close();
    EXPECT_FALSE(s.DgsViewOn());
    EXPECT_EQ(model->Dgs().IsDgsModeActive(), 0);
    EXPECT_FALSE(s.DgsView()->Probes()->isVisible());
    EXPECT_EQ(s.CurrentPage(), torvo::kDacPage);
    // Closing brings back every soft key and Back and frees the painter for edits.
    for (int k = 0; k < 8; ++k)
        EXPECT_TRUE(s.SoftKey(k)->isVisible()) << k;
    EXPECT_TRUE(s.BackButton()->isVisible());
    EXPECT_FALSE(s.Painter()->Painter().EditLocked());
}

TEST_F(DgsView, ReferenceLocksModifyUnlocksApplyKeepsTheCurve)
{
    CTorvoDlg& s = OpenDgsView();
    s.DgsView()->Diameters()->setCurrentIndex(6); // a reflector well below the backwall's echo
    model->SetValue(ParamId::Gain, 20);
    // The backwall reference locks the view and lifts the gain.
    s.DgsView()->OnBackwallReference();
    ASSERT_TRUE(Locked(s));
    EXPECT_NEAR(model->Params().Param(ParamId::Gain)->GetValue(), 34.0,
                0.5); // lifted by about 14.4 dB, in 0.5 dB steps

    // Apply disables itself and marks the DGS curve applied.
    s.DgsView()->OnApply();
    EXPECT_FALSE(s.DgsView()->ApplyButton()->isEnabled());
    EXPECT_EQ(model->Dgs().IsDGSCurveApplied(), 1);

    // Modify lifts the lock, clears the applied curve and moves the highlight to the first
    // control.
    s.DgsView()->OnModify();
    EXPECT_FALSE(Locked(s));
    EXPECT_TRUE(s.DgsView()->BlockButton()->isEnabled());
    EXPECT_FALSE(s.DgsView()->ApplyButton()->isEnabled());
    EXPECT_TRUE(s.DgsView()->Control(0)->IsHighlighted());
    EXPECT_EQ(model->Dgs().IsDGSCurveApplied(), 0);

    // Applied again and closed: the DGS curve stays as the DAC curve.
    s.DgsView()->OnBackwallReference();
    s.DgsView()->OnApply();
    s.DgsView()->Close();
    // DACMode reads 1 after closing, so the applied curve was kept as the DAC curve.
    EXPECT_FLOAT_EQ(model->Params().Param(ParamId::DACMode)->GetValue(), 1);
}

TEST_F(DgsView, CalibrationBlockReferenceOutOfReachWarnsAndStaysUnlocked)
{
    CTorvoDlg& s = OpenDgsView();
    s.DgsView()->Diameters()->setCurrentIndex(6);
    model->SetValue(ParamId::Gain, 95); // the reflector gain takes it above 100 dB
    // Kept to show that the failed reference leaves the gain as it was.
    const float gain = model->Params().Param(ParamId::Gain)->GetValue();
    // Collects the texts shown to the operator while it lives.
    pagetest::Operator op;
    s.DgsView()->OnEquivalentReference();
    // One warning, and the view stays unlocked.
    EXPECT_EQ(op.texts.size(), 1u);
    EXPECT_FALSE(Locked(s));
    EXPECT_FLOAT_EQ(model->Params().Param(ParamId::Gain)->GetValue(), gain);

    // The backwall reference fails quietly.
    s.DgsView()->OnBackwallReference();
    EXPECT_EQ(op.texts.size(), 1u);
    EXPECT_FALSE(Locked(s));
}

TEST_F(DgsView, DgsKeyNeedsTheCatalogueAndPlainDisplayAndPulser)
{
    struct Case {
        int parameter;
        float value;
        bool enabled;
    };
    // Each case sets one parameter by number to a value and states whether the DGS key must then
    // be enabled; the model is rebuilt for each case so earlier settings do not carry over.
    for (const Case c : {Case{11, 1, false}, Case{5, 1, false}, Case{11, 0, true}}) {
        BuildModel(0);
        model->SetValue(static_cast<ParamId>(c.parameter), c.value);
        CTorvoDlg& s = OpenScreen(0);
        Press(6);
        EXPECT_EQ(s.SoftKey(7)->isEnabled(), c.enabled) << c.parameter << "=" << c.value;
    }
    // Without a catalogue factory, the rebuilt model must leave the key disabled.
    services.SetDgsDataFactory(nullptr);
    BuildModel(0);
    CTorvoDlg& s = OpenScreen(0);
    Press(6);
    EXPECT_FALSE(s.SoftKey(7)->isEnabled()); // no catalogue
}

} // namespace
