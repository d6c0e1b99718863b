/*
 * Converts names between the program's UTF-8 and the instrument's single-byte code page through
 * the Cp1252 helpers, and counts or cuts UTF-8 text by code points. Both CharCount and FirstChars
 * step through the text with the local decoder, which always advances at least one byte, so their
 * loops end even on malformed input. Case folding touches only ASCII letters.
 */
#include "link/InstrumentNameCodec.h"

#include "platform/Cp1252.h"

#include <cstdint>

namespace
{

// Length of the UTF-8 sequence starting at s[i] and its code point; a malformed sequence is one
// byte long and decodes to U+FFFD.
size_t NextCodePoint(std::string_view s, size_t i, char32_t& cp)
{
    const auto b0 = static_cast<uint8_t>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len = 0;
    char32_t value = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        value = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        value = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        value = b0 & 0x07;
    } else {
        cp = 0xFFFD;
        return 1;
    }
    // A sequence cut off by the end of the text counts as one malformed byte, so the loop below
    // never reads past s.size().
    if (i + len > s.size()) {
        cp = 0xFFFD;
        return 1;
    }
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            cp = 0xFFFD;
            return 1;
        }
        // Example: bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9.
        value = (value << 6) | (b & 0x3F);
    }
    cp = value;
    return len;
}

} // namespace

namespace InstrumentNameCodec
{

std::string Encode(std::string_view utf8)
{
    return torvo::Utf8ToCp1252(utf8);
}

std::string Decode(std::string_view bytes)
{
    return torvo::Cp1252ToUtf8(bytes);
}

size_t CharCount(std::string_view utf8)
{
    size_t n = 0;
    for (size_t i = 0; i < utf8.size(); ++n) {
        char32_t cp = 0;
        i += NextCodePoint(utf8, i, cp);
    }
    return n;
}

std::string FirstChars(std::string_view utf8, size_t count)
{
    size_t i = 0;
    for (size_t n = 0; n < count && i < utf8.size(); ++n) {
        char32_t cp = 0;
        i += NextCodePoint(utf8, i, cp);
    }
    // The cut falls on a code point boundary; a count beyond the text's length returns the whole
    // text.
    return std::string(utf8.substr(0, i));
}

std::string ToUpperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool EqualsNoCaseAscii(std::string_view a, std::string_view b)
{
    // ToUpperAscii keeps the length, so unequal sizes can never compare equal and are rejected
    // without copying.
    return a.size() == b.size() && ToUpperAscii(a) == ToUpperAscii(b);
}

} // namespace InstrumentNameCodec
