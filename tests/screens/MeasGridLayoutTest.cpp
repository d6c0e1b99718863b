/*
 * Checks the measurement-grid helpers. ComputeMeasGridLayout splits a client area into two columns
 * of three rows, MeasGridCaption maps a page and a cell to a caption number, and the page
 * functions choose which of three pages shows from the gate A and gate B switches. Each test
 * drives one helper from a table of expected values.
 */
#include "screens/MeasGridLayout.h"

#include <gtest/gtest.h>

using namespace torvo;

TEST(MeasGridLayout, RowHeightsShareTheSparePixels)
{
    const struct {
        int height, upper, lower;
    } cases[] = {{98, 30, 30}, {99, 30, 31}, {100, 31, 30}, {8, 0, 0}, {3, 0, 0}};
    for (const auto& c : cases) {
        const auto l = ComputeMeasGridLayout(300, c.height);
        EXPECT_EQ(l.upperRows, c.upper) << c.height;
        EXPECT_EQ(l.lowerRow, c.lower) << c.height;
    }
}

TEST(MeasGridLayout, CellsLeaveTwoPixelMarginsAndLines)
{
    // A width of 301 puts the dividing line at 150. The left cells then span 2 to 149 and the
    // right cells 151 to 299. Row tops 2, 34 and 66 each start two pixels below the row above, and
    // the last bottom, 97, is two pixels above the height of 99.
    const auto l = ComputeMeasGridLayout(301, 99); // m = 150, e = 30, h = 31
    const ClipRect expected[6] = {{2, 2, 149, 32},   {2, 34, 149, 64},   {2, 66, 149, 97},
                                  {151, 2, 299, 32}, {151, 34, 299, 64}, {151, 66, 299, 97}};
    for (int i = 0; i < 6; ++i) {
        const ClipRect& c = l.cells[static_cast<size_t>(i)];
        EXPECT_EQ(c.left, expected[i].left) << i;
        EXPECT_EQ(c.top, expected[i].top) << i;
        EXPECT_EQ(c.right, expected[i].right) << i;
        EXPECT_EQ(c.bottom, expected[i].bottom) << i;
    }
}

TEST(MeasGridLayout, CaptionsPerPage)
{
    // A caption of -1 means the cell shows nothing; only page 2 has such cells, at positions 2 and
    // 5.
    const int expected[3][6] = {{2, 3, 4, 6, 5, 18}, {8, 9, 10, 12, 11, 19}, {14, 17, -1, 15, 16, -1}};
    for (int page = 0; page < 3; ++page)
        for (int cell = 0; cell < 6; ++cell)
            EXPECT_EQ(MeasGridCaption(page, cell), expected[page][cell]);
    // Any page outside 0 to 2 has no captions at all.
    EXPECT_EQ(MeasGridCaption(-1, 0), -1);
    EXPECT_EQ(MeasGridCaption(3, 0), -1);
}

TEST(MeasGridLayout, PagesFollowTheGateSwitches)
{
    // page, gate A, gate B -> page after a redraw, after the page key
    const struct {
        int page;
        bool a, b;
        // In each case, validated is what a redraw keeps and next is where the page key goes. For
        // example, page 1 with both gates stays 1 on a redraw and moves to 2 on the key, while
        // page 0 with neither gate validates to -1 but the key still gives 0.
        int validated, next;
    } cases[] = {
        {-1, false, false, -1, -1}, {-1, true, false, 0, 0},  {-1, false, true, 1, 1},
        {-1, true, true, 0, 0},     {0, true, false, 0, 0},   {0, false, true, 1, 1},
        {0, true, true, 0, 1},      {0, false, false, -1, 0}, {1, false, true, 1, 1},
        {1, true, false, 0, 2},     {1, true, true, 1, 2},    {1, false, false, -1, 1},
        {2, true, true, 2, 0},      {2, true, false, 0, 0},   {2, false, true, 1, 0},
        {2, false, false, -1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MeasGridValidatePage(c.page, c.a, c.b), c.validated) << c.page << c.a << c.b;
        EXPECT_EQ(MeasGridNextPage(c.page, c.a, c.b), c.next) << c.page << c.a << c.b;
    }
    // MeasGridShowPage picks the first page: none with both gates off, page 1 with gate B alone,
    // page 0 once gate A is on.
    EXPECT_EQ(MeasGridShowPage(false, false), -1);
    EXPECT_EQ(MeasGridShowPage(false, true), 1);
    EXPECT_EQ(MeasGridShowPage(true, true), 0);
}
