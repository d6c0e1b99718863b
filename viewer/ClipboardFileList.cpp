#include "viewer/ClipboardFileList.h"

#include "platform/PercentEncoding.h"

namespace torvo::viewer
{

namespace
{

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// Calls `line` for every line of `text`, without its CR LF or LF.
template <typename F> void ForEachLine(std::string_view text, F line)
{
    // A final LF does not produce an empty last line, because the loop stops once the text is
    // empty. So "a\nb\n" gives "a" and "b", while "a\n\nb" gives "a", "" and "b".
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view l = text.substr(0, end);
        if (!l.empty() && l.back() == '\r')
            l.remove_suffix(1);
        line(l);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

} // namespace

std::string FileUrl(std::string_view path)
{
    return "file://" + torvo::PercentEncodedPath(path);
}

std::optional<std::string> PathOfFileUrl(std::string_view url)
{
    if (!StartsWithNoCase(url, "file://"))
        return std::nullopt;
    std::string_view rest = url.substr(7);
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost")))
        return std::nullopt;
    // The slash stays in the result, so every path returned starts with '/'.
    rest.remove_prefix(slash);
    std::string path;
    path.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '?' || c == '#')
            return std::nullopt; // a query or fragment names no file
        if (c != '%') {
            path += c;
            continue;
        }
        // Two hex digits must follow the '%', so a trailing "%4" or "%" rejects the whole URL and
        // does not read past the end.
        if (i + 2 >= rest.size())
            return std::nullopt;
        const int hi = HexValue(rest[i + 1]);
        const int lo = HexValue(rest[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // Each escape becomes one byte: "%20" gives 2*16+0 = 32, a space.
        path += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // Only an encoded "%00" can put a NUL here; it is refused because a C path would end at it.
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

std::string UriList(const std::vector<std::string>& paths)
{
    std::string text;
    for (const std::string& p : paths)
        text += FileUrl(p) + "\r\n";
    return text;
}

std::string GnomeCopiedFiles(const std::vector<std::string>& paths, bool cut)
{
    // The URLs follow the header, each after its own "\n", so the text does not end with a line
    // break.
    std::string text = cut ? "cut" : "copy";
    for (const std::string& p : paths)
        text += "\n" + FileUrl(p);
    return text;
}

std::vector<std::string> ParseUriList(std::string_view text)
{
    std::vector<std::string> paths;
    ForEachLine(text, [&paths](std::string_view line) {
        // Blank lines and "#" comment lines are skipped. A line that is not a local file URL is
        // dropped without an error.
        if (line.empty() || line.front() == '#')
            return;
        if (std::optional<std::string> p = PathOfFileUrl(line))
            paths.push_back(std::move(*p));
    });
    return paths;
}

std::optional<ClipboardFileList> ParseGnomeCopiedFiles(std::string_view text)
{
    const size_t end = text.find('\n');
    std::string_view first = text.substr(0, end);
    if (!first.empty() && first.back() == '\r')
        first.remove_suffix(1);
    // The match is exact and case-sensitive once a CR is removed, so "Copy" gives nothing.
    if (first != "copy" && first != "cut")
        return std::nullopt;
    ClipboardFileList list;
    list.cut = first == "cut";
    // A text that is only "copy" still yields a list, with no paths.
    if (end != std::string_view::npos)
        list.paths = ParseUriList(text.substr(end + 1));
    return list;
}

} // namespace torvo::viewer
