#pragma once
// The per-user cache folders, named in one place for every program that uses them.
#include <string>

namespace torvo
{

// $XDG_CACHE_HOME/Velora, or ~/.cache/Velora without it; not created here.
std::string UserCachePath();
// "TorvoDisk" in it: the viewer's copies of instrument files, which it opens from there.
std::string InstrumentCacheFolder();

} // namespace torvo
