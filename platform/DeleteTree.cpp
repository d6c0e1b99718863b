/*
 * Deletes a folder tree without following links. DeleteTree strips trailing slashes, looks at the
 * start entry without following it, and descends only into a real folder. DeleteContents lists a
 * folder completely before removing anything, then empties and removes each subfolder depth first,
 * then removes the other entries. The first failure is recorded in the shared result and stops the
 * whole walk.
 */
#include "platform/DeleteTree.h"

#include <vector>

namespace fs = std::filesystem;

namespace torvo
{
namespace
{

bool Fail(DeleteTreeResult& r, const fs::path& p, const std::error_code& ec)
{
    r.ok = false;
    r.failedPath = p;
    r.error = ec.message();
    return false;
}

bool RemoveOne(DeleteTreeResult& r, const fs::path& p)
{
    std::error_code ec;
    fs::remove(p, ec);
    // An entry that is already gone counts as removed, so a tree emptied by someone else at the
    // same time is not a failure.
    if (ec && ec != std::errc::no_such_file_or_directory)
        return Fail(r, p, ec);
    return true;
}

bool DeleteContents(DeleteTreeResult& r, const fs::path& folder)
{
    std::error_code ec;
    std::vector<fs::path> folders;
    std::vector<fs::path> others;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return Fail(r, folder, ec);
    // An error from increment ends the loop like the end of the listing. The check after the loop
    // tells the two apart.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        // symlink_status: a link to a folder reads as a link, so it is never descended into.
        const fs::file_status st = it->symlink_status(ec);
        if (ec)
            return Fail(r, it->path(), ec);
        (st.type() == fs::file_type::directory ? folders : others).push_back(it->path());
    }
    if (ec)
        return Fail(r, folder, ec);
    for (const fs::path& sub : folders) {
        if (!DeleteContents(r, sub) || !RemoveOne(r, sub))
            return false;
    }
    for (const fs::path& file : others) {
        if (!RemoveOne(r, file))
            return false;
    }
    return true;
}

} // namespace

DeleteTreeResult DeleteTree(const fs::path& given, bool removeFolder)
{
    // "alias/" would resolve a link named alias; the name without the slash is the link itself.
    std::string text = given.string();
    // The `size() > 1` condition keeps a lone "/" intact.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const fs::path folder(text);
    DeleteTreeResult r;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(folder, ec);
    // A missing start folder returns a result that is still ok; only other lookup errors are
    // recorded.
    if (ec || st.type() == fs::file_type::not_found) {
        if (ec && ec != std::errc::no_such_file_or_directory)
            Fail(r, folder, ec);
        return r;
    }
    if (st.type() == fs::file_type::directory && !DeleteContents(r, folder))
        return r;
    if (removeFolder)
        RemoveOne(r, folder);
    return r;
}

} // namespace torvo
