#include "platform/Trash.h"

#include "platform/FdWrite.h"
#include "platform/PercentEncoding.h"
#include "platform/Utf.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace torvo
{

namespace
{

bool Fail(int& error, int number)
{
    error = number ? number : EIO;
    return false;
}

// `path` as a folder: made, only for us, when it is not there; an existing one must not be a link.
bool EnsureFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat st {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

// The top folder of the file system that the folder `folder` (absolute, without links) lies on.
std::string TopOf(std::string folder, dev_t device)
{
    while (folder != "/") {
        const size_t slash = folder.rfind('/');
        const std::string parent = slash == 0 ? std::string("/") : folder.substr(0, slash);
        struct stat st {
        };
        if (::stat(parent.c_str(), &st) != 0 || st.st_dev != device)
            break;
        folder = parent;
    }
    return folder;
}

// The trash at the top of a file system: the administrator's shared ".Trash" (a sticky folder, not
// a link) with a folder per user, else a ".Trash-<uid>" of the user's own.
bool TopTrash(const std::string& top, std::string& trash)
{
    const std::string base = top == "/" ? std::string() : top;
    const std::string uid = std::to_string(::getuid());
    struct stat st {
    };
    const std::string shared = base + "/.Trash";
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        trash = shared + "/" + uid;
        if (EnsureFolder(trash))
            return true;
    }
    trash = base + "/.Trash-" + uid;
    if (!EnsureFolder(trash))
        return false;
    if (::lstat(trash.c_str(), &st) != 0)
        return false;
    if (st.st_uid != ::getuid()) {
        errno = EACCES;
        return false;
    }
    return true;
}

std::string LocalTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string(text, n);
}

} // namespace

bool MoveToTrash(const std::string& path, const std::string& dataFolder, int& error)
{
    error = 0;
    struct stat file {
    }, data{};
    if (::lstat(path.c_str(), &file) != 0 || ::stat(dataFolder.c_str(), &data) != 0)
        return Fail(error, errno);
    // The folder without links, so that the top of its file system is found by walking up.
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folderName = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    char* resolved = ::realpath(folderName.c_str(), nullptr);
    if (!resolved || name.empty() || name == "." || name == "..") {
        const int why = resolved ? EINVAL : errno;
        std::free(resolved);
        return Fail(error, why);
    }
    const std::string folder = resolved;
    std::free(resolved);
    const std::string absolute = (folder == "/" ? std::string() : folder) + "/" + name;

    std::string trash, noted; // the trash folder, and the path its note gives
    if (data.st_dev == file.st_dev) {
        trash = dataFolder + "/Trash";
        noted = absolute;
        if (!EnsureFolder(trash))
            return Fail(error, errno);
    } else {
        const std::string top = TopOf(folder, file.st_dev);
        if (!TopTrash(top, trash))
            return Fail(error, errno);
        noted = top == "/" ? absolute.substr(1) : absolute.substr(top.size() + 1);
    }
    if (!EnsureFolder(trash + "/files") || !EnsureFolder(trash + "/info"))
        return Fail(error, errno);

    // The trashed name is the file's own, cut so that its note's name fits too, and numbered when
    // the trash holds one of that name already.
    constexpr std::string_view kNote = ".trashinfo";
    const std::string text =
        "[Trash Info]\nPath=" + PercentEncodedPath(noted) + "\nDeletionDate=" + LocalTimeNow() + "\n";
    for (unsigned n = 0; n < 10000; ++n) {
        const std::string number = n == 0 ? std::string() : "." + std::to_string(n);
        const std::string trashed =
            std::string(Utf8Prefix(name, NAME_MAX - kNote.size() - number.size())) + number;
        const std::string target = trash + "/files/" + trashed;
        const std::string note = trash + "/info/" + trashed + std::string(kNote);
        struct stat taken {
        };
        if (::lstat(target.c_str(), &taken) == 0)
            continue;
        const int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return Fail(error, errno);
        }
        const bool written = WriteAllToFd(fd, text.data(), text.size());
        const int writeError = errno;
        const bool closed = ::close(fd) == 0;
        const int closeError = errno;
        if (!written || !closed) {
            ::unlink(note.c_str());
            return Fail(error, written ? closeError : writeError);
        }
        if (::rename(absolute.c_str(), target.c_str()) != 0) {
            const int why = errno;
            ::unlink(note.c_str());
            return Fail(error, why);
        }
        return true;
    }
    return Fail(error, EEXIST);
}

} // namespace torvo
