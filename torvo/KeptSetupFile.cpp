#include "torvo/KeptSetupFile.h"

#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

namespace torvo
{

namespace
{
// A kept set-up holds two family records of a few kilobytes; anything far larger is not one.
constexpr size_t kMaxFileBytes = 1 << 20;
} // namespace

namespace
{
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash != std::string::npos && slash > 0 ? path.substr(0, slash) : std::string();
}

// The folder, made when missing. One that is there must be a folder itself, not a link to one
// (which could lead the kept files anywhere) nor a file.
bool MakeFolder(const std::string& folder, std::string& error)
{
    if (::mkdir(folder.c_str(), 0700) == 0)
        return true;
    if (errno != EEXIST) {
        error = folder + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {
    };
    if (::lstat(folder.c_str(), &st) != 0) {
        error = folder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = folder + ": not a folder";
        return false;
    }
    return true;
}
} // namespace

bool ReadKeptSetupFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    // Only from a folder that is one: the same check as before every write.
    struct stat st {
    };
    if (const std::string folder = FolderOf(path);
        !folder.empty() && ::lstat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        error = folder + ": not a folder";
        return false;
    }
    if (ReadRegularFile(path, kMaxFileBytes, bytes))
        return true;
    error = errno == EFBIG ? "too large" : std::strerror(errno);
    return false;
}

bool WriteKeptSetupFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    const std::string folder = FolderOf(path);
    if (!folder.empty() && !MakeFolder(folder, error))
        return false;
    // The folder as it was checked, never a link put in its place since: opened once, and the
    // file made and placed relative to it.
    const std::string opened = !folder.empty() ? folder : path.starts_with('/') ? "/" : ".";
    const int folderFd = ::open(opened.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) {
        error = opened + ": " + std::strerror(errno);
        return false;
    }
    ReplacingFile file(folderFd, path);
    ::close(folderFd);
    if (file.Create() &&
        file.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) &&
        file.Commit())
        return true;
    error = file.Error();
    return false;
}

void RemoveKeptSetupFile(const std::string& path)
{
    ::unlink(path.c_str());
}

bool SetKeptSetupFileAside(const std::string& path, const std::string& folder, const std::string& name,
                           std::string& moved, std::string& error)
{
    if (path.empty() || folder.empty()) {
        error = "no folder for kept set-ups";
        return false;
    }
    if (!MakeFolder(folder, error))
        return false;
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // A hard link never replaces a file of the same name, and the folder is on the same file
    // system: the file is in one place or the other whatever happens.
    for (int n = 0; n < 100; ++n) {
        moved = folder + "/" + name + "." + stamp + (n ? "-" + std::to_string(n) : std::string()) + ".kept";
        if (::link(path.c_str(), moved.c_str()) == 0) {
            if (::unlink(path.c_str()) == 0)
                return true;
            // Still under its own name as well: the new name goes again, so that the file is not
            // both kept and set aside.
            const int why = errno;
            ::unlink(moved.c_str());
            errno = why;
            break;
        }
        if (errno != EEXIST)
            break;
    }
    error = std::strerror(errno);
    moved.clear();
    return false;
}

} // namespace torvo
