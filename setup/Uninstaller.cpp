#include "setup/Uninstaller.h"

#include "platform/FolderTrust.h"
#include "setup/FileOps.h"
#include "setup/InstallRecord.h"
#include "setup/PayloadNames.h"
#include "setup/SetupLog.h"
#include "setup/SharedFileCounts.h"

#include <cerrno>
#include <sys/stat.h>

namespace torvo::setup
{

namespace fs = std::filesystem;

namespace
{

class Removal
{
  public:
    Removal(const InstallRecord& record, const fs::path& countsPath, UninstallOutcome& outcome)
        : m_record(record), m_countsPath(countsPath), m_outcome(outcome)
    {
        struct stat st {
        };
        m_countsError = ::lstat(countsPath.c_str(), &st) == 0 ? CheckTrustedFile(countsPath) : std::string();
        if (m_countsError.empty())
            m_countsError = m_counts.ReadFile(countsPath.string()).error;
    }

    // The use counts of shared files after the removal.
    void SaveCounts()
    {
        if (!m_countsChanged)
            return;
        const std::string text = m_counts.Format();
        const std::string why =
            text.empty() ? RemoveFile(m_countsPath) : WriteFileAtomically(m_countsPath, text, 0644);
        if (!why.empty())
            Fail(why);
    }

    void Entry(const SetupLogEntry& entry)
    {
        LoggedFile file = LocateLoggedFile(m_record, entry);
        // In a folder that someone else may change, a folder of the path could become a link to
        // another one between the look and the removal.
        if (file.error.empty())
            file.error = CheckTrustedPath(file.folder);
        if (!file.error.empty()) {
            Fail(file.error);
            return;
        }
        if (entry.shared && !Unshare(file.folder, file.name))
            return;
        Remove(file.folder, file.name);
    }

    // Whether a shared file may go: only when no other installation still counts on it.
    bool Unshare(const fs::path& folder, const std::string& name)
    {
        if (!m_countsError.empty()) {
            Fail("shared file \"" + name + "\" kept: its use counts cannot be read: " + m_countsError);
            return false;
        }
        const Destination file = LocateInside(folder, name);
        if (!file.error.empty())
            return true; // Remove reports it
        m_countsChanged = true;
        return m_counts.Release(file.path.string()) == 0;
    }

    void Remove(const fs::path& folder, const std::string& name)
    {
        const Destination file = LocateInside(folder, name);
        if (!file.error.empty()) {
            Fail(file.error);
            return;
        }
        if (const std::string why = RemoveFile(file.path); !why.empty()) {
            Fail(why);
            return;
        }
        m_outcome.removed.push_back(file.path);
        RemoveEmptyFolders(file.path.parent_path(), folder);
        if (file.path.extension() == ".rules")
            m_rulesRemoved = true;
    }

    bool RulesRemoved() const { return m_rulesRemoved; }

  private:
    void Fail(std::string error)
    {
        m_outcome.ok = false;
        m_outcome.errors.push_back(std::move(error));
    }

    const InstallRecord& m_record;
    fs::path m_countsPath;
    UninstallOutcome& m_outcome;
    SharedFileCounts m_counts;
    std::string m_countsError;
    bool m_countsChanged = false;
    bool m_rulesRemoved = false;
};

} // namespace

std::string ReadInstallation(const fs::path& recordPath, InstallRecord& record, SetupLog& log)
{
    if (const std::string why = CheckTrustedFile(recordPath); !why.empty())
        return "install record refused: " + why;
    if (const InstallRecordResult read = ReadInstallRecordFile(recordPath.string(), record); !read.ok)
        return "install record \"" + recordPath.string() + "\" refused: " + read.error;
    const fs::path logPath = fs::path(record.TargetFolder) / "setup.log";
    // The record is written before anything else: an install cut off before its log holds a line
    // has nothing on record to remove.
    struct stat st {
    };
    const bool noLog = ::lstat(logPath.c_str(), &st) != 0 ? errno == ENOENT || errno == ENOTDIR
                                                          : S_ISREG(st.st_mode) && st.st_size == 0;
    // A log in a folder that someone else may change could be swapped after it was checked.
    std::string why = noLog ? std::string() : CheckTrustedPath(record.TargetFolder);
    if (why.empty() && !noLog)
        why = CheckTrustedFile(logPath);
    if (why.empty() && !noLog) {
        const SetupLogResult read = ReadSetupLogFile(logPath.string(), log);
        why = read.ok ? std::string() : read.error;
    }
    return why.empty() ? std::string() : "setup log refused, nothing was removed: " + why;
}

LoggedFile LocateLoggedFile(const InstallRecord& record, const SetupLogEntry& entry)
{
    LoggedFile file;
    if (entry.type == kShortcutEntry) {
        // A full path lies only inside a folder the record says the install wrote into.
        const fs::path normal = fs::path(entry.name).lexically_normal();
        for (const std::string& folder : record.Folders) {
            const fs::path relative = normal.lexically_relative(fs::path(folder).lexically_normal());
            if (!relative.empty() && *relative.begin() != ".." && *relative.begin() != ".") {
                const Destination inside = LocateInside(folder, relative.string());
                return {inside.path, folder, relative.string(), inside.error};
            }
        }
        file.error = "\"" + entry.name + "\" lies outside the folders of the install record; it was left";
        return file;
    }
    const std::string& folder = entry.type == 1   ? record.SystemFolder
                                : entry.type == 2 ? record.WindowsFolder
                                                  : record.TargetFolder;
    if (folder.empty()) {
        file.error = "\"" + entry.name + "\": the install record names no folder for it";
        return file;
    }
    const Destination inside = LocateInside(folder, entry.name);
    return {inside.path, folder, entry.name, inside.error};
}

UninstallOutcome Uninstall(const fs::path& recordPath, ICommandRunner& runner)
{
    UninstallOutcome outcome;
    const auto fail = [&](std::string error) {
        outcome.ok = false;
        outcome.errors.push_back(std::move(error));
        return outcome;
    };
    InstallRecord record;
    SetupLog log;
    if (const std::string why = ReadInstallation(recordPath, record, log); !why.empty())
        return fail(why);
    const fs::path target = record.TargetFolder;

    Removal removal(record, recordPath.parent_path() / kSharedCountsName, outcome);
    for (const SetupLogEntry& entry : log.entries)
        removal.Entry(entry);
    removal.SaveCounts();
    // Nothing is removed below a folder that someone else may change: it is not ours to clear.
    const bool ownTarget = CheckTrustedPath(target).empty();
    if (ownTarget) {
        removal.Remove(target, "setup.log");
        // What writers cut off by a kill left beside the files they were writing.
        RemoveLeftovers(target, true);
    }
    for (const std::string& folder : record.Folders)
        if (CheckTrustedPath(folder).empty())
            RemoveLeftovers(folder, false);
    RemoveLeftovers(recordPath.parent_path(), false);
    if (ownTarget)
        RemoveEmptyFolders(target, target.parent_path());
    if (const std::string gone = RemoveFile(recordPath); !gone.empty())
        return fail(gone);
    outcome.removed.push_back(recordPath);
    RemoveCreatedFolders(record.CreatedFolders);

    const bool realRoot = record.SystemRoot.empty() || fs::path(record.SystemRoot).lexically_normal() == "/";
    if (removal.RulesRemoved() && record.Scope == "system" && realRoot &&
        runner.Run({"udevadm", "control", "--reload"}) != 0)
        return fail("the device rules could not be reloaded (udevadm)");
    return outcome;
}

} // namespace torvo::setup
