#include "platform/FolderTrust.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <grp.h>
#include <locale.h>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace torvo
{

namespace fs = std::filesystem;

namespace
{

constexpr int kMaxLinks = 40; // as the kernel allows in one path
constexpr unsigned kNoUser = static_cast<unsigned>(-1);

// Whoever besides root the check trusts: the running user, and the one the caller names.
struct Trust {
    uid_t user = ::geteuid();
    unsigned also = kNoUser;
    bool Owns(uid_t owner) const { return owner == 0 || owner == user || (also != kNoUser && owner == also); }
};

std::string Quoted(const fs::path& path)
{
    return "\"" + path.string() + "\"";
}

// The system's reason in English whatever the process's locale, as the callers' tables know them.
std::string Reason(int error)
{
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c ? ::strerror_l(error, c) : std::to_string(error);
}

std::string CannotLookAt(const fs::path& path, int error)
{
    return "cannot look at " + Quoted(path) + ": " + Reason(error);
}

// The parts of `path` after its root, "." left out.
void AppendParts(const fs::path& path, std::deque<std::string>& parts, bool atFront)
{
    std::deque<std::string> mine;
    for (const fs::path& part : path.relative_path())
        if (!part.empty() && part != ".")
            mine.push_back(part.string());
    if (atFront)
        parts.insert(parts.begin(), mine.begin(), mine.end());
    else
        parts.insert(parts.end(), mine.begin(), mine.end());
}

// Every account with its primary group can be listed here: the name service's sources for
// accounts, read once.
bool AccountsAreListed()
{
    static const bool listed = [] {
        std::ifstream in("/etc/nsswitch.conf");
        if (!in)
            return true; // the C library's own default then: the account files
        std::stringstream text;
        text << in.rdbuf();
        return AccountListIsComplete(text.str());
    }();
    return listed;
}

// The name of a user other than those `trust` names who is in group `gid`, as a member or by
// primary group; empty when there is none; nothing when who is in it cannot be known (the group
// cannot be read, or not every account can be listed). A member with no account is counted as
// another user.
std::optional<std::string> OtherUserInGroup(gid_t gid, const Trust& trust)
{
    std::vector<char> buffer(16384);
    struct group entry {
    };
    struct group* found = nullptr;
    int error = 0;
    while ((error = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 24))
        buffer.resize(buffer.size() * 2);
    // A group with no entry may have members anywhere: who is in it cannot be known.
    if (error != 0 || !found)
        return std::nullopt;
    if (found->gr_mem) {
        for (char** member = found->gr_mem; *member; ++member) {
            struct passwd user {
            };
            struct passwd* known = nullptr;
            char userBuffer[4096];
            if (::getpwnam_r(*member, &user, userBuffer, sizeof userBuffer, &known) != 0 || !known ||
                !trust.Owns(known->pw_uid))
                return std::string(*member);
        }
    }
    // Other accounts' primary groups are found only by listing every account, which directory
    // services may not allow.
    if (!AccountsAreListed())
        return std::nullopt;
    // The account list is read one entry after the other through state the C library keeps for
    // the whole process.
    static std::mutex accounts;
    const std::lock_guard<std::mutex> hold(accounts);
    std::optional<std::string> other = std::string();
    ::setpwent();
    struct passwd user {
    };
    struct passwd* next = nullptr;
    std::vector<char> userBuffer(4096);
    for (;;) {
        error = ::getpwent_r(&user, userBuffer.data(), userBuffer.size(), &next);
        if (error == ERANGE && userBuffer.size() < (1u << 20)) {
            userBuffer.resize(userBuffer.size() * 2); // the same entry is read again
            continue;
        }
        if (error != 0 || !next) {
            if (error != ENOENT)
                other = std::nullopt; // the list ended early: the rest is unknown
            break;
        }
        if (next->pw_gid == gid && !trust.Owns(next->pw_uid)) {
            other = next->pw_name ? next->pw_name : std::to_string(next->pw_uid);
            break;
        }
    }
    ::endpwent();
    return other;
}

std::string GroupName(gid_t gid)
{
    std::vector<char> buffer(16384);
    struct group entry {
    };
    struct group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->gr_name)
        return found->gr_name;
    return std::to_string(gid);
}

// Why group `gid`, which may write, lets someone else write; empty when only trusted users are in it.
std::string OthersInGroup(gid_t gid, const Trust& trust)
{
    const std::optional<std::string> other = OtherUserInGroup(gid, trust);
    if (!other)
        return "who is in it cannot be known";
    return other->empty() ? std::string() : *other + " is in it";
}

constexpr const char* kAccessList = "system.posix_acl_access";
constexpr const char* kDefaultList = "system.posix_acl_default";
constexpr uint16_t kWrite = 2;

// The access list in attribute `name` of `path` (a link is not followed); empty when it has none
// or its file system keeps none. False, with `error`, when it cannot be read.
bool ReadAccessList(const fs::path& path, const char* name, std::vector<AccessListEntry>& entries, int& error)
{
    entries.clear();
    std::string bytes(4 + 8 * 32, '\0');
    for (;;) {
        const ssize_t n = ::lgetxattr(path.c_str(), name, bytes.data(), bytes.size());
        if (n >= 0) {
            bytes.resize(static_cast<size_t>(n));
            break;
        }
        if (errno == ENODATA || errno == ENOTSUP)
            return true;
        if (errno != ERANGE || bytes.size() >= (1u << 20)) {
            error = errno;
            return false;
        }
        bytes.resize(bytes.size() * 4);
    }
    if (!ParseAccessList(bytes, entries)) {
        error = EINVAL;
        return false;
    }
    return true;
}

// Who besides the trusted users may write through `entries`, named as the entry ("user:nobody
// may write"); empty when no one. Every entry but the owner's and others' writes only as far as
// the mask lets it. `owningGroup`: the group that the OwningGroup entry stands for, when that
// entry is to be judged here.
std::string WriterInList(const std::vector<AccessListEntry>& entries, const Trust& trust,
                         std::optional<gid_t> owningGroup, const std::string& prefix)
{
    bool maskWrites = true;
    for (const AccessListEntry& e : entries)
        if (e.tag == AccessListEntry::Mask)
            maskWrites = (e.perms & kWrite) != 0;
    for (const AccessListEntry& e : entries) {
        if (!(e.perms & kWrite))
            continue;
        std::string why;
        if (e.tag == AccessListEntry::Others)
            why = prefix + "other may write";
        else if (e.tag == AccessListEntry::User && maskWrites && !trust.Owns(e.id))
            why = prefix + "user:" + UserName(e.id) + " may write";
        else if (e.tag == AccessListEntry::Group && maskWrites) {
            if (const std::string in = OthersInGroup(e.id, trust); !in.empty())
                why = prefix + "group:" + GroupName(e.id) + " may write, and " + in;
        } else if (e.tag == AccessListEntry::OwningGroup && maskWrites && owningGroup) {
            if (const std::string in = OthersInGroup(*owningGroup, trust); !in.empty())
                why = prefix + "group:" + GroupName(*owningGroup) + " may write, and " + in;
        }
        if (!why.empty())
            return why;
    }
    return {};
}

std::string CheckEntry(const fs::path& path, const struct stat& st, bool onTheWay, const Trust& trust)
{
    const bool folder = S_ISDIR(st.st_mode);
    const std::string what = (folder ? "the folder " : "the file ") + Quoted(path);
    if (!trust.Owns(st.st_uid))
        return what + " belongs to another user (" + UserName(st.st_uid) + ")";
    // Only the owner of an entry in a sticky folder may rename or remove it.
    if (onTheWay && folder && (st.st_mode & S_ISVTX))
        return {};
    if (st.st_mode & S_IWOTH)
        return what + " may be changed by other users";
    std::vector<AccessListEntry> list;
    int error = 0;
    if (!ReadAccessList(path, kAccessList, list, error))
        return CannotLookAt(path, error);
    // With an access list the mode's group bits are its mask, and the owning group has an entry
    // of its own.
    bool groupWrites = (st.st_mode & S_IWGRP) != 0;
    if (!list.empty()) {
        if (const std::string who = WriterInList(list, trust, std::nullopt, ""); !who.empty())
            return what + " may be changed by other users (" + who + ")";
        for (const AccessListEntry& e : list)
            if (e.tag == AccessListEntry::OwningGroup)
                groupWrites = groupWrites && (e.perms & kWrite);
    }
    // A group writes as the user does only when no one else is in it: a group of the user's own,
    // as each user gets one of their own on most systems.
    if (groupWrites) {
        if (st.st_gid != ::getegid())
            return what + " may be changed by other users";
        const std::optional<std::string> other = OtherUserInGroup(st.st_gid, trust);
        if (!other)
            return what + " may be changed by other users (who is in its group cannot be known)";
        if (!other->empty())
            return what + " may be changed by other users (" + *other + ", through its group)";
    }
    // What is made in the folder takes its default list in place of the umask; the folders on the
    // way hold what is made already.
    if (folder && !onTheWay) {
        if (!ReadAccessList(path, kDefaultList, list, error))
            return CannotLookAt(path, error);
        const gid_t madeWith = (st.st_mode & S_ISGID) ? st.st_gid : ::getegid();
        if (const std::string who = WriterInList(list, trust, madeWith, "default:"); !who.empty())
            return "what is made in " + what + " may be changed by other users (" + who + ")";
    }
    return {};
}

std::string CheckPath(const fs::path& path, const Trust& trust)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec)
        return CannotLookAt(path, ec.value());
    std::deque<std::string> parts;
    AppendParts(absolute, parts, false);
    fs::path at = "/";
    struct stat st {
    };
    if (::lstat("/", &st) != 0)
        return CannotLookAt(at, errno);
    if (std::string why = CheckEntry(at, st, !parts.empty(), trust); !why.empty())
        return why;
    int links = 0;
    while (!parts.empty()) {
        const std::string part = parts.front();
        parts.pop_front();
        if (part == "..") {
            at = at.parent_path(); // already checked on the way in
            continue;
        }
        const fs::path next = at / part;
        if (::lstat(next.c_str(), &st) != 0) {
            // What follows is made by the caller, which checks it then. Anything else hides what
            // lies there.
            if (errno == ENOENT)
                return {};
            // Without the right to search a folder, it is the folder that cannot be looked into.
            return CannotLookAt(errno == EACCES ? at : next, errno);
        }
        if (S_ISLNK(st.st_mode)) {
            // A link counts as its owner made it: in a sticky folder anyone may have.
            if (!trust.Owns(st.st_uid))
                return "the link " + Quoted(next) + " belongs to another user (" + UserName(st.st_uid) + ")";
            const fs::path target = fs::read_symlink(next, ec);
            if (ec)
                return CannotLookAt(next, ec.value());
            if (++links > kMaxLinks)
                return CannotLookAt(next, ELOOP);
            if (target.is_absolute())
                at = "/";
            AppendParts(target, parts, true);
            continue;
        }
        // A file where a folder belongs: nothing lies beyond it, and its use fails and says why.
        if (!S_ISDIR(st.st_mode) && !parts.empty())
            return {};
        if (std::string why = CheckEntry(next, st, !parts.empty(), trust); !why.empty())
            return why;
        at = next;
    }
    return {};
}

} // namespace

