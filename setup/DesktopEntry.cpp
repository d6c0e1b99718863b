/*
 * Builds the texts of the desktop's menu files from plain fields. Value and Xml escape strings for
 * the entry and menu formats, DesktopFileStem and GroupParts turn names into file stems and group
 * paths, and DesktopEntryText, DirectoryEntryText and MenuFileText put whole files together.
 * DesktopEntryText writes its own keys first and then copies the template's other lines, with
 * IsOwnKey picking out the template keys that would clash with them.
 */
#include "setup/DesktopEntry.h"

#include "setup/Latin1.h"

namespace torvo::setup
{

namespace
{

// A string value: backslash and line breaks are written as escapes.
std::string Value(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Xml(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool IsOwnKey(std::string_view line)
{
    // After blanks, the key must be followed by "=" or "[": "Icon[de]=x" and "Name =x" are
    // dropped, while "Name[de]=x" and a longer key such as "Names=x" are kept.
    for (std::string_view key : {"Type", "Name", "Exec", "Path", "Icon", "TryExec"}) {
        if (line.substr(0, key.size()) != key)
            continue;
        const std::string_view rest = TrimBlanks(line.substr(key.size()));
        // A name in another language (Name[de]) comes from the template: the list names the
        // program in English only.
        if (!rest.empty() && (rest.front() == '=' || (rest.front() == '[' && key != "Name")))
            return true;
    }
    return false;
}

} // namespace

std::string DesktopFileStem(std::string_view name)
{
    std::string slug;
    // Characters outside the kept set become one "-", and none is added at the start: "My App!"
    // gives "my-app-", which then gets the prefix and a dash before it.
    for (char c : LowerLatin1(name)) {
        const bool keep =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (keep || (!slug.empty() && slug.back() != '-'))
            slug += keep ? c : '-';
    }
    constexpr std::string_view kPrefix = "velora";
    if (slug == kPrefix || slug.rfind(std::string(kPrefix) + "-", 0) == 0)
        return slug;
    return std::string(kPrefix) + "-" + slug;
}

std::string DesktopExecArgument(std::string_view argument)
{
    // Two levels of escaping: inside the quotes, the Exec rules put a backslash before quote,
    // backtick, dollar and backslash and double "%" so it is not a field code; Value then doubles
    // every backslash for the string level. For example, a$b becomes "a\$b" and then "a\\$b",
    // quotes included.
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
        if (c == '%')
            quoted += '%';
    }
    quoted += '"';
    return Value(quoted);
}

std::string DesktopEntryText(std::string_view templateText, const DesktopEntryFields& fields)
{
    std::string out = "[Desktop Entry]\nType=Application\n";
    out += "Name=" + Value(fields.name) + "\n";
    out += "Exec=" + DesktopExecArgument(fields.program) + "\n";
    out += "TryExec=" + Value(fields.program) + "\n";
    out += "Path=" + Value(fields.workingFolder) + "\n";
    if (!fields.icon.empty())
        out += "Icon=" + Value(fields.icon) + "\n";
    size_t start = 0;
    while (start < templateText.size()) {
        // A last line without a newline ends at the text's end, and start then passes the size, so
        // the loop stops.
        size_t end = templateText.find('\n', start);
        if (end == std::string_view::npos)
            end = templateText.size();
        const std::string_view line = TrimBlanks(templateText.substr(start, end - start));
        start = end + 1;
        // Blank lines, group headers, comments and keys written above are dropped; every other
        // line is kept, trimmed and in order.
        if (line.empty() || line.front() == '[' || line.front() == '#' || IsOwnKey(line))
            continue;
        out += std::string(line) + "\n";
    }
    return out;
}

std::string DirectoryEntryText(std::string_view name, std::string_view icon, std::string_view germanName)
{
    std::string out = "[Desktop Entry]\nType=Directory\nName=" + Value(name) + "\n";
    if (!germanName.empty())
        out += "Name[de]=" + Value(germanName) + "\n";
    if (!icon.empty())
        out += "Icon=" + Value(icon) + "\n";
    return out;
}

std::string MenuFileText(const std::vector<std::string>& groups,
                         const std::vector<std::string>& directoryFiles,
                         const std::vector<std::string>& desktopFiles)
{
    // Menu readers take the file by its root element; no document type is needed.
    std::string out = "<Menu>\n  <Name>Applications</Name>\n";
    // Each group opens one more nested Menu two spaces deeper, the Include list goes into the
    // innermost one, and the closing tags unwind in reverse. With groups {"A","B"} the files land
    // in Applications, A, B; with no groups they sit directly in Applications.
    std::string indent = "  ";
    for (size_t i = 0; i < groups.size(); ++i) {
        out += indent + "<Menu>\n";
        indent += "  ";
        out += indent + "<Name>" + Xml(groups[i]) + "</Name>\n";
        if (i < directoryFiles.size())
            out += indent + "<Directory>" + Xml(directoryFiles[i]) + "</Directory>\n";
    }
    out += indent + "<Include>\n";
    for (const std::string& file : desktopFiles)
        out += indent + "  <Filename>" + Xml(file) + "</Filename>\n";
    out += indent + "</Include>\n";
    for (size_t i = 0; i < groups.size(); ++i) {
        indent.resize(indent.size() - 2);
        out += indent + "</Menu>\n";
    }
    out += "</Menu>\n";
    return out;
}

std::vector<std::string> GroupParts(std::string_view group)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : group) {
        // Both slashes split, and empty parts are dropped, so "A//B\" gives {"A", "B"}.
        if (c == '\\' || c == '/') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

} // namespace torvo::setup
