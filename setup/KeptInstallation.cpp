/*
 * Keeps a second name for each file of an earlier installation in a private folder, and can put
 * those files back later. Keep reads the record and setup log and collects every logged file it
 * can locate, plus the setup log, the shared counts file and the record itself. It hands each one
 * to KeepFile, which hard-links it into the folder under a numbered name, or copies it when no
 * link can be made. Restore moves each kept entry back to its original path. Restore and the
 * destructor both end in Discard, which forgets the list and deletes the folder.
 */
#include "setup/KeptInstallation.h"

#include "setup/FileOps.h"
#include "setup/SetupTexts.h"
#include "setup/SharedFileCounts.h"
#include "setup/Uninstaller.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace torvo::setup
{

namespace fs = std::filesystem;

namespace
{

// Gives text such as: cannot keep "path": reason, with the reason taken from the errno value.
std::string SystemError(const std::string& what, const fs::path& path, int error)
{
    return what + " \"" + path.string() + "\": " + SystemReason(error);
}

// A second copy of `from` at `to` (a new name): the link itself for a link, the content for a file.
std::string CopyEntry(const fs::path& from, const fs::path& to)
{
    struct stat st {
    };
    if (::lstat(from.c_str(), &st) != 0)
        return SystemError("cannot look at", from, errno);
    // A regular file is copied with its lstat mode bits passed along.
    if (!S_ISLNK(st.st_mode))
        return CopyFileAtomically(from, to, st.st_mode);
    std::error_code ec;
    // The link is not followed: its own target text is read and written into a new link with the
    // same text.
    const fs::path target = fs::read_symlink(from, ec);
    if (!ec)
        fs::create_symlink(target, to, ec);
    // An error from either reading or creating the link is reported against the source path.
    return ec ? SystemError("cannot copy", from, ec.value()) : std::string();
}

} // namespace

KeptInstallation::KeptInstallation(fs::path folder) : m_folder(std::move(folder)) {}

KeptInstallation::~KeptInstallation()
{
    Discard();
}

std::string KeptInstallation::Keep(const fs::path& recordPath)
{
    InstallRecord record;
    SetupLog log;
    // ReadInstallation gives an empty string on success. Any reason leaves nothing kept, and Keep
    // still reports success.
    if (!ReadInstallation(recordPath, record, log).empty())
        return {};
    std::vector<fs::path> files;
    // Logged entries that cannot be located are skipped rather than failing the whole keep.
    for (const SetupLogEntry& entry : log.entries)
        if (const LoggedFile file = LocateLoggedFile(record, entry); file.error.empty())
            files.push_back(file.path);
    files.push_back(fs::path(record.TargetFolder) / "setup.log");
    files.push_back(recordPath.parent_path() / kSharedCountsName);
    files.push_back(recordPath);
    // Marks where this call's files begin, so a failure undoes only this call's files and leaves
    // those kept by earlier calls.
    const size_t before = m_files.size();
    for (const fs::path& file : files) {
        struct stat st {
        };
        if (::lstat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            continue; // nothing there for the removal to take
        // A path already kept, by this call or an earlier one, is not kept twice.
        const auto same = [&](const File& f) { return f.original == file; };
        if (std::any_of(m_files.begin(), m_files.end(), same))
            continue;
        if (std::string why = KeepFile(file); !why.empty()) {
            // Only the kept names are unlinked; the originals are untouched.
            for (size_t i = before; i < m_files.size(); ++i)
                ::unlink(m_files[i].kept.c_str());
            m_files.resize(before);
            return why;
        }
    }
    return {};
}

std::string KeptInstallation::KeepFile(const fs::path& original)
{
    // On the first file, any leftover folder is deleted and the folder is made again with mode
    // 0700, so only this user can reach the kept files.
    if (m_files.empty()) {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
        if (::mkdir(m_folder.c_str(), 0700) != 0)
            return SystemError("cannot create", m_folder, errno);
    }
    // The name is the file's index in m_files, so the first is folder/0 and the next folder/1.
    // Names stay unique for as long as the list grows.
    const fs::path kept = m_folder / std::to_string(m_files.size());
    // A link costs no room; another file system gets a copy.
    if (::link(original.c_str(), kept.c_str()) != 0) {
        // Copying is tried only when a link cannot be made: EXDEV (another file system), EPERM (no
        // hard links allowed) or EMLINK (too many links). Any other error stops the keep.
        if (errno != EXDEV && errno != EPERM && errno != EMLINK)
            return SystemError("cannot keep", original, errno);
        if (std::string why = CopyEntry(original, kept); !why.empty())
            return why;
    }
    m_files.push_back({original, kept});
    return {};
}

std::vector<std::string> KeptInstallation::Restore()
{
    std::vector<std::string> errors;
    // Reset so that RestoredRules describes only this call.
    m_restoredRules = false;
    for (const File& file : m_files) {
        // The parent folder is made again in case it is gone.
        std::string why = MakeFolder(file.original.parent_path());
        // rename replaces whatever is now at the original path. A kept entry on another file
        // system is copied back instead.
        if (why.empty() && ::rename(file.kept.c_str(), file.original.c_str()) != 0)
            why = errno == EXDEV ? CopyEntry(file.kept, file.original)
                                 : SystemError("cannot put back", file.original, errno);
        if (!why.empty())
            errors.push_back(why);
        else if (file.original.extension() == ".rules")
            m_restoredRules = true;
    }
    // Deletes the folder, including any kept entry whose restore failed.
    Discard();
    return errors;
}

void KeptInstallation::Discard()
{
    m_files.clear();
    std::error_code ec;
    fs::remove_all(m_folder, ec);
}

} // namespace torvo::setup
