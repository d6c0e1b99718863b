// The probe geometry and X-value pages over a flaw-detection model and the simulated instrument:
// the choice pairs switch the corrections, Save writes a whole set-up that a new model loads, and
// Cancel leaves the stored set-up as it was.
#include "ui/PagesTestSupport.h"

#include "model/SetupRecord.h"
#include "model/ui/CParamControl.h"
#include "platform/NumberFormat.h"
#include "shell/ui/CCommentDlg.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/CSimpleRadio.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/UnstoredNotice.h"
#include "sim/SimFault.h"
#include "support/NewModel.h"
#include "torvo/ui/pages/CGeometryDlg.h"
#include "torvo/ui/pages/CXValDlg.h"

namespace
{

using namespace pagetest;
using Bytes = std::vector<uint8_t>;
using Requests = std::vector<PageExit>;

// File name of the flaw-detection set-up on the simulated instrument, read and written by both
// pages.
constexpr char kSetup[] = "KMSEL10.ini";
// Parameter numbers, cast to ParamId wherever the tests read or set a value.
enum { kGain = 4, kUseThickness = 38, kUseDiameter = 39, kXValue = 40, kThickness = 41, kDiameter = 42 };

// Fixture shared by both pages. Each test enters the instrument with a chosen stored set-up,
// builds a page over model, and reloads from the instrument to check what Save wrote.
class FlawSetupPage : public SimPageTest
{
  protected:
    void TearDown() override
    {
        // The page goes first, since it was built over model; then the model goes, then the base
        // fixture's instrument.
        page.reset();
        model.reset();
        SimPageTest::TearDown();
    }

    // The instrument with `stored` as its flaw-detection set-up, opened, and the model built from
    // it, as the page manager leaves them for these pages.
    void Enter(const Bytes& stored, std::vector<torvo::sim::SimFault> faults = {})
    {
        torvo::sim::SimSettings s;
        s.faults = std::move(faults);
        // The stored bytes are put on the instrument as kSetup before it starts, together with any
        // faults.
        StartInstrument(s, {{kSetup, stored}});
        OpenInstrument();
        model = NewModel(services, 0, MeasuringFamily::FlawDetection, 0);
        // 0 means the stored bytes were applied, so the model matches what the page manager would
        // leave.
        ASSERT_EQ(model->Record().ApplyStoredSetup(stored.data(), stored.size()), 0);
        // Loading is switched off only after applying, as in StoredSetup and Reload.
        services.SetLoading(false);
    }

    // A stored set-up with the given corrections and a gain that no page here shows.
    Bytes StoredSetup(bool useDiameter, bool useThickness, float gain = 33.0f)
    {
        // Built on a separate model so model keeps its state; the gain is set to a value no page
        // shows, which later proves Save wrote the whole record.
        auto m = NewModel(services, 0, MeasuringFamily::FlawDetection, 0);
        services.SetLoading(false);
        // Use-thickness is always written; use-diameter is set only when asked, so false keeps the
        // new model's own value.
        m->Geometry().SetUseThickness(useThickness ? 1 : 0);
        if (useDiameter)
            m->Geometry().SetUseDiameter(1);
        m->Params().Param(static_cast<ParamId>(kGain))->SetValue(gain);
        std::vector<uint8_t> record;
        // BuildSetupRecord returns 1 when it has filled record.
        EXPECT_EQ(m->Record().BuildSetupRecord({}, 0, 0, &record, nullptr, 0), 1);
        return record;
    }

    // The set-up the flaw-detection screen would build from what the instrument now holds.
    std::unique_ptr<IModelParts> Reload()
    {
        const Bytes stored = File(kSetup);
        auto m = NewModel(services, 0, MeasuringFamily::FlawDetection, 0);
        EXPECT_EQ(m->Record().ApplyStoredSetup(stored.data(), stored.size()), 0);
        services.SetLoading(false);
        return m;
    }

    // Rounds to int32 so flags and whole values compare as ints; a gain of 33.0f reads as 33.
    int Value(IModelParts& m, int n)
    {
        return torvo::RoundToInt32(m.Params().Param(static_cast<ParamId>(n))->GetValue());
    }

