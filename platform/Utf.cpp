/*
 * Converts between UTF-8 and UTF-16 on top of two one-character decoders that return -1 for
 * malformed input and two encoders. Utf8ToUtf16 rejects bad input, and Utf16ToUtf8 substitutes
 * U+FFFD. The file-name pair maps each byte that fails to decode to U+DC00 plus that byte, so that
 * FileNameFromUtf16 can restore it.
 */
#include "platform/Utf.h"

namespace torvo
{

// Expects pos < s.size(). An ASCII byte always decodes to itself.
long DecodeUtf8(std::string_view s, size_t& pos)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos++);
    if (b0 < 0x80)
        return b0;
    int extra;
    char32_t cp;
    char32_t min;
    // Lead bytes C0 and C1 could only begin overlong two-byte forms, and F5 and above would exceed
    // U+10FFFF, so they fall through to -1 along with stray continuation bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        return -1;
    }
    for (int i = 0; i < extra; ++i) {
        // On a bad or missing continuation byte, pos stays on that byte.
        if (pos >= s.size() || (byte(pos) & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (byte(pos++) & 0x3F);
    }
    // Example: E0 80 80 builds 0, below 0x800, and is rejected as overlong; ED A0 80 builds
    // 0xD800, a surrogate, and is rejected too.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    return static_cast<long>(cp);
}

std::string_view Utf8Prefix(std::string_view utf8, size_t bytes)
{
    // Example: "aé" is 61 C3 A9. A cut at 2 lands on A9, a continuation byte, so it backs up to 1
    // and returns "a".
    if (bytes >= utf8.size())
        return utf8;
    // Back to the first byte of the character the cut falls into.
    while (bytes > 0 && (static_cast<unsigned char>(utf8[bytes]) & 0xC0) == 0x80)
        --bytes;
    return utf8.substr(0, bytes);
}

long DecodeUtf16(std::u16string_view s, size_t& pos)
{
    const char16_t u = s[pos++];
    if (u < 0xD800 || u > 0xDFFF)
        return u;
    // A high unit followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. A lone low unit, or a high one at the end, returns -1 with pos past that unit only.
    if (u <= 0xDBFF && pos < s.size() && s[pos] >= 0xDC00 && s[pos] <= 0xDFFF) {
        const char16_t lo = s[pos++];
        return 0x10000 + ((static_cast<long>(u) - 0xD800) << 10) + (lo - 0xDC00);
    }
    return -1;
}

// Picks one to four bytes by magnitude; e.g. U+00E9 becomes C3 A9. Callers here pass only decoded
// values or U+FFFD.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // Example: 0x1F600 less 0x10000 is 0xF600, whose top and low ten bits, 0x3D and 0x200,
        // give D83D DE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    // UTF-16 never needs more units than the UTF-8 has bytes, so this one reservation is enough.
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        const long cp = DecodeUtf8(utf8, pos);
        if (cp < 0)
            return std::nullopt;
        AppendUtf16(out, static_cast<char32_t>(cp));
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (size_t pos = 0; pos < utf16.size();) {
        const long cp = DecodeUtf16(utf16, pos);
        AppendUtf8(out, cp < 0 ? U'\uFFFD' : static_cast<char32_t>(cp));
    }
    return out;
}

namespace
{
bool IsByteStandIn(char16_t u)
{
    return u >= 0xDC80 && u <= 0xDCFF;
}
} // namespace

std::u16string FileNameToUtf16(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (size_t pos = 0; pos < bytes.size();) {
        const size_t start = pos;
        const long cp = DecodeUtf8(bytes, pos);
        if (cp >= 0) {
            AppendUtf16(out, static_cast<char32_t>(cp));
        } else {
            out += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[start]));
            pos = start + 1;
        }
    }
    return out;
}

std::string FileNameFromUtf16(std::u16string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (size_t pos = 0; pos < name.size();) {
        const size_t start = pos;
        const long cp = DecodeUtf16(name, pos);
        if (cp >= 0)
            AppendUtf8(out, static_cast<char32_t>(cp));
        else if (IsByteStandIn(name[start]))
            out += static_cast<char>(name[start] - 0xDC00);
        else
            AppendUtf8(out, U'\uFFFD');
    }
    return out;
}

std::u16string ShownFileName(std::u16string_view name)
{
    std::u16string out(name);
    for (size_t pos = 0; pos < out.size();) {
        const size_t start = pos;
        // Each unpaired unit is overwritten in place, so the length stays the same; a valid pair
        // is stepped over whole.
        if (DecodeUtf16(out, pos) < 0)
            out[start] = u'\uFFFD';
    }
    return out;
}

} // namespace torvo
