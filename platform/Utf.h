#pragma once
// Strict conversions between UTF-8 and UTF-16. Text from files and settings is checked here once.
#include <optional>
#include <string>
#include <string_view>

namespace torvo
{

// nullopt when `utf8` is not well-formed UTF-8 (overlong forms, surrogates, truncated sequences).
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD, so the result is always well-formed UTF-8.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Decodes one code point at `pos` and advances `pos`; -1 (and `pos` past the bad byte) when malformed.
long DecodeUtf8(std::string_view utf8, size_t& pos);
// Decodes one code point at `pos` and advances `pos`; -1 for an unpaired surrogate.
long DecodeUtf16(std::u16string_view utf16, size_t& pos);
void AppendUtf8(std::string& out, char32_t cp);
// The first bytes of `utf8`, at most `bytes` of them, ending before a character that would not fit
// whole.
std::string_view Utf8Prefix(std::string_view utf8, size_t bytes);
void AppendUtf16(std::u16string& out, char32_t cp);

// File names are bytes, most of them UTF-8. These carry any name through UTF-16 and back unchanged:
// a byte that is no part of well-formed UTF-8 stands as the unpaired surrogate U+DC00 + byte,
// which well-formed UTF-8 never yields.
std::u16string FileNameToUtf16(std::string_view bytes);
std::string FileNameFromUtf16(std::u16string_view name);
// The name to show: each such byte as U+FFFD.
std::u16string ShownFileName(std::u16string_view name);

} // namespace torvo
