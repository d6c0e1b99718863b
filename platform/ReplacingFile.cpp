#include "platform/ReplacingFile.h"

#include "platform/TemporaryPath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace torvo
{

ReplacingFile::ReplacingFile(std::string destination) : m_destination(std::move(destination)) {}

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
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(random()));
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
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail("cannot write the file");
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool ReplacingFile::Commit()
{
    if (m_temporary.empty() || m_committed) {
        errno = EINVAL;
        return Fail("cannot complete the file");
    }
    if (m_fd >= 0) {
        const bool synced = ::fsync(m_fd) == 0;
        const int syncError = errno;
        const bool closed = ::close(m_fd) == 0;
        m_fd = -1;
        if (!synced) {
            errno = syncError;
            return Fail("cannot write the file");
        }
        if (!closed)
            return Fail("cannot write the file");
    }
    if (::rename(m_temporary.c_str(), m_destination.c_str()) != 0)
        return Fail("cannot replace the file");
    m_committed = true;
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

} // namespace torvo
