#include "torvo/KeptSetupFile.h"

#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"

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

bool ReadKeptSetupFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    const int fd = OpenRegularFile(path);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            break;
        }
        if (n == 0) {
            ::close(fd);
            return true;
        }
        if (bytes.size() + size_t(n) > kMaxFileBytes) {
            error = "too large";
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    bytes.clear();
    return false;
}

namespace
{
bool MakeFolder(const std::string& folder, std::string& error)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
} // namespace

bool WriteKeptSetupFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolder(path.substr(0, slash), error))
        return false;
    return WriteFileReplacing(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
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
            ::unlink(path.c_str());
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    error = std::strerror(errno);
    moved.clear();
    return false;
}

} // namespace torvo
