// Mouse and gain-button behaviour of the painter against a recording model and window.
#include "screens/AScanFakes.h"
#include "screens/AScanMessages.h"
#include "screens/CAScanPainter.h"

#include <gtest/gtest.h>

using namespace torvo;
using torvo::fakes::FakeHost;
using torvo::fakes::RecordingModel;
using torvo::fakes::Rha;

namespace
{

// Connects painter, window and model both ways before Setup, so a mode the painter asks the model
// for comes back to it as SetState.
struct Rig {
    FakeHost host;
    RecordingModel model;
    CAScanPainter painter{&host};
    explicit Rig(bool classic = false)
    {
        painter.SetModel(&model);
        model.painter = &painter;
        painter.Setup(classic);
    }
    // Advances the clock by 200 ms and delivers the repeat timer's tick when it runs.
    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            // The clock moves even when no timer runs, so the time since the last step keeps
            // growing.
            host.now += 200;
            if (host.timerRunning)
                painter.OnTimer();
        }
    }
};

} // namespace

TEST(AScanInteraction, HoldingPlusStepsFiveTimesASecondAndSlidingOffPauses)
{
    Rig r;
    // (750, 40) is on the plus button of the main view.
    r.painter.OnLeftDown(750, 40);
    EXPECT_EQ(r.model.gainSteps, std::vector<float>{0.5f}); // one step at the press
    EXPECT_TRUE(r.painter.GainReadoutUp());
    EXPECT_TRUE(r.host.captured);
    r.Tick(5); // one second held
    // Five 200 ms ticks add five steps to the one at the press.
    EXPECT_EQ(r.model.gainSteps.size(), 6u);

    r.painter.OnMouseMove(600, 40); // off the button: no more steps, readout stays
    r.Tick(3);
    EXPECT_EQ(r.model.gainSteps.size(), 6u);
    EXPECT_TRUE(r.painter.GainReadoutUp());

    r.painter.OnMouseMove(760, 50); // back on: resumes at the next tick, not at once
    EXPECT_EQ(r.model.gainSteps.size(), 6u);
    r.Tick();
    EXPECT_EQ(r.model.gainSteps.size(), 7u);
    // Seven steps of +0.5.
    EXPECT_FLOAT_EQ(r.model.gain, 42.5f + 3.5f);

    r.painter.OnLeftUp(760, 50);
    EXPECT_FALSE(r.host.captured);
    r.Tick(15); // 3000 ms after the last step: still up
    EXPECT_TRUE(r.painter.GainReadoutUp());
    // The sixteenth tick is 3200 ms after the last step, beyond 3000 ms, which closes the readout
    // and stops the timer.
    r.Tick();
    EXPECT_FALSE(r.painter.GainReadoutUp());
    EXPECT_FALSE(r.host.timerRunning);
    EXPECT_EQ(r.model.gainSteps.size(), 7u);
}

TEST(AScanInteraction, MinusStepsDownAndReadoutPressLeavesGain)
{
    Rig r;
    // (10, 10) is the minus button: the press and two ticks make three -0.5 steps.
    r.painter.OnLeftDown(10, 10);
    r.Tick(2);
    r.painter.OnLeftUp(10, 10);
    EXPECT_EQ(r.model.gainSteps, (std::vector<float>{-0.5f, -0.5f, -0.5f}));

    Rig q;
    // Text number 23 gives the label and 14 the unit of the readout; any other number reads "?".
    q.painter.SetTextSource([](int n) { return n == 23 ? std::u16string(u"Gain") : n == 14 ? u"dB" : u"?"; });
    q.painter.OnLeftDown(400, 20); // the readout rectangle
    EXPECT_TRUE(q.painter.GainReadoutUp());
    q.painter.OnLeftUp(400, 20);
    q.Tick(15);
    EXPECT_TRUE(q.painter.GainReadoutUp());
    q.Tick();
    EXPECT_FALSE(q.painter.GainReadoutUp());
    // A press on the readout shows the value but adds no step.
    EXPECT_TRUE(q.model.gainSteps.empty());
    EXPECT_EQ(q.painter.GainReadoutText(), u"Gain = 42.5 dB");
    q.model.gain = 40.0f;
    // A whole value is shown without a decimal part.
    EXPECT_EQ(q.painter.GainReadoutText(), u"Gain = 40 dB");
}

