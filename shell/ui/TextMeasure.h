#pragma once
// Text measurement for window classes. Fonts are sized in pixels at a fixed 96 dpi
// (px = pt * 96 / 72, whole pixels), so layouts do not depend on the screen.
#include "shell/ITextMeasurer.h"

#include <QFont>
#include <QString>

namespace torvo
{

// A font of `family` at `points`, sized in whole pixels at 96 dpi.
QFont MakePixelFont(const QString& family, float points, bool bold = false);

// The box of the whole text drawn from (0, 0) with `font`, one line per "\n", no width limit.
TextBounds MeasureTextTypographic(const QString& text, const QFont& font);

// The box of the characters of an unwrapped text, trailing spaces included: its right and bottom
// edges and the baseline (bottom minus the font's descent). Each output is filled only when given.
void MeasureTextRegion(const QString& text, const QFont& font, float* right, float* bottom, float* baseline);

} // namespace torvo
