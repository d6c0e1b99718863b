/*
 * Splits a client area into two rows of four menu cells, finds the cell under a point, steps
 * between cells with wrap-around, and derives the caption font size from the height.
 */
#include "screens/MenuStripLayout.h"

namespace torvo
{

MenuCells ComputeMenuCells(int width, int height)
{
    MenuCells cells{};
    const int column = width / 4;
    const int middle = height / 2;
    for (int i = 0; i < kMenuCellCount; ++i) {
        const int k = i % 4;
        ClipRect& r = cells[static_cast<std::size_t>(i)];
        r.left = column * k;
        // Only the last column takes the remainder: width 803 gives columns of 200, and the fourth
        // cell runs from 600 to 803.
        r.right = k == 3 ? width : column * (k + 1);
        r.top = i < 4 ? 0 : middle;
        r.bottom = i < 4 ? middle : height;
    }
    return cells;
}

int MenuCellAt(const MenuCells& cells, int x, int y)
{
    for (int i = 0; i < kMenuCellCount; ++i)
        if (cells[static_cast<std::size_t>(i)].Contains(x, y))
            return i;
    return -1;
}

bool IsMenuCell(int cell)
{
    // The cast to unsigned turns a negative cell into a huge value, so one comparison rejects both
    // -1 and 8 or more.
    return static_cast<unsigned>(cell) < static_cast<unsigned>(kMenuCellCount);
}

int PreviousMenuCell(int cell)
{
    // Adding kMenuCellCount before the modulo keeps the sum from going negative: (0 + 8 - 1) % 8 =
    // 7.
    return IsMenuCell(cell) ? (cell + kMenuCellCount - 1) % kMenuCellCount : 0;
}

int NextMenuCell(int cell)
{
    return IsMenuCell(cell) ? (cell + 1) % kMenuCellCount : 0;
}

double MenuFontPixels(int height)
{
    return height * 0.5;
}

} // namespace torvo
