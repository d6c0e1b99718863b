/*
 * Turns UTF-8 text tables into Language records and packs them into one language database image.
 * AddTable parses line by line, checking directives, numbers and escapes, and keeps the first
 * error with file and line in m_error through Fail. AddLanguage rechecks the format limits and
 * appends. Build then writes a 10-byte header, one 28-byte record per language and one filler byte
 * per text number. Data blocks follow, in which each language stores its three faces and every
 * text from 0 to the highest number t, each as a 16-bit count plus UTF-16 units.
 */
#include "shell/VlgBuilder.h"

#include "platform/LittleEndian.h"
#include "platform/Utf.h"

#include <charconv>
#include <optional>

namespace torvo
{
namespace
{

constexpr size_t kMaxStringUnits = 0xFFFF; // a string's length is one 16-bit count

// Strips spaces and tabs at both ends only; a line of nothing but blanks gives an empty view,
// which AddTable then skips.
std::string_view Trim(std::string_view s)
{
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Resolves \n \t \\ ; nullopt on any other escape or a lone trailing backslash.
std::optional<std::string> Unescape(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        // A backslash as the very last character has nothing to escape, so the whole text is
        // refused.
        if (++i == s.size())
            return std::nullopt;
        switch (s[i]) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// Only plain decimal digits pass, so signs, blanks and hex are refused before from_chars;
// from_chars then refuses anything above 4294967295 as out of range.
std::optional<uint32_t> ParseNumber(std::string_view s)
{
    uint32_t v = 0;
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

// Writes the count of UTF-16 units, then each unit, all little-endian; AddLanguage keeps every
// string at most kMaxStringUnits long, so the 16-bit cast cannot cut the count.
void PutString(std::vector<uint8_t>& out, const std::u16string& s)
{
    le::AppendU16(out, static_cast<uint16_t>(s.size()));
    for (char16_t u : s)
        le::AppendU16(out, u);
}

} // namespace

// Always returns false, so each parse error is a single return Fail(...); a later failure
// overwrites the earlier message.
bool VlgBuilder::Fail(const std::string& file, size_t line, const std::string& what)
{
    m_error = file + ":" + std::to_string(line) + ": " + what;
    return false;
}

bool VlgBuilder::AddTable(std::string_view content, const std::string& fileName)
{
    Language lang;
    std::array<bool, 3> haveFace{};
    bool haveCharset = false;
    size_t lineNo = 0;
    // A UTF-8 byte-order mark at the start is dropped so that it does not become part of the first
    // line.
    if (content.substr(0, 3) == "\xEF\xBB\xBF")
        content.remove_prefix(3);
    while (!content.empty()) {
        ++lineNo;
        const size_t nl = content.find('\n');
        std::string_view line = content.substr(0, nl);
        // When no newline is left, the rest is the last line and content becomes empty, which ends
        // the loop.
        content.remove_prefix(nl == std::string_view::npos ? content.size() : nl + 1);
        // With CRLF line ends the CR is removed so that it does not end up inside a text.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        const std::string_view trimmed = Trim(line);
        // Blank and comment lines still count toward lineNo, so error messages name the right line
        // of the file.
        if (trimmed.empty() || trimmed.front() == '#')
            continue;
        // The whole raw line is checked once; its parts split at ASCII blanks and tabs are then
        // valid too, which is why later Utf8ToUtf16 results are dereferenced directly.
        if (!Utf8ToUtf16(line))
            return Fail(fileName, lineNo, "not valid UTF-8");

        if (trimmed.front() == '@') {
            const size_t sp = trimmed.find_first_of(" \t");
            const std::string_view key = trimmed.substr(0, sp);
            // The value is everything after the first blank, trimmed: "@face0  Liberation Sans"
            // gives key "@face0" and value "Liberation Sans".
            const std::string_view value = sp == std::string_view::npos ? "" : Trim(trimmed.substr(sp));
            if (key == "@charset") {
                const auto v = ParseNumber(value);
                if (haveCharset)
                    return Fail(fileName, lineNo, "@charset given twice");
                if (!v)
                    return Fail(fileName, lineNo, "@charset needs a number");
                lang.charset = *v;
                haveCharset = true;
            } else if (key == "@face0" || key == "@face1" || key == "@face2") {
                // key[5] is the digit after "@face", so "@face2" selects faces[2].
                const size_t face = static_cast<size_t>(key[5] - '0');
                if (haveFace[face])
                    return Fail(fileName, lineNo, std::string(key) + " given twice");
                if (value.empty())
                    return Fail(fileName, lineNo, std::string(key) + " needs a face name");
                lang.faces[face] = *Utf8ToUtf16(value);
                if (lang.faces[face].size() > kMaxStringUnits)
                    return Fail(fileName, lineNo, "face name too long");
                haveFace[face] = true;
            } else {
                return Fail(fileName, lineNo, "unknown directive " + std::string(key));
            }
            continue;
        }

        // Text lines use the untrimmed line: the number must start in column one, only the first
        // tab separates, and the text keeps its blanks and any further tabs.
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            return Fail(fileName, lineNo, "expected <number><TAB><text>");
        const auto number = ParseNumber(line.substr(0, tab));
        if (!number)
            return Fail(fileName, lineNo,
                        "text number is not a number: \"" + std::string(line.substr(0, tab)) + "\"");
        if (*number > CLDBReader::kMaxTextNumber)
            return Fail(fileName, lineNo,
                        "text number " + std::to_string(*number) + " above " +
                            std::to_string(CLDBReader::kMaxTextNumber));
        if (lang.texts.count(*number))
            return Fail(fileName, lineNo, "text number " + std::to_string(*number) + " given twice");
        const auto text = Unescape(line.substr(tab + 1));
        if (!text)
            return Fail(fileName, lineNo, "bad escape (only \\n \\t \\\\ are known)");
        std::u16string utf16 = *Utf8ToUtf16(*text);
        // The limit counts UTF-16 units, so a character outside the Basic Multilingual Plane
        // counts twice.
        if (utf16.size() > kMaxStringUnits)
            return Fail(fileName, lineNo, "text too long");
        lang.texts.emplace(*number, std::move(utf16));
    }
    // Checked only after the whole file, so a missing face is reported against the last line read.
    for (size_t face = 0; face < 3; ++face) {
        if (!haveFace[face])
            return Fail(fileName, lineNo, "@face" + std::to_string(face) + " missing");
    }
    const auto name = lang.texts.find(0);
    if (name == lang.texts.end() || name->second.empty())
        return Fail(fileName, lineNo, "text 0 (the language's name) missing");
    return AddLanguage(std::move(lang));
}

bool VlgBuilder::AddLanguage(Language language)
{
    // Repeats AddTable's checks because a Language built in code can be passed here directly.
    for (const std::u16string& face : language.faces) {
        if (face.size() > kMaxStringUnits)
            return false;
    }
    for (const auto& [number, text] : language.texts) {
        if (number > CLDBReader::kMaxTextNumber || text.size() > kMaxStringUnits)
            return false;
    }
    m_languages.push_back(std::move(language));
    return true;
}

std::vector<uint8_t> VlgBuilder::Build() const
{
    std::vector<uint8_t> out;
    // More than 0xFFFF languages cannot fit the 16-bit count written below.
    if (m_languages.empty() || m_languages.size() > 0xFFFF)
        return out;
    // t becomes the highest text number of any language; std::map is ordered, so rbegin gives each
    // language's largest key.
    uint32_t t = 0;
    for (const Language& lang : m_languages) {
        if (!lang.texts.empty())
            t = std::max(t, lang.texts.rbegin()->first);
    }

    // Data blocks first, so that the records can name their offsets.
    const size_t dataStart = 10 + 28 * m_languages.size() + (size_t(t) + 1);
    std::vector<uint8_t> blocks;
    std::vector<uint32_t> offsets;
    const std::u16string empty;
    for (const Language& lang : m_languages) {
        // Offsets are absolute file positions: two languages with t = 12 give dataStart 10 + 56 +
        // 13 = 79, and the second language starts where the first block ended.
        offsets.push_back(static_cast<uint32_t>(dataStart + blocks.size()));
        for (const std::u16string& face : lang.faces)
            PutString(blocks, face);
        for (uint32_t n = 0; n <= t; ++n) {
            const auto it = lang.texts.find(n);
            // A number this language lacks is written as an empty string, which is just a zero
            // count.
            PutString(blocks, it == lang.texts.end() ? empty : it->second);
        }
    }

    const size_t total = dataStart + blocks.size();
    if (total > CLDBReader::kMaxFileSize)
        return out; // more than any reader accepts
    // The stored length covers the whole file, header included, and is XORed with
    // CLDBReader::kLengthMask.
    le::AppendU32(out, static_cast<uint32_t>(total) ^ CLDBReader::kLengthMask);
    le::AppendU32(out, 0);
    le::AppendU16(out, static_cast<uint16_t>(m_languages.size()));
    for (size_t i = 0; i < m_languages.size(); ++i) {
        le::AppendU32(out, m_languages[i].charset);
        le::AppendU32(out, 0); // no icon
        le::AppendU32(out, offsets[i]);
        le::AppendU32(out, 0);
        le::AppendU32(out, 0);
        // Every record carries the same t, so every language holds t + 1 strings after its faces.
        le::AppendU32(out, t);
        le::AppendU32(out, 0);
    }
    out.resize(out.size() + size_t(t) + 1, 0); // one byte per text number; readers ignore it
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

} // namespace torvo
