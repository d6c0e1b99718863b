/*
 * Unpacks the installer's embedded zip archive into a folder using libzip, and manages the private
 * working folder it goes into. UnpackArchive opens the bytes as a read-only archive and checks
 * each member's name. It refuses links and repeated names, and Extract streams every other member
 * into a newly created file. A refused or failed member is recorded and the rest still go on.
 * PrivateFolder makes a unique folder under /var/tmp and holds an flock on it.
 * RemoveAbandonedFolders deletes same-stem folders whose lock no one holds, so the next run cleans
 * up a killed run's folder but leaves a running one's alone.
 */
#include "setup/Payload.h"

#include "platform/DeleteTree.h"
#include "setup/SafePath.h"
#include "setup/SetupTexts.h"

#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torvo::setup
{

namespace fs = std::filesystem;

namespace
{

struct ZipCloser {
    // zip_discard closes the archive without writing anything back.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// The permission bits a Unix archiver stored for the member; 0644 when none were stored.
mode_t MemberMode(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 ||
        system != ZIP_OPSYS_UNIX)
        return 0644;
    // The Unix mode sits in the upper 16 bits of the external attributes. Only whether any execute
    // bit is set is kept, so 0750 becomes 0755 and 0600 becomes 0644.
    const mode_t mode = (attributes >> 16) & 0777;
    return (mode & 0111) ? 0755 : 0644;
}

bool IsLinkMember(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 ||
        system != ZIP_OPSYS_UNIX)
        return false;
    // The same upper 16 bits hold the file type, which marks a symbolic link.
    return S_ISLNK(static_cast<mode_t>(attributes >> 16));
}

std::string Extract(zip_t* archive, zip_uint64_t index, const fs::path& destination, mode_t mode)
{
    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive, index, 0));
    if (!in)
        return std::string("cannot read it: ") + zip_strerror(archive);
    // O_EXCL: a file planted in the folder is never written through.
    const int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return std::string("cannot create it: ") + SystemReason(errno);
    std::string error;
    // Members are streamed through a 64 KiB buffer, so a large member is never held whole in
    // memory.
    char buffer[1 << 16];
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer, sizeof buffer);
        if (n < 0) {
            error = std::string("cannot read it: ") + zip_file_strerror(in.get());
            break;
        }
        if (n == 0)
            break;
        const char* data = buffer;
        size_t left = static_cast<size_t>(n);
        while (left > 0) {
            const ssize_t w = ::write(fd, data, left);
            // A write interrupted by a signal is retried.
            if (w < 0 && errno == EINTR)
                continue;
            // A write of zero bytes also counts as a failure, which avoids looping forever.
            if (w <= 0) {
                error = std::string("cannot write it: ") + SystemReason(errno);
                break;
            }
            data += w;
            left -= static_cast<size_t>(w);
        }
        if (!error.empty())
            break;
    }
    // close can report a write failure that surfaced late, e.g. a full disk.
    if (::close(fd) != 0 && error.empty())
        error = std::string("cannot write it: ") + SystemReason(errno);
    // A partly written file is removed, so the folder holds only complete members.
    if (!error.empty())
        ::unlink(destination.c_str());
    return error;
}

} // namespace

UnpackResult UnpackArchive(std::span<const uint8_t> bytes, const fs::path& folder)
{
    UnpackResult result;
    const auto fail = [&](std::string error) {
        result.ok = false;
        result.errors.push_back(std::move(error));
    };
    zip_error_t error;
    zip_error_init(&error);
    // With flag 0, libzip does not free the buffer, so `bytes` must stay alive while the archive
    // is open.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        fail(std::string("the installer's archive cannot be read: ") + zip_error_strerror(&error));
        zip_error_fini(&error);
        return result;
    }
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        // When opening fails, the source still belongs to the caller and is freed here. After a
        // successful open, the archive owns it.
        zip_source_free(source);
        fail(std::string("the installer's archive is damaged: ") + zip_error_strerror(&error));
        zip_error_fini(&error);
        return result;
    }
    zip_error_fini(&error);

    // Names are compared as exact strings; a repeated name is refused rather than left to fail on
    // O_EXCL.
    std::set<std::string> seen;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        // ZIP_FL_ENC_GUESS lets libzip guess the name's encoding and return it as UTF-8.
        const char* raw = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        const std::string name = raw ? raw : "";
        if (const std::string why = CheckPlainName(name); !why.empty()) {
            fail("archive member refused: " + why);
            continue;
        }
        if (IsLinkMember(archive.get(), index)) {
            fail("archive member \"" + name + "\" refused: it is a link");
            continue;
        }
        if (!seen.insert(name).second) {
            fail("archive member \"" + name + "\" refused: it is in the archive twice");
            continue;
        }
        if (const std::string why =
                Extract(archive.get(), index, folder / name, MemberMode(archive.get(), index));
            !why.empty())
            fail("archive member \"" + name + "\": " + why);
    }
    return result;
}

std::filesystem::path WorkingFolderBase()
{
    // Not $TMPDIR: a run with another one would not find what a killed run left in the first.
    return "/var/tmp";
}

PrivateFolder::~PrivateFolder()
{
    Remove();
}

namespace
{

fs::path TemporaryFolder()
{
    return WorkingFolderBase();
}

// An open folder locked for this process, or -1 when it cannot be opened or another holds it.
int LockFolder(const fs::path& folder)
{
    // If open fails, the -1 it returned is passed straight on.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // LOCK_NB fails at once when another process holds the lock, instead of waiting. The lock
    // lasts as long as the descriptor stays open.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::string PrivateFolder::Create(const std::string& stem)
{
    Remove();
    // mkdtemp replaces the six X's with random characters and creates the folder with mode 0700.
    std::string pattern = (TemporaryFolder() / (stem + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return "cannot create a working folder under \"" + fs::path(pattern).parent_path().string() +
               "\": " + SystemReason(errno);
    m_path = pattern;
    m_lock = LockFolder(m_path);
    return {};
}

std::string PrivateFolder::Remove()
{
    if (m_path.empty())
        return {};
    // The tree is deleted while the lock is still held, so another run cannot take the folder
    // halfway through.
    const torvo::DeleteTreeResult removed = torvo::DeleteTree(m_path, true);
    if (!removed.ok)
        return "cannot remove \"" + removed.failedPath.string() + "\": " + removed.error;
    // On failure the path and lock are kept, so a later Remove, such as the destructor's, tries
    // again.
    m_path.clear();
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
    return {};
}

void RemoveAbandonedFolders(const std::string& stem)
{
    const std::string prefix = stem + "-";
    std::error_code ec;
    for (fs::directory_iterator it(TemporaryFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        struct stat st {
        };
        // The name must be the prefix plus exactly the six characters mkdtemp adds. lstat keeps a
        // link with such a name from being followed, and only this user's folders are taken.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0 ||
            ::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const int lock = LockFolder(it->path());
        if (lock < 0)
            continue; // a running installer's
        // The folder is deleted while it is locked, and the lock is released afterwards.
        torvo::DeleteTree(it->path(), true);
        ::close(lock);
    }
}

} // namespace torvo::setup
