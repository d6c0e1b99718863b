/*
 * Tests the parameter control widget against two standalone parameters: a numeric gain and a
 * two-item list. Both draw their texts from the small table below. The fixture gives the control a
 * parent with an environment and records every Message the control sends as a code and wParam
 * pair. Each test creates the control, then attaches, swaps or detaches parameters and checks the
 * face image, button states, value steps and messages. The face is compared with what the shared
 * renderer draws from the control's own background and layout.
 */
#include "ControlsTestSupport.h"

#include "model/CKamselParam.h"
#include "model/ITextSource.h"
#include "model/ModelFakes.h"
#include "model/ui/CParamControl.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ControlMessages.h"
#include "support/NewModel.h"
#include "ui/WindowModelServices.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <utility>
#include <vector>

using namespace controls;
using namespace controls_test;

namespace
{

// Serves the texts the parameters ask for by number. An unknown number gets a static empty string,
// so the returned reference outlives the call.
class Texts final : public ITextSource
{
  public:
    const std::u16string& GetText(int n) const override
    {
        // 23 and 24 are the names the two descriptors below point at, and 14 is the gain's unit,
        // which makes the gain's value read "20 dB".
        static const std::map<int, std::u16string> table = {{14, u"dB"}, {23, u"Gain"}, {24, u"Filter"}};
        static const std::u16string none;
        auto it = table.find(n);
        return it == table.end() ? none : it->second;
    }
};

// Gain as the catalogue defines it, numbered 4: 0 to 100 dB, one decimal, steps 0.5 / 1 / 2 / 6.
ParamDescriptor GainDescriptor()
{
    ParamDescriptor d;
    d.id = ParamId::Gain;
    d.kind = CKamselParam::kNumeric;
    d.nameTextId = 23;
    d.unitTextId = 14;
    d.min = 0;
    d.max = 100;
    // With the value at 20 and one decimal, the default step index 1 picks 1 dB, so one up from 20
    // reads 21 and the face shows "1" as the step.
    d.steps = {0.5f, 1, 2, 6};
    d.decimals = 1;
    d.defaultValue = 20;
    d.defaultStepIndex = 1;
    d.key = "Gain";
    return d;
}

ParamDescriptor FilterDescriptor()
{
    // A list with no range or steps: value 0 shows "Narrow" and value 1 shows "Wide".
    ParamDescriptor d;
    d.id = ParamId::Filter;
    d.kind = CKamselParam::kList;
    d.nameTextId = 24;
    d.items = {u"Narrow", u"Wide"};
    d.key = "Filter";
    return d;
}

using Message = std::pair<uint32_t, quintptr>;

class ParamControlTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Both parameters bind to the same services, so their name and unit ids resolve through
        // the Texts table above.
        services.SetTexts(&texts);
        gain.BindServices(&services);
        gain.Init(GainDescriptor());
        filter.BindServices(&services);
        filter.Init(FilterDescriptor());
        // The parent gets the environment before the control is built under it. Expected() takes
        // the face name from this same environment.
        ProvideEnvironment(parent, &environment);
        parent.resize(900, 300);
        parent.show();
        control = new CParamControl(&parent);
        // lParam is dropped, because the tests check only the code and the parameter number
        // carried in wParam.
        QObject::connect(control, &CParamControl::Message, [this](uint32_t code, quintptr wParam, qintptr) {
            messages.emplace_back(code, wParam);
        });
    }
    // One test deletes the control itself and sets the pointer to null, and deleting null does
    // nothing.
    void TearDown() override { delete control; }
    void CreateFull()
    {
        control->Create(QRect(10, 10, 500, 80));
        control->show();
    }
    // What the control must show for these texts.
    QImage Expected(const char* name, const char* step, const char* value, bool hasStep)
    {
        // Highlight off, no top line and face name 0, so the control's own face equals this image
        // only when the control draws exactly as the shared renderer would.
        const ParamControlTexts t{name, step, value, hasStep};
        return RenderParamControlFace(control->Background(), control->Layout(), {control->IsCompact(), false},
                                      &t, false, QString::fromStdU16String(environment.FaceName(0)));
    }
    struct Buttons {
        bool down, step, up;
        bool operator==(const Buttons&) const = default;
    };
    Buttons Enabled() const
    {
        return {control->DownButton().isEnabled(), control->StepButton().isEnabled(),
                control->UpButton().isEnabled()};
    }

    AppFirst app;
    Texts texts;
    WindowModelServices services;
    ControlEnvironment environment;
    CKamselParam gain;
    CKamselParam filter;
    QWidget parent;
    CParamControl* control = nullptr;
    std::vector<Message> messages;
};

