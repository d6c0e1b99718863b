// The DGS view without a window: the shipped probe catalogue, a flaw-detection model and a
// recording screen.
#include "model/ModelServices.h"
#include "screens/CDGSData.h"
#include "screens/CDgsView.h"
#include "support/BinDir.h"
#include "support/NewModel.h"
#include "support/ScopedSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace torvo;

namespace
{

// Stands in for the window. Every call the view makes is appended to log as a short word, so tests
// can compare the exact order of screen updates.
class Screen : public IDgsViewView
{
  public:
    std::vector<std::string> log;
    std::u16string block;
    void SetInputsEnabled(bool on) override { log.push_back(on ? "inputs on" : "inputs off"); }
    void SetApplyEnabled(bool on) override { log.push_back(on ? "apply on" : "apply off"); }
    void HighlightFirstControl() override { log.push_back("highlight"); }
    void DrawPictures(const DgsBlockCaption& c) override
    {
        // Keeps the caption's block text so a test can check the pictures were drawn with a
        // non-empty block.
        block = c.block;
        log.push_back("pictures");
    }
    void ShowReferenceError() override { log.push_back("error"); }
    void ReleaseGainLock() override { log.push_back("unlock"); }
};

// The factory the services call for DGS data. It loads the shipped probe catalogue from the test
// binary's directory and gives it the model's reference, material and transfer attenuation
// parameters.
std::unique_ptr<IDgsData> Shipped(ModelParams& params, const ITextSource&)
{
    auto dgs = std::make_unique<CDGSData>(test::BinDir() + "/dgs.bin");
    dgs->SetParams(params.Param(ParamId::RefAtten), params.Param(ParamId::MatAtten),
                   params.Param(ParamId::TransLoss));
    return dgs;
}

std::u16string Texts(int n)
{
    // Only text number 14 has a value; every other number gives an empty string.
    return n == 14 ? u"dB" : u"";
}

class DgsViewController : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Must be set before NewModel so the model is built with the shipped catalogue.
        services.SetDgsDataFactory(&Shipped);
        model = NewModel(services, 0, MeasuringFamily::FlawDetection, 0);
        // Stops the test here if the catalogue cannot be used, so later failures are not blamed on
        // the view.
        ASSERT_EQ(model->Dgs().CanUseDGS(), 1);
        view.Attach(&model->Dgs(), &model->Params());
    }
    test::ScopedSettings settings;
    ModelServices services;
    std::unique_ptr<IModelParts> model;
    Screen screen;
    // Declared after screen, so screen already exists when the view is built with a reference to
    // it.
    CDgsView view{screen, Texts};
};

} // namespace

TEST_F(DgsViewController, CommandsActOnlyWhileTheViewIsOn)
{
    view.OnBackwallReference();
    view.OnModify();
    view.OnApply();
    // Before Enter, commands touch neither the screen nor the model.
    EXPECT_TRUE(screen.log.empty());
    EXPECT_EQ(model->Dgs().IsDgsModeActive(), 0);

    view.Enter();
    EXPECT_TRUE(view.On());
    EXPECT_EQ(model->Dgs().IsDgsModeActive(), 1);
    EXPECT_EQ(screen.log, (std::vector<std::string>{"pictures", "inputs on"}));
    EXPECT_FALSE(screen.block.empty());

    view.Leave();
    EXPECT_FALSE(view.On());
    EXPECT_EQ(model->Dgs().IsDgsModeActive(), 0);
    EXPECT_EQ(screen.log.back(), "unlock");
    screen.log.clear();
    view.OnProbeSelected();
    EXPECT_TRUE(screen.log.empty());
}

TEST_F(DgsViewController, AReferenceLocksTheInputsUntilModify)
{
    view.Enter();
    screen.log.clear();
    // The default set-up takes the back wall as its reference.
    view.OnBackwallReference();
    ASSERT_EQ(screen.log, (std::vector<std::string>{"inputs off"}));
    view.OnApply();
    EXPECT_EQ(model->Dgs().IsDGSCurveApplied(), 1);
    view.OnModify();
    EXPECT_EQ(model->Dgs().IsDGSCurveApplied(), 0);
    // Modify takes the applied curve off, turns apply off, enables the inputs again and then
    // highlights the first control.
    EXPECT_EQ(screen.log, (std::vector<std::string>{"inputs off", "apply off", "inputs on", "highlight"}));
}

TEST_F(DgsViewController, ADetachedViewDrivesNoModel)
{
    view.Enter();
    view.Detach();
    screen.log.clear();
    view.OnEquivalentReference();
    view.OnProbeSelected();
    EXPECT_TRUE(screen.log.empty());
    view.Leave();
    // After Detach, Leave still releases the gain lock on the screen, but DGS mode stays on in the
    // model.
    EXPECT_EQ(screen.log, (std::vector<std::string>{"unlock"}));
    EXPECT_EQ(model->Dgs().IsDgsModeActive(), 1) << "a model that may be gone is not called";
}
