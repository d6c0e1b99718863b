#pragma once
// Text widths for logic that lays text out without a window. The window layer implements it over its
// fonts (sized in pixels at 96 dpi); results are in pixels.
#include <string_view>

namespace torvo
{

struct TextFont {
    int family = 0;       // the current language's font family 0, 1 or 2
    float points = 10.0f; // size in points
    bool bold = false;
};

struct TextBounds {
    float x = 0, y = 0, width = 0, height = 0;
};

struct TextRegion {
    float right = 0;    // right edge of the measured characters, trailing spaces included
    float bottom = 0;   // bottom edge of the line
    float baseline = 0; // bottom minus the font's descent
};

class ITextMeasurer
{
  public:
    virtual ~ITextMeasurer() = default;
    // The box of the whole text drawn from (0, 0), one line per "\n".
    virtual TextBounds MeasureTypographic(std::u16string_view text, const TextFont& font) const = 0;
    // The box of the characters on one unwrapped line.
    virtual TextRegion MeasureRegion(std::u16string_view text, const TextFont& font) const = 0;
};

} // namespace torvo