TEST_F(ParamControlTest, ShowsNameStepAndValueAndFollowsItsParameter)
{
    CreateFull();
    // With no parameter bound, the face is the background untouched.
    EXPECT_EQ(control->Face(), control->Background()); // nothing bound yet
    control->AttachParam(&gain);
    EXPECT_EQ(gain.GetWindow(), control);
    EXPECT_EQ(control->Face(), Expected("Gain", "1", "20 dB", true));
    gain.SetValue(35.5f);
    EXPECT_EQ(control->Face(), Expected("Gain", "1", "35.5 dB", true));
    gain.NextStepSize();
    // The step index moves from 1 to 2, so the step text becomes "2" while the value stays.
    EXPECT_EQ(control->Face(), Expected("Gain", "2", "35.5 dB", true));
    // The window shows the face: the text area on screen is the cached picture.
    const int tw = control->Layout().textWidth;
    EXPECT_EQ(Shown(*control).copy(0, 0, tw, 80), control->Face().copy(0, 0, tw, 80));
    // A list shows its item and no step size.
    control->AttachParam(&filter);
    // A list passes hasStep false, so the header's step text stays empty.
    EXPECT_EQ(control->Face(), Expected("Filter", "", "Narrow", false));
    control->AttachParam(nullptr);
    EXPECT_EQ(control->Face(), control->Background());
}

TEST_F(ParamControlTest, ButtonsFollowTheParameterAndTheControlState)
{
    CreateFull();
    control->AttachParam(&gain);
    EXPECT_EQ(Enabled(), (Buttons{true, true, true}));
    gain.SetValue(100);
    // At the maximum of 100, only Up is disabled, and Down and Step stay usable.
    EXPECT_EQ(Enabled(), (Buttons{true, true, false}));
    Click(control->UpButton());
    EXPECT_EQ(gain.GetValue(), 100.0f); // a click on a disabled button changes nothing
    gain.SetValue(0);
    EXPECT_EQ(Enabled(), (Buttons{false, true, true}));
    // Disabling the control clears all three buttons. It keeps the parameter's limits, so enabling
    // it again brings back the same down-off state.
    control->SetDisabled(1);
    EXPECT_EQ(Enabled(), (Buttons{false, false, false}));
    control->SetDisabled(0);
    EXPECT_EQ(Enabled(), (Buttons{false, true, true}));
    gain.SetEnabled(0);
    EXPECT_EQ(Enabled(), (Buttons{false, false, false}));
    gain.SetEnabled(1);
    control->AttachParam(&filter); // a list has no step choice
    // Filter is at item 0: Down is off at the first item, Up is on, and Step is off because a list
    // has no step sizes.
    EXPECT_EQ(Enabled(), (Buttons{false, false, true}));
    control->AttachParam(nullptr);
    EXPECT_EQ(Enabled(), (Buttons{false, false, false}));
    // An unbound control's handlers do nothing even if a button were pressed.
    Click(control->UpButton());
    EXPECT_TRUE(messages.empty());
}

