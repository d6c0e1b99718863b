#include "viewer/FileTransfer.h"

#include "platform/ReplacingFile.h"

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

enum class Step { Placed, SameFile, Declined, Failed };

// Copies `source` into `folder`, opened once as `folderFd` by the caller: every look and every
// write is relative to it, so a folder another account may write cannot lead the copy elsewhere
// by a link swapped in on the way.
Step CopyOne(const std::string& source, const std::string& folder, int folderFd,
             const OverwriteQuestion& replace, std::string& target, bool& replaced, TransferFailure& failure)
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
    const std::string name = BaseName(source);
    target = folder + "/" + name;
    replaced = false;
    struct stat to {
    };
    if (::fstatat(folderFd, name.c_str(), &to, 0) == 0) {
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
    if (::fstatat(folderFd, name.c_str(), &exists, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!replace || !replace(target))
            return Step::Declined;
        replaced = true;
    }

    torvo::ReplacingFile out(folderFd, target, ".XXXXXX");
    const auto failed = [&](TransferFailure::Step step, int error) {
        errno = error;
        failure = Failure(target, step);
        return Step::Failed;
    };
    if (!out.Create())
        return failed(TransferFailure::Step::Create, out.ErrorNumber());
    const struct timespec times[2] = {from.st_atim, from.st_mtim};
    if (!out.WriteFrom(in.Get()))
        return failed(TransferFailure::Step::Write, out.ErrorNumber());
    if (::fchmod(out.Descriptor(), from.st_mode & 0777) != 0 || ::futimens(out.Descriptor(), times) != 0)
        return failed(TransferFailure::Step::Write, errno);
    if (!out.Flush())
        return failed(TransferFailure::Step::Write, out.ErrorNumber());
    bool placed = replaced ? out.Commit() : out.CommitNew();
    if (!placed && !replaced && out.ErrorNumber() == EEXIST) {
        // Someone made the target while we copied: it is still theirs unless the operator says so.
        if (!replace || !replace(target))
            return Step::Declined;
        replaced = true;
        placed = out.Commit();
    }
    if (!placed)
        return failed(TransferFailure::Step::Place, out.ErrorNumber());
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
    std::vector<std::string> created; // names of targets that did not exist before
    errno = 0;
    const Fd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int folderError = errno;
    for (const std::string& source : sources) {
        std::string target;
        TransferFailure failure;
        bool replaced = false;
        if (folderFd.Get() < 0) {
            outcome.failures.push_back(
                {folder + "/" + BaseName(source), TransferFailure::Step::Create, folderError});
            continue;
        }
        switch (CopyOne(source, folder, folderFd.Get(), replace, target, replaced, failure)) {
        case Step::Placed:
            outcome.placed.push_back(target);
            moved.push_back(source);
            if (!replaced)
                created.push_back(BaseName(target));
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
        for (const std::string& name : created)
            ::unlinkat(folderFd.Get(), name.c_str(), 0);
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
    // The file gets the mode of any new file of the user's, so that copies taken from it (pasted
    // here or by a file manager) are ordinary files; what keeps others out is its folder.
    torvo::ReplacingFile out(path, ".XXXXXX");
    const char* failed =
        !out.Create() ? "cannot be created"
        : !out.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) ||
                !out.Commit()
            ? "cannot be written"
            : nullptr;
    if (failed && why) {
        errno = out.ErrorNumber();
        *why = Reason(path, failed);
    }
    return !failed;
}

} // namespace torvo::viewer
