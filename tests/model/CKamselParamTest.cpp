/*
 * Tests CKamselParam, a parameter defined from a ParamDescriptor that clamps its value between min
 * and max, steps by one of several step sizes and formats its value for display. Changes go to an
 * attached observer as "obs V", "obs S" and "obs T" lines, which are logged as value, step and
 * state notices. The trailing number follows the descriptor's id: 5 for the PulserMode used by
 * Numeric and List, 8 for Range and 4 for Gain. A parameter sends its value to the instrument only
 * when the descriptor sets send, and does not send it while the services are loading. A
 * table-driven suite covers stepping, and single tests cover formatting, limits, non-finite input,
 * disabling and undefined parameters.
 */
#include "ModelFakes.h"

#include "model/CKamselParam.h"
#include "model/MessageTargetObserver.h"

#include <cmath>
#include <limits>

using namespace modeltest;

namespace
{

// Short names for the flag bits, so the expected flags read as E | U | D.
constexpr uint32_t E = CKamselParam::kEnabled;
constexpr uint32_t U = CKamselParam::kCanStepUp;
constexpr uint32_t D = CKamselParam::kCanStepDown;

// Builds a numeric descriptor (kind 0), always with id PulserMode and key "Test". defStep selects
// the starting entry in steps. unit is a text id: the tests show 10 as " mm" and 49 as "%".
ParamDescriptor Numeric(float min, float max, int decimals, std::vector<float> steps, float def,
                        int16_t defStep = 0, int32_t unit = 0)
{
    ParamDescriptor d;
    d.id = ParamId::PulserMode;
    d.kind = 0;
    d.min = min;
    d.max = max;
    d.decimals = decimals;
    d.steps = std::move(steps);
    d.defaultValue = def;
    d.defaultStepIndex = defStep;
    d.unitTextId = unit;
    d.key = "Test";
    return d;
}

// Builds a list descriptor (kind 1) whose value is an item index. Item names are "item" plus a
// single character '0' + i, so they read as digits only while count is 10 or less.
ParamDescriptor List(int count, bool wrap, float def)
{
    ParamDescriptor d;
    d.id = ParamId::PulserMode;
    d.kind = 1;
    for (int i = 0; i < count; ++i)
        d.items.push_back(u"item" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
    d.wrap = wrap;
    d.defaultValue = def;
    d.key = "TestList";
    return d;
}

// Range in millimetres: coarse (no decimals) from 100 mm up, one decimal below.
ParamDescriptor RangeMm(float def = 50)
{
    ParamDescriptor d = Numeric(0.5f, 11393, 0, {0.1f, 0.2f, 0.5f, 1, 2, 5, 10, 20, 50, 100}, def, 3, 10);
    d.id = ParamId::Range;
    d.secondRange = 1;
    d.threshold = 100;
    d.fineDecimals = 1;
    d.secondRangeStepIndex = 2;
    return d;
}

// Names the operation each StepCase applies once, after setup.
enum class Op { kUp, kDown, kNextStep };

// One row of the stepping table. Setup puts the parameter at start, optionally cycles to
// stepIndex, and optionally disables it. The last four fields are the value, flags, step index and
// joined log expected after the operation.
struct StepCase {
    const char* name;
    ParamDescriptor d;
    float start;
    int16_t stepIndex; // -1: as defined
    bool disabled;
    Op op;
    float value;
    uint32_t flags;
    int16_t stepAfter;
    const char* notices;
};

// gtest calls this to print a parameter, so failures name the case instead of dumping its bytes.
void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.name;
}

class StepTable : public ModelTest, public ::testing::WithParamInterface<StepCase>
{
};

TEST_P(StepTable, StepsWithinLimitsAndNotifiesInOrder)
{
    const StepCase& c = GetParam();
    CKamselParam p;
    DefineParam(p, c.d);
    p.SetValue(c.start);
    // Cycles with NextStepSize until the wanted index is reached. This happens before Watch, so
    // these step notices are not logged.
    if (c.stepIndex >= 0)
        while (p.GetStepIndex() != c.stepIndex)
            p.NextStepSize();
    if (c.disabled)
        p.SetEnabled(0);
    // The observer is attached only after setup, so the log holds just the notices of the
    // operation under test.
    RecordingObserver obs(log);
    Watch(p, obs);

    switch (c.op) {
    case Op::kUp:
        p.StepUp();
        break;
    case Op::kDown:
        p.StepDown();
        break;
    case Op::kNextStep:
        p.NextStepSize();
        break;
    }
    EXPECT_FLOAT_EQ(p.GetValue(), c.value);
    EXPECT_EQ(p.GetFlags(), c.flags);
    EXPECT_EQ(p.GetStepIndex(), c.stepAfter);
    EXPECT_EQ(Join(log), c.notices);
}

// Traced examples. UpInside: 5 + 1 = 6 leaves the flags unchanged, so only a value notice is sent.
// UpFromMinSetsCanDown: leaving 0 sets D, so a state notice follows. RangeCrossesToCoarse: 99.6 +
// 0.5 = 100.1 reaches the 100 mm threshold, is rounded to 100 and moves to step index 3 (1 mm),
// which adds a step notice. RangeCrossingWithCoarseStep: 96.3 + 5 gives 101, and step index 5 is
// kept. Disabled rows log nothing, and their flags lack E.
INSTANTIATE_TEST_SUITE_P(
    Param, StepTable,
    ::testing::Values(
        StepCase{"UpInside", Numeric(0, 10, 1, {1, 5}, 5), 5, -1, false, Op::kUp, 6, E | U | D, 0, "obs V 5"},
        StepCase{"UpFromMinSetsCanDown", Numeric(0, 10, 1, {1, 5}, 5), 0, -1, false, Op::kUp, 1, E | U | D, 0,
                 "obs V 5, obs T 5"},
        StepCase{"UpClampsAtMax", Numeric(0, 10, 1, {1, 5}, 5), 9.5f, -1, false, Op::kUp, 10, E | D, 0,
                 "obs V 5, obs T 5"},
        // At the limit a step still reports value and state, and the value stays put.
        StepCase{"UpAtMaxStillNotifies", Numeric(0, 10, 1, {1, 5}, 5), 10, -1, false, Op::kUp, 10, E | D, 0,
                 "obs V 5, obs T 5"},
        StepCase{"DownClampsAtMin", Numeric(0, 10, 1, {1, 5}, 5), 3, 1, false, Op::kDown, 0, E | U, 1,
                 "obs V 5, obs T 5"},
        StepCase{"DisabledDoesNotMove", Numeric(0, 10, 1, {1, 5}, 5), 5, -1, true, Op::kUp, 5, U | D, 0, ""},
        StepCase{"DisabledDoesNotMoveDown", List(3, true, 1), 1, -1, true, Op::kDown, 1, U | D, 0, ""},
        StepCase{"ListWrapsToFirst", List(3, true, 0), 2, -1, false, Op::kUp, 0, E | U | D, 0, "obs V 5"},
        StepCase{"ListWrapsToLast", List(3, true, 0), 0, -1, false, Op::kDown, 2, E | U | D, 0, "obs V 5"},
        StepCase{"ListWithoutWrapStopsAtEnd", List(3, false, 0), 2, -1, false, Op::kUp, 2, E | D, 0, ""},
        StepCase{"ListWithoutWrapStopsAtStart", List(3, false, 0), 0, -1, false, Op::kDown, 0, E | U, 0, ""},
        StepCase{"ListReachingLastItem", List(3, false, 0), 1, -1, false, Op::kUp, 2, E | D, 0,
                 "obs V 5, obs T 5"},
        // Range: crossing 100 mm upwards moves to the coarse steps and onto whole millimetres.
        StepCase{"RangeCrossesToCoarse", RangeMm(), 99.6f, 2, false, Op::kUp, 100, E | U | D, 3,
                 "obs V 8, obs S 8"},
        StepCase{"RangeCrossingWithCoarseStep", RangeMm(), 96.3f, 5, false, Op::kUp, 101, E | U | D, 5,
                 "obs V 8"},
        StepCase{"RangeDownKeepsStep", RangeMm(), 100, 3, false, Op::kDown, 99, E | U | D, 3, "obs V 8"},
        StepCase{"NextStepSkipsFineAboveThreshold", RangeMm(), 150, 9, false, Op::kNextStep, 150, E | U | D,
                 3, "obs S 8"},
        StepCase{"NextStepCyclesAllBelowThreshold", RangeMm(), 50, 9, false, Op::kNextStep, 50, E | U | D, 0,
                 "obs S 8"},
        StepCase{"NextStepIgnoresEnabled", Numeric(0, 10, 1, {1, 5}, 5), 5, -1, true, Op::kNextStep, 5, U | D,
                 1, "obs S 5"}),
    [](const auto& test) { return std::string(test.param.name); });

// Halves round away from zero, and trailing zeros are dropped ("100", "10.5" with two decimals). A
// value that rounds to zero shows "0" with no sign. With signed display, only nonzero positive
// values get "+".
TEST_F(ModelTest, ValueTextsFormatLikeTheInstrument)
{
    struct Case {
        float value;
        int decimals;
        bool signedDisplay;
        const char* text;
    };
    const Case cases[] = {
        {100.0f, 1, false, "100"},  {10.5f, 2, false, "10.5"}, {1.234f, 1, false, "1.2"},
        {0.25f, 1, false, "0.3"}, // halves go away from zero (printf would give 0.2)
        {-0.25f, 1, false, "-0.3"}, {-0.04f, 1, false, "0"},   {-0.04f, 1, true, "0"},
        {0.3f, 1, true, "+0.3"},    {-1.0f, 1, true, "-1"},    {3.0f, 0, true, "+3"},
        {0.0f, 0, true, "0"},       {2.5f, 0, false, "3"},
    };
    for (const Case& c : cases) {
        CKamselParam p;
        // The limits -20..200 hold every case value, so clamping never changes what is formatted.
        DefineParam(p, Numeric(-20, 200, c.decimals, {1}, c.value));
        if (c.signedDisplay)
            p.SetSignedDisplay(1);
        EXPECT_EQ(Utf8(p.GetValueText()), c.text) << c.value << " with " << c.decimals;
    }
}

// Unit 49 is joined with no space ("80%") and unit 10 as " mm". With a single step the step text
// is empty, while two steps show the current one. A list displays the item text, but its value
// text is the index. GetItemText returns null outside 0..count-1 and for numeric parameters.
TEST_F(ModelTest, DisplayTextJoinsUnitAndStepTextNeedsAChoice)
{
    CKamselParam percent;
    DefineParam(percent, Numeric(0, 99, 0, {1}, 80, 0, 49));
    EXPECT_EQ(Utf8(percent.GetDisplayText()), "80%");
    EXPECT_EQ(Utf8(percent.GetStepText()), "");

    CKamselParam mm;
    DefineParam(mm, Numeric(0, 100, 1, {0.5f, 1}, 12.5f, 0, 10));
    EXPECT_EQ(Utf8(mm.GetDisplayText()), "12.5 mm");
    EXPECT_EQ(Utf8(mm.GetStepText()), "0.5");

    CKamselParam list;
    DefineParam(list, List(3, true, 1));
    EXPECT_EQ(Utf8(list.GetDisplayText()), "item1");
    EXPECT_EQ(Utf8(list.GetValueText()), "1");
    EXPECT_EQ(list.GetItemText(3), nullptr);
    EXPECT_EQ(list.GetItemText(-1), nullptr);
    EXPECT_EQ(mm.GetItemText(0), nullptr);
}

// A default of 100 sits at the threshold, so the coarse step index 3 and whole millimetres apply.
// At 99.56 the fine decimal gives "99.6 mm", and stepping down 1 mm leaves 98.56 unrounded.
TEST_F(ModelTest, RangeShowsFineDecimalsOnlyBelowThreshold)
{
    CKamselParam range;
    DefineParam(range, RangeMm(100));
    EXPECT_EQ(range.GetStepIndex(), 3);
    EXPECT_EQ(Utf8(range.GetDisplayText()), "100 mm");
    EXPECT_EQ(Utf8(range.GetStepText()), "1");
    range.SetValue(99.56f);
    EXPECT_EQ(Utf8(range.GetDisplayText()), "99.6 mm");
    range.StepDown();
    EXPECT_FLOAT_EQ(range.GetValue(), 98.56f); // below the threshold nothing is rounded
    // The step index is raised when the definition puts the default at or above the threshold.
    ParamDescriptor d = RangeMm(150);
    d.defaultStepIndex = 0;
    DefineParam(range, d);
    EXPECT_EQ(range.GetStepIndex(), 3);
}

// With 0 decimals, min 0.44 becomes 0 and max 11392.5 becomes 11393. The default 7.7 keeps its
// fraction.
TEST_F(ModelTest, InitRoundsLimitsToTheFormatButNotTheValue)
{
    CKamselParam p;
    DefineParam(p, Numeric(0.44f, 11392.5f, 0, {1}, 7.7f));
    EXPECT_FLOAT_EQ(p.GetMax(), 11393); // half away from zero
    EXPECT_FLOAT_EQ(p.GetMin(), 0);
    EXPECT_FLOAT_EQ(p.GetValue(), 7.7f);
    EXPECT_EQ(p.GetFlags(), E | U | D);
}

// 1.234 is stored unrounded although one decimal is shown. At a limit, only the flag pointing back
// inside stays set. A list value of 2.5 rounds to index 3. A value of 9 on a wrapping list is
// clamped to the last index 3 rather than wrapped, and wrapping keeps both U and D set.
TEST_F(ModelTest, SetValueClampsAndSetsFlags)
{
    CKamselParam p;
    DefineParam(p, Numeric(0, 10, 1, {1}, 5));
    RecordingObserver obs(log);
    Watch(p, obs);
    p.SetValue(1.234f);
    EXPECT_FLOAT_EQ(p.GetValue(), 1.234f);
    EXPECT_EQ(Join(log), "obs V 5, obs T 5"); // state is always reported
    p.SetValue(-3);
    EXPECT_FLOAT_EQ(p.GetValue(), 0);
    EXPECT_EQ(p.GetFlags(), E | U);
    p.SetValue(42);
    EXPECT_FLOAT_EQ(p.GetValue(), 10);
    EXPECT_EQ(p.GetFlags(), E | D);

    CKamselParam list;
    DefineParam(list, List(4, false, 0));
    list.SetValue(2.5f);
    EXPECT_FLOAT_EQ(list.GetValue(), 3);
    EXPECT_EQ(list.GetFlags(), E | D);
    list.SetValue(-7);
    EXPECT_FLOAT_EQ(list.GetValue(), 0);
    EXPECT_EQ(list.GetFlags(), E | U);
    CKamselParam wrapping;
    DefineParam(wrapping, List(4, true, 0));
    wrapping.SetValue(9);
    EXPECT_FLOAT_EQ(wrapping.GetValue(), 3);
    EXPECT_EQ(wrapping.GetFlags(), E | U | D);
}

// NaN and both infinities are ignored by SetValue, SetMin and SetMax alike, with no notice sent.
TEST_F(ModelTest, NonFiniteNumbersNeverEnterAParameter)
{
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float x : bad) {
        CKamselParam p;
        DefineParam(p, Numeric(0, 10, 1, {1}, 5));
        RecordingObserver obs(log);
        Watch(p, obs);
        p.SetValue(x);
        p.SetMin(x);
        p.SetMax(x);
        EXPECT_FLOAT_EQ(p.GetValue(), 5);
        EXPECT_FLOAT_EQ(p.GetMin(), 0);
        EXPECT_FLOAT_EQ(p.GetMax(), 10);
        EXPECT_TRUE(log.empty());
    }
}

