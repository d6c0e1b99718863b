#include "platform/UserCache.h"

#include <cstdlib>

namespace torvo
{

std::string UserCachePath()
{
    // As the desktop's base directories say: a relative value is not one. Without a home there is
    // no cache: never one relative to wherever the program runs, nor at the top of the file system.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (cache && cache[0] == '/') {
        base = cache;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return {};
        base = std::string(home) + "/.cache";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (base == "/.cache")
        return {};
    return base + "/Velora";
}

std::string InstrumentCacheFolder()
{
    const std::string cache = UserCachePath();
    return cache.empty() ? std::string() : cache + "/TorvoDisk";
}

} // namespace torvo
