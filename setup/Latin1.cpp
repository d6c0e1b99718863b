/*
 * Converts between single-byte text and UTF-8, and compares names without regard to case. It walks
 * the UTF-8 one code point at a time with the platform's encoder and decoder.
 */
#include "setup/Latin1.h"

#include "platform/Utf.h"

namespace torvo::setup
{

std::string Latin1ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    // Each byte is its own code point, so byte 0xE9 becomes the two bytes of U+00E9.
    for (unsigned char c : bytes)
        torvo::AppendUtf8(out, c);
    return out;
}

std::optional<std::string> Utf8ToLatin1(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const long cp = torvo::DecodeUtf8(utf8, pos);
        // A negative value means malformed UTF-8.
        if (cp < 0 || cp > 0xFF)
            return std::nullopt;
        out.push_back(static_cast<char>(cp));
    }
    return out;
}

std::string LowerLatin1(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const size_t start = pos;
        long cp = torvo::DecodeUtf8(utf8, pos);
        if (cp < 0) {
            out.append(utf8.substr(start, pos - start)); // keep malformed bytes as they are
            continue;
        }
        // Capitals A-Z and 0xC0-0xDE move up by 0x20, e.g. 0xC9 becomes 0xE9. 0xD7 is the
        // multiplication sign and is left alone.
        if ((cp >= 'A' && cp <= 'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7))
            cp += 0x20;
        torvo::AppendUtf8(out, static_cast<char32_t>(cp));
    }
    return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return LowerLatin1(a) == LowerLatin1(b);
}

std::string_view TrimBlanks(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(kBlanks);
    // For "  ab \n", first is 2 and last is 3, which gives "ab".
    return text.substr(first, last - first + 1);
}

} // namespace torvo::setup
