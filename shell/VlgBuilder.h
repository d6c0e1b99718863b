#pragma once
// Builds language database files (.vlg) from text tables, one table per language:
//
//   # comment lines and blank lines are ignored
//   @charset 0                 optional, default 0
//   @face0 Liberation Sans     font faces 0, 1 and 2, all three required
//   0<TAB>English              text 0: the language's name (required)
//   12<TAB>Some text           number, one TAB, UTF-8 text; escapes \n \t \\ ; numbers unique
//
// T is the highest number over all tables; numbers a table lacks are empty texts; no icons.
#include "shell/CLDBReader.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace torvo
{

class VlgBuilder
{
  public:
    struct Language {
        uint32_t charset = 0;
        std::array<std::u16string, 3> faces;
        std::map<uint32_t, std::u16string> texts; // number -> text
    };

    // Parses one table and appends its language (the first added is the fallback language). On bad
    // input returns false and Error() tells "file:line: what".
    bool AddTable(std::string_view content, const std::string& fileName);
    // Appends a language as it stands; false when a face or text is too long for the format or a
    // number exceeds CLDBReader::kMaxTextNumber.
    bool AddLanguage(Language language);

    const std::string& Error() const { return m_error; }
    size_t LanguageCount() const { return m_languages.size(); }

    // The file image; empty when no language was added or the result would exceed what readers
    // accept (CLDBReader::kMaxFileSize, 65535 languages).
    std::vector<uint8_t> Build() const;

  private:
    bool Fail(const std::string& file, size_t line, const std::string& what);

    std::vector<Language> m_languages;
    std::string m_error;
};

} // namespace torvo
