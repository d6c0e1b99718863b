#pragma once
// A file is only as safe as the folders it lies in: whoever may rename or replace entries in one
// of them may put a file or program of their own in the place of ours, and the next run reads or
// runs it, as root when root runs it; root writing there may be led through their links. So only
// the running user and root may own the folders written into and every folder on the way to them,
// and no one else may write to them. A shared folder with the sticky bit (/tmp) is fine on the way, since
// only the owner of an entry in it may rename or remove that entry; the owner is then checked in turn.
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace torvo
{

// Empty when `path` (a folder, or a file such as a program about to be run) and every folder it
// lies in, links followed, may be changed by no one but the running user and root; else why not.
// Parts that do not exist yet pass: the install makes them, and checks again once they are made;
// so do parts that cannot be looked at, or a file where a folder belongs: whatever uses the path
// then fails and says why.
std::string CheckTrustedPath(const std::filesystem::path& path);

// Empty when nothing inside `folder`, at any depth (links are looked at, not followed), belongs to
// another user or may be changed by others; else why not. A missing folder holds nothing.
std::string CheckTrustedContents(const std::filesystem::path& folder);

// Empty when the folder or file `st` describes (`path`) may be changed by no one but the running
// user and root. `onTheWay`: a folder that others may write is still fine when it is sticky.
std::string CheckOwnerAndMode(const std::filesystem::path& path, const struct stat& st, bool onTheWay);

// The name of the user with `uid`, or the number when it has none.
std::string UserName(unsigned uid);

} // namespace torvo
