// The calibrations and min/max of the measurement screen against the simulated 25 mm steel block
// (5920 m/s, flaws at 8 mm and 17 mm), with the set-up deliberately off before calibrating.
#include "SimScreenFixture.h"
#include "ui/PagesTestSupport.h"

#include "model/ui/CParamControl.h"
#include "screens/ui/AScanPainterWidget.h"
#include "shell/CLDBReader.h"
#include "shell/ui/CSmallButton.h"
#include "support/TestLanguage.h"

#include <QLabel>

namespace
{

constexpr float kBlockVelocity = 5920;

class SimCalibration : public SimScreenTest
{
  protected:
    float Value(int n) const { return model->Params().Param(static_cast<ParamId>(n))->GetValue(); }
    // The calibration page of the thickness or corrosion screen: Basics, then AUTO CAL.
    void ToAutoCal()
    {
        Press(0);
        ASSERT_EQ(screen->CurrentPage(), 1);
        Press(5);
    }
};

TEST_F(SimCalibration, ThicknessCalibrationFindsTheBlockVelocity)
{
    StartInstrument();
    BuildModel(1);
    model->SetValue(ParamId::USVelocity, 5000);
    CTorvoDlg& s = OpenScreen(1, 0);
    ToAutoCal();
    ASSERT_EQ(s.CurrentPage(), torvo::kCalibrationPage);
    EXPECT_FALSE(s.SoftKey(0)->isEnabled()); // no result yet
    model->SetValue(ParamId::PDThickness, 25);
    Ticks(5);
    ASSERT_TRUE(s.SoftKey(0)->isEnabled());
    EXPECT_FALSE(s.CalibrationResult()->text().isEmpty());
    Press(0);
    EXPECT_NEAR(Value(7), kBlockVelocity, kBlockVelocity * 0.005f);
    EXPECT_FALSE(s.SoftKey(0)->isEnabled()); // until the next tick

    // A reference the velocity limits cannot reach: no result, "SET" stays off.
    model->SetValue(ParamId::PDThickness, model->Params().Param(ParamId::PDThickness)->GetMin());
    Ticks(3);
    EXPECT_FALSE(s.SoftKey(0)->isEnabled());
    EXPECT_TRUE(s.CalibrationResult()->text().isEmpty());

    // Back leaves the page with its statics hidden and the tick no longer calibrating.
    s.OnBack();
    EXPECT_EQ(s.CurrentPage(), 1);
    EXPECT_FALSE(s.CalibrationResult()->isVisible());
    EXPECT_FALSE(s.ParamControl()->isVisible());
}

TEST_F(SimCalibration, CorrosionCalibrationsFindTheBlockVelocityAndProbeDelay)
{
    torvo::sim::SimSettings settings;
    settings.block.delayLine = true;
    settings.block.probeDelayUs = 2.0;
    struct Case {
        float multiecho;
        int page;
        bool twoPoint;
    };
    for (const Case c : {Case{1, torvo::kSecondPointPage, true}, Case{0, torvo::kOnePointPage, false}}) {
        SCOPED_TRACE(c.page);
        StartInstrument(settings);
        BuildModel(2);
        model->SetValue(ParamId::Multiecho, c.multiecho);
        model->SetValue(ParamId::USVelocity, 5000);
        const float delayBefore = Value(12);
        CTorvoDlg& s = OpenScreen(2, 0);
        ToAutoCal();
        if (c.twoPoint) {
            ASSERT_EQ(s.CurrentPage(), torvo::kCalibrationPage);
            model->SetValue(ParamId::PDThickness, 25);
            Press(0); // Next
        } else {
            model->SetValue(ParamId::PDThickness, 25);
        }
        ASSERT_EQ(s.CurrentPage(), c.page);
        Ticks(5);
        ASSERT_TRUE(s.SoftKey(0)->isEnabled());
        Press(0);
        EXPECT_NEAR(Value(7), kBlockVelocity, kBlockVelocity * 0.005f);
        if (c.twoPoint)
            EXPECT_NEAR(Value(12), settings.block.probeDelayUs, 0.1);
        else
            EXPECT_FLOAT_EQ(Value(12), delayBefore);
    }
}

TEST_F(SimCalibration, TwoPointFlawCalibrationOnTheTwoFlaws)
{
    torvo::sim::SimSettings settings;
    settings.block.probeDelayUs = 1.0;
    StartInstrument(settings);
    BuildModel(0);
    // At 5000 m/s and without the probe's 1 µs the flaws at 8 and 17 mm show at about 9.3 and 16.9 mm.
    model->SetValue(ParamId::USVelocity, 5000);
    const struct {
        int n;
        float v;
    } setup[] = {{51, 8}, {52, 17}, {14, 1}, {18, 1},  {13, 7},
                 {15, 4}, {17, 14}, {19, 4}, {16, 40}, {20, 25}};
    for (const auto& p : setup)
        model->SetValue(static_cast<ParamId>(p.n), p.v);
    CTorvoDlg& s = OpenScreen(0);
    Press(0); // Basics
    Press(5); // AUTO CAL
    ASSERT_EQ(s.CurrentPage(), torvo::kFlawTwoPointPage);
    Ticks(5);
    ASSERT_TRUE(s.SoftKey(2)->isEnabled()); // both echoes in their gates, above the thresholds
    pagetest::Operator op;                  // answers the result box with OK
    Press(2);
    ASSERT_EQ(op.texts.size(), 1u);
    EXPECT_TRUE(op.texts[0].contains(QStringLiteral("= 592"))) << op.texts[0].toStdString();
    EXPECT_NEAR(Value(7), kBlockVelocity, kBlockVelocity * 0.01f);
    EXPECT_NEAR(Value(12), settings.block.probeDelayUs, 0.1);

    // Gate B before gate A's end: "SET" goes off on the next tick.
    model->SetValue(ParamId::bStart, 6);
    Ticks(1);
    EXPECT_FALSE(s.SoftKey(2)->isEnabled());
}

TEST_F(SimCalibration, MinMaxFollowTheReading)
{
    StartInstrument();
    BuildModel(1);
    CTorvoDlg& s = OpenScreen(1, 1);
    Press(0); // Min/Max
    ASSERT_EQ(s.CurrentPage(), torvo::kMinMaxPage);
    Press(0); // Start
    Ticks(3);
    const QString first = s.StaticDmin()->text();
    EXPECT_TRUE(first.contains(QStringLiteral("25.1"))) << first.toStdString();
    // A thinner reading lowers the minimum only.
    model->SetValue(ParamId::USVelocity, 5000);
    Ticks(3);
    EXPECT_NE(s.StaticDmin()->text(), first);
    Press(1); // End
    model->SetValue(ParamId::USVelocity, 5920);
    Ticks(3);
    EXPECT_NE(s.StaticDmin()->text(), first);
}

} // namespace

namespace
{

// A screen that opens on a held trace (a stored snapshot) shows its reading once, in yellow, with
// min/max ready to start.
TEST_F(SimCalibration, AHeldTraceAtTheStartShowsItsReadingInYellow)
{
    for (int family : {1, 2}) {
        SCOPED_TRACE(family);
        StartInstrument();
        BuildModel(family);
        OpenScreen(family, 1);
        Ticks(5);
        const QString reading = screen->ReadoutLine()->text();
        ASSERT_TRUE(reading.startsWith(QStringLiteral("D = "))) << reading.toStdString();
        model->SetAScanMode(AScanMode::Frozen);
        screen.reset();

        CTorvoDlg& s = OpenScreen(family, 1);
        EXPECT_EQ(s.ReadoutLine()->text(), reading);
        EXPECT_EQ(s.Painter()->Painter().BigTextHighlight(), 1);
        const auto text = [](int n) {
            return QString::fromStdU16String(torvo::LanguageDb().GetText(n, true));
        };
        EXPECT_EQ(s.StaticDmin()->text(), text(153) + QStringLiteral(":"));
        EXPECT_EQ(s.StaticDmax()->text(), text(154) + QStringLiteral(": "));
    }
}

} // namespace