TEST_F(ParamControlTest, StepsGoThroughTheModelOfTheParameterUnlessDirect)
{
    CreateFull();
    control->AttachParam(&gain);
    // A parameter belonging to no model stays at 20 after the click when the control is not in
    // direct mode.
    Click(control->UpButton()); // a parameter of no model: nothing to step through
    EXPECT_EQ(gain.GetValue(), 20.0f);

    // A parameter of a model: the step runs the model's propagation, which renews the painter's
    // gain caption.
    modeltest::Log painted;
    modeltest::FakePainter painter(painted);
    auto model = NewModel(services, 0, MeasuringFamily::FlawDetection, 0);
    model->Binding().SetPainter(&painter);
    CKamselParam& modelGain = *model->Params().Param(ParamId::Gain);
    const float modelStart = modelGain.GetValue();
    control->AttachParam(&modelGain);
    painted.clear();
    Click(control->UpButton());
    EXPECT_GT(modelGain.GetValue(), modelStart);
    // Only picks the painter's SetCaptionB calls from the log: exactly one step means exactly one
    // caption update.
    EXPECT_EQ(modeltest::Only(painted, "SetCaptionB").size(), 1u);
    Click(control->DownButton());
    EXPECT_EQ(modelGain.GetValue(), modelStart);
    // Steps that go through the model send no message to the parent.
    EXPECT_TRUE(messages.empty());

    // Direct: the control steps its parameter itself, past any model, and passes each value notice
    // on to the parent with the parameter number.
    control->SetDirectMode(1);
    painted.clear();
    Click(control->UpButton());
    EXPECT_GT(modelGain.GetValue(), modelStart);
    EXPECT_TRUE(modeltest::Only(painted, "SetCaptionB").empty());
    // wParam 4 is the gain's parameter number, the same for the model's gain and the standalone
    // one.
    EXPECT_EQ(messages, (std::vector<Message>{{kParamValue, 4}}));
    control->AttachParam(&gain);
    messages.clear();
    Click(control->UpButton());
    // From 20 with 1 dB steps: one up gives 21, then two downs give 19, and each step sends one
    // notice.
    EXPECT_EQ(gain.GetValue(), 21.0f);
    Click(control->DownButton());
    Click(control->DownButton());
    EXPECT_EQ(gain.GetValue(), 19.0f);
    EXPECT_EQ(messages, (std::vector<Message>{{kParamValue, 4}, {kParamValue, 4}, {kParamValue, 4}}));

    // The step button cycles the step size in either mode.
    Click(control->StepButton());
    // Step index 1 becomes 2 after one press of the step button.
    EXPECT_EQ(gain.GetStepIndex(), 2);
    control->AttachParam(nullptr);
    model->Binding().SetPainter(nullptr);
}

TEST_F(ParamControlTest, EachButtonNoticeIsAtMostOneStep)
{
    CreateFull();
    control->SetDirectMode(1);
    control->AttachParam(&gain);
    struct Case {
        uint32_t code;
        torvo::CSmallButton& button;
        float value;
        int stepIndex;
    };
    // Starting from 20 dB with 1 dB steps; a click is the button's clicked().
    constexpr uint32_t kClick = 0;
    // Starting from 20: a click on Up gives 21, a click on Down gives 20, a release on Up gives 21
    // and a release on Down gives 20. A repeat end on Up leaves 20 unchanged, a release on Step
    // changes nothing, and a click on Step moves the index to 2.
    const Case cases[] = {
        {kClick, control->UpButton(), 21, 1},
        {kClick, control->DownButton(), 20, 1},
        {WM_BUTTON_RELEASED, control->UpButton(), 21, 1},
        {WM_BUTTON_RELEASED, control->DownButton(), 20, 1},
        {WM_REPEAT_END, control->UpButton(), 20, 1},
        {WM_BUTTON_RELEASED, control->StepButton(), 20, 1},
        {kClick, control->StepButton(), 20, 2},
    };
    for (const Case& c : cases) {
        // The button's control id goes out as wParam, as the button itself would send it.
        const quintptr id = quintptr(c.button.ControlId());
        if (c.code == kClick)
            emit c.button.clicked();
        else
            emit c.button.Message(c.code, id, 0);
        EXPECT_EQ(gain.GetValue(), c.value) << c.code << " from " << id;
        EXPECT_EQ(gain.GetStepIndex(), c.stepIndex) << c.code << " from " << id;
    }
}

