/*
 * Applies the text rules for set-up names. It trims and capitalises input and checks its
 * characters, formats numbered names that fit the eight-character limit, and finds the first
 * number whose name the instrument list does not already hold. It also converts file names and
 * stored comments into list entries. FreeNumberFrom passes listed entries through EntryName and
 * candidates through NumberedName, so both sides are compared in the same upper-case form.
 */
#include "screens/SetupNameRules.h"

#include "platform/Cp1252.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace setupnames
{

namespace
{

bool IsBlank(char c)
{
    // Blanks are the space and the control characters from tab to carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

char Upper(char c)
{
    // Only ASCII letters are capitalised; other bytes, including Windows-1252 letters, pass
    // through unchanged.
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

} // namespace

bool Normalize(std::string_view text, std::string& normalized)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    normalized.clear();
    bool valid = true;
    // Every character is kept even when it is not allowed, so the caller gets the normalized text
    // while the result reports the refusal.
    for (size_t i = begin; i < end; ++i) {
        const char c = Upper(text[i]);
        normalized.push_back(c);
        if (kAllowedCharacters.find(c) == std::string_view::npos)
            valid = false;
    }
    return valid;
}

std::string NumberedName(std::string_view prefix, int n)
{
    if (n < 0)
        return {};
    char digits[16];
    // At least four digits, and more for larger numbers: 7 gives "0007" and 12345 gives "12345",
    // which with "TFD_" is nine characters and is refused below.
    std::snprintf(digits, sizeof digits, "%04d", n);
    std::string name(prefix);
    name += digits;
    if (name.size() > size_t(kMaxNameLength))
        return {};
    return name;
}

int FirstFreeNumber(std::string_view prefix, const std::vector<std::string>& listed)
{
    return FreeNumberFrom(prefix, listed, 1);
}

int FreeNumberFrom(std::string_view prefix, const std::vector<std::string>& listed, int from)
{
    std::set<std::string> taken;
    for (const std::string& entry : listed) {
        std::string name = EntryName(entry);
        // An entry is cut at its comment and then at its extension, and upper-cased: "tfd_0003.tfd
        // (x)" blocks "TFD_0003".
        name = name.substr(0, name.find('.'));
        std::transform(name.begin(), name.end(), name.begin(), Upper);
        taken.insert(std::move(name));
    }
    std::string upperPrefix(prefix);
    std::transform(upperPrefix.begin(), upperPrefix.end(), upperPrefix.begin(), Upper);
    // A negative start is raised to 0. The search returns -1 once the numbered name no longer
    // fits, so it ends even when every name is taken.
    for (int n = std::max(from, 0);; ++n) {
        const std::string candidate = NumberedName(upperPrefix, n);
        if (candidate.empty())
            return -1;
        if (!taken.count(candidate))
            return n;
    }
}

std::string EntryName(std::string_view entry)
{
    const size_t open = entry.find('(');
    if (open == std::string_view::npos)
        return std::string(entry);
    // The name ends at the blank that precedes the comment's bracket.
    const size_t blank = open > 0 && entry[open - 1] == ' ' ? open - 1 : open;
    return std::string(entry.substr(0, blank));
}

std::string ListEntry(std::string_view fileName, std::string_view comment)
{
    std::string entry(fileName.substr(0, fileName.find('.')));
    std::transform(entry.begin(), entry.end(), entry.begin(), Upper);
    if (!comment.empty()) {
        entry += " (";
        entry += comment;
        entry += ")";
    }
    return entry;
}

std::string CommentFromBytes(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() != kCommentBytes)
        return {};
    const auto zero = std::find(bytes.begin(), bytes.end(), uint8_t(0));
    const std::string raw(bytes.begin(), zero);
    return torvo::Cp1252ToUtf8(raw);
}

} // namespace setupnames
