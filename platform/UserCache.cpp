#include "platform/UserCache.h"

#include <cstdlib>

namespace torvo
{

std::string UserCachePath()
{
    // As the desktop's base directories say: a relative value is not one.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (cache && cache[0] == '/') {
        base = cache;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && home[0] ? home : ".") + "/.cache";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/Velora";
}

std::string InstrumentCacheFolder()
{
    return UserCachePath() + "/TorvoDisk";
}

} // namespace torvo
