/*
 * Converts between Windows-1252 bytes and Unicode. Only bytes 0x80..0x9F go through the kHigh
 * table; every other byte maps to the code point of the same value. Text to 1252 is read one
 * character at a time through ToCp1252 with a UTF-16 or UTF-8 decoder, and each character is
 * mapped by UnicodeToCp1252.
 */
#include "platform/Cp1252.h"

#include "platform/Utf.h"

namespace torvo
{
namespace
{
// Bytes 0x80..0x9F; the rest of the page equals Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Each character of `text`, as `decode` reads it, as its byte; a broken sequence becomes '?'.
template <typename View> std::string ToCp1252(View text, long (*decode)(View, size_t&))
{
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        // `decode` must advance `pos` on every call, broken sequences included, or this loop would
        // not end. A negative result marks a broken sequence.
        const long cp = decode(text, pos);
        out += static_cast<char>(cp < 0 ? '?' : UnicodeToCp1252(static_cast<char32_t>(cp)));
    }
    return out;
}
} // namespace

char16_t Cp1252ToUnicode(uint8_t byte)
{
    return byte >= 0x80 && byte <= 0x9F ? kHigh[byte - 0x80] : static_cast<char16_t>(byte);
}

uint8_t UnicodeToCp1252(char32_t cp)
{
    // Code points 0x80..0x9F are kept off this direct path because those bytes stand for other
    // characters. They reach a byte only if the table lists them.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<uint8_t>(cp);
    // This is a linear search of the 32 table entries, so each input maps to the first byte whose
    // entry matches.
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == cp)
            return static_cast<uint8_t>(0x80 + i);
    }
    return '?';
}

std::u16string Cp1252ToUtf16(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out += Cp1252ToUnicode(static_cast<uint8_t>(c));
    return out;
}

std::string Cp1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        AppendUtf8(out, Cp1252ToUnicode(static_cast<uint8_t>(c)));
    return out;
}

std::string Utf16ToCp1252(std::u16string_view text)
{
    return ToCp1252(text, DecodeUtf16);
}

std::string Utf8ToCp1252(std::string_view text)
{
    return ToCp1252(text, DecodeUtf8);
}

} // namespace torvo
