#include "setup/InstallLock.h"

#include "platform/FolderTrust.h"
#include "setup/SetupTexts.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace torvo::setup
{

namespace
{

// Whether `info` is a file this user may lock: a regular file of their own with no other name.
std::string CheckOwnFile(const struct stat& info)
{
    if (!S_ISREG(info.st_mode))
        return "it is not a regular file";
    if (info.st_uid != ::geteuid())
        return "it belongs to another user (" + UserName(info.st_uid) + ")";
    if (info.st_nlink != 1)
        return "it has more than one name";
    return {};
}

std::string Quoted(const fs::path& path)
{
    return "\"" + path.string() + "\"";
}

// Why `folder` is no runtime folder of this user's: one that the user owns, that no one else may
// enter, on a path that no one else may change.
std::string CheckRuntimeFolder(const fs::path& folder)
{
    struct stat st {
    };
    if (!folder.is_absolute() || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Quoted(folder) + " is a link or a file, not a folder";
    if (st.st_uid != ::geteuid())
        return "the folder " + Quoted(folder) + " belongs to another user (" + UserName(st.st_uid) + ")";
    if ((st.st_mode & 07777) != 0700)
        return "the folder " + Quoted(folder) + " may be changed by other users";
    return CheckTrustedPath(folder);
}

// The user's private folder in their cache folder, made when missing, and why it cannot be used.
fs::path CacheFolder(std::string& why)
{
    const auto absolute = [](const char* value) {
        return value && *value == '/' ? fs::path(value) : fs::path();
    };
    fs::path home = absolute(std::getenv("HOME"));
    if (home.empty()) {
        struct passwd entry {
        };
        struct passwd* found = nullptr;
        char buffer[4096];
        if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
            home = absolute(found->pw_dir);
    }
    fs::path cache = absolute(std::getenv("XDG_CACHE_HOME"));
    if (cache.empty())
        cache = home.empty() ? fs::path("/nonexistent/.cache") : home / ".cache";
    const fs::path folder = cache / "torvo-setup";

    // Nothing is made where another user could change it.
    if (why = CheckTrustedPath(folder); !why.empty())
        return folder;
    std::error_code ec;
    fs::create_directories(cache, ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = "cannot create the folder " + Quoted(folder) + ": " + SystemReason(errno);
        return folder;
    }
    struct stat st {
    };
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = Quoted(folder) + " is a link or a file, not a folder";
        return folder;
    }
    if (st.st_uid != ::geteuid()) {
        why = "the folder " + Quoted(folder) + " belongs to another user (" + UserName(st.st_uid) + ")";
        return folder;
    }
    // The user's own folder, perhaps made open by hand: closed again before the lock goes in.
    if ((st.st_mode & 077) != 0)
        ::chmod(folder.c_str(), 0700);
    why = CheckTrustedPath(folder);
    if (why.empty() && ::lstat(folder.c_str(), &st) == 0)
        why = CheckOwnerAndMode(folder, st, false);
    return folder;
}

} // namespace

fs::path InstallLock::DefaultFolder(std::string* why)
{
    if (why)
        why->clear();
    const char* folder = std::getenv("TORVO_SETUP_LOCK_DIR");
    if (folder && *folder)
        return folder;
    // Anyone may take a name first in a shared folder such as /var/tmp; /run only root may write.
    if (::geteuid() == 0)
        return "/run";
    return UserFolder(why);
}

fs::path InstallLock::UserFolder(std::string* why)
{
    // A session started without the variable (su -, sudo, cron) finds the same runtime folder by
    // the user's number, as long as one of the user's sessions keeps it.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    for (const fs::path& candidate :
         {fs::path(runtime ? runtime : ""), fs::path("/run/user") / std::to_string(::geteuid())})
        if (!candidate.empty() && CheckRuntimeFolder(candidate).empty()) {
            if (why)
                why->clear();
            return candidate;
        }
    std::string cacheWhy;
    const fs::path folder = CacheFolder(cacheWhy);
    if (why)
        *why = cacheWhy;
    return folder;
}

