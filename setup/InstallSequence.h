#pragma once
// The install: removes earlier installations named by the install list, copies every listed file
// from the unpack folder with a version check, installs the device rule, the menu entries and the
// autostart entry, writes the install record and the setup log, and reports its steps. Every step
// that fails is collected; only a run without a failure counts as installed.
//
// The record is written first and the setup log line by line as each file is in place, so that
// whatever is on disk is on record even when the installer is killed; the uninstaller goes in
// before the other files. When a file of the installation cannot be written (a full disk), the
// install removes what it wrote, and puts back the earlier installation of the same product that
// it removed first: a working installation is never replaced by none.
#include "setup/CommandRunner.h"
#include "setup/FileOps.h"
#include "setup/ISetupObserver.h"
#include "setup/InstallFolders.h"
#include "setup/InstallList.h"
#include "setup/KeptInstallation.h"
#include "setup/SetupLogWriter.h"
#include "setup/SetupTexts.h"
#include "setup/SharedFileCounts.h"
#include "setup/VersionManifest.h"

#include <filesystem>
#include <string>
#include <vector>

namespace torvo::setup
{

struct InstallOutcome {
    enum Status {
        Installed,           // every step succeeded
        InstalledWithErrors, // a working installation; `errors` lists what failed beside it
        NotInstalled,        // a file could not be written: what the install wrote was removed again
        PartlyRemoved,       // as NotInstalled, but some of it could not be removed (see `errors`)
        Stopped,             // the operator refused to remove another product; nothing was installed
    };
    Status status = Installed;
    std::vector<std::string> errors;
    std::vector<std::string> notes; // what a per-user install leaves to the administrator
    std::vector<std::string> where; // where the programs went and how to start and remove them
};

// Whether the run ends with a failing status.
inline bool Failed(InstallOutcome::Status status)
{
    return status != InstallOutcome::Installed && status != InstallOutcome::Stopped;
}

class InstallSequence
{
  public:
    InstallSequence(InstallList& list, const InstallFolders& folders, std::filesystem::path unpackFolder,
                    ISetupObserver& observer, ICommandRunner& runner);

    // The whole install.
    InstallOutcome Run();

    // 1 to go on, 0 when the operator refused to remove another product.
    int RemoveOlderVersions();

    // The language of what the install shows, reports and asks; English unless set.
    void SetTexts(SetupTexts texts) { m_say = texts; }

    // The setup caption: Title + " Setup".
    std::string SetupCaption() const { return m_list.Title + " Setup"; }
    const std::filesystem::path& MainProgramPath() const { return m_mainProgram; }

  private:
    struct Found;
    // Empty when no one but this user and root may change the folders the install writes into.
    std::string CheckFolders() const;
    // Why a path the install would write is longer than the system takes, or empty.
    std::string CheckPathLengths() const;
    void RunUninstaller(Found& installation);
    void CopyFiles();
    void CopyFile(InstallFile& file);
    // Adds one use of a shared file and saves the counts; false when they cannot be saved.
    bool CountSharedFile(const std::filesystem::path& path, bool existed);
    void InstallDrivers();
    void CreateShortcuts();
    void WriteRunKey();

    // Writes a file outside the target folder and puts it on record.
    bool WriteSystemFile(const std::filesystem::path& folder, const std::string& name, std::string_view bytes,
                         std::filesystem::path* written = nullptr);
    void LogLine(const std::string& line);
    void Fail(std::string error);
    // A failure that leaves the installation broken: it is removed again at the end.
    void Break(std::string error);
    // MakeFolder that puts the folders it makes on record.
    std::string MakeFolderOnRecord(const std::filesystem::path& folder);
    // The destination of `name` below `folder`, with the folders it needs made on record.
    Destination PrepareOnRecord(const std::filesystem::path& folder, const std::string& name);
    bool WriteRecord();
    void RollBack();
    void PutBackEarlierInstallation();
    void DescribeInstallation();
    // A menu group's name as the menu shows it in the installer's language.
    std::string LocalName(const std::string& name) const;
    std::filesystem::path FolderOf(int destinationType) const;
    std::filesystem::path RecordPath() const;

    InstallList& m_list;
    const InstallFolders& m_folders;
    std::filesystem::path m_unpack;
    ISetupObserver& m_observer;
    ICommandRunner& m_runner;
    SetupTexts m_say;

    std::filesystem::path m_target;
    std::filesystem::path m_mainProgram;
    SetupLogWriter m_log;
    VersionManifest m_sourceVersions;
    VersionManifest m_installedVersions;
    SharedFileCounts m_sharedCounts;
    std::string m_sharedCountsError; // why the counts file cannot be used; a damaged one is left as it is
    bool m_sharedCountsChanged = false;
    std::vector<std::string> m_createdFolders;
    bool m_recordWritten = false;
    bool m_broken = false;
    // The earlier installation of the same product, until the new one is in place.
    KeptInstallation m_earlier;
    InstallOutcome m_outcome;
};

// Empty when the udev rule only grants the seat's user access (uaccess) and gives no one else a
// permission mode; else why it is refused.
std::string CheckUdevRule(std::string_view rule);

} // namespace torvo::setup
