#pragma once
// The plug-in's file types and the two lists the host reads: extensions and their descriptions.
// The lists change only in Fill, which the host calls before it lets any other thread recognise
// files; Recognize, Extension and Description only read them and are safe on any thread then.
#include "link/RecordTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ITextSource;

struct PlugInFileType {
    const char* extension; // lower case, without the dot
    int descriptionText;   // number in the plug-in's language file
    int viewMode;          // 1 set-up, 2 thickness, 3 corrosion, 4/5 thickness/corrosion logger archive
    bool isRFamily;        // set-up files of the instrument's second edition
};

// What the plug-in makes of a record type: its description and how its window shows it.
constexpr PlugInFileType PlugInFileTypeOf(const records::RecordType& type)
{
    constexpr int kSetupTexts[3] = {134, 183, 182};
    constexpr int kArchiveTexts[3] = {0, 181, 180};
    const uint32_t family = FamilyNumber(type.family);
    return {type.extension, type.setup ? kSetupTexts[family] : kArchiveTexts[family],
            static_cast<int>(type.setup ? family + 1 : family + 3), type.secondEdition};
}

// The plug-in's file types are the record types, numbered in their table's order.
inline constexpr std::array<PlugInFileType, records::kRecordTypes.size()> kPlugInFileTypes = [] {
    std::array<PlugInFileType, records::kRecordTypes.size()> types{};
    for (size_t i = 0; i < types.size(); ++i)
        types[i] = PlugInFileTypeOf(records::kRecordTypes[i]);
    return types;
}();

class PlugInFileTypeList
{
  public:
    // Refills the extensions; the descriptions too when `language` is given, else leaves them empty.
    void Fill(const ITextSource* language);
    void Clear();

    int Count() const { return static_cast<int>(m_extensions.size()); }
    // nullptr for a type outside the list (or without a description).
    const char16_t* Extension(int type) const;
    const char16_t* Description(int type) const;

    // The type whose extension equals the text after the path's last '.', lower-cased; -1 for none.
    // Only the name is looked at, never the file.
    int Recognize(std::u16string_view path) const;

  private:
    std::vector<std::u16string> m_extensions;
    std::vector<std::u16string> m_descriptions;
};
