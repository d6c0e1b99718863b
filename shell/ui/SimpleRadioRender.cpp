/*
 * Paints one picture of the choice control on a black image: a square box outline, an optional
 * filled mark inside it, and the caption to its right, in white when enabled or grey when not.
 */
#include "shell/ui/SimpleRadioRender.h"

#include "shell/ui/ControlPainting.h"

#include <QPainter>

namespace controls
{

using namespace simple_radio;

QImage RenderSimpleRadio(QSize size, const QString& text, bool enabled, bool selected, const QFont& font)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    const int w = size.width(), h = size.height();
    const QRgb ink = enabled ? kEnabled : kDisabled;
    image.fill(kBackground);
    PenOutline(image, QRect(1, 1, h - 3, h - 3), kPenWidth, ink);
    // The mark is inset 6 pixels. At a height of 24 the box spans 1 to 21 and the mark is a 12 x
    // 12 square from 6 to 17.
    if (selected)
        FillPixels(image, QRect(6, 6, h - 12, h - 12), ink);
    QPainter painter(&image);
    DrawCaption(painter, QRectF(h + 3, 0, w - (h + 3), h), text, font, ink, Qt::AlignLeft | Qt::AlignVCenter,
                true);
    return image;
}

} // namespace controls