TEST(AScanInteraction, ButtonsIgnoredWhenFrozenLockedOrOverlaid)
{
    // Each pass blocks the buttons a different way: frozen state, edit lock, or big-text overlay;
    // the cursor then shows no button either.
    for (int which = 0; which < 3; ++which) {
        Rig r;
        if (which == 0)
            r.painter.SetState(AScanMode::Frozen);
        if (which == 1)
            r.painter.SetEditLock(1);
        if (which == 2)
            r.painter.ShowBigText(1);
        r.painter.OnLeftDown(750, 40);
        EXPECT_TRUE(r.model.gainSteps.empty()) << which;
        EXPECT_FALSE(r.painter.GainReadoutUp()) << which;
        EXPECT_EQ(r.painter.CursorAt(750, 40), kCursorNormal) << which;
    }
}

TEST(AScanInteraction, NonLiveStateEndsTheReadoutAndLetsTheButtonGo)
{
    Rig r;
    r.painter.OnLeftDown(750, 40);
    // Peak hold while the plus button is held ends the readout, frees capture and timer and shows
    // the peak-hold icon; going back to live sets the icon to 0.
    r.painter.SetState(AScanMode::PeakHold);
    EXPECT_FALSE(r.painter.GainReadoutUp());
    EXPECT_FALSE(r.host.captured);
    EXPECT_FALSE(r.host.timerRunning);
    EXPECT_EQ(r.host.icon, kIconPeakHold);
    r.painter.SetState(AScanMode::Live);
    EXPECT_EQ(r.host.icon, 0);
}

TEST(AScanInteraction, RubberBandReportsFractionsAndLevel)
{
    const struct {
        int fromX, fromY, toX, toY;
        int mode;
        float start, width;
        int level;
    } cases[] = {
        {200, 100, 520, 100, 0, 200 / 799.0f, 320 / 800.0f, Rha(274 * 100 / 374.0)},
        {520, 100, 200, 100, 0, 200 / 799.0f, 320 / 800.0f, Rha(274 * 100 / 374.0)}, // right to left
        {300, 150, 300, 150, 0, 300 / 799.0f, 1 / 800.0f, Rha(224 * 100 / 374.0)},   // a click
        {100, 0, 150, 2, 0, 100 / 799.0f, 50 / 800.0f, 95},                          // limited
        {100, 370, 150, 370, 0, 100 / 799.0f, 50 / 800.0f, 5},
        {100, 300, 150, 190, 3, 100 / 799.0f, 50 / 800.0f, -5}, // RF: -2 % becomes -5
        {100, 300, 150, 184, 3, 100 / 799.0f, 50 / 800.0f, 5},
        {100, 300, 150, 360, 3, 100 / 799.0f, 50 / 800.0f, -93},
    };
    // Start is the left x over 799 and width the x span over 800, at least 1 (a click gives
    // 1/800). Level comes from the release row: in mode 0 (374 - 100) * 100 / 374 = 73.3 gives 73,
    // row 2 gives 99.5 held to 95, row 370 gives 1.1 raised to 5. In mode 3 the middle row 187 is
    // 0: row 190 gives -1.6, rounded -2 and pushed to -5; row 184 gives 5; row 360 gives -92.5,
    // rounded -93.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromX << "," << c.fromY << " -> " << c.toX << "," << c.toY);
        Rig r;
        r.painter.SetDisplayMode(DisplayModeFromNumber(c.mode));
        // The drag takes gate number 2 and the model receives it as gate 1.
        r.painter.BeginGateDrag(2);
        EXPECT_TRUE(r.host.confined);
        EXPECT_EQ(r.painter.CursorAt(0, 300), kCursorPlace);
        r.painter.OnLeftDown(c.fromX, c.fromY);
        r.painter.OnMouseMove(c.toX, c.toY);
        EXPECT_TRUE(r.painter.GetMarker().on);
        r.painter.OnLeftUp(c.toX, c.toY);
        ASSERT_EQ(r.model.gates.size(), 1u);
        EXPECT_EQ(r.model.gates[0].gate, 1);
        EXPECT_FLOAT_EQ(r.model.gates[0].start, c.start);
        EXPECT_FLOAT_EQ(r.model.gates[0].width, c.width);
        EXPECT_EQ(r.model.gates[0].level, c.level);
        EXPECT_FALSE(r.host.confined);
        // After the release placement is over, the pointer is freed and the marker is gone.
        EXPECT_EQ(r.painter.GatePlaced(), 0);
        EXPECT_FALSE(r.painter.GetMarker().on);
    }
}

