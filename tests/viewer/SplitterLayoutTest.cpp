// Pane geometry of the viewer's splitter bar: dragging within the minima and proportional re-layout.
#include "viewer/SplitterLayout.h"

#include <gtest/gtest.h>

#include <ostream>

namespace torvo::viewer
{
void PrintTo(const PaneRect& r, std::ostream* os)
{
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
} // namespace torvo::viewer

using torvo::viewer::PaneRect;
using torvo::viewer::SplitterLayout;

namespace
{

// A 600-pixel-wide parent: tree 0..200, bar 200..203, list 203..600, all 400 high from y 10.
const PaneRect kLeft{0, 10, 200, 410};
const PaneRect kRight{203, 10, 600, 410};
const PaneRect kBar{200, 10, 203, 410};

TEST(SplitterLayoutTest, BarFillsTheGapAndSpansBothPanes)
{
    EXPECT_EQ(SplitterLayout::BarBetween(kLeft, kRight), kBar);
    // Panes of different heights: the bar reaches from the higher top to the lower bottom.
    EXPECT_EQ(SplitterLayout::BarBetween({5, 20, 150, 300}, {155, 8, 500, 250}),
              (PaneRect{150, 8, 155, 300}));
}

TEST(SplitterLayoutTest, DragMovesTheBorderWithinTheMinima)
{
    struct Case {
        int pressX, x;
        int leftRight, rightLeft; // expected new edges
    };
    const Case cases[] = {
        {1, 51, 250, 253},   // plain move right
        {1, -49, 150, 153},  // plain move left
        {1, -99, 100, 103},  // exactly at the left minimum
        {1, -500, 100, 103}, // far left: the tree stops at 100
        {1, 298, 497, 500},  // exactly at the right minimum
        {1, 900, 497, 500},  // far right: the list stops at 100
    };
    for (const Case& c : cases) {
        const auto r = SplitterLayout::Drag(kLeft, kRight, kBar, c.pressX, c.x);
        SCOPED_TRACE(c.x);
        EXPECT_TRUE(r.changed);
        EXPECT_EQ(r.panes.left, (PaneRect{0, 10, c.leftRight, 410}));
        EXPECT_EQ(r.panes.right, (PaneRect{c.rightLeft, 10, 600, 410}));
        EXPECT_EQ(r.panes.right.left - r.panes.left.right, 3) << "the gap keeps the bar's width";
    }
}

TEST(SplitterLayoutTest, DragWithoutMovementChangesNothing)
{
    const auto r = SplitterLayout::Drag(kLeft, kRight, kBar, 2, 2);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(r.panes.left, kLeft);
    EXPECT_EQ(r.panes.right, kRight);
}

TEST(SplitterLayoutTest, DragMeasuresFromTheRememberedBarNotTheMovedPanes)
{
    // Panes already moved by an earlier step of the same drag: the next step is still relative to
    // the bar where the button went down.
    const auto r = SplitterLayout::Drag({0, 10, 260, 410}, {263, 10, 600, 410}, kBar, 1, 11);
    EXPECT_EQ(r.panes.left.right, 210);
    EXPECT_EQ(r.panes.right.left, 213);
}

TEST(SplitterLayoutTest, PanesTooNarrowForBothMinimaNeverGetNegativeWidths)
{
    // 150 pixels for both panes: the list keeps its 100, the tree gets what is left.
    const auto r = SplitterLayout::Drag({0, 0, 70, 50}, {73, 0, 150, 50}, {70, 0, 73, 50}, 1, 2);
    EXPECT_EQ(r.panes.right.left, 50);
    EXPECT_EQ(r.panes.left.right, 47);
    // Less room than one minimum: the tree shrinks to nothing, never below.
    const auto tiny = SplitterLayout::Drag({0, 0, 40, 50}, {43, 0, 80, 50}, {40, 0, 43, 50}, 1, 30);
    EXPECT_EQ(tiny.panes.left.right, 0);
    EXPECT_GE(tiny.panes.right.left, tiny.panes.left.right);
}

TEST(SplitterLayoutTest, RelayoutKeepsTheLeftShare)
{
    // Tree a quarter of 800 (200 of 200 + 3 + 597): a 1600-wide client gives round(1600 * 200/800).
    const auto p = SplitterLayout::Relayout(200, 3, 597, {0, 0, 1600, 900});
    EXPECT_EQ(p.left, (PaneRect{0, 0, 400, 900}));
    EXPECT_EQ(p.bar, (PaneRect{400, 0, 403, 900}));
    EXPECT_EQ(p.right, (PaneRect{403, 0, 1600, 900}));
}

TEST(SplitterLayoutTest, RelayoutRoundsHalvesAwayFromZero)
{
    // share 1/2 of 201 = 100.5 -> 101 (ties to even would give 100).
    EXPECT_EQ(SplitterLayout::Relayout(50, 0, 50, {0, 0, 201, 10}).left.right, 101);
}

TEST(SplitterLayoutTest, RelayoutOfDegenerateWidthsStaysSound)
{
    // Nothing to take a share of: half each rather than a division by zero.
    const auto p = SplitterLayout::Relayout(0, 0, 0, {0, 0, 400, 300});
    EXPECT_EQ(p.left.right, 200);
    EXPECT_EQ(p.right, (PaneRect{200, 0, 400, 300}));
    // A client narrower than the bar leaves the right pane empty, never negative.
    const auto narrow = SplitterLayout::Relayout(0, 3, 10, {0, 0, 2, 50});
    EXPECT_GE(narrow.right.Width(), 0);
    EXPECT_GE(narrow.left.Width(), 0);
}

} // namespace
