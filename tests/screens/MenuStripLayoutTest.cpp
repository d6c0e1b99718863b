/*
 * Checks the menu-strip helpers. ComputeMenuCells divides a panel into eight cells, four columns
 * by two rows. MenuCellAt finds which of those cells holds a point, and PreviousMenuCell and
 * NextMenuCell step round the eight cells, wrapping at the ends.
 */
#include "screens/MenuStripLayout.h"

#include <gtest/gtest.h>

using namespace torvo;

namespace
{

// Compares all four edges and tags each failure with the cell index, so a bad cell is named in the
// output.
void ExpectRect(const ClipRect& c, int left, int top, int right, int bottom, int cell)
{
    EXPECT_EQ(c.left, left) << "cell " << cell;
    EXPECT_EQ(c.top, top) << "cell " << cell;
    EXPECT_EQ(c.right, right) << "cell " << cell;
    EXPECT_EQ(c.bottom, bottom) << "cell " << cell;
}

} // namespace

TEST(MenuStripLayout, PanelSizeGivesEightEqualCells)
{
    const MenuCells cells = ComputeMenuCells(400, 28);
    for (int i = 0; i < kMenuCellCount; ++i) {
        // For a 400 by 28 panel, cells 0 to 3 form the top row and cells 4 to 7 the bottom row,
        // each 100 wide and 14 tall. The menu font is half the panel height.
        const int left = 100 * (i % 4);
        const int top = i < 4 ? 0 : 14;
        ExpectRect(cells[size_t(i)], left, top, left + 100, top + 14, i);
    }
    EXPECT_DOUBLE_EQ(MenuFontPixels(28), 14.0);
}

TEST(MenuStripLayout, SparePixelsGoToTheLastColumnAndBottomRow)
{
    // 403 / 4 = 100 with 3 left over; 29 / 2 = 14 with 1 left over.
    const MenuCells cells = ComputeMenuCells(403, 29);
    // Integer division leaves 3 pixels across and 1 down. Those spare pixels widen only column 3
    // and deepen only row 1.
    ExpectRect(cells[2], 200, 0, 300, 14, 2);
    ExpectRect(cells[3], 300, 0, 403, 14, 3);
    ExpectRect(cells[4], 0, 14, 100, 29, 4);
    ExpectRect(cells[7], 300, 14, 403, 29, 7);
}

TEST(MenuStripLayout, HitTestFindsTheCellHoldingThePoint)
{
    const MenuCells cells = ComputeMenuCells(400, 28);
    const struct {
        int x, y, cell;
    } cases[] = {
        {0, 0, 0},    {99, 13, 0},  {100, 0, 1},  {250, 5, 2},  {399, 13, 3}, {0, 14, 4},
        {150, 20, 5}, {299, 27, 6}, {399, 27, 7}, {400, 5, -1}, {5, 28, -1},  {-1, 5, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuCellAt(cells, c.x, c.y), c.cell) << c.x << "," << c.y;
    // In a client narrower than four pixels and one row high only the last cell has pixels.
    EXPECT_EQ(MenuCellAt(ComputeMenuCells(3, 1), 0, 0), 7);
}

TEST(MenuStripLayout, PreviousAndNextWrapRound)
{
    const struct {
        int cell, previous, next;
    } cases[] = {{0, 7, 1}, {1, 0, 2}, {6, 5, 7}, {7, 6, 0}, {-1, 0, 0}, {8, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(PreviousMenuCell(c.cell), c.previous) << c.cell;
        EXPECT_EQ(NextMenuCell(c.cell), c.next) << c.cell;
    }
    EXPECT_TRUE(IsMenuCell(0));
    EXPECT_TRUE(IsMenuCell(7));
    EXPECT_FALSE(IsMenuCell(8));
    EXPECT_FALSE(IsMenuCell(-1));
}
