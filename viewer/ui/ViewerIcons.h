#pragma once
// The viewer's own pictures, drawn in code: the program icon, the instrument's icon in the tree and
// the sort arrows of the file list's headings.
#include <QIcon>

namespace ViewerIcons
{
QIcon Program();
QIcon Instrument();
// Ascending (up) or descending (down).
QIcon SortArrow(bool up);
} // namespace ViewerIcons
