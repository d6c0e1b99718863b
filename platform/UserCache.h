#pragma once
// The per-user cache folders, named in one place for every program that uses them.
#include <string>

namespace torvo
{

// $XDG_CACHE_HOME/Velora, or ~/.cache/Velora without it; not created here. Empty when there is
// neither, or the home is /.
std::string UserCachePath();
// "TorvoDisk" in it: the viewer's copies of instrument files, which it opens from there; empty
// when there is no cache folder.
std::string InstrumentCacheFolder();

} // namespace torvo