TEST_F(ParamControlTest, ShortClickStepsOnceAndAHoldStepsOncePerInterval)
{
    CreateFull();
    control->SetDirectMode(1);
    control->AttachParam(&gain);
    // Up and Down repeat at the class interval, while the step button's interval of 0 means
    // holding it never repeats.
    EXPECT_EQ(control->UpButton().RepeatInterval(), CParamControl::kRepeatInterval);
    EXPECT_EQ(control->DownButton().RepeatInterval(), CParamControl::kRepeatInterval);
    EXPECT_EQ(control->StepButton().RepeatInterval(), 0);

    // Binding in direct mode sends one notice, which is cleared so the count below holds only the
    // click's notice.
    messages.clear(); // the binding's own announcement
    Click(control->UpButton());
    EXPECT_EQ(gain.GetValue(), 21.0f);
    EXPECT_EQ(messages.size(), 1u);

    // A hold, at a pace a test can wait for: one step per tick, none for the release.
    control->UpButton().SetRepeatInterval(15);
    Press(control->UpButton());
    ASSERT_TRUE(WaitUntil([&] { return gain.GetValue() >= 24.0f; }));
    Release(control->UpButton());
    const float held = gain.GetValue();
    const auto steps = std::count(messages.begin(), messages.end(), Message{kParamValue, 4});
    // Every step sends one notice, and the click's notice is counted too. For example, a click
    // plus four ticks gives five notices and a held value of 25, which is 20 + 5.
    EXPECT_EQ(held, 20.0f + float(steps));
    Pump(50);
    // After the release, 50 ms more of pumping must bring no further step.
    EXPECT_EQ(gain.GetValue(), held);
}

TEST_F(ParamControlTest, RedrawsOnlyWhenItsParameterNotifies)
{
    CreateFull();
    control->AttachParam(&gain);
    // The count is taken after attaching, so the redraw the binding itself causes is left out.
    const int base = control->RedrawCount();
    // Qt update and repaint calls do not raise the count. Only notices from the bound parameter
    // and highlight changes rebuild the face.
    control->update();
    control->repaint();
    Pump(20);
    filter.SetValue(1); // not bound to this control
    gain.SetEnabled(0); // state only: buttons, no redraw
    gain.SetEnabled(1);
    EXPECT_EQ(control->RedrawCount(), base);
    gain.SetValue(30);
    EXPECT_EQ(control->RedrawCount(), base + 1);
    gain.NextStepSize();
    EXPECT_EQ(control->RedrawCount(), base + 2);
    control->SetHighlight(0); // unchanged: no redraw
    EXPECT_EQ(control->RedrawCount(), base + 2);
    control->SetHighlight(1);
    EXPECT_EQ(control->RedrawCount(), base + 3);
}

TEST_F(ParamControlTest, AParameterOutlivingItsControlNotifiesNothing)
{
    CreateFull();
    control->AttachParam(&gain);
    // Destroying the control unbinds it from the parameter, so the parameter's window becomes
    // null.
    delete control;
    control = nullptr;
    EXPECT_EQ(gain.GetWindow(), nullptr);
    gain.SetValue(50); // must not reach the destroyed control
    EXPECT_EQ(gain.GetValue(), 50.0f);
}