std::string InstallLock::FileName()
{
    const uid_t uid = ::geteuid();
    std::string user;
    struct passwd entry {
    };
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name &&
        std::strchr(found->pw_name, '/') == nullptr && found->pw_name[0] != '\0' && found->pw_name[0] != '.')
        user = found->pw_name;
    else
        user = std::to_string(uid);
    return "torvo-setup-" + user + ".lock";
}

InstallLock::InstallLock()
{
    m_path = DefaultFolder(&m_folderError) / FileName();
}

InstallLock::InstallLock(fs::path folder) : m_path(std::move(folder) / FileName()) {}

InstallLock::~InstallLock()
{
    Release();
}

bool InstallLock::Open()
{
    if (m_fd >= 0)
        return true;
    if (!m_folderError.empty()) {
        m_error = "the lock file " + m_path.string() + " is not used: " + m_folderError;
        return false;
    }
    // Never through a link, never a device or a pipe that someone put under the name.
    const int fd =
        ::open(m_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) {
        m_error = "the lock file " + m_path.string() + " cannot be opened: " +
                  (errno == ELOOP ? std::string("it is a link") : SystemReason(errno));
        return false;
    }
    struct stat info {
    };
    std::string why = ::fstat(fd, &info) == 0 ? CheckOwnFile(info) : SystemReason(errno);
    if (!why.empty()) {
        ::close(fd);
        m_error = "the lock file " + m_path.string() + " is not used: " + why;
        return false;
    }
    m_fd = fd;
    return true;
}

InstallLock::State InstallLock::TryTake()
{
    if (m_held)
        return State::Held;
    if (!Open())
        return State::Refused;
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return State::Busy;
        m_error = "the lock file " + m_path.string() + " cannot be locked: " + SystemReason(errno);
        return State::Refused;
    }
    m_held = true;
    return State::Held;
}

InstallLock::State InstallLock::Take(const std::function<bool()>& waiting)
{
    for (;;) {
        const State state = TryTake();
        if (state != State::Busy)
            return state;
        if (waiting && !waiting())
            return State::Busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool InstallLock::TakeShared()
{
    const char* named = std::getenv(kSharedVariable);
    if (m_held || !named || !*named || !m_folderError.empty())
        return false;
    char* end = nullptr;
    const long fd = std::strtol(named, &end, 10);
    if (*end != '\0' || fd < 0 || fd > 65535)
        return false;
    // The descriptor must be the lock file itself, and its lock must be the one our starter holds:
    // a lock on the same open file is granted to every holder of that file at once.
    struct stat inherited {
    }, onDisk{};
    if (::fstat(static_cast<int>(fd), &inherited) != 0 ||
        ::fstatat(AT_FDCWD, m_path.c_str(), &onDisk, AT_SYMLINK_NOFOLLOW) != 0 ||
        inherited.st_dev != onDisk.st_dev || inherited.st_ino != onDisk.st_ino ||
        !CheckOwnFile(inherited).empty())
        return false;
    if (::flock(static_cast<int>(fd), LOCK_EX | LOCK_NB) != 0)
        return false;
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    m_fd = static_cast<int>(fd);
    m_held = true;
    m_shared = true;
    return true;
}

void InstallLock::ShareWithChildren()
{
    if (!m_held || m_fd < 0)
        return;
    ::fcntl(m_fd, F_SETFD, 0);
    ::setenv(kSharedVariable, std::to_string(m_fd).c_str(), 1);
}

void InstallLock::Release()
{
    if (m_fd < 0)
        return;
    if (std::getenv(kSharedVariable) && !m_shared)
        ::unsetenv(kSharedVariable);
    // A shared lock belongs to the starter: closing this run's descriptor leaves it held.
    if (m_held && !m_shared)
        ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
    m_held = false;
    m_shared = false;
}

} // namespace torvo::setup
