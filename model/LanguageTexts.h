#pragma once
// A language database as the models' text source.
#include "model/ITextSource.h"

namespace torvo
{
class CLDBReader;
}

class LanguageTexts final : public ITextSource
{
  public:
    // `language` (not owned) outlives this source.
    explicit LanguageTexts(const torvo::CLDBReader& language) : m_language(language) {}
    const std::u16string& GetText(int n) const override;

  private:
    const torvo::CLDBReader& m_language;
};
