#pragma once
// Emptying a folder of our own (the instrument file cache): links are removed, never followed, so
// a link planted in the folder cannot make us delete anything outside it.
#include <string>

namespace torvo::viewer
{

struct ClearResult {
    bool ok = true;
    std::string failedPath; // the first entry that could not be removed; the clean-up stopped there
};

// Removes everything in `folder` (sub-folders first, then files); with `removeFolder` the folder
// itself as well. A `folder` that is itself a link is never entered.
ClearResult ClearFolder(const std::string& folder, bool removeFolder);

} // namespace torvo::viewer
