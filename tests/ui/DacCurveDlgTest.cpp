/*
 * Tests the DAC-curve popup against a flaw-detection model read in the program's language. The
 * fixture shows an owner panel and builds the dialog on a shared CurrentModelSlot and KeypadState.
 * The tests check that Create binds three compact controls to parameters 31, 0 and 1, and that
 * their buttons step values through the model into the painter's curve offsets. They also check
 * that Enter, Esc or activating the owner unbind at once and close on a posted event, that keypad
 * keys pass through while the dialog is up, and that losing the model or destroying the dialog
 * leaves nothing bound.
 */
#include "ControlsTestSupport.h"

#include "model/IAScanPainter.h"
#include "model/ui/CParamControl.h"
#include "screens/ui/CDACCurveDlg.h"
#include "shell/CLDBReader.h"
#include "shell/KeypadHook.h"
#include "shell/ui/CSmallButton.h"
#include "support/NewModel.h"
#include "support/TestLanguage.h"
#include "ui/WindowModelServices.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

using namespace controls_test;

namespace
{

// Keeps the last dB offset the model gave each curve.
class OffsetPainter final : public IAScanPainter
{
  public:
    // Keyed by curve number; reading a curve that was never set with operator[] inserts and yields
    // 0.
    std::map<int, int> offsets;

    void SetAScan(const int16_t*, int) override {}
    void SetGate(int, int, float, float, int16_t, int) override {}
    void SetCurve(int, const int16_t*, int) override {}
    // The only override that records anything; the third argument is ignored.
    void SetCurveOffsetDb(int curve, int offsetDb, int) override { offsets[curve] = offsetDb; }
    void EnableCurve(int, int, int) override {}
    void ShowCurves(int) override {}
    void SetDisplayMode(DisplayMode) override {}
    void SetState(AScanMode) override {}
    void SetCaptionA(const std::u16string&) override {}
    void SetCaptionB(const std::u16string&) override {}
};

// Sends the press alone, with no release, synchronously through sendEvent.
void SendKey(QWidget& w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
}

class DacCurveDlgTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnsureApp();
        ASSERT_NO_FATAL_FAILURE(LoadProgramLanguage());
        services.SetClassicLayout(true);
        model = NewModel(services, 0, MeasuringFamily::FlawDetection, 0);
        current.model = model.get();
        // The painter is attached before the map is cleared, so anything recorded while attaching
        // is dropped and only the tests' own actions remain.
        model->Binding().SetPainter(&painter);
        painter.offsets.clear();
        panel = std::make_unique<QWidget>();
        // The dialog is expected to sit in this panel's bottom-right corner.
        panel->setGeometry(100, 50, 640, 293);
        controls::ProvideEnvironment(*panel, &services.controls);
        panel->show();
        dialog = std::make_unique<CDACCurveDlg>(current, torvo::LanguageDb(), keypad);
        dialog->SetOwner(panel.get());
    }
    void TearDown() override
    {
        // The dialog goes first while the model it may be bound to still exists; model is null
        // here after ClosingAfterTheModelWentLeavesItAlone.
        dialog.reset();
        panel.reset();
        if (model)
            model->Binding().SetPainter(nullptr);
        current.model = nullptr;
        model.reset();
    }
    // Lets the posted close arrive.
    bool WaitClosed()
    {
        return WaitUntil([this] { return !dialog->HasWindow(); }, 1000);
    }

    // Members are destroyed in reverse order, so the painter outlives the model that points at it.
    OffsetPainter painter;
    KeypadState keypad;
    WindowModelServices services;
    CurrentModelSlot current;
    std::unique_ptr<IModelParts> model;
    std::unique_ptr<QWidget> panel;
    std::unique_ptr<CDACCurveDlg> dialog;
};

TEST_F(DacCurveDlgTest, OpensOnTheOwnersCornerWithTheCurveParametersBound)
{
    ASSERT_TRUE(dialog->Create());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->size(), QSize(200, 120));
    EXPECT_EQ(dialog->frameGeometry().bottomRight(), panel->frameGeometry().bottomRight());
    EXPECT_EQ(dialog->windowTitle(), "DAC Curve");
    // Control i is bound to parameter params[i], so controls 0 to 2 drive curves 1 to 3.
    const int params[] = {31, 0, 1};
    for (int i = 0; i < 3; ++i) {
        CParamControl& c = dialog->Control(i);
        EXPECT_EQ(c.Param(), model->Params().Param(static_cast<ParamId>(params[i]))) << i;
        EXPECT_EQ(model->Params().Param(static_cast<ParamId>(params[i]))->GetWindow(), &c) << i;
        EXPECT_FALSE(c.IsDirectMode()) << i;
        // Each row is 40 px high, so i = 2 starts at y 80 and the three rows fill the 120 px
        // height.
        EXPECT_EQ(c.geometry(), QRect(0, 40 * i, 200, 40)) << i;
        EXPECT_TRUE(c.IsCompact()) << i;
    }
    // A second request while it is up changes nothing.
    EXPECT_FALSE(dialog->Create());
}

