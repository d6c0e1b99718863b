/*
 * Checks names that come from outside input before they become paths. CheckRelativeName refuses
 * empty, control-character, rooted, drive and ".." names. CheckPlainName adds the rule of a single
 * component on top of it. ResolveInside joins a checked name to a folder, resolves the links of
 * the existing parts on both sides, and refuses a result that does not lie below the folder. Both
 * "/" and "\" count as separators throughout.
 */
#include "setup/SafePath.h"

#include <system_error>

namespace torvo::setup
{

namespace fs = std::filesystem;

namespace
{

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::string Quoted(std::string_view name)
{
    return "\"" + std::string(name) + "\"";
}

} // namespace

std::string CheckRelativeName(std::string_view name)
{
    if (name.empty())
        return "empty file name";
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return "file name " + Quoted(name) + " holds a control character";
    if (IsSeparator(name.front()))
        return "file name " + Quoted(name) + " is an absolute path";
    // Any second character ':' is refused, with or without a separator after it, so "C:x" and even
    // "a:b" count as naming a drive.
    if (name.size() >= 2 && name[1] == ':')
        return "file name " + Quoted(name) + " names a drive";
    bool namesSomething = false;
    size_t start = 0;
    // The loop runs while start <= size so that the last component is checked too, including the
    // empty one after a trailing separator. For "a/../b" the parts are "a", then "..", which
    // refuses the name. For "./" the parts are "." and "", so nothing is named and the name is
    // refused.
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        const std::string_view part = name.substr(start, end - start);
        if (part == "..")
            return "file name " + Quoted(name) + " leads out of its folder";
        if (!part.empty() && part != ".")
            namesSomething = true;
        start = end + 1;
    }
    if (!namesSomething)
        return "file name " + Quoted(name) + " names no file";
    return {};
}

std::string CheckPlainName(std::string_view name)
{
    if (name.empty())
        return "empty name";
    for (char c : name)
        if (IsSeparator(c))
            return "name " + Quoted(name) + " holds a folder separator";
    // These two have no separator, so the loop above lets them through; they are refused here with
    // a message about folders rather than the one CheckRelativeName would give.
    if (name == "." || name == "..")
        return "name " + Quoted(name) + " names a folder";
    return CheckRelativeName(name);
}

std::string NativeSeparators(std::string_view name)
{
    std::string out(name);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

ResolvedPath ResolveInside(const fs::path& folder, std::string_view name)
{
    ResolvedPath result;
    result.error = CheckRelativeName(name);
    if (!result.error.empty())
        return result;
    std::error_code ec;
    // The folder's own links are resolved as well, so that the comparison below is between two
    // resolved paths. A link inside the name that leads back into the folder is then accepted.
    const fs::path base = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec) {
        result.error = "folder " + Quoted(folder.string()) + " cannot be resolved: " + ec.message();
        return result;
    }
    const fs::path joined = fs::weakly_canonical(base / NativeSeparators(name), ec);
    if (ec) {
        result.error = "file name " + Quoted(name) + " cannot be resolved: " + ec.message();
        return result;
    }
    // A joined path outside the base comes out as "../…"; the folder itself comes out as "."; a
    // path with a different root comes out empty. For example, base /t and joined /etc/x give
    // "../etc/x", which is refused.
    const fs::path relative = joined.lexically_relative(base);
    const auto first = relative.begin();
    if (relative.empty() || first == relative.end() || *first == ".." || *first == ".") {
        result.error =
            "file name " + Quoted(name) + " leads out of " + Quoted(folder.string()) + " through a link";
        return result;
    }
    result.ok = true;
    result.path = joined;
    result.error.clear();
    return result;
}

} // namespace torvo::setup
