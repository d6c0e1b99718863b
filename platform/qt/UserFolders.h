#pragma once
// Per-user folders. Data and cache folders are created owner-only on first use; an empty string
// means the folder could not be had.
#include <string>

namespace torvo
{

// $XDG_DATA_HOME/Velora: the program's own per-user data.
std::string UserDataFolder();
// $XDG_CACHE_HOME/Velora (UserCachePath).
std::string UserCacheFolder();
// The user's documents folder (the home folder when none is set up); not created.
std::string DocumentsFolder();
// The per-user runtime folder ($XDG_RUNTIME_DIR), for locks and local sockets.
std::string RuntimeFolder();

} // namespace torvo
