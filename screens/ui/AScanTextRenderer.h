#pragma once
// Text for the painter's overlay, drawn with QPainter straight into the logic's RGB picture.
#include "screens/ITextRenderer.h"

namespace torvo
{

class AScanTextRenderer : public ITextRenderer
{
  public:
    void DrawTextCentred(RgbImageView target, const ClipRect& box, const std::u16string& text, Rgb colour,
                         double points, bool bold) override;
};

} // namespace torvo
