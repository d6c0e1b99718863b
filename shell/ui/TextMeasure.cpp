/*
 * Builds fonts sized in whole pixels and measures text with Qt's floating-point metrics. Each box
 * it returns is anchored at the origin.
 */
#include "shell/ui/TextMeasure.h"

#include "shell/AppFunctions.h"

#include <QFontMetricsF>

namespace torvo
{

QFont MakePixelFont(const QString& family, float points, bool bold)
{
    QFont font(family);
    const float px = ConvertLength(points, GraphicsResolution{}, UnitPoint, UnitPixel, true);
    // Rounding half away from zero and then clamping to at least 1 keeps tiny sizes valid. For
    // example, 12 pt gives 16 px, and 0.3 pt gives 0.4 px, which rounds to 0 and is raised to 1.
    font.setPixelSize(std::max(1, RoundHalfAway(px)));
    font.setBold(bold);
    return font;
}

TextBounds MeasureTextTypographic(const QString& text, const QFont& font)
{
    const QFontMetricsF fm(font);
    // The 1e6 square acts as an unlimited layout area, so only explicit newlines break the text
    // into lines.
    const QRectF r = fm.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, text);
    return {float(r.x()), float(r.y()), float(r.width()), float(r.height())};
}

void MeasureTextRegion(const QString& text, const QFont& font, float* right, float* bottom, float* baseline)
{
    const QFontMetricsF fm(font);
    QRectF r;
    // An empty text leaves r as an all-zero rectangle. Right and bottom then come out as 0, and
    // the baseline as minus the descent.
    if (!text.isEmpty())
        r = fm.boundingRect(QRectF(0, 0, 1e6, 1e6),
                            Qt::AlignLeft | Qt::AlignTop | Qt::TextIncludeTrailingSpaces, text);
    const float b = float(r.y() + r.height());
    if (right)
        *right = float(r.x() + r.width());
    if (bottom)
        *bottom = b;
    if (baseline)
        *baseline = b - float(fm.descent());
}

} // namespace torvo
