#pragma once
// A file is only as safe as the folders it lies in: whoever may rename or replace entries in one
// of them may put a file or program of their own in the place of ours, and the next run reads or
// runs it, as root when root runs it; root writing there may be led through their links. So only
// the running user and root may own the folders written into and every folder on the way to them,
// and no one else may write to them. A shared folder with the sticky bit (/tmp) is fine on the way, since
// only the owner of an entry in it may rename or remove that entry; the owner is then checked in turn.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace torvo
{

// Empty when `path` (a folder, or a file such as a program about to be run) and every folder it
// lies in, links followed, may be changed by no one but the running user and root; else why not.
// A folder its group may write counts as the user's own only when the group is the user's and no
// one else is in it, as a member or by their primary group. Parts that do not exist yet pass: the
// caller makes them, and checks again once they are made; so does a file where a folder belongs:
// whatever uses the path then fails and says why. A part that cannot be looked at (no search
// right, a link that cannot be read, too many links) does not pass, and is named.
// An access list (ACL) counts as the mode does: an entry that lets another user write, or a group
// with another user in it or whose members cannot all be known, does not pass, and is named
// ("user:nobody may write"). The folder itself is also held to its default list, which what is
// made in it takes in place of the umask: a file made with mode 0666 there would be theirs to change.
std::string CheckTrustedPath(const std::filesystem::path& path);
// The same, with the user `alsoTrusted` trusted as well: root reading the settings of the user who
// asked for its run.
std::string CheckTrustedPath(const std::filesystem::path& path, unsigned alsoTrusted);

// Empty when files may be made in `folder` with no other account able to change them: the way
// to it as CheckTrustedPath (the folder itself may be a shared sticky one, as /tmp), and no entry of
// its default access list lets another account write what is made there. Else why not.
std::string CheckFolderToMakeIn(const std::filesystem::path& folder);

// Empty when nothing inside `folder`, at any depth (links are looked at, not followed), belongs to
// another user or may be changed by others; else why not. A missing folder holds nothing; a folder
// in it that cannot be read whole may hide anything, and is named.
std::string CheckTrustedContents(const std::filesystem::path& folder);

// Empty when the folder or file `st` describes (`path`) may be changed by no one but the running
// user and root. `onTheWay`: a folder that others may write is still fine when it is sticky.
std::string CheckOwnerAndMode(const std::filesystem::path& path, const struct stat& st, bool onTheWay);

// The name of the user with `uid`, or the number when it has none.
std::string UserName(unsigned uid);

// One entry of an access list, as the kernel keeps it in the attributes system.posix_acl_access
// and system.posix_acl_default.
struct AccessListEntry {
    enum Tag : uint16_t {
        Owner = 0x01,
        User = 0x02,
        OwningGroup = 0x04,
        Group = 0x08,
        Mask = 0x10,
        Others = 0x20
    };
    uint16_t tag = 0;
    uint16_t perms = 0; // 4 read, 2 write, 1 search
    uint32_t id = 0;    // the user of a User entry, the group of a Group entry
};
// The entries that the attribute's bytes hold; false when they are no access list: a version
// other than 2, a length that is no whole number of entries, a tag that is none of the above.
bool ParseAccessList(std::string_view bytes, std::vector<AccessListEntry>& entries);

// Whether every account, with its primary group, can be listed under the name service
// configuration `nsswitch` (the text of /etc/nsswitch.conf): only when each source of "passwd"
// lists all of its accounts (files, systemd, ...). Directory services may list none.
bool AccountListIsComplete(std::string_view nsswitch);

} // namespace torvo
