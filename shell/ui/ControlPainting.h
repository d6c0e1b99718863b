#pragma once
// Pixel helpers shared by the render functions of the owner-drawn controls. Everything here is a
// pure function of its arguments; the controls call them only when their pictures are rebuilt.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

class QPainter;

namespace controls
{

// Room between the frame of a black text box and a text set against the box's left edge.
inline constexpr int kBoxTextInset = 4;

// Which of a button's cached faces a picture is.
enum class ButtonState { Normal, Pressed, Disabled };

// A 24-bit-style picture (no alpha) of `size` at 96 dpi, filled black; null when size is empty.
QImage NewImage(QSize size);

// Fills the pixels of `rect` (clipped to the image).
void FillPixels(QImage& image, const QRect& rect, QRgb colour);
// 1-pixel lines with both end points drawn, clipped to the image.
void HLine(QImage& image, int x1, int x2, int y, QRgb colour);
void VLine(QImage& image, int x, int y1, int y2, QRgb colour);
// The outline of (x, y, width, height) drawn with a square pen `penWidth` pixels wide, centred on
// the outline: each edge at coordinate c covers c - penWidth / 2 .. c + (penWidth - 1) / 2.
void PenOutline(QImage& image, const QRect& outline, int penWidth, QRgb colour);

// Fills `rect` column by column with a horizontal gradient from colour `a` at x `x0` to colour `b`
// at x `x1`, interpolated in linear light (gamma 2.2) and clamped outside [x0, x1].
void FillGammaGradient(QImage& image, const QRect& rect, int x0, QRgb a, int x1, QRgb b);

// `font`, made smaller (down to 70 % of its size) where `text` would not fit in `width` otherwise:
// a caption shown whole in a slightly smaller face reads better than one cut off.
QFont FittedFont(const QFont& font, const QString& text, qreal width);
// The size (in the font's own unit, points or pixels) FittedFont gives `text`.
qreal FittedSize(const QFont& font, const QString& text, qreal width);

// The longest leading run of whole characters of `text` that fits in `width` pixels.
QString TrimAtCharacter(const QString& text, const QFont& font, qreal width);

// Draws `text` on one line in `rect`, clipped to it. With `trim` the text is first cut to the whole
// characters that fit. Never wraps. A text too wide for `font` is drawn smaller first (FittedFont);
// one that still does not fit whole is noted (CaptionCutWatch).
void DrawCaption(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, QRgb colour,
                 Qt::Alignment alignment, bool trim);

// Whether the captions drawn while it lives were all shown whole: a control renders within one and
// keeps the answer, so that it can tell when it cut its text (a caption too long for the language).
class CaptionCutWatch
{
  public:
    CaptionCutWatch();
    bool Cut() const;

  private:
    unsigned m_start;
};
// Notes one caption that was trimmed, elided or drawn wider than its room.
void NoteCaptionCut();

// `picture` with every pixel of exactly `key` (alpha ignored) made fully transparent.
QImage KeyTransparent(const QImage& picture, QRgb key);

// The embossed grey look of a disabled picture: every ink pixel (opaque and not near white) is
// drawn white one pixel right and down, then grey in place; everything else is transparent.
// The result is one pixel wider and higher than `picture`.
QImage Embossed(const QImage& picture);

} // namespace controls
