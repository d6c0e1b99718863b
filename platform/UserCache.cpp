#include "platform/UserCache.h"

#include <cstdlib>
#include <string_view>
#include <vector>

namespace torvo
{
namespace
{

// `path` with ".", ".." and repeated or trailing slashes taken out, so that "//", "/." and "/a/.."
// read as the top of the file system they are.
std::string Normal(std::string_view path)
{
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
    }
    std::string normal;
    for (const std::string_view part : parts)
        (normal += '/') += part;
    return normal.empty() ? "/" : normal;
}

} // namespace

std::string UserCachePath()
{
    // As the desktop's base directories say: a relative value is not one. Without a home there is
    // no cache: never one relative to wherever the program runs, nor at the top of the file system.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (cache && cache[0] == '/') {
        base = Normal(cache);
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return {};
        const std::string normal = Normal(home);
        if (normal == "/")
            return {};
        base = normal + "/.cache";
    }
    if (base == "/")
        return {};
    return base + "/Velora";
}

std::string InstrumentCacheFolder()
{
    const std::string cache = UserCachePath();
    return cache.empty() ? std::string() : cache + "/TorvoDisk";
}

} // namespace torvo