std::string UserName(unsigned uid)
{
    struct passwd entry {
    };
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return std::to_string(uid);
}

bool ParseAccessList(std::string_view bytes, std::vector<AccessListEntry>& entries)
{
    entries.clear();
    const auto word = [&](size_t at, size_t size) {
        uint32_t value = 0;
        for (size_t i = 0; i < size; ++i)
            value |= uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        return value;
    };
    if (bytes.size() < 4 || (bytes.size() - 4) % 8 != 0 || word(0, 4) != 2)
        return false;
    for (size_t at = 4; at < bytes.size(); at += 8) {
        AccessListEntry entry;
        entry.tag = static_cast<uint16_t>(word(at, 2));
        entry.perms = static_cast<uint16_t>(word(at + 2, 2));
        entry.id = word(at + 4, 4);
        switch (entry.tag) {
        case AccessListEntry::Owner:
        case AccessListEntry::User:
        case AccessListEntry::OwningGroup:
        case AccessListEntry::Group:
        case AccessListEntry::Mask:
        case AccessListEntry::Others:
            break;
        default:
            entries.clear();
            return false;
        }
        entries.push_back(entry);
    }
    return true;
}

bool AccountListIsComplete(std::string_view nsswitch)
{
    // Sources that list every account they know; a directory service may list none or some.
    static constexpr std::string_view kListing[] = {"files", "systemd", "compat", "db", "extrausers"};
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    bool complete = true;
    while (!nsswitch.empty()) {
        const size_t end = std::min(nsswitch.find('\n'), nsswitch.size());
        std::string_view line = nsswitch.substr(0, end);
        nsswitch.remove_prefix(std::min(end + 1, nsswitch.size()));
        line = line.substr(0, std::min(line.find('#'), line.size()));
        size_t at = 0;
        while (at < line.size() && blank(line[at]))
            ++at;
        line.remove_prefix(at);
        if (!line.starts_with("passwd"))
            continue;
        line.remove_prefix(6);
        at = 0;
        while (at < line.size() && blank(line[at]))
            ++at;
        if (at == line.size() || line[at] != ':')
            continue;
        line.remove_prefix(at + 1);
        // The last "passwd" line is the one the C library reads.
        complete = true;
        bool inAction = false;
        std::string_view word;
        const auto judge = [&] {
            if (!word.empty() &&
                std::find(std::begin(kListing), std::end(kListing), word) == std::end(kListing))
                complete = false;
            word = {};
        };
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (inAction) {
                inAction = c != ']';
            } else if (c == '[') {
                judge();
                inAction = true;
            } else if (blank(c)) {
                judge();
            } else {
                word = word.empty() ? line.substr(i, 1) : std::string_view(word.data(), word.size() + 1);
            }
        }
        judge();
    }
    return complete;
}

