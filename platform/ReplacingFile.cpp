#include "platform/ReplacingFile.h"

#include "platform/FdWrite.h"
#include "platform/TemporaryPath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace torvo
{

namespace
{

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : path.substr(0, slash);
}

// Flushes `path` (a file or a folder) to disk; false with errno set.
bool SyncPath(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const int why = errno;
    ::close(fd);
    errno = why;
    return synced;
}

} // namespace

ReplacingFile::ReplacingFile(std::string destination, std::string_view suffix)
    : m_destination(std::move(destination)), m_suffix(suffix)
{
}

ReplacingFile::~ReplacingFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed && !m_temporary.empty())
        ::unlink(m_temporary.c_str());
}

bool ReplacingFile::Fail(const char* what)
{
    m_errorNumber = errno;
    m_error = std::string(what) + ": " + std::strerror(errno);
    return false;
}

bool ReplacingFile::Create()
{
    if (m_fd >= 0 || m_committed || m_destination.empty()) {
        errno = EINVAL;
        return Fail("cannot create the file");
    }
    static constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix = m_suffix;
        for (char& c : suffix)
            if (c == 'X')
                c = kLetters[random() % (sizeof kLetters - 1)];
        std::string candidate = TemporaryPathBeside(m_destination, suffix);
        if (candidate.empty())
            return Fail("cannot create the file");
        // 0666 less the umask: the finished file gets the permissions any new file would.
        m_fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_temporary = std::move(candidate);
            return true;
        }
        if (errno != EEXIST)
            return Fail("cannot create a file in the folder");
    }
    return Fail("cannot create a file in the folder");
}

bool ReplacingFile::Write(std::string_view bytes)
{
    if (m_fd < 0) {
        errno = EBADF;
        return Fail("cannot write the file");
    }
    return WriteAllToFd(m_fd, bytes.data(), bytes.size()) || Fail("cannot write the file");
}

bool ReplacingFile::WriteFrom(int fd)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail("cannot read the file");
        if (n == 0)
            return true;
        if (!Write(std::string_view(buffer.data(), static_cast<size_t>(n))))
            return false;
    }
}

bool ReplacingFile::Flush()
{
    if (m_temporary.empty() || m_committed) {
        errno = EINVAL;
        return Fail("cannot complete the file");
    }
    if (m_fd < 0)
        return true; // flushed and closed already
    // On disk before the rename: after a power cut the destination is the old file or the new whole.
    const bool synced = ::fsync(m_fd) == 0;
    const int syncError = errno;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!synced) {
        errno = syncError;
        return Fail("cannot write the file");
    }
    return closed || Fail("cannot write the file");
}

void ReplacingFile::SyncFolder() const
{
    // The rename is durable only once the folder is on disk. The new content is in place already,
    // so a folder that cannot be flushed (some file systems refuse) is no failure of the write.
    SyncPath(FolderOf(m_destination), O_RDONLY | O_DIRECTORY);
}

bool ReplacingFile::Commit()
{
    if (!Flush())
        return false;
    if (::rename(m_temporary.c_str(), m_destination.c_str()) != 0)
        return Fail("cannot replace the file");
    m_committed = true;
    SyncFolder();
    return true;
}

bool ReplacingFile::CommitNew()
{
    if (!Flush())
        return false;
    if (::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_destination.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            return Fail(errno == EEXIST ? "the file exists" : "cannot place the file");
        // File systems without no-replace renames: a hard link refuses an existing name just as well.
        if (::link(m_temporary.c_str(), m_destination.c_str()) != 0)
            return Fail(errno == EEXIST ? "the file exists" : "cannot place the file");
        ::unlink(m_temporary.c_str());
    }
    m_committed = true;
    SyncFolder();
    return true;
}

bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string& error, int* errorNumber)
{
    ReplacingFile file(path);
    const bool ok = file.Create() && file.Write(bytes) && file.Commit();
    if (!ok) {
        error = file.Error();
        if (errorNumber)
            *errorNumber = file.ErrorNumber();
    }
    return ok;
}

bool MoveFileReplacing(const std::string& source, const std::string& path, std::string& error)
{
    struct stat st {
    };
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = path + " is a folder";
        return false;
    }
    // The content on disk before its new name is: a rename alone may reach the disk first.
    if (!SyncPath(source, O_RDONLY)) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    if (::rename(source.c_str(), path.c_str()) == 0) {
        SyncPath(FolderOf(path), O_RDONLY | O_DIRECTORY);
        return true;
    }
    if (errno != EXDEV) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = "cannot read " + source + ": " + std::strerror(errno);
        return false;
    }
    ReplacingFile file(path);
    const bool ok = file.Create() && file.WriteFrom(in) && file.Commit();
    ::close(in);
    if (!ok)
        error = "cannot write " + path + ": " + file.Error();
    return ok;
}

} // namespace torvo
