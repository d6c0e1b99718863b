#pragma once
// How wide a window must be for the desktop to show its whole title.
#include <QString>

// The width a title bar needs for `title`: the caption in a bold title font, with room for the
// window's icon and three buttons as desktops draw them. A narrower window has its title cut short.
int TitleBarWidth(const QString& title);
