/*
 * Draws one line of text centred in a box of a caller's 32-bit RGB buffer by wrapping that buffer
 * in a QImage and painting on it with QPainter, clipped to the box and elided on the right when it
 * is too wide.
 */
#include "screens/ui/AScanTextRenderer.h"

#include "screens/ui/PainterFonts.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace torvo
{

void AScanTextRenderer::DrawTextCentred(RgbImageView target, const ClipRect& box, const std::u16string& text,
                                        Rgb colour, double points, bool bold)
{
    // An absent or zero-sized buffer, or an empty box, leaves the picture untouched.
    if (!target.pixels || target.width <= 0 || target.height <= 0 || box.Empty())
        return;
    // Wraps the logic's pixels; nothing is copied.
    QImage image(reinterpret_cast<uchar*>(target.pixels), target.width, target.height,
                 static_cast<qsizetype>(target.stride) * 4, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Right and bottom are exclusive edges: a box from left 10 to right 30 is 20 pixels wide, and
    // that width is also the eliding limit.
    const QRect rect(box.left, box.top, box.right - box.left, box.bottom - box.top);
    painter.setClipRect(rect);
    const QFont font = PainterFont(m_owner, points, bold);
    painter.setFont(font);
    painter.setPen(QColor(colour.r, colour.g, colour.b));
    const QString elided =
        QFontMetrics(font).elidedText(QString::fromStdU16String(text), Qt::ElideRight, rect.width());
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, elided);
}

} // namespace torvo