// While disabled, SetValue is ignored, but new limits still move the value. 40.04 rounds to 40
// with one decimal and pulls 50 down to 40. SetMin(45) lifts the value to 45.
TEST_F(ModelTest, DisabledParameterStillFollowsNewLimits)
{
    CKamselParam p;
    DefineParam(p, Numeric(0, 100, 1, {1}, 50));
    p.SetEnabled(0);
    RecordingObserver obs(log);
    Watch(p, obs);
    p.SetValue(20);
    EXPECT_FLOAT_EQ(p.GetValue(), 50);
    EXPECT_TRUE(log.empty());
    p.SetMax(40.04f);
    EXPECT_FLOAT_EQ(p.GetMax(), 40);
    EXPECT_FLOAT_EQ(p.GetValue(), 40);
    p.SetMin(45);
    EXPECT_FLOAT_EQ(p.GetValue(), 45);
    EXPECT_EQ(Join(log), "obs V 5, obs T 5, obs V 5, obs T 5");
    // A limit that leaves the value inside reports only a change of state.
    p.SetMin(0);
    EXPECT_EQ(log.back(), "obs T 5");
    // The default 50 is clamped to the max of 40, and Reset sets E again.
    p.Reset(); // back to the default, within the current limits
    EXPECT_FLOAT_EQ(p.GetValue(), 40);
    EXPECT_TRUE(p.GetFlags() & E);
}

