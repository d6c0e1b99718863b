#include "platform/FolderTrust.h"

#include <cerrno>
#include <deque>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torvo
{

namespace fs = std::filesystem;

namespace
{

constexpr int kMaxLinks = 40; // as the kernel allows in one path

bool Trusted(uid_t owner)
{
    return owner == 0 || owner == ::geteuid();
}

std::string Quoted(const fs::path& path)
{
    return "\"" + path.string() + "\"";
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
    const bool folder = S_ISDIR(st.st_mode);
    if (!Trusted(st.st_uid))
        return (folder ? "the folder " : "the file ") + Quoted(path) + " belongs to another user (" +
               UserName(st.st_uid) + ")";
    // A group of the user's own (root's, for root) writes as the user does.
    const bool othersWrite = (st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid != ::getegid());
    if (othersWrite && !(onTheWay && folder && (st.st_mode & S_ISVTX)))
        return (folder ? "the folder " : "the file ") + Quoted(path) + " may be changed by other users";
    return {};
}

std::string CheckTrustedPath(const fs::path& path)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec)
        return {};
    std::deque<std::string> parts;
    AppendParts(absolute, parts, false);
    fs::path at = "/";
    struct stat st {
    };
    if (::lstat("/", &st) != 0)
        return {};
    if (std::string why = CheckOwnerAndMode(at, st, !parts.empty()); !why.empty())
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
        if (::lstat(next.c_str(), &st) != 0)
            return {}; // what follows is made by the install, or its use fails and says why
        if (S_ISLNK(st.st_mode)) {
            // A link counts as its owner made it: in a sticky folder anyone may have.
            if (!Trusted(st.st_uid))
                return "the link " + Quoted(next) + " belongs to another user (" + UserName(st.st_uid) + ")";
            const fs::path target = fs::read_symlink(next, ec);
            if (++links > kMaxLinks || ec)
                return {};
            if (target.is_absolute())
                at = "/";
            AppendParts(target, parts, true);
            continue;
        }
        if (!S_ISDIR(st.st_mode) && !parts.empty())
            return {};
        if (std::string why = CheckOwnerAndMode(next, st, !parts.empty()); !why.empty())
            return why;
        at = next;
    }
    return {};
}

std::string CheckTrustedContents(const fs::path& folder)
{
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {
        };
        if (::lstat(it->path().c_str(), &st) != 0)
            continue;
        // A link's own mode means nothing; who made it does.
        if (S_ISLNK(st.st_mode) && !Trusted(st.st_uid))
            return "the link " + Quoted(it->path()) + " belongs to another user (" + UserName(st.st_uid) +
                   ")";
        if (!S_ISLNK(st.st_mode))
            if (std::string why = CheckOwnerAndMode(it->path(), st, false); !why.empty())
                return why;
    }
    return {};
}

} // namespace torvo
