#pragma once
// Placing top-level windows by their frame, the rectangle the operator sees with its caption and
// borders, also before the window manager has said how wide that frame is.
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace controls
{

// The frame around the top-level window `w`: the window system's once it is known, else room for a
// caption and a thin border.
QMargins FrameOf(const QWidget& w);

// What the size given to PlaceCentred measures.
enum class SizeOf { Client, Frame };

// Gives `w` the size `size` (of its client area or of its frame), shrunk until the frame fits
// `area`, and moves the frame so that it is centred on `area`, never above or left of it. Once the
// window manager has framed the shown window, a frame size is kept with the real frame, and a frame
// that left `area` is pulled back onto it, once.
void PlaceCentred(QWidget& w, QSize size, const QRect& area, SizeOf of = SizeOf::Client);

} // namespace controls