TEST_F(ParamControlTest, CompactLookChoiceTopLineSlotsAndResize)
{
    struct Case {
        bool classic;
        int id;
        bool disabledInTemplate;
        bool compact, topLine, enabled;
    };
    // Each case gives a layout mode, a template id and a template disabled flag, along with the
    // look and enabled state the control must take from them.
    const Case cases[] = {
        {false, 1209, false, false, false, true}, {true, 1209, false, true, false, true},
        {false, 1052, true, true, true, true},    {false, 1038, false, true, false, true},
        {false, 1027, true, false, false, false},
    };
    for (const Case& c : cases) {
        environment.classicLayout = [&] { return c.classic; };
        CParamControl pc(&parent);
        pc.Create(QRect(0, 0, 250, 40), c.id, c.disabledInTemplate);
        EXPECT_EQ(pc.IsCompact(), c.compact) << c.id;
        EXPECT_EQ(pc.HasTopLine(), c.topLine) << c.id;
        EXPECT_EQ(pc.isEnabled(), c.enabled) << c.id;
        EXPECT_EQ(pc.UpButton().geometry(), pc.Layout().up) << c.id;
        EXPECT_EQ(pc.DownButton().geometry(), pc.Layout().down) << c.id;
    }
    environment.classicLayout = [] { return true; };
    CParamControl pc(&parent);
    pc.Create(QRect(0, 0, 200, 30), 1209);
    pc.show();
    // These match the compact layout for 200 x 30 in the render tests: the up button is 25 wide at
    // 175 and the step button is 21 wide at 155.
    EXPECT_EQ(pc.UpButton().geometry(), QRect(175, 0, 25, 29));
    EXPECT_EQ(pc.StepButton().geometry(), QRect(155, 0, 21, 29));
    // The step button shows the slot's picture; an index outside 0..5 shows none.
    const QImage noSlot = pc.StepButton().NormalImage();
    pc.SetSlot(2, 7);
    EXPECT_EQ(pc.Slot(), 2);
    const QImage slot2 = pc.StepButton().NormalImage();
    EXPECT_NE(slot2, noSlot);
    pc.SetSlot(5);
    EXPECT_NE(pc.StepButton().NormalImage(), slot2);
    // Slot 5 (the classic panel, the DGS view) shows the level of the current step as a column of
    // bars that fills the button, and follows the step as it cycles: one picture per step.
    {
        pc.AttachParam(&gain);
        const auto pictureBox = [&] {
            const QImage face = pc.StepButton().NormalImage().convertToFormat(QImage::Format_RGB32);
            const QImage empty = noSlot.convertToFormat(QImage::Format_RGB32);
            QRect box;
            for (int y = 0; y < face.height(); ++y)
                for (int x = 0; x < face.width(); ++x)
                    if (face.pixel(x, y) != empty.pixel(x, y))
                        box |= QRect(x, y, 1, 1);
            return box;
        };
        std::vector<QImage> pictures;
        // The gain starts at step index 1. Four NextStepSize calls go through indexes 1, 2, 3 and
        // 0, ending back at 1, so the picture after the loop must equal pictures[0].
        for (int step = 0; step < 4; ++step) {
            const QRect box = pictureBox();
            // The bars take at least 20 of the button's 29 rows.
            EXPECT_GE(box.height(), 20) << step;
            EXPECT_GE(box.width(), 11) << step;
            pictures.push_back(pc.StepButton().NormalImage());
            gain.NextStepSize();
        }
        EXPECT_EQ(pc.StepButton().NormalImage(), pictures[0]); // round again
        for (size_t i = 1; i < pictures.size(); ++i)
            EXPECT_NE(pictures[i], pictures[i - 1]) << i;
        pc.AttachParam(nullptr);
    }
    pc.SetSlot(6);
    // An index outside 0..5 clears the slot to -1 and brings back the picture of a button with no
    // slot.
    EXPECT_EQ(pc.Slot(), -1);
    EXPECT_EQ(pc.StepButton().NormalImage(), noSlot);
    // Resized after creation: wider buttons (b = 29 x 0.87 = 25).
    pc.resize(200, 30);
    // Only a real size change lays the control out again as resized. The buttons become 26 wide,
    // so Up starts at 201 - 26 = 175, and the background is rebuilt at the new size.
    pc.resize(201, 30);
    EXPECT_EQ(pc.UpButton().geometry(), QRect(175, 0, 26, 29));
    EXPECT_EQ(pc.Background().size(), QSize(201, 30));
}

} // namespace
