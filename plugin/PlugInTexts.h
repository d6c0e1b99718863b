#pragma once
// The plug-in has a language file of its own whose numbers differ from the operating program's.
// The shared parameter model and DGS catalogue ask for texts by the operating program's numbers;
// this source answers them from the plug-in's language by the plug-in's numbers.
#include "model/ITextSource.h"
#include "shell/CLDBReader.h"

#include <string>

class PlugInTexts final : public ITextSource
{
  public:
    // `language` serves texts by the plug-in's own numbers; it must outlive this source.
    explicit PlugInTexts(const ITextSource& language) : m_language(language) {}

    // Text n by the operating program's number; a text the plug-in's file does not carry is empty.
    const std::u16string& GetText(int n) const override;

    // The plug-in's number for the operating program's text n, or -1 when it has none.
    static int PlugInNumber(int n);

  private:
    const ITextSource& m_language;
};

// The plug-in's language file by its own numbers, with the first language as fallback.
class LanguageFileTexts final : public ITextSource
{
  public:
    explicit LanguageFileTexts(const torvo::CLDBReader& file) : m_file(file) {}
    const std::u16string& GetText(int n) const override { return m_file.GetText(n); }

  private:
    const torvo::CLDBReader& m_file;
};

// Texts the interpreter itself shows, by the plug-in's numbers.
namespace PlugInText
{
constexpr int kMm = 9;
constexpr int kMicroseconds = 12;
constexpr int kDb = 13;
constexpr int kIn = 14;
constexpr int kOff = 54;
constexpr int kBelowThreshold = 83;
} // namespace PlugInText
