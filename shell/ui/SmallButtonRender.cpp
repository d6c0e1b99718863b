/*
 * Renders a small button face in two passes. The background is filled first: either flat, with
 * three pressed styles, or two gradient halves. The icon and caption are then painted over it.
 * While pressed, the content moves one pixel right and down. A caption wider than the inner width
 * is laid out from the left instead of centred. A disabled face shows an embossed icon and a grey
 * caption.
 */
#include "shell/ui/SmallButtonRender.h"

#include "shell/AppFunctions.h"
#include "shell/ui/ControlEnvironment.h"

#include <QPainter>

namespace controls
{

using namespace small_button;

namespace
{

void DrawIcon(QPainter& painter, const SmallButtonLook& look, int x, int y, bool enabled)
{
    if (look.icon.isNull())
        return;
    // A large icon fills 64 x 64; any other is drawn at its own size, at most the system icon size,
    // so that a small icon stays small beside its caption.
    QImage icon = look.icon;
    // A large icon is forced to exactly 64 x 64, even if that stretches it. A small icon is only
    // ever shrunk, and keeps its aspect ratio, so a 48 x 24 icon becomes 32 x 16.
    if (look.largeIcon && icon.size() != QSize(kLargeIconSize, kLargeIconSize))
        icon = icon.scaled(kLargeIconSize, kLargeIconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    else if (!look.largeIcon && (icon.width() > kSystemIconSize || icon.height() > kSystemIconSize))
        icon = icon.scaled(kSystemIconSize, kSystemIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (enabled)
        painter.drawImage(QPoint(x, y), icon);
    else
        painter.drawImage(QPoint(x, y), Embossed(icon));
}

void DrawContent(QPainter& painter, const SmallButtonLook& look, QSize size, const QString& text,
                 bool enabled, bool pressed, const QFont& font)
{
    const int w = size.width(), h = size.height();
    const bool p = enabled && pressed;
    // The caption is grey when disabled. It is navy when released, and also when pressed in style
    // 1, where the face is yellow. On every other pressed face it is yellow.
    const QRgb colour = !enabled ? kGrey : !p ? kNavy : (look.pressedStyle == 1 ? kNavy : kYellow);
    const QFontMetricsF fm = Metrics(font);

    if (look.icon.isNull()) {
        if (text.isEmpty())
            return;
        const qreal textWidth = fm.horizontalAdvance(text);
        // The inner width is w - 6. On a 100-pixel face, a caption 120 pixels wide goes into a
        // left-aligned box starting at x 3 and 94 wide, instead of a centred one.
        if (w - 6 < textWidth) {
            const QRectF box = p ? QRectF(4, 4, w - 7, h - 6) : QRectF(3, 2, w - 6, h - 4);
            DrawCaption(painter, box, text, font, colour, Qt::AlignLeft | Qt::AlignVCenter, true);
        } else {
            const QRectF box = p ? QRectF(4, 4, w - 6, h - 6) : QRectF(2, 2, w - 4, h - 4);
            DrawCaption(painter, box, text, font, colour, Qt::AlignCenter, false);
        }
        return;
    }

    if (text.isEmpty()) {
        // The icon is placed using iconWidth and iconHeight, not the size it is drawn at. If the
        // two differ, the icon is off centre.
        int x = (w - look.iconWidth) / 2, y = (h - look.iconHeight) / 2;
        if (p) {
            ++x;
            ++y;
        }
        DrawIcon(painter, look, x, y, enabled);
        return;
    }

    // Icon above caption, centred vertically as one block.
    const qreal textWidth = fm.horizontalAdvance(text);
    const qreal textHeight = fm.height();
    int x = (w - look.iconWidth) / 2;
    // The icon and one text line are centred together. With h 80, a 32-high icon and a 16-high
    // line, the icon's top is (80 - 16 - 32) / 2 = 16 and the caption's top is 48.
    int top = torvo::RoundHalfAway((h - textHeight - look.iconHeight) * 0.5);
    if (p) {
        ++x;
        ++top;
    }
    const qreal captionY = top + look.iconHeight;
    DrawIcon(painter, look, x, top, enabled);
    if (w - 6 < textWidth) {
        const QRectF box =
            p ? QRectF(4, captionY, w - 7, textHeight) : QRectF(3, captionY, w - 6, textHeight);
        DrawCaption(painter, box, text, font, colour, Qt::AlignLeft | Qt::AlignTop, true);
    } else {
        const QRectF box =
            p ? QRectF(4, captionY, w - 6, textHeight) : QRectF(2, captionY, w - 4, textHeight);
        DrawCaption(painter, box, text, font, colour, Qt::AlignHCenter | Qt::AlignTop, false);
    }
}

// The frame colour is kept on the outer one-pixel ring. Only the inside rectangle changes with the
// state and the pressed style.
void FlatFace(QImage& image, ButtonState state, int pressedStyle)
{
    const int w = image.width(), h = image.height();
    image.fill(kFrame);
    const QRect inner(1, 1, w - 2, h - 2);
    if (state != ButtonState::Pressed) {
        FillPixels(image, inner, kFlatFace);
        return;
    }
    switch (pressedStyle) {
    case 1:
        FillPixels(image, inner, kYellow);
        break;
    case 2:
        FillPixels(image, inner, kFlatFace);
        PenOutline(image, QRect(3, 3, w - 6, h - 6), 5, kRed);
        break;
    // Any pressed style other than 1 or 2, including 0, gives the grey face.
    default:
        FillPixels(image, inner, kPressedGrey);
        break;
    }
}

// The inside is split at g = w / 2. The two halves are filled with gamma gradients that meet in
// the middle colour near x = g. A one-pixel ring inside the frame separates them from it, and a
// pressed face uses the darker ring and end colours.
void GradientFace(QImage& image, ButtonState state)
{
    const int w = image.width(), h = image.height();
    const int g = w / 2;
    const bool pressed = state == ButtonState::Pressed;
    image.fill(kFrame);
    FillPixels(image, QRect(1, 1, w - 2, h - 2), pressed ? kRingPressed : kRingNormal);
    const QRgb left = pressed ? kGradPressedEnds : kGradLeft;
    const QRgb middle = pressed ? kGradPressedMiddle : kGradMiddle;
    const QRgb right = pressed ? kGradPressedEnds : kGradRight;
    FillGammaGradient(image, QRect(2, 2, g - 1, h - 4), 1, left, g + 1, middle);
    FillGammaGradient(image, QRect(g, 2, w - g - 2, h - 4), g - 1, middle, w - 1, right);
}

} // namespace

QImage RenderSmallButton(const SmallButtonLook& look, QSize size, const QString& text, ButtonState state,
                         const QFont& font)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    // The gradient look ignores pressedStyle. Its pressed face is always the darker gradient.
    if (look.gradient)
        GradientFace(image, state);
    else
        FlatFace(image, state, look.pressedStyle);
    QPainter painter(&image);
    // Content is shifted only for the Pressed state. A Disabled button gets grey content that is
    // never shifted.
    DrawContent(painter, look, size, text, state != ButtonState::Disabled, state == ButtonState::Pressed,
                font);
    return image;
}

} // namespace controls
