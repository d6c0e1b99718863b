#pragma once
// Texts of the current language by number (parameter names, units, list items).
#include <string>

class ITextSource
{
  public:
    virtual ~ITextSource() = default;
    // Text n of the current language, else of the first language, else an empty text. The
    // reference stays valid until the language changes.
    virtual const std::u16string& GetText(int n) const = 0;
};
