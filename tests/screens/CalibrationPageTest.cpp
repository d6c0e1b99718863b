// The calibration pages without a window: a set-up model of each family and a recording screen.
#include "model/ModelServices.h"
#include "screens/CCalibrationPage.h"
#include "screens/SoftKeyPages.h"
#include "support/NewModel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace torvo;

namespace
{

// Records every call the page makes on its view, so the tests can check what was shown, enabled or
// selected without a window. Keys and ids stay absent from the maps until the page first sets
// them.
class Screen : public ICalibrationView
{
  public:
    bool reference = false;
    std::map<int, bool> shown;
    std::map<int, std::u16string> texts;
    std::map<int, bool> keys;
    int gate = -1;
    // The reply Confirm gives; questions and refusals collect every text the page asked or refused
    // with, in order.
    bool answer = true;
    std::vector<std::u16string> questions, refusals;
    void ShowReferenceControl(bool on) override { reference = on; }
    void ShowStatic(int id, bool on) override { shown[id] = on; }
    void SetStaticText(int id, const std::u16string& text) override { texts[id] = text; }
    void SetSoftKeyEnabled(int key, bool on) override { keys[key] = on; }
    void SelectGate(int g) override { gate = g; }
    bool Confirm(const std::u16string& text) override
    {
        questions.push_back(text);
        return answer;
    }
    void Refuse(const std::u16string& text) override { refusals.push_back(text); }
};

// Text source for the page: "#" followed by the last digit of the id, with "bad" added for id 209.
// So Texts(29) is "#9" and Texts(209) is "#9bad", which lets the tests tell the refusal text
// apart.
std::u16string Texts(int n)
{
    return u"#" + std::u16string(1, char16_t(u'0' + n % 10)) + (n == 209 ? u"bad" : u"");
}

class CalibrationPage : public ::testing::Test
{
  protected:
    // The model has to exist before the page is attached to its parameters, measurement and model;
    // every test calls Build first.
    void Build(MeasuringFamily family)
    {
        model = NewModel(services, 0, family, 0);
        page = std::make_unique<CCalibrationPage>(family, screen, Texts);
        page->Attach({model->Params(), model->Measurement(), *model});
    }
    float Value(ParamId id) { return model->Params().Param(id)->GetValue(); }

    Screen screen;
    ModelServices services;
    std::unique_ptr<IModelParts> model;
    std::unique_ptr<CCalibrationPage> page;
};

} // namespace

// Thickness family: showing the page turns on the reference control, selects gate 1 and switches a
// frozen A-scan to live. Soft key 0, the set key, stays off until a result arrives.
TEST_F(CalibrationPage, ThicknessResultsEnableSetWhichTakesTheVelocity)
{
    Build(MeasuringFamily::Thickness);
    model->SetAScanMode(AScanMode::Frozen);
    page->ShowPage(kCalibrationPage);
    EXPECT_TRUE(screen.reference);
    EXPECT_TRUE(screen.shown[1048]);
    EXPECT_FALSE(screen.keys[0]) << "no result yet";
    EXPECT_EQ(screen.gate, 1);
    EXPECT_EQ(model->GetAScanMode(), AScanMode::Live) << "the calibration measures live";
    EXPECT_EQ(page->ResultsPage(), kCalibrationPage);

    // A velocity result turns the set key on. Apply writes the velocity and turns the key off
    // again.
    page->SetResults(5000, -1);
    EXPECT_TRUE(screen.keys[0]);
    page->Apply();
    EXPECT_FLOAT_EQ(Value(ParamId::USVelocity), 5000);
    EXPECT_FALSE(screen.keys[0]);

    // A result outside the velocity's limits changes nothing and empties the result.
    const float max = model->Params().Param(ParamId::USVelocity)->GetMax();
    // The result text is filled first, so the test can see that a refused Apply clears it.
    screen.texts[1049] = u"x";
    page->SetResults(max + 1, -1);
    page->Apply();
    EXPECT_FLOAT_EQ(Value(ParamId::USVelocity), 5000);
    EXPECT_EQ(screen.texts[1049], u"");

    // Leaving undoes what showing did: the reference control and label 1049 are hidden, key 0 is
    // enabled again, gate 0 is selected, and there is no results page any more.
    page->Leave();
    EXPECT_FALSE(screen.reference);
    EXPECT_FALSE(screen.shown[1049]);
    EXPECT_TRUE(screen.keys[0]);
    EXPECT_EQ(screen.gate, 0);
    EXPECT_FALSE(page->Shown());
    EXPECT_EQ(page->ResultsPage(), 0);
}

