#pragma once
// The file list's six orders and what a click on a column heading does to them.
namespace torvo::viewer
{

enum class SortMode { NameUp = 0, NameDown, TypeUp, TypeDown, DateUp, DateDown };

enum class FileColumn { Name = 0, Type = 1, Date = 2 };

// The arrow a column heading shows.
enum class SortArrow { None, Up, Down };

struct SortArrows {
    SortArrow name = SortArrow::None, type = SortArrow::None, date = SortArrow::None;
};

// The order after a click on `column`. The first click on Name or Type sorts ascending, the first
// on Date newest first; while the instrument is shown (it has no dates) Date only sorts again.
SortMode SortAfterClick(SortMode mode, FileColumn column, bool instrument);

// The heading arrows of an order.
SortArrows ArrowsOf(SortMode mode);

inline bool Descending(SortMode mode)
{
    return static_cast<int>(mode) % 2 == 1;
}

} // namespace torvo::viewer
