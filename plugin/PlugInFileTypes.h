#pragma once
// The plug-in's file types and the two lists the host reads: extensions and their descriptions.
// The lists change only in Fill, which the host calls before it lets any other thread recognise
// files; Recognize, Extension and Description only read them and are safe on any thread then.
#include <array>
#include <string>
#include <string_view>
#include <vector>

class ITextSource;

struct PlugInFileType {
    const char16_t* extension; // lower case, without the dot
    int descriptionText;       // number in the plug-in's language file
    int viewMode;              // 1 set-up, 2 thickness, 3 corrosion, 4/5 thickness/corrosion logger archive
    bool isRFamily;            // set-up files of the instrument's second edition
};

inline constexpr std::array<PlugInFileType, 8> kPlugInFileTypes = {{
    {u"tfd", 134, 1, false},
    {u"tth", 183, 2, false},
    {u"tcr", 182, 3, false},
    {u"tdl", 181, 4, false},
    {u"cdl", 180, 5, false},
    {u"rfd", 134, 1, true},
    {u"rth", 183, 2, true},
    {u"rcr", 182, 3, true},
}};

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
