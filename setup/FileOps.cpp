/*
 * Carries out the install's file work on a POSIX system: writing and copying files through a
 * temporary file renamed over the destination, making and removing folders, and judging whether
 * paths may be trusted. Walk checks a relative name and the folders below a base folder, creating
 * missing folders for PrepareDestination and only inspecting them for LocateInside. The
 * destination checks use lstat, so a link is judged as a link and is not followed. MakeFolder
 * reports the folders it made, and RemoveCreatedFolders takes that list back apart.
 */
#include "setup/FileOps.h"

#include "platform/FolderTrust.h"
#include "platform/ReplacingFile.h"
#include "setup/SafePath.h"
#include "setup/SetupTexts.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace torvo::setup
{

namespace fs = std::filesystem;

namespace
{

std::string SystemError(const std::string& what, const fs::path& path, int error)
{
    return what + " \"" + path.string() + "\": " + SystemReason(error);
}

// Writes through `fill` into a new temporary file beside `destination` and renames it over it.
template <typename Fill> std::string ReplaceWith(const fs::path& destination, mode_t mode, Fill fill)
{
    // lstat looks at the name itself, so only a real folder is refused here.
    struct stat st {
    };
    if (::lstat(destination.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return "\"" + destination.string() + "\" is a folder";
    // Its name is one that IsLeftoverName knows, should the install be cut off.
    torvo::ReplacingFile file(destination.string(), ".new-XXXXXX");
    if (!file.Create())
        return SystemError("cannot create a file in", destination.parent_path(), file.ErrorNumber());
    // Each later step runs only when every step before it succeeded, so the first error is the one
    // returned; the mode keeps the permission and sticky bits but drops set-user-id and
    // set-group-id.
    std::string error = fill(file);
    if (error.empty() && ::fchmod(file.Descriptor(), mode & 07777 & ~mode_t(S_ISUID | S_ISGID)) != 0)
        error = SystemError("cannot set the permissions of", file.TemporaryPath(), errno);
    if (error.empty() && !file.Flush())
        error = SystemError("cannot write", file.TemporaryPath(), file.ErrorNumber());
    if (error.empty() && !file.Commit())
        error = SystemError("cannot put in place", destination, file.ErrorNumber());
    return error;
}

std::vector<std::string> Parts(std::string_view name)
{
    std::vector<std::string> parts;
    // Separators are made native first; empty and "." parts then vanish, so "a//./b" gives {"a",
    // "b"}.
    const std::string native = NativeSeparators(name);
    size_t start = 0;
    while (start <= native.size()) {
        size_t end = native.find('/', start);
        if (end == std::string::npos)
            end = native.size();
        const std::string part = native.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

Destination Walk(const fs::path& folder, std::string_view name, bool create)
{
    Destination d;
    d.error = CheckRelativeName(name);
    if (!d.error.empty())
        return d;
    const std::vector<std::string> parts = Parts(name);
    fs::path path = folder;
    // Only the folder parts are walked; the last part is the file itself and is not looked at
    // here.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        path /= parts[i];
        struct stat st {
        };
        if (::lstat(path.c_str(), &st) != 0) {
            // A folder created just now skips the link and owner checks; a failed mkdir leaves its
            // own errno for the message below.
            if (errno == ENOENT && create && ::mkdir(path.c_str(), 0755) == 0)
                continue;
            if (errno == ENOENT && !create)
                break; // nothing below a missing folder to remove; the removal finds no file
            d.error = SystemError("cannot create the folder", path, errno);
            return d;
        }
        if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
            d.error = "\"" + path.string() + "\" is a link or a file where a folder belongs";
            return d;
        }
        // Someone else's folder inside ours (left from before the folder was ours) could have its
        // files swapped under the install.
        if (std::string why = CheckOwnerAndMode(path, st, false); !why.empty()) {
            d.error = std::move(why);
            return d;
        }
    }
    d.path = folder;
    for (const std::string& part : parts)
        d.path /= part;
    return d;
}

} // namespace

std::string WriteFileAtomically(const fs::path& destination, std::string_view bytes, mode_t mode)
{
    return ReplaceWith(destination, mode, [&](torvo::ReplacingFile& file) {
        return file.Write(bytes) ? std::string()
                                 : SystemError("cannot write", destination, file.ErrorNumber());
    });
}

std::string CopyFileAtomically(const fs::path& source, const fs::path& destination, mode_t mode)
{
    // O_NOFOLLOW refuses a source that is a link; the descriptor is closed after the copy,
    // whatever its outcome.
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return SystemError("cannot open", source, errno);
    const std::string error = ReplaceWith(destination, mode, [&](torvo::ReplacingFile& file) {
        char buffer[1 << 16];
        for (;;) {
            // Blocks of up to 64 KiB are written until read returns zero; an interrupted read is
            // retried.
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return SystemError("cannot read", source, errno);
            if (n == 0)
                return std::string();
            if (!file.Write(std::string_view(buffer, static_cast<size_t>(n))))
                return SystemError("cannot write", destination, file.ErrorNumber());
        }
    });
    ::close(in);
    return error;
}

std::vector<fs::path> MissingFolders(const fs::path& folder, std::string* error)
{
    // From the innermost out.
    std::vector<fs::path> missing;
    struct stat st {
    };
    // Climbs from the folder until lstat finds something: for /a/b/c where only /a exists, the
    // list is {/a/b/c, /a/b}. The root is its own parent, which ends the climb when nothing
    // exists; any error other than ENOENT gives an empty list.
    for (fs::path p = folder.lexically_normal(); ::lstat(p.c_str(), &st) != 0; p = p.parent_path()) {
        if (errno != ENOENT) {
            if (error)
                *error = SystemError("cannot read", p, errno);
            return {};
        }
        missing.push_back(p);
        if (p == p.parent_path())
            break;
    }
    return missing;
}

std::string MakeFolder(const fs::path& folder, std::vector<std::string>* created)
{
    // The missing folders, made from the outermost in.
    std::string error;
    const std::vector<fs::path> missing = MissingFolders(folder, &error);
    if (!error.empty())
        return error;
    struct stat st {
    };
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // EEXIST counts as success, since the folder may have appeared meanwhile, but such a
        // folder is not added to `created`, which lists only the folders this call made.
        if (::mkdir(it->c_str(), 0755) != 0) {
            if (errno != EEXIST)
                return SystemError("cannot create the folder", *it, errno);
        } else if (created) {
            created->push_back(it->string());
        }
    }
    // Because lstat is used, a link at the last part fails the folder test.
    if (::lstat(folder.c_str(), &st) != 0)
        return SystemError("cannot read", folder, errno);
    if (!S_ISDIR(st.st_mode))
        return "\"" + folder.string() + "\" is a link or a file, not a folder";
    // Checked once it is there: a folder that someone else made first under the name is refused.
    return CheckTrustedPath(folder);
}

void RemoveCreatedFolders(std::vector<std::string> folders)
{
    // A folder sorts after the folders it lies in: backwards, the innermost go first.
    std::sort(folders.begin(), folders.end());
    // "/a" sorts before "/a/b", so "/a/b" is removed first; rmdir fails quietly on a folder that
    // is not empty, and that folder stays. The list is taken by value, so sorting leaves the
    // caller's copy alone.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        ::rmdir(it->c_str());
}

bool IsLeftoverName(std::string_view name)
{
    constexpr std::string_view kMark = ".new-";
    constexpr size_t kSuffix = 6; // the letters that stand for the X's of the temporary name
    // The shortest match has 13 characters: the leading dot, at least one name character, ".new-"
    // and six letters or digits, as in ".x.new-a1B2c3".
    if (name.size() < 1 + 1 + kMark.size() + kSuffix || name.front() != '.')
        return false;
    const size_t mark = name.size() - kSuffix - kMark.size();
    if (name.substr(mark, kMark.size()) != kMark)
        return false;
    for (char c : name.substr(name.size() - kSuffix))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

void RemoveLeftovers(const fs::path& folder, bool whole)
{
    std::error_code ec;
    // Iteration stops at the first read error; symlink_status keeps a link to a folder from
    // counting as a folder, so such a link is never entered.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status status = it->symlink_status(ec);
        if (ec)
            continue;
        if (whole && fs::is_directory(status)) {
            // The subfolder's leftovers go first; rmdir then succeeds only when nothing else was
            // in it.
            RemoveLeftovers(it->path(), true);
            ::rmdir(it->path().c_str());
        } else if (!fs::is_directory(status) && IsLeftoverName(it->path().filename().string())) {
            ::unlink(it->path().c_str());
        }
    }
}

Destination PrepareDestination(const fs::path& folder, std::string_view name)
{
    return Walk(folder, name, true);
}

Destination LocateInside(const fs::path& folder, std::string_view name)
{
    return Walk(folder, name, false);
}

std::string RemoveFile(const fs::path& path)
{
    struct stat st {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? std::string() : SystemError("cannot read", path, errno);
    if (S_ISDIR(st.st_mode))
        return "\"" + path.string() + "\" is a folder, not a file";
    if (::unlink(path.c_str()) != 0)
        return SystemError("cannot remove", path, errno);
    return {};
}

void RemoveEmptyFolders(fs::path folder, const fs::path& stop)
{
    const fs::path end = stop.lexically_normal();
    // Both paths are normalized so that they compare part by part. The climb stops at `stop`, at
    // the root, at a folder outside `stop` (its relative path begins with "..") or at the first
    // folder rmdir cannot remove. For example, /opt/x/y with stop /opt removes y and then x while
    // each is empty.
    for (folder = folder.lexically_normal();
         !folder.empty() && folder != end && folder != folder.parent_path(); folder = folder.parent_path()) {
        const fs::path relative = folder.lexically_relative(end);
        if (relative.empty() || *relative.begin() == "..")
            return;
        if (::rmdir(folder.c_str()) != 0)
            return;
    }
}

std::string CheckTrustedFile(const fs::path& path)
{
    struct stat st {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return SystemError("cannot read", path, errno);
    if (!S_ISREG(st.st_mode))
        return "\"" + path.string() + "\" is not a plain file";
    if (st.st_uid != ::geteuid())
        return "\"" + path.string() + "\" belongs to another user";
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return "\"" + path.string() + "\" may be changed by other users";
    // Its access list may still let others write.
    return CheckOwnerAndMode(path, st, false);
}

mode_t PlainMode(const fs::path& path)
{
    struct stat st {
    };
    // stat follows a link, so the mode of the file it points to is used; the 0777 mask drops the
    // set-id and sticky bits.
    if (::stat(path.c_str(), &st) != 0)
        return 0644;
    return st.st_mode & 0777;
}

} // namespace torvo::setup