TEST_F(DacCurveDlgTest, StepsRunThroughTheModelToThePaintersCurves)
{
    // The panel offers the popup only in DAC mode, where the offsets are enabled.
    for (int n : {31, 0, 1})
        model->Params().Param(static_cast<ParamId>(n))->SetEnabled(1);
    ASSERT_TRUE(dialog->Create());
    const struct {
        int control, param, curve;
        bool up;
    } cases[] = {{0, 31, 1, true}, {1, 0, 2, false}, {2, 1, 3, true}};
    for (const auto& c : cases) {
        const float before = model->Params().Param(static_cast<ParamId>(c.param))->GetValue();
        CParamControl& control = dialog->Control(c.control);
        Click(c.up ? control.UpButton() : control.DownButton());
        const float after = model->Params().Param(static_cast<ParamId>(c.param))->GetValue();
        EXPECT_FLOAT_EQ(after, before + (c.up ? 1.f : -1.f)) << "control " << c.control;
        EXPECT_EQ(painter.offsets[c.curve], int(after)) << "curve " << c.curve;
    }
}

TEST_F(DacCurveDlgTest, EnterEscAndDeactivationCloseIt)
{
    // The last closer first makes the dialog active and waits for it, so that activating the owner
    // really takes activation away from it.
    const std::pair<const char*, std::function<void(CDACCurveDlg&, QWidget&)>> closers[] = {
        {"Enter", [](CDACCurveDlg& d, QWidget&) { SendKey(d, Qt::Key_Return); }},
        {"keypad Enter", [](CDACCurveDlg& d, QWidget&) { SendKey(d, Qt::Key_Enter); }},
        {"Esc", [](CDACCurveDlg& d, QWidget&) { SendKey(d, Qt::Key_Escape); }},
        {"panel activated",
         [](CDACCurveDlg& d, QWidget& owner) {
             QApplication::setActiveWindow(&d);
             ASSERT_TRUE(WaitUntil([&] { return d.isActiveWindow(); }, 1000));
             QApplication::setActiveWindow(&owner);
         }},
    };
    // The same dialog is reused, so each pass's Create succeeds only because the previous close
    // was waited out.
    for (const auto& [name, close] : closers) {
        SCOPED_TRACE(name);
        // Enabled so that the Up click changes Curve1; kept then shows that closing does not undo
        // the step.
        model->Params().Param(ParamId::Curve1)->SetEnabled(1);
        ASSERT_TRUE(dialog->Create());
        Click(dialog->Control(0).UpButton());
        const float kept = model->Params().Param(ParamId::Curve1)->GetValue();
        // The keypad stays suspended for as long as the dialog is up.
        EXPECT_TRUE(keypad.suspended);

        close(*dialog, *panel);
        // Unbound at once; the window goes when the posted close arrives.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(dialog->Control(i).Param(), nullptr);
        for (int n : {31, 0, 1})
            EXPECT_EQ(model->Params().Param(static_cast<ParamId>(n))->GetWindow(), nullptr) << n;
        EXPECT_TRUE(dialog->IsClosing());
        ASSERT_TRUE(WaitClosed());
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(keypad.suspended);
        EXPECT_FLOAT_EQ(model->Params().Param(ParamId::Curve1)->GetValue(), kept);
    }
    // Opening again binds afresh.
    ASSERT_TRUE(dialog->Create());
    EXPECT_EQ(dialog->Control(2).Param(), model->Params().Param(ParamId::Curve3));
    EXPECT_EQ(model->Params().Param(ParamId::Curve3)->GetWindow(), &dialog->Control(2));
}

TEST_F(DacCurveDlgTest, KeypadEmulationPassesKeysOnWhileItIsUp)
{
    // Before Create, F1 is sent on. While the dialog is up, both press and release of each key are
    // neither sent nor swallowed. After the close, F1 is sent on again.
    EXPECT_TRUE(KeypadHookProc(keypad, KeyF1, false, false).send);
    ASSERT_TRUE(dialog->Create());
    for (int key : {int(KeyF1), int(KeyF12), int(KeyEnter)}) {
        for (bool pressed : {true, false}) {
            const KeypadAction a = KeypadHookProc(keypad, key, pressed, false);
            EXPECT_FALSE(a.send) << key;
            EXPECT_FALSE(a.swallow) << key;
        }
    }
    SendKey(*dialog, Qt::Key_Escape);
    ASSERT_TRUE(WaitClosed());
    EXPECT_TRUE(KeypadHookProc(keypad, KeyF1, false, false).send);
}

TEST_F(DacCurveDlgTest, ClosingAfterTheModelWentLeavesItAlone)
{
    ASSERT_TRUE(dialog->Create());
    // The page manager drops the model; closing must not reach into it.
    model->Binding().SetPainter(nullptr);
    current.model = nullptr;
    model.reset();
    SendKey(*dialog, Qt::Key_Escape);
    ASSERT_TRUE(WaitClosed());
    // With no model there is nothing to bind: the controls stay empty.
    ASSERT_TRUE(dialog->Create());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dialog->Control(i).Param(), nullptr);
    // The click lands on an unbound control; the test passes if it returns.
    Click(dialog->Control(0).UpButton());
}

TEST_F(DacCurveDlgTest, DestroyedWhileUpUnbindsAndResumesTheKeypad)
{
    ASSERT_TRUE(dialog->Create());
    // No posted close is awaited: unbinding and resuming the keypad must already have happened
    // when the destructor returns.
    dialog.reset();
    for (int n : {31, 0, 1})
        EXPECT_EQ(model->Params().Param(static_cast<ParamId>(n))->GetWindow(), nullptr) << n;
    EXPECT_FALSE(keypad.suspended);
}

} // namespace