    // Null until Enter runs; one test opens a page while it is still null.
    std::unique_ptr<IModelParts> model;
};

using GeometryPage = FlawSetupPage;
using XValuePage = FlawSetupPage;

TEST_F(GeometryPage, OpensWithTheChoicesOfTheStoredCorrections)
{
    struct Case {
        bool diameter, thickness;
    };
    // No curved-without-thickness case, because choosing Curved also turns thickness on, as the
    // next test shows.
    for (const Case c : {Case{false, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(std::to_string(c.diameter) + std::to_string(c.thickness));
        Enter(StoredSetup(c.diameter, c.thickness));
        ASSERT_EQ(Value(*model, kUseDiameter), c.diameter);
        ASSERT_EQ(Value(*model, kUseThickness), c.thickness);
        CGeometryDlg* g = Make<CGeometryDlg>(PageGeometry, {}, FlawPageModel::Of(model.get()));
        EXPECT_EQ(g->CurvedChoice()->GetCheck(), c.diameter);
        EXPECT_EQ(g->FlatChoice()->GetCheck(), !c.diameter);
        EXPECT_EQ(g->ThicknessChoice()->GetCheck(), c.thickness);
        EXPECT_EQ(g->IgnoreThicknessChoice()->GetCheck(), !c.thickness);
        // Ignore Thickness is enabled only on a flat surface.
        EXPECT_EQ(g->IgnoreThicknessChoice()->isEnabled(), !c.diameter);
        EXPECT_EQ(g->DiameterControl()->Param(), model->Params().Param(static_cast<ParamId>(kDiameter)));
        EXPECT_EQ(g->ThicknessControl()->Param(), model->Params().Param(static_cast<ParamId>(kThickness)));
        // The caption-less choices are bare boxes beside their controls.
        EXPECT_EQ(g->CurvedChoice()->geometry(), QRect(30, 113, 40, 40));
        EXPECT_EQ(g->ThicknessChoice()->geometry(), QRect(30, 313, 40, 40));
        // Page and link are freed before the next Enter starts the instrument again.
        page.reset();
        FreeLink();
    }
}

TEST_F(GeometryPage, ChoicePairsSwitchTheCorrections)
{
    Enter(StoredSetup(false, false));
    CGeometryDlg* g = Make<CGeometryDlg>(PageGeometry, {}, FlawPageModel::Of(model.get()));

    // Curved while Ignore Thickness is chosen: both corrections on.
    Click(g->CurvedChoice());
    EXPECT_EQ(Value(*model, kUseDiameter), 1);
    EXPECT_EQ(Value(*model, kUseThickness), 1);
    EXPECT_FALSE(g->FlatChoice()->GetCheck());
    EXPECT_TRUE(g->ThicknessChoice()->GetCheck());
    EXPECT_FALSE(g->IgnoreThicknessChoice()->GetCheck());
    EXPECT_FALSE(g->IgnoreThicknessChoice()->isEnabled());

    // Ignore Thickness cannot be chosen while the surface is curved.
    Click(g->IgnoreThicknessChoice());
    // The click is refused: thickness stays on and Ignore stays unchecked.
    EXPECT_EQ(Value(*model, kUseThickness), 1);
    EXPECT_FALSE(g->IgnoreThicknessChoice()->GetCheck());

    // Flat turns the diameter correction off but leaves thickness on, and enables Ignore Thickness
    // again.
    Click(g->FlatChoice());
    EXPECT_EQ(Value(*model, kUseDiameter), 0);
    EXPECT_EQ(Value(*model, kUseThickness), 1);
    EXPECT_FALSE(g->CurvedChoice()->GetCheck());
    EXPECT_TRUE(g->IgnoreThicknessChoice()->isEnabled());

    Click(g->IgnoreThicknessChoice());
    EXPECT_EQ(Value(*model, kUseThickness), 0);
    EXPECT_FALSE(g->ThicknessChoice()->GetCheck());

    Click(g->ThicknessChoice());
    EXPECT_EQ(Value(*model, kUseThickness), 1);
    EXPECT_FALSE(g->IgnoreThicknessChoice()->GetCheck());
    // The choices change only the model; none asks the page manager to leave.
    EXPECT_TRUE(host.requests.empty());
}

TEST_F(GeometryPage, SaveWritesTheWholeSetUpAndCancelKeepsTheStoredOne)
{
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "save" : "cancel");
        // A gain of 33, which Save must keep though no page shows it.
        const Bytes stored = StoredSetup(false, false, 33.0f);
        Enter(stored);
        CGeometryDlg* g = Make<CGeometryDlg>(PageGeometry, {}, FlawPageModel::Of(model.get()));
        Click(g->CurvedChoice());
        // Read before and after one Up click so that the saved value can be checked exactly.
        const float diameter = model->Params().Param(static_cast<ParamId>(kDiameter))->GetValue();
        Click(&g->DiameterControl()->UpButton());
        const float stepped = model->Params().Param(static_cast<ParamId>(kDiameter))->GetValue();
        EXPECT_GT(stepped, diameter);

        Click(save ? g->SaveButton() : g->CancelButton());
        // The page manager hears whether the page stored the set-up it loaded.
        EXPECT_EQ(host.requests, (Requests{save ? PageExit::GeometryStored : PageExit::GeometryBack}));
        // Leaving by either button closes the instrument.
        EXPECT_FALSE(InstrumentOpen());
        EXPECT_EQ(g->DiameterControl()->Param(), nullptr) << "no control reaches the model after leaving";
        EXPECT_EQ(g->ThicknessControl()->Param(), nullptr);
        if (save) {
            // The saved record has the base size.
            EXPECT_EQ(File(kSetup).size(), SetupRecord::kBaseSize);
            auto loaded = Reload();
            EXPECT_EQ(Value(*loaded, kUseDiameter), 1);
            EXPECT_EQ(Value(*loaded, kUseThickness), 1);
            // An exact float compare: the reloaded diameter must equal the stepped one, not just
            // be close to it.
            EXPECT_EQ(loaded->Params().Param(static_cast<ParamId>(kDiameter))->GetValue(), stepped);
            EXPECT_EQ(Value(*loaded, kGain), 33) << "the whole set-up, not only what the page shows";
        } else {
            // Cancel writes nothing, so the file still holds the bytes Enter put there.
            EXPECT_EQ(File(kSetup), stored);
        }
        // Page, link and requests are reset so the second round starts clean.
        page.reset();
        FreeLink();
        host.requests.clear();
    }
}

TEST_F(GeometryPage, AFailedSaveSaysSoAndKeepsThePage)
{
    const Bytes stored = StoredSetup(false, false);
    // Every file creation fails from now on.
    Enter(stored, {{torvo::sim::SimFaultKind::ShortReply, 0xA0, 0xA2, 0, 0, 1}});
    CGeometryDlg* g = Make<CGeometryDlg>(PageGeometry, {}, FlawPageModel::Of(model.get()));
    // Save must fail, since every file creation fails.
    Click(g->SaveButton());
    // One line over the page, in place of a box.
    EXPECT_TRUE(op.texts.empty());
    const auto* notice = g->findChild<CCommentDlg*>();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->IsUp());
    // The notice text is the one UnstoredText gives for a page set-up with no answer.
    EXPECT_EQ(notice->text, UnstoredText(g, Unstored::PageSetup, WriteFailure::NoAnswer));
    EXPECT_TRUE(host.requests.empty());
    EXPECT_TRUE(g->isEnabled());
    // The instrument stays open and the page enabled, so Save can be tried again; Cancel then
    // closes the instrument.
    EXPECT_TRUE(InstrumentOpen());
    Click(g->CancelButton());
    EXPECT_EQ(host.requests, (Requests{PageExit::GeometryBack}));
    EXPECT_FALSE(InstrumentOpen());
}

