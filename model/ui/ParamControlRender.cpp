/*
 * Computes where the parameter control's text area and three buttons lie, and paints its images
 * from that geometry. The layout comes first; the background is painted on an image of the
 * layout's size, and each face is a copy of that background with the same layout's text area
 * repainted. DrawLine draws the name, step and value texts, each in a font fitted and elided to
 * its box. The compact look also picks its colours by `highlight`: black text on a yellow
 * gradient, or yellow text on black.
 */
#include "model/ui/ParamControlRender.h"

#include "shell/AppFunctions.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ControlPainting.h"

#include <QPainter>
#include <algorithm>

namespace controls
{

using namespace param_control;

namespace
{

// Every fraction in this file goes through this one helper: button sizes, header height, step
// width and gradient channels.
int Round(double x)
{
    return torvo::RoundHalfAway(x);
}

// One line, vertically centred, cut with an ellipsis where it does not fit, clipped to `rect`.
void DrawLine(QPainter& painter, const QRect& rect, const QString& text, const QFont& font, QRgb colour,
              Qt::Alignment horizontal)
{
    // An empty box or text draws nothing, so a control too narrow for its buttons leaves no stray
    // marks.
    if (rect.width() <= 0 || rect.height() <= 0 || text.isEmpty())
        return;
    const QFont fitted = FittedFont(font, text, rect.width());
    const QString shown = Metrics(fitted).elidedText(text, Qt::ElideRight, rect.width());
    // Only an elided text is reported; a text that fits after fitting the font is not.
    if (shown != text)
        NoteCaptionCut();
    // The clip, font and pen are restored so that the next DrawLine on the same painter starts
    // clean.
    painter.save();
    painter.setClipRect(rect);
    painter.setFont(fitted);
    painter.setPen(QColor::fromRgb(colour));
    painter.drawText(QRectF(rect), int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), shown);
    painter.restore();
}

// Rows `top` .. `bottom` of columns x .. x + width - 1, from `from` at the top row to `to` at the bottom row.
void FillVerticalGradient(QImage& image, int x, int width, int top, int bottom, QRgb from, QRgb to)
{
    const int rows = bottom - top + 1;
    for (int y = top; y <= bottom; ++y) {
        // t runs from 0 on the top row to 1 on the bottom row; a single row gets t = 0, which
        // avoids a division by zero. For rows 0..2, t is 0, 0.5 and 1.
        const double t = rows > 1 ? double(y - top) / (rows - 1) : 0.0;
        auto mix = [t](int a, int b) { return Round(a + (b - a) * t); };
        const QRgb c =
            qRgb(mix(qRed(from), qRed(to)), mix(qGreen(from), qGreen(to)), mix(qBlue(from), qBlue(to)));
        FillPixels(image, QRect(x, y, width, 1), c);
    }
}

} // namespace

ParamControlLayout ComputeParamControlLayout(QSize size, ParamControlLook look, bool resized)
{
    ParamControlLayout l;
    l.size = size;
    const int w = size.width(), h = size.height();
    // In the full look the buttons have fixed widths from the right edge. At w = 800 the up button
    // starts at 698, step at 603 and down at 501, so textWidth is 501.
    if (!look.compact) {
        l.up = QRect(w - kFullUpWidth, 0, kFullUpWidth, h);
        l.step = QRect(l.up.left() - kFullStepWidth, 0, kFullStepWidth, h);
        l.down = QRect(l.step.left() - kFullDownWidth, 0, kFullDownWidth, h);
        l.textWidth = l.down.left();
        l.headerHeight = Round(h * 0.4);
        l.top = 0;
        return l;
    }
    l.top = look.topLine ? 1 : 0;
    const int buttonHeight = h - 1 - l.top;
    // Example with h = 30, no top line, not resized: buttonHeight is 29, b = Round(29 * 0.84) = 24
    // and a = Round(25 * 0.3 / 0.35) = 21.
    const int b = Round((h - 1) * (resized ? 0.87 : 0.84));
    const int a = Round((b + 1) * 0.3 / 0.35);
    // Adjacent buttons overlap by one pixel.
    l.up = QRect(w - b - 1, l.top, b + 1, buttonHeight);
    l.step = QRect(w - b - a, l.top, a, buttonHeight);
    // With w = 200 and the numbers above, up spans 175..199, step 155..175 and down 131..155. Each
    // button shares its edge column with its neighbour, and textWidth becomes 131. The header
    // height is then Round(29 * 0.4) = 12.
    l.down = QRect(w - b - a + 1 - (b + 1), l.top, b + 1, buttonHeight);
    l.textWidth = l.down.left();
    l.headerHeight = Round((h - 1 - l.top) * 0.4);
    return l;
}