TEST(AScanInteraction, MarkerIsDrawnInYellowAndRightReleaseCancels)
{
    Rig r;
    r.painter.BeginGateDrag(1);
    r.painter.OnLeftDown(200, 100);
    r.painter.OnMouseMove(300, 100);
    // The marker covers the dragged row and the row above it in the background raster.
    EXPECT_EQ(r.painter.Background().At(250, 100), kIdxMarkerMain);
    EXPECT_EQ(r.painter.Background().At(250, 99), kIdxMarkerMain);
    // A right release cancels: nothing is reported, the marker is erased and the normal cursor
    // returns.
    r.painter.OnRightUp(300, 100);
    EXPECT_TRUE(r.model.gates.empty());
    EXPECT_EQ(r.painter.Background().At(250, 100), 0);
    EXPECT_EQ(r.host.cursor, kCursorNormal);
    r.painter.OnLeftUp(300, 100); // nothing left to report
    EXPECT_TRUE(r.model.gates.empty());
}

TEST(AScanInteraction, SelectedGateStaysSelectedAcrossPlacements)
{
    Rig r;
    // SelectGate(1) keeps gate 0 armed, so each press, drag and release places it without a new
    // BeginGateDrag.
    r.painter.SelectGate(1);
    for (int i = 0; i < 2; ++i) {
        r.painter.OnLeftDown(100, 100);
        r.painter.OnMouseMove(200, 100);
        r.painter.OnLeftUp(200, 100);
    }
    ASSERT_EQ(r.model.gates.size(), 2u);
    EXPECT_EQ(r.model.gates[1].gate, 0);
    EXPECT_EQ(r.painter.GateSelected(), 1);
    // A number outside the gates clears the selection to 0.
    r.painter.SelectGate(7);
    EXPECT_EQ(r.painter.GateSelected(), 0);
    r.painter.OnLeftDown(750, 40); // the buttons work again
    EXPECT_EQ(r.model.gainSteps.size(), 1u);
}

TEST(AScanInteraction, FrozenTracePlacesGateAndModelReturnsToLive)
{
    Rig r;
    const std::vector<int16_t> s(2, 100);
    // Two samples of 100 give a trace that the frozen state then holds.
    r.painter.SetAScan(s.data(), 2);
    r.painter.SetState(AScanMode::Frozen);
    const int shows = r.host.shows;
    r.painter.BeginGateDrag(1);
    r.painter.OnLeftDown(100, 100);
    r.painter.OnMouseMove(200, 120);
    EXPECT_GT(r.host.shows, shows); // the held trace is redrawn with the marker
    EXPECT_EQ(r.painter.Display().At(150, 120), kIdxMarkerMain);
    r.painter.OnLeftUp(200, 120);
    EXPECT_EQ(r.model.gates.size(), 1u);
}

