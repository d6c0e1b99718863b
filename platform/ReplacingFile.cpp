#include "platform/ReplacingFile.h"

#include "platform/FdWrite.h"
#include "platform/TemporaryPath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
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

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder `path` lies in, opened once for every later step of a write into it.
int OpenFolderOf(const std::string& path)
{
    return ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Flushes what `fd` holds to disk, keeping errno of a failure.
bool SyncFd(int fd)
{
    return ::fsync(fd) == 0;
}

std::mutex g_hookMutex;
std::function<void(const std::string&)> g_createdHook;

void RunCreatedHook(const std::string& temporary)
{
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_createdHook;
    }
    if (hook)
        hook(temporary);
}

} // namespace

void ReplacingFile::SetCreatedHook(std::function<void(const std::string& temporaryPath)> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_createdHook = std::move(hook);
}

ReplacingFile::ReplacingFile(std::string destination, std::string_view suffix)
    : m_destination(std::move(destination)), m_suffix(suffix), m_name(NameOf(m_destination))
{
}

ReplacingFile::ReplacingFile(int folder, std::string destination, std::string_view suffix)
    : ReplacingFile(std::move(destination), suffix)
{
    m_folder = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (m_folder < 0)
        m_folderError = errno;
}

ReplacingFile::~ReplacingFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Only our own file goes: an entry someone put in its place is theirs.
    if (!m_committed && !m_temporaryName.empty() && StillOurs())
        ::unlinkat(m_folder, m_temporaryName.c_str(), 0);
    if (m_folder >= 0)
        ::close(m_folder);
}

bool ReplacingFile::Fail(const char* what)
{
    m_errorNumber = errno;
    m_error = std::string(what) + ": " + std::strerror(errno);
    return false;
}

bool ReplacingFile::Replaced()
{
    m_errorNumber = ESTALE;
    m_error = "another program put something else in the place of the file while it was written";
    return false;
}

bool ReplacingFile::StillOurs() const
{
    struct stat st {
    };
    return m_folder >= 0 && ::fstatat(m_folder, m_temporaryName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode) && st.st_dev == m_device && st.st_ino == m_inode;
}

bool ReplacingFile::Create()
{
    if (m_fd >= 0 || m_committed || !m_temporaryName.empty() || m_name.empty() || m_name == "." ||
        m_name == "..") {
        errno = EINVAL;
        return Fail("cannot create the file");
    }
    if (m_folderError != 0) {
        errno = m_folderError;
        return Fail("cannot open the folder");
    }
    if (m_folder < 0)
        m_folder = OpenFolderOf(m_destination);
    if (m_folder < 0)
        return Fail("cannot open the folder");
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
        const std::string name = NameOf(candidate);
        // A new entry only, never through a link: what another account may have put under the
        // name is never written. 0666 less the umask: the finished file gets the permissions any
        // new file would.
        m_fd = ::openat(m_folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            struct stat st {
            };
            if (::fstat(m_fd, &st) != 0) {
                Fail("cannot create a file in the folder");
                ::close(m_fd);
                m_fd = -1;
                ::unlinkat(m_folder, name.c_str(), 0);
                return false;
            }
            m_device = st.st_dev;
            m_inode = st.st_ino;
            m_temporary = std::move(candidate);
            m_temporaryName = name;
            RunCreatedHook(m_temporary);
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
    SyncFd(m_folder);
}

bool ReplacingFile::Commit()
{
    if (!Flush())
        return false;
    // Someone who may write the folder could have put a link or a file of theirs under the
    // temporary name: that is never placed under the destination's.
    if (!StillOurs())
        return Replaced();
    if (::renameat(m_folder, m_temporaryName.c_str(), m_folder, m_name.c_str()) != 0)
        return Fail("cannot replace the file");
    m_committed = true;
    SyncFolder();
    return true;
}

bool ReplacingFile::CommitNew()
{
    if (!Flush())
        return false;
    if (!StillOurs())
        return Replaced();
    if (::renameat2(m_folder, m_temporaryName.c_str(), m_folder, m_name.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            return Fail(errno == EEXIST ? "the file exists" : "cannot place the file");
        // File systems without no-replace renames: a hard link refuses an existing name just as well.
        if (::linkat(m_folder, m_temporaryName.c_str(), m_folder, m_name.c_str(), 0) != 0)
            return Fail(errno == EEXIST ? "the file exists" : "cannot place the file");
        ::unlinkat(m_folder, m_temporaryName.c_str(), 0);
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
    const std::string name = NameOf(path);
    const int folder = OpenFolderOf(path);
    if (folder < 0 || name.empty()) {
        error = "cannot write " + path + ": " + std::strerror(folder < 0 ? errno : EINVAL);
        if (folder >= 0)
            ::close(folder);
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeFolder{folder};
    struct stat st {
    };
    if (::fstatat(folder, name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) {
        error = path + " is a folder";
        return false;
    }
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = "cannot read " + source + ": " + std::strerror(errno);
        return false;
    }
    struct Closer closeSource {
        in
    };
    // The content on disk before its new name is: a rename alone may reach the disk first.
    if (!SyncFd(in)) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // The source lies in a folder of the user's own; only its new name is in the destination's.
    if (::renameat(AT_FDCWD, source.c_str(), folder, name.c_str()) == 0) {
        SyncFd(folder);
        return true;
    }
    if (errno != EXDEV) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    ReplacingFile file(folder, path);
    const bool ok = file.Create() && file.WriteFrom(in) && file.Commit();
    if (!ok)
        error = "cannot write " + path + ": " + file.Error();
    return ok;
}

} // namespace torvo