// Enter is never called, so the page gets a null model: its choices and controls are disabled, and
// Save leaves as GeometryBack without writing kSetup.
TEST_F(GeometryPage, WithoutAModelNothingIsEditedOrWritten)
{
    StartInstrument({}, {{kSetup, StoredSetup(true, true)}});
    OpenInstrument();
    const Bytes before = File(kSetup);
    CGeometryDlg* g = Make<CGeometryDlg>(PageGeometry, {}, FlawPageModel::Of(model.get()));
    EXPECT_FALSE(g->FlatChoice()->isEnabled());
    EXPECT_FALSE(g->CurvedChoice()->isEnabled());
    EXPECT_FALSE(g->DiameterControl()->UpButton().isEnabled());
    Click(g->SaveButton());
    EXPECT_EQ(host.requests, (Requests{PageExit::GeometryBack}));
    EXPECT_EQ(File(kSetup), before);
    EXPECT_FALSE(InstrumentOpen());
}

TEST_F(XValuePage, StepsTheXValueAndSavesOrCancels)
{
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "save" : "cancel");
        const Bytes stored = StoredSetup(false, false, 27.0f);
        Enter(stored);
        CXValDlg* x = Make<CXValDlg>(PageXValue, {}, FlawPageModel::Of(model.get()));
        // The X-value control must edit the model's own parameter, so the Up click below changes
        // it.
        ASSERT_EQ(x->XValueControl()->Param(), model->Params().Param(static_cast<ParamId>(kXValue)));
        const float before = model->Params().Param(static_cast<ParamId>(kXValue))->GetValue();
        Click(&x->XValueControl()->UpButton());
        const float stepped = model->Params().Param(static_cast<ParamId>(kXValue))->GetValue();
        EXPECT_GT(stepped, before);

        Click(save ? x->SaveButton() : x->CancelButton());
        EXPECT_EQ(host.requests, (Requests{save ? PageExit::XValueStored : PageExit::XValueBack}));
        EXPECT_FALSE(InstrumentOpen());
        // After leaving, the control no longer points at the model.
        EXPECT_EQ(x->XValueControl()->Param(), nullptr);
        if (save) {
            auto loaded = Reload();
            EXPECT_EQ(loaded->Params().Param(static_cast<ParamId>(kXValue))->GetValue(), stepped);
            // 27 is the gain StoredSetup wrote, kept through Save though this page does not show
            // it.
            EXPECT_EQ(Value(*loaded, kGain), 27);
        } else {
            EXPECT_EQ(File(kSetup), stored);
        }
        page.reset();
        FreeLink();
        host.requests.clear();
    }
}

} // namespace
