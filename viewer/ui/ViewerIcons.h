#pragma once
// The viewer's own pictures, drawn in code: the program icon and the instrument's icon in the tree.
#include <QIcon>

namespace ViewerIcons
{
QIcon Program();
QIcon Instrument();
} // namespace ViewerIcons
