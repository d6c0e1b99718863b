#pragma once
// Recursive delete that never follows a symbolic link: a link met anywhere in the tree (the start
// folder included) is removed as a link and what it points to stays untouched.
#include <filesystem>
#include <string>

namespace torvo
{

struct DeleteTreeResult {
    bool ok = true;
    std::filesystem::path failedPath; // the first entry that could not be removed or listed
    std::string error;                // its system error text
};

// Removes everything inside `folder`, then `folder` itself when `removeFolder` is set. The first
// failure stops the deletion; a folder that does not exist is not a failure. A `folder` that is a
// link or a plain file is removed (only with `removeFolder`), never descended into.
DeleteTreeResult DeleteTree(const std::filesystem::path& folder, bool removeFolder);

} // namespace torvo
