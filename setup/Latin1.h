#pragma once
// The installer's files are single-byte text, one byte per character of the same code. Inside the
// program text is UTF-8; these convert at the file boundary.
#include <optional>
#include <string>
#include <string_view>

namespace torvo::setup
{

std::string Latin1ToUtf8(std::string_view bytes);
// nullopt when the text holds a character above U+00FF (or is not well-formed UTF-8): such a name
// cannot be written without naming a different file.
std::optional<std::string> Utf8ToLatin1(std::string_view utf8);

// Lower case of the letters A-Z and of the accented capitals of the single-byte set.
std::string LowerLatin1(std::string_view utf8);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// Removes blanks, tabs, line-end characters, vertical tabs and form feeds at both ends.
std::string_view TrimBlanks(std::string_view text);

} // namespace torvo::setup