TEST(AScanInteraction, ClassicHoverPicksEndsThenBar)
{
    Rig r(true);
    r.painter.SetGate(0, 1, 0.25f, 0.5f, 50, 0);
    // The gate runs from column Rha(99.75) = 100 to Rha(299.25) = 299 on row 199 - Rha(99.5) = 99
    // of the 399-wide, 199-high classic plot.
    const int x0 = Rha(0.25 * 399), x1 = Rha(0.75 * 399), y = 199 - Rha(0.5 * 199);
    const struct {
        int x, y, gate, part, cursor;
    } cases[] = {
        {x0 + 2, y, 1, 2, kCursorEnd}, {x0 + 3, y + 1, 1, 1, kCursorBar}, {x1 - 2, y - 1, 1, 3, kCursorEnd},
        {x0 - 2, y, 1, 2, kCursorEnd}, {x0 - 3, y, 0, 0, kCursorNormal},  {200, y + 2, 0, 0, kCursorNormal},
    };
    // Within two columns of an end hovers that end (part 2 start, part 3 end); three columns
    // inside hovers the bar (part 1); one row off still hits, but three columns outside or two
    // rows below misses.
    for (const auto& c : cases) {
        r.painter.OnMouseMove(c.x, c.y);
        EXPECT_EQ(r.painter.HoveredGate(), c.gate) << c.x << "," << c.y;
        EXPECT_EQ(r.painter.HoveredPart(), c.part) << c.x << "," << c.y;
        EXPECT_EQ(r.painter.CursorAt(c.x, c.y), c.cursor);
    }
    // A disabled gate is not there to grab.
    r.painter.SetGate(0, 0, 0.25f, 0.5f, 50, 0);
    r.painter.OnMouseMove(200, y);
    EXPECT_EQ(r.painter.HoveredGate(), 0);
}

TEST(AScanInteraction, ClassicDragsReportTheMovedGate)
{
    const int x0 = Rha(0.25 * 399), x1 = Rha(0.75 * 399), y = 199 - Rha(0.5 * 199);
    {
        Rig r(true); // the bar: start and row move, width kept
        r.painter.SetGate(1, 1, 0.25f, 0.5f, 50, 0);
        // The hover before the press decides what the press grabs: column 200 on row 99 is the bar
        // of gate index 1.
        r.painter.OnMouseMove(200, y);
        r.painter.OnLeftDown(200, y);
        EXPECT_TRUE(r.host.confined);
        // While dragging, the pointer is held to the classic plot, right edge 400 and bottom 199.
        EXPECT_EQ(r.host.confinedTo.right, 400);
        EXPECT_EQ(r.host.confinedTo.bottom, 199);
        r.painter.OnMouseMove(240, y - 10);
        EXPECT_EQ(r.painter.Background().At(200, y - 10), kIdxMarkerClassic);
        r.painter.OnLeftUp(240, y - 10);
        ASSERT_EQ(r.model.gates.size(), 1u);
        EXPECT_EQ(r.model.gates[0].gate, 1);
        // The bar moved 40 columns right, so start is (100 + 40) / 399; the width is reported as
        // -1 because a bar move keeps it.
        EXPECT_FLOAT_EQ(r.model.gates[0].start, float(x0 + 40) / 399.0f);
        EXPECT_FLOAT_EQ(r.model.gates[0].width, -1.0f);
        // The new row 89 gives (199 - 89) * 100 / 199 = 55.3, so level 55.
        EXPECT_EQ(r.model.gates[0].level, Rha((y - (y - 10) + 199 - y) * 100 / 199.0));
    }
    {
        Rig r(true); // the start dragged past the end: the two swap
        r.painter.SetGate(0, 1, 0.25f, 0.5f, 50, 0);
        r.painter.OnMouseMove(x0, y);
        r.painter.OnLeftDown(x0, y);
        // The start moves to column 349, past the end at 299: the reported gate starts at 299 and
        // is 50 columns wide, 50 / 400.
        r.painter.OnMouseMove(x1 + 50, y + 30);
        r.painter.OnLeftUp(x1 + 50, y + 30);
        ASSERT_EQ(r.model.gates.size(), 1u);
        EXPECT_EQ(r.model.gates[0].gate, 0);
        EXPECT_FLOAT_EQ(r.model.gates[0].start, float(x1) / 399.0f);
        EXPECT_FLOAT_EQ(r.model.gates[0].width, 50 / 400.0f);
        EXPECT_EQ(r.model.gates[0].level, 50); // the row stays for an end
    }
    {
        Rig r(true); // a display-mode change abandons the drag
        r.painter.SetGate(0, 1, 0.25f, 0.5f, 50, 0);
        r.painter.OnMouseMove(x1, y);
        r.painter.OnLeftDown(x1, y);
        // Switching the display mode mid-drag drops the drag, frees the pointer and sets the
        // control height to 210; the later release reports nothing.
        r.painter.SetDisplayMode(DisplayModeFromNumber(1));
        EXPECT_FALSE(r.painter.Dragging());
        EXPECT_FALSE(r.host.confined);
        EXPECT_EQ(r.host.controlHeight, 210);
        r.painter.OnLeftUp(x1, y);
        EXPECT_TRUE(r.model.gates.empty());
    }
}

