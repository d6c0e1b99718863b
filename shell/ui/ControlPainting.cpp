/*
 * Low-level pixel work for the control renderers: solid fills and lines written straight into
 * 32-bit scan lines, a gamma-correct gradient, caption shrinking and grapheme trimming, colour
 * keying and an embossed disabled look. DrawCaption shrinks with FittedFont, optionally trims, and
 * bumps a process-wide counter whenever a caption is not shown whole; CaptionCutWatch compares
 * that counter with its starting value.
 */
#include "shell/ui/ControlPainting.h"

#include "shell/ui/ControlEnvironment.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace controls
{

namespace
{

constexpr int kDotsPerMeter96 = 3780; // 96 dpi

double ToLinear(int channel)
{
    // A plain 2.2 power curve. FromLinear clamps to [0, 1] first, so interpolation overshoot
    // cannot leave the 0..255 range.
    return std::pow(channel / 255.0, 2.2);
}

int FromLinear(double value)
{
    const double c = std::pow(std::clamp(value, 0.0, 1.0), 1.0 / 2.2) * 255.0;
    return std::clamp(static_cast<int>(std::lround(c)), 0, 255);
}

} // namespace

QImage NewImage(QSize size)
{
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_RGB32);
    image.setDotsPerMeterX(kDotsPerMeter96);
    image.setDotsPerMeterY(kDotsPerMeter96);
    image.fill(0xFF000000u);
    return image;
}

void FillPixels(QImage& image, const QRect& rect, QRgb colour)
{
    // Clipping first makes out-of-image rects harmless. An empty intersection has bottom below
    // top, so nothing is written.
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line + r.left(), line + r.right() + 1, colour);
    }
}

void HLine(QImage& image, int x1, int x2, int y, QRgb colour)
{
    if (x2 < x1)
        std::swap(x1, x2);
    FillPixels(image, QRect(QPoint(x1, y), QPoint(x2, y)), colour);
}

void VLine(QImage& image, int x, int y1, int y2, QRgb colour)
{
    if (y2 < y1)
        std::swap(y1, y2);
    FillPixels(image, QRect(QPoint(x, y1), QPoint(x, y2)), colour);
}

void PenOutline(QImage& image, const QRect& outline, int penWidth, QRgb colour)
{
    if (penWidth <= 0)
        return;
    // For penWidth 3 this is 1 before and 1 after each edge; for 2 it is 1 before and 0 after, so
    // even widths lean up and left.
    const int before = penWidth / 2;
    const int after = (penWidth - 1) / 2;
    const int left = outline.x(), top = outline.y();
    // The right edge sits at x + width, one pixel beyond QRect::right(); the same holds for the
    // bottom edge.
    const int right = outline.x() + outline.width(), bottom = outline.y() + outline.height();
    const int spanLeft = left - before, spanRight = right + after;
    FillPixels(image, QRect(QPoint(spanLeft, top - before), QPoint(spanRight, top + after)), colour);
    FillPixels(image, QRect(QPoint(spanLeft, bottom - before), QPoint(spanRight, bottom + after)), colour);
    FillPixels(image, QRect(QPoint(left - before, top - before), QPoint(left + after, bottom + after)),
               colour);
    FillPixels(image, QRect(QPoint(right - before, top - before), QPoint(right + after, bottom + after)),
               colour);
}

void FillGammaGradient(QImage& image, const QRect& rect, int x0, QRgb a, int x1, QRgb b)
{
    const QRect r = rect.intersected(image.rect());
    if (r.isEmpty())
        return;
    const double ar = ToLinear(qRed(a)), ag = ToLinear(qGreen(a)), ab = ToLinear(qBlue(a));
    const double br = ToLinear(qRed(b)), bg = ToLinear(qGreen(b)), bb = ToLinear(qBlue(b));
    for (int x = r.left(); x <= r.right(); ++x) {
        // t runs from 0 at x0 to 1 at x1; equal endpoints fill everything with a. With a
        // black-to-white gradient, a midpoint at t 0.5 comes out near 186, not 128.
        const double t = x1 == x0 ? 0.0 : std::clamp(double(x - x0) / double(x1 - x0), 0.0, 1.0);
        const QRgb c = qRgb(FromLinear(ar + (br - ar) * t), FromLinear(ag + (bg - ag) * t),
                            FromLinear(ab + (bb - ab) * t));
        VLine(image, x, r.top(), r.bottom(), c);
    }
}

