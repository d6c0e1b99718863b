/*
 * Measures and paints the notice box. CommentSize derives the box from the widest line and the
 * rounded-up line height. RenderComment fills an image of that size, draws the inset frame and
 * lays out one row per line. Both split on newlines and use the same Metrics and ceil, so the rows
 * drawn match the height reserved.
 */
#include "shell/ui/CommentRender.h"

#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ControlPainting.h"

#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace controls
{

using namespace comment;

QSize CommentSize(const QString& text, const QFont& font)
{
    const QFontMetricsF fm = Metrics(font);
    const QStringList lines = text.split(QLatin1Char('\n'));
    qreal widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, fm.horizontalAdvance(line));
    // Rounded up so no line is clipped. For example, a widest line of 30.2 and a height of 14.3
    // give 31 and 15, so two lines make an 81 x 60 box.
    const int cx = static_cast<int>(std::ceil(widest));
    const int cy = static_cast<int>(std::ceil(fm.height()));
    return QSize(cx + 50, cy * int(lines.size()) + 30);
}

QImage RenderComment(const QString& text, const QFont& font)
{
    const QSize size = CommentSize(text, font);
    QImage image = NewImage(size);
    const int w = size.width(), h = size.height();
    image.fill(kFace);
    FillPixels(image, QRect(4, 4, w - 8, 1), kNavy);
    FillPixels(image, QRect(4, h - 5, w - 8, 1), kNavy);
    FillPixels(image, QRect(4, 4, 1, h - 8), kNavy);
    FillPixels(image, QRect(w - 5, 4, 1, h - 8), kNavy);
    QPainter painter(&image);
    // Each line centred in its own row; one line is centred in the whole box.
    const QStringList lines = text.split(QLatin1Char('\n'));
    const qreal row = std::ceil(Metrics(font).height());
    // In that 60-high box the two 15-pixel rows start at 15 and 30. An empty text is one empty
    // line, which DrawCaption skips.
    const qreal top = (h - row * qreal(lines.size())) / 2;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRectF rect = lines.size() == 1 ? QRectF(0, 0, w, h) : QRectF(0, top + row * qreal(i), w, row);
        DrawCaption(painter, rect, lines[i], font, kNavy, Qt::AlignCenter, false);
    }
    return image;
}

} // namespace controls