std::string CheckOwnerAndMode(const fs::path& path, const struct stat& st, bool onTheWay)
{
    return CheckEntry(path, st, onTheWay, Trust());
}

std::string CheckTrustedPath(const fs::path& path)
{
    return CheckPath(path, Trust());
}

std::string CheckTrustedPath(const fs::path& path, unsigned alsoTrusted)
{
    Trust trust;
    trust.also = alsoTrusted;
    return CheckPath(path, trust);
}

std::string CheckFolderToMakeIn(const fs::path& folder)
{
    const Trust trust;
    // The way, the folder itself as a folder on the way: a sticky shared one is fine.
    if (std::string why = CheckPath(folder / ".torvo-none", trust); !why.empty())
        return why;
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (ec)
        return ec.value() == ENOENT ? std::string() : CannotLookAt(folder, ec.value());
    struct stat st {
    };
    if (::lstat(real.c_str(), &st) != 0)
        return CannotLookAt(real, errno);
    if (!S_ISDIR(st.st_mode))
        return {};
    // What is made there takes the folder's default list in place of the umask.
    std::vector<AccessListEntry> list;
    int error = 0;
    if (!ReadAccessList(real, kDefaultList, list, error))
        return CannotLookAt(real, error);
    const gid_t madeWith = (st.st_mode & S_ISGID) ? st.st_gid : ::getegid();
    if (const std::string who = WriterInList(list, trust, madeWith, "default:"); !who.empty())
        return "what is made in the folder " + Quoted(real) + " may be changed by other users (" + who + ")";
    return {};
}

