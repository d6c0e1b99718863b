/*
 * Computes the readout panel's six-cell layout for a client size and decides from the gate A and B
 * switches which page the panel shows, with a table of captions per page.
 */
#include "screens/MeasGridLayout.h"

#include <algorithm>

namespace torvo
{

namespace
{

constexpr int kCaptions[3][6] = {
    {2, 3, 4, 6, 5, 18},
    {8, 9, 10, 12, 11, 19},
    {14, 17, -1, 15, 16, -1},
};

} // namespace

MeasGridLayout ComputeMeasGridLayout(int width, int height)
{
    MeasGridLayout l;
    l.width = std::max(0, width);
    l.height = std::max(0, height);
    // H - 8 = 3c + d: the spare pixel goes to the bottom row, two spare pixels to the top rows.
    const int usable = std::max(0, l.height - 8);
    // For example, height 100 leaves 92 = 3 * 30 + 2, so rows 1 and 2 are 31 high and row 3 is 30,
    // spanning y 2-33, 35-66 and 68-98.
    const int c = usable / 3, d = usable % 3;
    l.upperRows = d == 2 ? c + 1 : c;
    l.lowerRow = d == 1 ? c + 1 : c;
    const int e = l.upperRows, h = l.lowerRow;
    const int m = l.width / 2;
    const int rowTop[3] = {2, e + 4, 2 * e + 6};
    const int rowBottom[3] = {e + 2, 2 * e + 4, 2 * e + 6 + h};
    for (int col = 0; col < 2; ++col) {
        // The columns split around width / 2; width 200 gives x 2-99 and 101-198.
        const int left = col == 0 ? 2 : m + 1;
        const int right = col == 0 ? m - 1 : l.width - 2;
        for (int row = 0; row < 3; ++row)
            l.cells[static_cast<size_t>(col * 3 + row)] = {left, rowTop[row], right, rowBottom[row]};
    }
    return l;
}

int MeasGridCaption(int page, int cell)
{
    if (page < 0 || page > 2 || cell < 0 || cell > 5)
        return -1;
    return kCaptions[page][cell];
}

int MeasGridShowPage(bool gateA, bool gateB)
{
    return gateA ? 0 : gateB ? 1 : -1;
}

int MeasGridValidatePage(int page, bool gateA, bool gateB)
{
    switch (page) {
    case 0:
        return gateA ? 0 : (gateB ? 1 : -1);
    case 1:
        return gateB ? 1 : (gateA ? 0 : -1);
    case 2:
        return (gateA && gateB) ? 2 : MeasGridShowPage(gateA, gateB);
    default:
        return MeasGridShowPage(gateA, gateB);
    }
}

int MeasGridNextPage(int page, bool gateA, bool gateB)
{
    // With both gates on, the key cycles 0, 1, 2, 0. With only gate A it stays on 0, and with only
    // gate B it stays on 1.
    if (page == 1)
        return gateA ? 2 : 1;
    if (page == 2)
        return 0;
    if (page == -1 && gateA)
        return 0;
    // Page 0, and page -1 without gate A, move to gate B's page when it is on.
    return gateB ? 1 : page;
}

} // namespace torvo