namespace
{
QFont Resized(const QFont& font, qreal size)
{
    QFont resized = font;
    // Keeps the font's own unit. A pixel-sized font takes the truncated integer, so a 9.5 step
    // becomes 9.
    if (font.pointSizeF() > 0)
        resized.setPointSizeF(size);
    else
        resized.setPixelSize(int(size));
    return resized;
}
} // namespace

qreal FittedSize(const QFont& font, const QString& text, qreal width)
{
    const qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : qreal(font.pixelSize());
    if (text.isEmpty() || Metrics(font).horizontalAdvance(text) <= width)
        return size;
    // Steps down by 0.5 while at or above 70 % of the start size. Size 10 tries 9.5 down to 7.0;
    // if none fits, s ends at 6.5 and 7.0 is returned.
    qreal s = size - 0.5;
    for (; s >= size * 0.7; s -= 0.5)
        if (Metrics(Resized(font, s)).horizontalAdvance(text) <= width)
            return s;
    return s + 0.5;
}

QFont FittedFont(const QFont& font, const QString& text, qreal width)
{
    const qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : qreal(font.pixelSize());
    const qreal fitted = FittedSize(font, text, width);
    // The original font comes back untouched when no shrinking was needed.
    return fitted == size ? font : Resized(font, fitted);
}

QString TrimAtCharacter(const QString& text, const QFont& font, qreal width)
{
    const QFontMetricsF fm = Metrics(font);
    if (fm.horizontalAdvance(text) <= width)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype fits = 0;
    // Grapheme boundaries keep combining marks and surrogate pairs whole, and -1 past the end
    // stops the loop. If even the first grapheme is too wide, fits stays 0 and the result is
    // empty.
    for (qsizetype pos = finder.toNextBoundary(); pos > 0; pos = finder.toNextBoundary()) {
        if (fm.horizontalAdvance(text.left(pos)) > width)
            break;
        fits = pos;
    }
    return text.left(fits);
}

namespace
{
// Counted across every control, so that a watch sees a cut wherever it happens; rendering happens
// on the user-interface thread only.
unsigned g_captionCuts = 0;
} // namespace

CaptionCutWatch::CaptionCutWatch() : m_start(g_captionCuts) {}

bool CaptionCutWatch::Cut() const
{
    return g_captionCuts != m_start;
}

void NoteCaptionCut()
{
    ++g_captionCuts;
}

void DrawCaption(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, QRgb colour,
                 Qt::Alignment alignment, bool trim)
{
    if (text.isEmpty())
        return;
    // An empty text is not a cut, but a room with no area counts as one even though nothing is
    // drawn.
    if (rect.width() <= 0 || rect.height() <= 0) {
        NoteCaptionCut();
        return;
    }
    const QFont fitted = FittedFont(font, text, rect.width());
    const QString shown = trim ? TrimAtCharacter(text, fitted, rect.width()) : text;
    // Half a pixel of slack stops rounding in the advance from counting as a cut; the clip hides
    // any real overflow.
    if (shown != text || Metrics(fitted).horizontalAdvance(shown) > rect.width() + 0.5)
        NoteCaptionCut();
    if (shown.isEmpty())
        return;
    painter.save();
    painter.setClipRect(rect);
    painter.setFont(fitted);
    painter.setPen(QColor::fromRgb(colour));
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine, shown);
    painter.restore();
}

QImage KeyTransparent(const QImage& picture, QRgb key)
{
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb rgbKey = key & 0x00FFFFFFu;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0x00FFFFFFu) == rgbKey && qAlpha(line[x]) == 255)
                line[x] = 0x000000FFu;
    }
    return out;
}

QImage Embossed(const QImage& picture)
{
    if (picture.isNull())
        return {};
    const QImage src = picture.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.width() + 1, src.height() + 1, QImage::Format_ARGB32);
    out.fill(0u);
    auto ink = [&](int x, int y) {
        const QRgb p = src.pixel(x, y);
        return qAlpha(p) >= 128 && qGray(p) < 192;
    };
    // The white pass runs before the grey one, so grey overwrites white. White survives only where
    // the pixel up and left is ink and the pixel itself is not.
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            if (ink(x, y))
                out.setPixel(x + 1, y + 1, 0xFFFFFFFFu);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            if (ink(x, y))
                out.setPixel(x, y, 0xFF808080u);
    return out;
}

} // namespace controls