// Gain with send set: the value goes to the instrument after the observer is told, and only for
// value changes. NextStepSize tells the observer only. Step index 1 is 1 dB, so 20 steps to 21.
TEST_F(ModelTest, NoticesReachTheObserverBeforeTheInstrument)
{
    ParamDescriptor d = Numeric(0, 100, 1, {0.5f, 1}, 20, 1);
    d.id = ParamId::Gain;
    d.send = 1;
    CKamselParam gain;
    DefineParam(gain, d);
    EXPECT_EQ(Join(log), "QueueGain 20"); // Init pushes and tells nobody
    log.clear();
    RecordingObserver obs(log);
    gain.AttachWindow(&obs);
    EXPECT_EQ(Join(log), "obs V 4, obs S 4, obs T 4, QueueGain 20");
    log.clear();
    gain.StepUp();
    EXPECT_EQ(Join(log), "obs V 4, QueueGain 21");
    log.clear();
    gain.NextStepSize();
    EXPECT_EQ(Join(log), "obs S 4");
    log.clear();
    services.SetLoading(true);
    gain.StepUp();
    EXPECT_EQ(Join(log), "obs V 4");
}

// The observer goes out of scope while attached, and the parameter ends up with no window, so
// nothing is delivered.
TEST_F(ModelTest, ObserverThatIsGoneReceivesNothing)
{
    CKamselParam p;
    DefineParam(p, Numeric(0, 10, 1, {1}, 5));
    {
        RecordingObserver obs(log);
        p.AttachWindow(&obs);
    }
    log.clear();
    p.StepUp();
    EXPECT_EQ(p.GetWindow(), nullptr);
    EXPECT_TRUE(log.empty());
}