TEST(AScanInteraction, DoubleClickTogglesHalfScreenOrClosesPanel)
{
    using P = FakeHost::Posted;
    const struct {
        bool classic, allowed, on;
        int x, y;
        std::vector<P> posted;
        bool onAfter;
    } cases[] = {
        {false, true, false, 730, 200, {{WM_HALF_SCREEN, 1}}, true},
        {false, true, false, 720, 200, {{WM_PANEL_CLOSE, 0}}, false}, // not past the last tenth
        {false, false, false, 780, 200, {{WM_PANEL_CLOSE, 0}}, false},
        {false, true, true, 728, 200, {{WM_HALF_SCREEN, 0}}, false},
        {false, true, true, 727, 200, {}, true},  // on, but not in the last eleventh
        {false, true, false, 750, 40, {}, false}, // on the plus button
        {false, true, false, 300, 20, {}, false}, // on the readout
        {true, false, false, 200, 100, {{WM_PANEL_CLOSE, 0}}, false},
    };
    // On the 800-wide main view with half screen off and allowed, 730 lies in the last tenth and
    // turns it on while 720 closes the panel; with it on, 728 lies in the last eleventh (past 800
    // * 10 / 11 = 727.3) and turns it off while 727 posts nothing. Buttons and readout take no
    // double click; not allowed or classic closes the panel.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.classic << c.allowed << c.on << " at " << c.x);
        Rig r(c.classic);
        r.painter.AllowHalfScreen(c.allowed);
        r.painter.SetHalfScreen(c.on);
        r.host.posted.clear();
        r.painter.OnDoubleClick(c.x, c.y);
        EXPECT_EQ(r.host.posted, c.posted);
        EXPECT_EQ(r.painter.HalfScreenOn(), c.onAfter);
    }
    Rig r;
    r.painter.SelectGate(2);
    // While a gate is selected a double click posts nothing.
    r.painter.OnDoubleClick(300, 200);
    EXPECT_TRUE(r.host.posted.empty());
}

TEST(AScanInteraction, StatusIconClickSwitchesPeakHoldAndHeldEvaluation)
{
    const struct {
        int state, mode, thickness;
        std::vector<int> modes;
    } cases[] = {
        {0, 0, 0, {}}, {1, 0, 0, {2}}, {3, 1, 0, {2}}, {2, 0, 0, {3}}, {2, 3, 0, {}}, {2, 0, 1, {}},
    };
    // States and modes are numbers as AScanModeFromNumber reads them: state 0 asks nothing, 1 and
    // 3 ask mode 2, 2 asks mode 3 except in display mode 3 or with the thickness screen on.
    for (const auto& c : cases) {
        Rig r;
        r.painter.SetDisplayMode(DisplayModeFromNumber(c.mode));
        r.painter.SetThicknessScreen(c.thickness);
        r.painter.SetState(AScanModeFromNumber(uint32_t(c.state)).value());
        r.painter.OnStatusIconClick();
        EXPECT_EQ(r.model.modes, c.modes) << c.state << " " << c.mode << " " << c.thickness;
        if (!c.modes.empty()) {
            EXPECT_EQ(r.host.icon, c.modes.back() == 2 ? kIconPeakHold : kIconHeldEvaluation);
        }
    }
}

TEST(AScanInteraction, MainViewCursors)
{
    Rig r;
    EXPECT_EQ(r.painter.CursorAt(400, 200), kCursorNormal);
    // The buttons and readout include 10,10, 794,94 and 559,50 but not 795,95 or 560,50.
    EXPECT_EQ(r.painter.CursorAt(10, 10), kCursorButton);
    EXPECT_EQ(r.painter.CursorAt(794, 94), kCursorButton);
    EXPECT_EQ(r.painter.CursorAt(795, 95), kCursorNormal);
    EXPECT_EQ(r.painter.CursorAt(559, 50), kCursorButton);
    EXPECT_EQ(r.painter.CursorAt(560, 50), kCursorNormal);
}
