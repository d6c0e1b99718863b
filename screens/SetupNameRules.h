#pragma once
// The text rules of the save and open dialogs: the characters a set-up name or comment may hold,
// the numbered names proposed for new records, the comment kept in a stored record, and the
// entries of the instrument's record list.
#include "link/SetupRecordLayout.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace setupnames
{

// Digits, capital letters and [ ] + - ~ _.
inline constexpr std::string_view kAllowedCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ[]+-~_";
// A record name on the instrument has at most this many characters before its extension.
inline constexpr int kMaxNameLength = 8;
// Where the comment lies in a stored set-up record, and how long it is.
inline constexpr size_t kCommentOffset = SetupRecord::kCommentOffset;
inline constexpr size_t kCommentBytes = SetupRecord::kCommentBytes;
inline constexpr size_t kRecordBytes = SetupRecord::kCommentSize;
// With this many records or more, reading their comments needs the operator's consent.
inline constexpr size_t kCommentQuestionCount = 40;

// `text` without leading and trailing white space, in capitals. True when every character of the
// result is an allowed one (an empty text is valid); `normalized` is set either way.
bool Normalize(std::string_view text, std::string& normalized);

// prefix + n as four digits or more ("TFD_0007"); empty when the result would not fit in a name,
// so a large number is never cut into the name of another record.
std::string NumberedName(std::string_view prefix, int n);

// The first n from 1 whose numbered name is not among `listed` (compared without regard to case,
// each listed entry cut at its first "." and at " ("); -1 when no free name fits.
int FirstFreeNumber(std::string_view prefix, const std::vector<std::string>& listed);
// The same from `from` on: the number file's proposal, kept off a name the list already holds.
int FreeNumberFrom(std::string_view prefix, const std::vector<std::string>& listed, int from);

// The name part of a list entry: what stands before " (" when the entry carries a comment.
std::string EntryName(std::string_view entry);

// The list entry of record file `fileName`: upper case, cut at its first ".", with " (comment)"
// when the comment is not empty. The comment is UTF-8.
std::string ListEntry(std::string_view fileName, std::string_view comment);

// The comment of the 22 bytes read at the comment offset: Windows-1252 text up to the first zero
// byte (all 22 without one), as UTF-8. Anything but 22 bytes gives no comment.
std::string CommentFromBytes(const std::vector<uint8_t>& bytes);

} // namespace setupnames
