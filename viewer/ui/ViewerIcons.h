#pragma once
// The viewer's own pictures: drawn in code, the program icon, the instrument's icon in the tree and
// the sort arrows of the file list's headings; from the program's resources, the folders of the
// tree and the files of the list.
#include <QIcon>

namespace ViewerIcons
{
QIcon Program();
QIcon Instrument();
// Ascending (up) or descending (down).
QIcon SortArrow(bool up);
QIcon Folder();
QIcon HomeFolder();
QIcon Drive();
QIcon File();
QIcon Document();
} // namespace ViewerIcons
