#include "viewer/FileTransfer.h"

#include "platform/FdWrite.h"
#include "platform/TemporaryPath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torvo::viewer
{

namespace
{

class Fd
{
  public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

  private:
    int m_fd;
};

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

TransferFailure Failure(const std::string& path, TransferFailure::Step step)
{
    return {path, step, errno};
}

std::string Reason(const std::string& path, const char* what)
{
    return path + ": " + what + (errno ? std::string(" (") + std::strerror(errno) + ")" : std::string());
}

bool CopyContents(int from, int to)
{
    std::vector<uint8_t> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!torvo::WriteAllToFd(to, buffer.data(), static_cast<size_t>(n)))
            return false;
    }
}

// A new, empty temporary file in the folder of `target`, hidden from listings by its dot; -1 with
// errno set when there is none, ENAMETOOLONG when `target` is too long a name for its folder.
int MakeTemporary(const std::string& target, std::string& temp)
{
    temp = torvo::TemporaryPathBeside(target, ".XXXXXX");
    return temp.empty() ? -1 : ::mkostemp(temp.data(), O_CLOEXEC);
}

enum class Placed { Done, Exists, Failed };

// Renames `temp` onto `target`; without `replace` only when `target` does not exist.
Placed PlaceTemporary(const std::string& temp, const std::string& target, bool replace)
{
    if (replace)
        return ::rename(temp.c_str(), target.c_str()) == 0 ? Placed::Done : Placed::Failed;
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return Placed::Done;
    if (errno == EEXIST)
        return Placed::Exists;
    if (errno != EINVAL && errno != ENOSYS)
        return Placed::Failed;
    // File systems without no-replace renames: a hard link refuses an existing name just as well.
    if (::link(temp.c_str(), target.c_str()) != 0)
        return errno == EEXIST ? Placed::Exists : Placed::Failed;
    ::unlink(temp.c_str());
    return Placed::Done;
}

enum class Step { Placed, SameFile, Declined, Failed };

Step CopyOne(const std::string& source, const std::string& folder, const OverwriteQuestion& replace,
             std::string& target, bool& replaced, TransferFailure& failure)
{
    errno = 0;
    // Non-blocking, so that a FIFO offered as a file cannot hang the paste.
    Fd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat from {
    };
    if (in.Get() < 0 || ::fstat(in.Get(), &from) != 0) {
        failure = Failure(source, TransferFailure::Step::Read);
        return Step::Failed;
    }
    if (!S_ISREG(from.st_mode)) {
        errno = 0;
        failure = Failure(source, TransferFailure::Step::NotRegular);
        return Step::Failed;
    }
    ::fcntl(in.Get(), F_SETFL, 0);
    target = folder + "/" + BaseName(source);
    replaced = false;
    struct stat to {
    };
    if (::stat(target.c_str(), &to) == 0) {
        if (to.st_dev == from.st_dev && to.st_ino == from.st_ino)
            return Step::SameFile;
        if (S_ISDIR(to.st_mode)) {
            errno = 0;
            failure = Failure(target, TransferFailure::Step::IsFolder);
            return Step::Failed;
        }
    }
    struct stat exists {
    };
    if (::lstat(target.c_str(), &exists) == 0) {
        if (!replace || !replace(target))
            return Step::Declined;
        replaced = true;
    }

    std::string temp;
    Fd out(MakeTemporary(target, temp));
    if (out.Get() < 0) {
        failure = Failure(target, TransferFailure::Step::Create);
        return Step::Failed;
    }
    const struct timespec times[2] = {from.st_atim, from.st_mtim};
    // On disk before the rename: after a power cut the target is the old file or the whole copy.
    const bool written = CopyContents(in.Get(), out.Get()) && ::fchmod(out.Get(), from.st_mode & 0777) == 0 &&
                         ::futimens(out.Get(), times) == 0 && ::fsync(out.Get()) == 0;
    const bool closed = ::close(out.Release()) == 0;
    if (!written || !closed) {
        failure = Failure(target, TransferFailure::Step::Write);
        ::unlink(temp.c_str());
        return Step::Failed;
    }
    Placed placed = PlaceTemporary(temp, target, replaced);
    if (placed == Placed::Exists) {
        // Someone made the target while we copied: it is still theirs unless the operator says so.
        if (replace && replace(target)) {
            replaced = true;
            placed = PlaceTemporary(temp, target, true);
        } else {
            ::unlink(temp.c_str());
            return Step::Declined;
        }
    }
    if (placed != Placed::Done) {
        failure = Failure(target, TransferFailure::Step::Place);
        ::unlink(temp.c_str());
        return Step::Failed;
    }
    return Step::Placed;
}

} // namespace

bool IsRegularFile(const std::string& path)
{
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TransferOutcome TransferFiles(const std::vector<std::string>& sources, const std::string& folder,
                              TransferKind kind, const OverwriteQuestion& replace)
{
    TransferOutcome outcome;
    std::vector<std::string> moved;   // sources whose copy is in place
    std::vector<std::string> created; // targets that did not exist before
    for (const std::string& source : sources) {
        std::string target;
        TransferFailure failure;
        bool replaced = false;
        switch (CopyOne(source, folder, replace, target, replaced, failure)) {
        case Step::Placed:
            outcome.placed.push_back(target);
            moved.push_back(source);
            if (!replaced)
                created.push_back(target);
            break;
        case Step::SameFile:
            outcome.sameFile.push_back(source);
            break;
        case Step::Declined:
            outcome.declined.push_back(target);
            break;
        case Step::Failed:
            outcome.failures.push_back(failure);
            break;
        }
    }
    if (kind != TransferKind::Move)
        return outcome;
    if (!outcome.failures.empty()) {
        // Half a move is no move: the sources stay and the new copies go again.
        for (const std::string& target : created)
            ::unlink(target.c_str());
        outcome.placed.clear();
        return outcome;
    }
    for (const std::string& source : moved) {
        errno = 0;
        if (::unlink(source.c_str()) != 0)
            outcome.failures.push_back(Failure(source, TransferFailure::Step::RemoveSource));
    }
    outcome.sourcesRemoved = true;
    return outcome;
}

mode_t NewFileMode()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* why)
{
    errno = 0;
    std::string temp;
    Fd out(MakeTemporary(path, temp));
    if (out.Get() < 0) {
        if (why)
            *why = Reason(path, "cannot be created");
        return false;
    }
    // The temporary file is private; the file itself gets the mode of any new file of the user's,
    // so that copies taken from it (pasted here or by a file manager) are ordinary files. What
    // keeps others out is the folder it is written into.
    const bool written = torvo::WriteAllToFd(out.Get(), bytes.data(), bytes.size()) &&
                         ::fchmod(out.Get(), NewFileMode()) == 0 && ::fsync(out.Get()) == 0;
    const bool closed = ::close(out.Release()) == 0;
    if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        if (why)
            *why = Reason(path, "cannot be written");
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace torvo::viewer