std::string CheckTrustedContents(const fs::path& folder)
{
    const Trust trust;
    struct stat st {
    };
    if (::lstat(folder.c_str(), &st) != 0)
        return errno == ENOENT ? std::string() : CannotLookAt(folder, errno);
    if (!S_ISDIR(st.st_mode))
        return {};
    // Every folder is read whole: one that cannot be may hide anything.
    std::vector<fs::path> folders{folder};
    while (!folders.empty()) {
        const fs::path at = std::move(folders.back());
        folders.pop_back();
        std::error_code ec;
        fs::directory_iterator it(at, ec);
        if (ec && ec.value() == ENOENT && at != folder)
            continue; // gone since its folder was read
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            const fs::path path = it->path();
            if (::lstat(path.c_str(), &st) != 0) {
                if (errno == ENOENT)
                    continue; // gone since the folder was read
                return CannotLookAt(path, errno);
            }
            // A link's own mode means nothing; who made it does.
            if (S_ISLNK(st.st_mode)) {
                if (!trust.Owns(st.st_uid))
                    return "the link " + Quoted(path) + " belongs to another user (" + UserName(st.st_uid) +
                           ")";
                continue;
            }
            if (std::string why = CheckEntry(path, st, false, trust); !why.empty())
                return why;
            if (S_ISDIR(st.st_mode))
                folders.push_back(path);
        }
        if (ec)
            return CannotLookAt(at, ec.value());
    }
    return {};
}

} // namespace torvo
