/*
 * Builds the hidden temporary name beside a destination. The destination's name is shortened at a
 * UTF-8 boundary until it fits both the folder's name limit (asked of pathconf and capped at
 * NAME_MAX) and PATH_MAX.
 */
#include "platform/TemporaryPath.h"

#include "platform/Utf.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <unistd.h>

namespace torvo
{

namespace
{

// The longest name the folder takes, in bytes: a file system may allow less than the system does.
size_t LongestName(std::string_view folder)
{
    // An empty folder means the destination is relative to the working directory, so the limit is
    // asked of ".".
    const std::string path = folder.empty() ? std::string(".") : std::string(folder);
    const long max = ::pathconf(path.c_str(), _PC_NAME_MAX);
    return max > 0 ? std::min<size_t>(size_t(max), NAME_MAX) : size_t(NAME_MAX);
}

} // namespace

std::string TemporaryPathBeside(std::string_view destination, std::string_view suffix)
{
    // The folder keeps its trailing slash: "a/b" splits into "a/" and "b", and a bare "b" gives an
    // empty folder.
    const size_t slash = destination.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : destination.substr(0, slash + 1);
    const std::string_view name = destination.substr(folder.size());
    // A destination ending in a slash, or an empty one, leaves no name.
    if (name.empty()) {
        errno = EINVAL;
        return {};
    }
    constexpr size_t kLongestPath = PATH_MAX - 1; // the terminating zero counts
    const size_t longestName = LongestName(folder);
    const size_t added = 1 + suffix.size(); // the dot and the suffix
    if (name.size() > longestName || destination.size() > kLongestPath || added > longestName ||
        folder.size() + added > kLongestPath) {
        errno = ENAMETOOLONG;
        return {};
    }
    // Example: with a limit of 255 and suffix "tmp", added is 4, so at most 251 bytes of the name
    // are kept and the new name is exactly 255 bytes.
    const std::string_view kept =
        Utf8Prefix(name, std::min(longestName - added, kLongestPath - folder.size() - added));
    std::string temporary;
    temporary.reserve(folder.size() + added + kept.size());
    temporary.append(folder).append(".").append(kept).append(suffix);
    return temporary;
}

} // namespace torvo
