#pragma once
// The Windows-1252 ("ANSI") code page, for the byte strings that files and the instrument keep.
// Unicode that 1252 cannot hold becomes "?"; the five bytes 1252 leaves undefined (81 8D 8F 90 9D)
// map to the control characters of the same value, so every byte survives a round trip.
#include <cstdint>
#include <string>
#include <string_view>

namespace torvo
{

// The character of one 1252 byte.
char16_t Cp1252ToUnicode(uint8_t byte);
// The 1252 byte of one code point, '?' when it has none.
uint8_t UnicodeToCp1252(char32_t cp);

std::u16string Cp1252ToUtf16(std::string_view bytes);
std::string Cp1252ToUtf8(std::string_view bytes);
// Malformed input (invalid UTF-8, unpaired surrogates) also gives '?', one per bad sequence.
std::string Utf16ToCp1252(std::u16string_view text);
std::string Utf8ToCp1252(std::string_view text);

} // namespace torvo
