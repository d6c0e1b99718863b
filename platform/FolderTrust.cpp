#include "platform/FolderTrust.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <grp.h>
#include <locale.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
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

// The name of a user other than those `trust` names who is in group `gid`, as a member or by
// primary group; empty when there is none. A member with no account is counted as another user.
std::string OtherUserInGroup(gid_t gid, const Trust& trust)
{
    std::vector<char> buffer(16384);
    struct group entry {
    };
    struct group* found = nullptr;
    int error = 0;
    while ((error = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 24))
        buffer.resize(buffer.size() * 2);
    if (error == 0 && found && found->gr_mem) {
        for (char** member = found->gr_mem; *member; ++member) {
            struct passwd user {
            };
            struct passwd* known = nullptr;
            char userBuffer[4096];
            if (::getpwnam_r(*member, &user, userBuffer, sizeof userBuffer, &known) != 0 || !known ||
                !trust.Owns(known->pw_uid))
                return *member;
        }
    }
    // The account list is read one entry after the other through state the C library keeps for
    // the whole process.
    static std::mutex accounts;
    const std::lock_guard<std::mutex> hold(accounts);
    std::string other;
    ::setpwent();
    struct passwd user {
    };
    struct passwd* next = nullptr;
    char userBuffer[4096];
    while (::getpwent_r(&user, userBuffer, sizeof userBuffer, &next) == 0 && next)
        if (next->pw_gid == gid && !trust.Owns(next->pw_uid)) {
            other = next->pw_name ? next->pw_name : std::to_string(next->pw_uid);
            break;
        }
    ::endpwent();
    return other;
}

std::string CheckEntry(const fs::path& path, const struct stat& st, bool onTheWay, const Trust& trust)
{
    const bool folder = S_ISDIR(st.st_mode);
    const std::string what = (folder ? "the folder " : "the file ") + Quoted(path);
    if (!trust.Owns(st.st_uid))
        return what + " belongs to another user (" + UserName(st.st_uid) + ")";
    const bool sticky = onTheWay && folder && (st.st_mode & S_ISVTX);
    if ((st.st_mode & S_IWOTH) && !sticky)
        return what + " may be changed by other users";
    // A group writes as the user does only when no one else is in it: a group of the user's own,
    // as each user gets one of their own on most systems.
    if ((st.st_mode & S_IWGRP) && !sticky) {
        if (st.st_gid != ::getegid())
            return what + " may be changed by other users";
        if (const std::string other = OtherUserInGroup(st.st_gid, trust); !other.empty())
            return what + " may be changed by other users (" + other + ", through its group)";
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
