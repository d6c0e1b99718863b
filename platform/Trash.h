#pragma once
// The desktop's trash as file managers keep it: a trashed file goes to "files" of a trash folder on
// its own file system, with a note in "info" of where it came from and when, so that it can be put
// back under its own name. Whatever stands in the way is an error, never a reason to try forever.
#include <string>

namespace torvo
{

// Moves the file `path` to the trash: the one in `dataFolder` (the user's data folder, which must
// exist) when `path` lies on its file system, else the one at the top of the file system that
// `path` lies on. False, with `error` the system's error number, when it could not; nothing is
// moved then.
bool MoveToTrash(const std::string& path, const std::string& dataFolder, int& error);

} // namespace torvo