// Corrosion family with Multiecho on: the first page only records a point, so key 0 stays enabled
// and no page takes results.
TEST_F(CalibrationPage, CorrosionTwoPointsSetVelocityAndDelayOnlyWithinLimits)
{
    Build(MeasuringFamily::Corrosion);
    model->SetValue(ParamId::Multiecho, 1);
    // The first point ("Next") forms no results and keeps its key.
    page->ShowPage(kCalibrationPage);
    EXPECT_TRUE(screen.keys[0]);
    EXPECT_EQ(screen.gate, 0);
    EXPECT_EQ(page->ResultsPage(), 0);
    page->SetResults(-1, -1);
    EXPECT_TRUE(screen.keys[0]);

    // The second-point page shows labels 1036, 1037 and 1049 and is the one that takes results.
    page->ShowPage(kSecondPointPage);
    EXPECT_FALSE(screen.reference) << "the thickness stays as entered";
    EXPECT_TRUE(screen.shown[1036] && screen.shown[1037] && screen.shown[1049]);
    EXPECT_EQ(page->ResultsPage(), kSecondPointPage);
    const float delayMax = model->Params().Param(ParamId::ProbeDelay)->GetMax();
    const float velocity = Value(ParamId::USVelocity);
    // The velocity is within its limits but the delay is not, so neither value is written.
    page->SetResults(5000, delayMax + 1);
    page->Apply();
    EXPECT_FLOAT_EQ(Value(ParamId::USVelocity), velocity) << "a delay outside its limits takes nothing";
    page->SetResults(5000, 1.5f);
    page->Apply();
    EXPECT_FLOAT_EQ(Value(ParamId::USVelocity), 5000);
    EXPECT_FLOAT_EQ(Value(ParamId::ProbeDelay), 1.5f);

    // Leaving puts text 29 back on label 1036 and hides it again.
    page->Leave();
    EXPECT_EQ(screen.texts[1036], Texts(29)) << "the label is the probe delay's again";
    EXPECT_FALSE(screen.shown[1036]);
}

// A page that belongs to another family is ignored entirely: nothing is shown and no key is
// touched.
TEST_F(CalibrationPage, OnlyTheFamilysCalibrationPagesCount)
{
    Build(MeasuringFamily::Thickness);
    page->ShowPage(kOnePointPage); // a corrosion page
    EXPECT_FALSE(page->Shown());
    EXPECT_FALSE(screen.reference);
    EXPECT_TRUE(screen.keys.empty());
    EXPECT_TRUE(CCalibrationPage::IsCalibrationPage(MeasuringFamily::Corrosion, kOnePointPage));
    EXPECT_FALSE(CCalibrationPage::IsCalibrationPage(MeasuringFamily::FlawDetection, kCalibrationPage));
}

// Flaw detection with both S1 and S2 set but no echoes: the two-point set key, soft key 2, stays
// disabled. Applying refuses once with text 209, asks nothing, and leaves the velocity unchanged.
TEST_F(CalibrationPage, TwoPointFlawCalibrationWithoutEchoesIsRefused)
{
    Build(MeasuringFamily::FlawDetection);
    model->SetValue(ParamId::S1, 25);
    model->SetValue(ParamId::S2, 50);
    const float velocity = Value(ParamId::USVelocity);
    page->UpdateTwoPointSetKey();
    EXPECT_FALSE(screen.keys[2]);
    page->ApplyTwoPoint();
    EXPECT_EQ(screen.refusals, (std::vector<std::u16string>{Texts(209)}));
    EXPECT_TRUE(screen.questions.empty());
    EXPECT_FLOAT_EQ(Value(ParamId::USVelocity), velocity);

    // Without a model nothing is read or set.
    page->Detach();
    screen.refusals.clear();
    page->ApplyTwoPoint();
    page->Apply();
    EXPECT_TRUE(screen.refusals.empty());
}
