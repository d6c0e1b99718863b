#include "shell/ui/LargeButtonRender.h"

#include <QPainter>

namespace controls
{

using namespace large_button;

namespace
{

// Coordinates as offsets: {base, delta} where base 0 is the origin and 1 is the far edge (w or h).
struct Coord {
    int fromFar;
    int delta;
    int Resolve(int extent) const { return fromFar ? extent + delta : delta; }
};

struct Line {
    Coord x1, y1, x2, y2;
    bool dark;
    bool outer;
};

// The raised bevel, drawn in order; later lines overwrite earlier ones.
constexpr Line kBevel[] = {
    {{0, 0}, {0, 0}, {1, 0}, {0, 0}, false, true},   // (0, 0) - (w, 0)
    {{0, 0}, {0, 0}, {0, 0}, {1, 0}, false, true},   // (0, 0) - (0, h)
    {{0, 1}, {0, 1}, {1, -2}, {0, 1}, false, false}, // (1, 1) - (w-2, 1)
    {{0, 1}, {0, 1}, {0, 1}, {1, -2}, false, false}, // (1, 1) - (1, h-2)
    {{0, 2}, {0, 2}, {1, -3}, {0, 2}, false, false}, // (2, 2) - (w-3, 2)
    {{0, 2}, {0, 2}, {0, 2}, {1, -3}, false, false}, // (2, 2) - (2, h-3)
    {{1, -1}, {0, 1}, {1, -1}, {1, 0}, true, true},  // (w-1, 1) - (w-1, h)
    {{0, 1}, {1, -1}, {1, 0}, {1, -1}, true, true},  // (1, h-1) - (w, h-1)
    {{1, -2}, {0, 2}, {1, -2}, {1, 0}, true, false}, // (w-2, 2) - (w-2, h)
    {{1, -3}, {0, 3}, {1, -3}, {1, 0}, true, false}, // (w-3, 3) - (w-3, h)
    {{0, 2}, {1, -2}, {1, 0}, {1, -2}, true, false}, // (2, h-2) - (w, h-2)
    {{0, 3}, {1, -3}, {1, 0}, {1, -3}, true, false}, // (3, h-3) - (w, h-3)
};

void DrawBevel(QImage& image, bool navyOuter)
{
    const int w = image.width(), h = image.height();
    for (const Line& l : kBevel) {
        const QRgb colour = (l.outer && navyOuter) ? kNavy : (l.dark ? kDark : kLight);
        const int x1 = l.x1.Resolve(w), y1 = l.y1.Resolve(h), x2 = l.x2.Resolve(w), y2 = l.y2.Resolve(h);
        if (y1 == y2)
            HLine(image, x1, x2, y1, colour);
        else
            VLine(image, x1, y1, y2, colour);
    }
}

void DrawPicture(QPainter& painter, const LargeButtonLook& look, QSize size, ButtonState state)
{
    // Centred in the client area shrunk by 6 on every side; integer halves truncate toward zero.
    const int left = 6, top = 6, right = size.width() - 6, bottom = size.height() - 6;
    if (state == ButtonState::Disabled) {
        if (look.disabledPicture.isNull())
            return;
        const QImage& pic = look.disabledPicture;
        const int x = left + (right - pic.width() - left) / 2;
        const int y = top + (bottom - pic.height() - top) / 2;
        painter.drawImage(QPoint(x, y), Embossed(pic));
        return;
    }
    const QImage& pic = look.picture;
    int x = left + (right - pic.width() - left) / 2;
    int y = top + (bottom - pic.height() - top) / 2;
    if (state == ButtonState::Pressed) {
        ++x;
        ++y;
    }
    painter.drawImage(QPoint(x, y), KeyTransparent(pic, look.keyColour));
}

} // namespace

QImage RenderLargeButton(const LargeButtonLook& look, QSize size, const QString& text, ButtonState state,
                         const QFont& font)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    const int w = size.width(), h = size.height();
    image.fill(state == ButtonState::Normal    ? kFaceNormal
               : state == ButtonState::Pressed ? kFacePressed
                                               : kFaceDisabled);
    DrawBevel(image, look.classic && state == ButtonState::Normal);

    QPainter painter(&image);
    if (!look.picture.isNull()) {
        DrawPicture(painter, look, size, state);
        return image;
    }
    const QRgb colour = state == ButtonState::Normal    ? kNavy
                        : state == ButtonState::Pressed ? kCaptionPressed
                                                        : kCaptionDisabled;
    // The pressed caption moves one pixel right and down; its box shrinks by two.
    const QRectF box =
        state == ButtonState::Pressed ? QRectF(8, 8, w - 14, h - 14) : QRectF(6, 6, w - 12, h - 12);
    DrawCaption(painter, box, text, font, colour, Qt::AlignCenter, true);
    return image;
}

} // namespace controls
