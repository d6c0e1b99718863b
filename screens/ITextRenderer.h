#pragma once
// Glyphs for the painter's big-text overlay. The logic composes the overlay picture itself and
// asks this interface only to put the text into it, so it stays free of any toolkit.
#include "screens/AScanPalette.h"
#include "screens/AScanView.h"

#include <cstdint>
#include <string>

namespace torvo
{

// 32-bit pixels 0xFFRRGGBB, rows top-down, `stride` pixels per row.
struct RgbImageView {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

class ITextRenderer
{
  public:
    virtual ~ITextRenderer() = default;
    // One line centred both ways in `box`, clipped to it, an ellipsis where it does not fit;
    // anti-aliased over what the box holds.
    virtual void DrawTextCentred(RgbImageView target, const ClipRect& box, const std::u16string& text,
                                 Rgb colour, double points, bool bold) = 0;
};

} // namespace torvo
