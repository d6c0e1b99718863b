/*
 * Clicks on column headings are turned into sort orders by a 6×3 table whose rows and columns are
 * the enum values, and each order maps to a single heading arrow.
 */
#include "viewer/FileListSort.h"

namespace torvo::viewer
{

namespace
{

// One row per order before the click, one column per heading clicked.
constexpr SortMode kAfterClick[6][3] = {
    /* NameUp   */ {SortMode::NameDown, SortMode::TypeUp, SortMode::DateDown},
    /* NameDown */ {SortMode::NameUp, SortMode::TypeUp, SortMode::DateDown},
    /* TypeUp   */ {SortMode::NameUp, SortMode::TypeDown, SortMode::DateDown},
    /* TypeDown */ {SortMode::NameUp, SortMode::TypeUp, SortMode::DateDown},
    /* DateUp   */ {SortMode::NameUp, SortMode::TypeUp, SortMode::DateDown},
    /* DateDown */ {SortMode::NameUp, SortMode::TypeUp, SortMode::DateUp},
};

} // namespace

SortMode SortAfterClick(SortMode mode, FileColumn column, bool instrument)
{
    // In the instrument view a Date click returns the order unchanged.
    if (instrument && column == FileColumn::Date)
        return mode;
    // This depends on the table rows following SortMode's numbering and the columns following
    // FileColumn's. For example, TypeUp plus a Type click gives TypeDown, and NameDown plus a Date
    // click gives DateDown.
    return kAfterClick[static_cast<int>(mode)][static_cast<int>(column)];
}

SortArrows ArrowsOf(SortMode mode)
{
    SortArrows a;
    // Odd modes are descending. Only the sorted column gets an arrow; the other two keep None.
    const SortArrow arrow = Descending(mode) ? SortArrow::Down : SortArrow::Up;
    switch (mode) {
    case SortMode::NameUp:
    case SortMode::NameDown:
        a.name = arrow;
        break;
    case SortMode::TypeUp:
    case SortMode::TypeDown:
        a.type = arrow;
        break;
    case SortMode::DateUp:
    case SortMode::DateDown:
        a.date = arrow;
        break;
    }
    return a;
}

} // namespace torvo::viewer
