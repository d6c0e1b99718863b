#pragma once
// ITextMeasurer over Qt fonts, taking font families 0..2 from the current language's face names.
#include "shell/ITextMeasurer.h"

namespace torvo
{

class CLDBReader;

class QtTextMeasurer : public ITextMeasurer
{
  public:
    // `languages` is not owned and outlives the measurer.
    explicit QtTextMeasurer(const CLDBReader& languages);

    TextBounds MeasureTypographic(std::u16string_view text, const TextFont& font) const override;
    TextRegion MeasureRegion(std::u16string_view text, const TextFont& font) const override;

  private:
    const CLDBReader& m_languages;
};

} // namespace torvo
