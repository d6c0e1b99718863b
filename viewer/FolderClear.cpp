/*
 * Recursively empties a folder, checking each entry without following links. A link, even one to a
 * folder, is removed as an entry and never entered. The first removal that fails stops everything.
 */
#include "viewer/FolderClear.h"

#include <filesystem>
#include <vector>

namespace torvo::viewer
{

namespace fs = std::filesystem;

ClearResult ClearFolder(const std::string& folder, bool removeFolder)
{
    std::error_code ec;
    const fs::path root(folder);
    const fs::file_status status = fs::symlink_status(root, ec);
    // A missing root, or one whose status cannot be read, counts as success.
    if (ec || !fs::exists(status))
        return {};
    if (fs::is_directory(status)) {
        std::vector<fs::path> folders, files;
        // An error while listing ends the listing quietly; only the entries gathered so far are
        // removed.
        for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            // A link to a folder is not of type directory here, so it goes with the files and only
            // the link is removed.
            if (it->symlink_status(ec).type() == fs::file_type::directory)
                folders.push_back(it->path());
            else
                files.push_back(it->path());
        }
        for (const fs::path& sub : folders)
            if (ClearResult r = ClearFolder(sub.string(), true); !r.ok)
                return r;
        for (const fs::path& file : files)
            if (!fs::remove(file, ec) && ec)
                return {false, file.string()};
    }
    if (removeFolder && !fs::remove(root, ec) && ec)
        return {false, root.string()};
    return {};
}

} // namespace torvo::viewer