// MessageTargetObserver turns notices into SendMessage calls. Attaching produces value, step and
// state in that order, as codes WM_APP + 0x102, 0x103 and 0x104, and wParam carries the parameter
// number, 5 here.
TEST_F(ModelTest, MessageTargetReceivesNoticesAsSentMessages)
{
    struct Target : torvo::IMessageTarget {
        std::vector<torvo::WindowMessage> sent;
        bool PostMessage(uint32_t, uintptr_t, intptr_t) override { return false; }
        intptr_t SendMessage(uint32_t code, uintptr_t w, intptr_t l) override
        {
            sent.push_back({code, w, l});
            return 0;
        }
    } target;
    MessageTargetObserver window(&target);
    CKamselParam p;
    DefineParam(p, Numeric(0, 10, 1, {1, 2}, 5));
    p.AttachWindow(&window);
    ASSERT_EQ(target.sent.size(), 3u);
    EXPECT_EQ(target.sent[0].code, torvo::WM_APP + 0x102u);
    EXPECT_EQ(target.sent[1].code, torvo::WM_APP + 0x103u);
    EXPECT_EQ(target.sent[2].code, torvo::WM_APP + 0x104u);
    EXPECT_EQ(target.sent[2].wParam, 5u);
    // The A-scan mode notice has no parameter: it travels as a value notice numbered 100.
    window.OnAScanModeChanged();
    ASSERT_EQ(target.sent.size(), 4u);
    EXPECT_EQ(target.sent[3].code, torvo::WM_APP + 0x102u);
    EXPECT_EQ(target.sent[3].wParam, 100u);
}

// With no DefineParam, the number is -1, calls change nothing and AttachWindow does not even store
// the observer.
TEST_F(ModelTest, UndefinedParameterIgnoresEverything)
{
    CKamselParam p;
    RecordingObserver obs(log);
    p.AttachWindow(&obs);
    p.StepUp();
    p.StepDown();
    p.SetValue(3);
    p.NextStepSize();
    p.SetSignedDisplay(1);
    EXPECT_EQ(p.GetNumber(), -1);
    EXPECT_FLOAT_EQ(p.GetValue(), 0);
    EXPECT_EQ(p.GetWindow(), nullptr);
    EXPECT_TRUE(log.empty());
}

} // namespace
