#pragma once
// Names and patterns travel to the instrument as single-byte text (Windows-1252), '?' for what
// that code page cannot hold. In the program they are UTF-8.
#include <string>
#include <string_view>

namespace InstrumentNameCodec
{
// UTF-8 -> instrument bytes, one byte per character.
std::string Encode(std::string_view utf8);
// Instrument bytes -> UTF-8.
std::string Decode(std::string_view bytes);
// Number of characters (code points) of a UTF-8 text; a malformed byte counts as one.
size_t CharCount(std::string_view utf8);
// The first `count` characters of a UTF-8 text.
std::string FirstChars(std::string_view utf8, size_t count);
// ASCII letters to upper case; other characters as they are.
std::string ToUpperAscii(std::string_view text);
bool EqualsNoCaseAscii(std::string_view a, std::string_view b);
} // namespace InstrumentNameCodec
