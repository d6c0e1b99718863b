#pragma once
// Text for the painter's overlay, drawn with QPainter straight into the logic's RGB picture.
#include "screens/ITextRenderer.h"

class QWidget;

namespace torvo
{

class AScanTextRenderer : public ITextRenderer
{
  public:
    // Text is set in the painter's face for `owner`, the widget that shows the picture.
    explicit AScanTextRenderer(const QWidget* owner) : m_owner(owner) {}
    void DrawTextCentred(RgbImageView target, const ClipRect& box, const std::u16string& text, Rgb colour,
                         double points, bool bold) override;

  private:
    const QWidget* m_owner;
};

} // namespace torvo
