#include "sim/SimStorageLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace torvo::sim
{
namespace
{

std::string LockPath(const std::string& dir)
{
    return (std::filesystem::path(dir) / SimStorageLock::kFileName).string();
}

// A lock of the open file itself (not of the process), so that it conflicts within one process
// too, and a look at it takes nothing.
struct flock WholeFile(short type)
{
    struct flock l {
    };
    l.l_type = type;
    l.l_whence = SEEK_SET;
    return l;
}

} // namespace

SimStorageLock::~SimStorageLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

SimStorageLock::Result SimStorageLock::Take(const std::string& storageDir, std::string* error)
{
    std::error_code ec;
    std::filesystem::create_directories(storageDir, ec);
    const std::string path = LockPath(storageDir);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return Result::Failed;
    }
    struct flock l = WholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &l) != 0) {
        const int e = errno;
        ::close(fd);
        if (e == EAGAIN || e == EACCES)
            return Result::HeldElsewhere;
        *error = path + ": " + std::strerror(e);
        return Result::Failed;
    }
    // No socket yet: an earlier instrument's name goes.
    if (::ftruncate(fd, 0) != 0) {
        *error = path + ": " + std::strerror(errno);
        ::close(fd);
        return Result::Failed;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    return Result::Taken;
}

bool SimStorageLock::NameSocket(const std::string& socket)
{
    if (m_fd < 0 || ::ftruncate(m_fd, 0) != 0)
        return false;
    const std::string line = socket + "\n";
    return ::pwrite(m_fd, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size());
}

std::optional<std::string> SimStorageLock::Serving(const std::string& storageDir)
{
    const int fd = ::open(LockPath(storageDir).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    struct flock l = WholeFile(F_WRLCK);
    std::string text;
    if (::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK) {
        char buffer[4096];
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
        if (n > 0)
            text.assign(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    // Named whole, once the instrument listens: the path and its line end.
    const size_t end = text.find('\n');
    if (end == std::string::npos || end == 0)
        return std::nullopt;
    return text.substr(0, end);
}

} // namespace torvo::sim