QImage RenderParamControlBackground(const ParamControlLayout& layout, ParamControlLook look)
{
    // A null image, as from an empty size, is returned as it is, with nothing painted.
    QImage image = NewImage(layout.size);
    if (image.isNull())
        return image;
    const int w = layout.size.width(), h = layout.size.height();
    const int tw = layout.textWidth;
    if (look.compact) {
        image.fill(kPageBackground);
        // The black area ends at column w - 2 and row h - 2. The last column and row keep the page
        // colour, and the green lines at the bottom (and top) cover only the text area.
        FillPixels(image, QRect(QPoint(0, layout.top), QPoint(w - 2, h - 2)), kBlack);
        if (tw > 0) {
            HLine(image, 0, tw - 1, h - 1, kGreen);
            if (look.topLine)
                HLine(image, 0, tw - 1, 0, kGreen);
        }
        return image;
    }
    image.fill(kBlack);
    // The frame needs at least three rows so that its top row 1 and bottom row h - 2 are distinct.
    if (tw > 0 && h > 2) {
        const QRect frame(QPoint(0, 1), QPoint(tw - 1, h - 2));
        HLine(image, frame.left(), frame.right(), frame.top(), kWhite);
        HLine(image, frame.left(), frame.right(), frame.bottom(), kWhite);
        VLine(image, frame.left(), frame.top(), frame.bottom(), kWhite);
        VLine(image, frame.right(), frame.top(), frame.bottom(), kWhite);
    }
    return image;
}

QImage RenderParamControlFace(const QImage& background, const ParamControlLayout& layout,
                              ParamControlLook look, const ParamControlTexts* texts, bool highlight,
                              const QString& face)
{
    // The face works on a copy, so the one background can serve every later face. Null texts give
    // that copy unchanged.
    QImage image = background.copy();
    if (image.isNull() || !texts)
        return image;
    const int w = layout.size.width(), h = layout.size.height();
    const int tw = layout.textWidth, hh = layout.headerHeight;
    const float textPoints = look.compact ? kCompactTextPoints : kFullTextPoints;
    const float valuePoints = look.compact ? kCompactValuePoints : kFullValuePoints;
    const QFont textFont = MakeFont(face, textPoints, look.compact ? kFontBold : 0);
    const QFont valueFont = MakeFont(face, valuePoints, kFontBold);

    QRgb nameColour = kYellow, stepColour = kWhite, valueColour = kWhite;
    if (look.compact) {
        const int top = layout.top, bottom = h - 2;
        if (highlight) {
            // Both compact branches repaint columns 0..w - 3 and rows top..h - 2, one with the
            // gradient and one with black.
            FillVerticalGradient(image, 0, w - 2, top, bottom, kYellow, kDarkYellow);
            nameColour = stepColour = valueColour = kBlack;
        } else {
            FillPixels(image, QRect(QPoint(0, top), QPoint(w - 3, bottom)), kBlack);
            nameColour = stepColour = valueColour = kYellow;
        }
    } else {
        // This clears only the inside of the white frame, columns 1..tw - 2 and rows 2..h - 3, so
        // the frame itself stays.
        FillPixels(image, QRect(1, 2, tw - 2, h - 4), kBlack);
    }

    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    int s = 0;
    if (texts->hasStepChoice)
        s = Round(Metrics(textFont).horizontalAdvance(texts->step) + 4);
    if (look.compact) {
        if (texts->hasStepChoice)
            DrawLine(painter, QRect(0, 1, s, hh), texts->step, textFont, stepColour, Qt::AlignHCenter);
        // In the compact look the step sits at the left of the header and the name centres in what
        // is left. The value fills the rows below the header.
        DrawLine(painter, QRect(s, 1, tw - s, hh), texts->name, textFont, nameColour, Qt::AlignHCenter);
        DrawLine(painter, QRect(0, hh + 1, tw, h - hh - 2), texts->value, valueFont, valueColour,
                 Qt::AlignHCenter);
    } else {
        if (texts->hasStepChoice)
            DrawLine(painter, QRect(tw - s - 1, 2, s, hh - 3), texts->step, textFont, stepColour,
                     Qt::AlignHCenter);
        DrawLine(painter, QRect(kBoxTextInset, 2, tw - s - 1 - kBoxTextInset, hh - 2), texts->name, textFont,
                 nameColour, Qt::AlignLeft);
        DrawLine(painter, QRect(1, hh + 1, tw - 2, h - hh - 2), texts->value, valueFont, valueColour,
                 Qt::AlignHCenter);
    }
    return image;
}

} // namespace controls
