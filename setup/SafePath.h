#pragma once
// Names from the install list and the setup log are outside input: they may only name files
// inside the folder they are meant for. Both "/" and "\" separate folders in them.
#include <filesystem>
#include <string>
#include <string_view>

namespace torvo::setup
{

// Empty when `name` is a usable relative name; otherwise why it is refused: empty, a control
// character, an absolute path or drive, a ".." component, or nothing but "." components.
std::string CheckRelativeName(std::string_view name);

// Empty when `name` can be one file name in a folder (no separator, not "." or ".."), else why not.
std::string CheckPlainName(std::string_view name);

// The name with "\" turned into "/".
std::string NativeSeparators(std::string_view name);

struct ResolvedPath {
    bool ok = false;
    std::filesystem::path path; // folder / name, with links of existing parts resolved
    std::string error;
};

// `folder` / `name`, refused when the name fails CheckRelativeName or when a link among the
// existing parts of the path (the file itself included) leads outside `folder`.
ResolvedPath ResolveInside(const std::filesystem::path& folder, std::string_view name);

} // namespace torvo::setup
