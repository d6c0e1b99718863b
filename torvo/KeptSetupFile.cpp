#include "torvo/KeptSetupFile.h"

#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

bool WriteKeptSetupFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            error = folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return WriteFileReplacing(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

void RemoveKeptSetupFile(const std::string& path)
{
    ::unlink(path.c_str());
}

} // namespace torvo
