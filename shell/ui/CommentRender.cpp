#include "shell/ui/CommentRender.h"

#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ControlPainting.h"

#include <QPainter>
#include <cmath>

namespace controls
{

using namespace comment;

QSize CommentSize(const QString& text, const QFont& font)
{
    const QFontMetricsF fm = Metrics(font);
    const int cx = static_cast<int>(std::ceil(fm.horizontalAdvance(text)));
    const int cy = static_cast<int>(std::ceil(fm.height()));
    return QSize(cx + 50, cy + 30);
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
    DrawCaption(painter, QRectF(0, 0, w, h), text, font, kNavy, Qt::AlignCenter, false);
    return image;
}

} // namespace controls
