/*
 * Loads a language database from a file or a byte buffer and keeps, per language, three face names
 * and a numbered text table whose entry 0 is the language's name. Parsing checks a length word,
 * the language count, fixed seven-word headers and offsets. It replaces the stored data only after
 * everything has been read, so a failed load leaves the previous state intact. Lookups use the
 * selected language, optionally falling back to language 0. Selection comes by name, from a
 * settings store or as the first language, and each change of selection runs the font rebuild
 * hook.
 */
#include "shell/CLDBReader.h"

#include "platform/ByteReader.h"
#include "platform/ISettingsStore.h"
#include "platform/Utf.h"

#include <fstream>
#include <optional>

namespace torvo
{
namespace
{

const std::u16string kEmpty;
constexpr char kLangName[] = "LangName";

} // namespace

CLDBReader::~CLDBReader() = default;

bool CLDBReader::Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    // Opened at the end, tellg gives the file size; a negative value means the position could not
    // be read.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxFileSize)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return false;
    // The file may not grow while we read it: a longer file fails the length check below.
    if (in.peek() != std::char_traits<char>::eof())
        return false;
    return LoadFromBytes(bytes.data(), bytes.size());
}

bool CLDBReader::LoadFromBytes(const uint8_t* data, size_t size)
{
    if (!data || size > kMaxFileSize)
        return false;
    ByteReader r(data, size);
    uint32_t lengthWord = 0;
    // The first word, XORed with kLengthMask, must equal the exact buffer size, so a truncated or
    // extended file is refused.
    if (!r.U32(lengthWord) || (lengthWord ^ kLengthMask) != size)
        return false;
    uint32_t reserved = 0;
    uint16_t languageCount = 0;
    // The reserved word is read but not checked; a database with no languages is refused.
    if (!r.U32(reserved) || !r.U16(languageCount) || languageCount == 0)
        return false;

    struct Record {
        uint32_t iconSize;
        uint32_t offset;
    };
    std::vector<Record> records;
    uint32_t textCount = 0;
    // Each header is seven 32-bit words. Per language, only word 1 (bytes skipped after the faces)
    // and word 2 (absolute offset of its data) are kept. Word 5 of the first header sets the text
    // count for every language.
    for (uint16_t i = 0; i < languageCount; ++i) {
        uint32_t w[7];
        for (uint32_t& word : w) {
            if (!r.U32(word))
                return false;
        }
        if (i == 0)
            textCount = w[5];
        records.push_back({w[1], w[2]});
    }
    // Every text takes at least its 2-byte count, so all languages' texts must fit in the file;
    // this also keeps a few bytes from asking for billions of strings.
    if (textCount > kMaxTextNumber || uint64_t(languageCount) * (textCount + 1) * 2 > size)
        return false;

    std::vector<uint8_t> byteTable;
    // textCount + 1 bytes follow the headers directly and are kept unchanged in m_byteTable.
    if (!r.Bytes(byteTable, uint64_t(textCount) + 1))
        return false;

    std::vector<Language> languages(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        Language& lang = languages[i];
        // Offsets are absolute, so the languages' data may lie anywhere; an offset past the end
        // fails the load.
        if (!r.Seek(records[i].offset))
            return false;
        for (std::u16string& face : lang.faces) {
            if (!r.CountedUtf16(face))
                return false;
        }
        if (!r.Skip(records[i].iconSize))
            return false;
        // Texts are indexed 0..textCount, where 0 is the language's name.
        lang.texts.resize(size_t(textCount) + 1);
        for (std::u16string& text : lang.texts) {
            if (!r.CountedUtf16(text))
                return false;
        }
    }

    // Members change only here, after every check has passed.
    m_languages = std::move(languages);
    m_textCount = textCount;
    m_byteTable = std::move(byteTable);
    // A fresh load selects the first language.
    m_current = 0;
    RebuildFontFamilies();
    return true;
}

const std::u16string& CLDBReader::GetTextOfLanguage(int language, int n, bool fallback) const
{
    // Valid text numbers run from 1 to textCount; 0 (the name) and out-of-range values give the
    // shared empty string.
    if (language < 0 || language >= LanguageCount() || n < 1 || static_cast<uint32_t>(n) > m_textCount)
        return kEmpty;
    const std::u16string& text = m_languages[size_t(language)].texts[size_t(n)];
    // The fallback text of language 0 may itself be empty.
    if (text.empty() && fallback)
        return m_languages[0].texts[size_t(n)];
    return text;
}

const std::u16string& CLDBReader::GetText(int n, bool fallback) const
{
    return GetTextOfLanguage(m_current, n, fallback);
}

const std::u16string& CLDBReader::LanguageName(int language) const
{
    if (language < 0 || language >= LanguageCount())
        return kEmpty;
    return m_languages[size_t(language)].texts[0];
}

const std::u16string& CLDBReader::FaceName(int face) const
{
    // A negative m_current, or a face outside 0..2, returns the shared empty string.
    if (m_current < 0 || face < 0 || face > 2)
        return kEmpty;
    return m_languages[size_t(m_current)].faces[size_t(face)];
}

bool CLDBReader::SelectLanguage(std::u16string_view name)
{
    if (m_languages.empty())
        return false;
    bool found = false;
    // Reset before the search, so an unknown name selects the first language while returning
    // false.
    m_current = 0;
    for (size_t i = 0; i < m_languages.size(); ++i) {
        if (m_languages[i].texts[0] == name) {
            m_current = static_cast<int>(i);
            found = true;
            break;
        }
    }
    // The hook runs even when no name matched, since the selection may have moved to language 0.
    RebuildFontFamilies();
    return found;
}

void CLDBReader::SelectSavedLanguage(const ISettingsStore& settings)
{
    // With no root group the first language is selected; a group without the key leaves the
    // selection as it is.
    if (!settings.GroupExists("")) {
        if (IsLoaded()) {
            m_current = 0;
            RebuildFontFamilies();
        }
        return;
    }
    const std::optional<std::string> saved = settings.GetString("", kLangName);
    if (!saved)
        return;
    const std::optional<std::u16string> name = Utf8ToUtf16(*saved);
    if (name) {
        SelectLanguage(*name);
    } else if (IsLoaded()) {
        // A name that is not valid UTF-8 matches no language: the first one.
        m_current = 0;
        RebuildFontFamilies();
    }
}

void CLDBReader::SaveLanguage(ISettingsStore& settings) const
{
    if (m_current < 0)
        return;
    // Sync is called only after the write succeeded.
    if (settings.SetString("", kLangName, Utf16ToUtf8(CurrentLanguageName())))
        settings.Sync();
}

void CLDBReader::RebuildFontFamilies()
{
    // Without a hook or without a selected language, nothing is rebuilt.
    if (m_fontHook && m_current >= 0)
        m_fontHook(*this);
}

void CLDBReader::SetFontRebuildHook(FontRebuildHook hook)
{
    m_fontHook = std::move(hook);
}

} // namespace torvo
