#pragma once
// The install: removes earlier installations named by the install list, copies every listed file
// from the unpack folder with a version check, installs the device rule, the menu entries and the
// autostart entry, writes the install record and the setup log, and reports its steps. Every step
// that fails is collected and the install goes on where it sensibly can; only a run without a
// failure counts as installed.
#include "setup/CommandRunner.h"
#include "setup/ISetupObserver.h"
#include "setup/InstallFolders.h"
#include "setup/InstallList.h"
#include "setup/SetupLogWriter.h"
#include "setup/SharedFileCounts.h"
#include "setup/VersionManifest.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace torvo::setup
{

struct InstallOutcome {
    enum Status {
        Installed,           // every step succeeded
        InstalledWithErrors, // `errors` lists what failed
        Stopped,             // the operator refused to remove another product; nothing was installed
    };
    Status status = Installed;
    std::vector<std::string> errors;
    std::vector<std::string> notes; // what a per-user install leaves to the administrator
};

class InstallSequence
{
  public:
    InstallSequence(InstallList& list, const InstallFolders& folders, std::filesystem::path unpackFolder,
                    ISetupObserver& observer, ICommandRunner& runner);

    // The whole install.
    InstallOutcome Run();

    // 1 to go on, 0 when the operator refused to remove another product.
    int RemoveOlderVersions();

    // The setup caption: Title + " Setup".
    std::string SetupCaption() const { return m_list.Title + " Setup"; }
    const std::filesystem::path& MainProgramPath() const { return m_mainProgram; }

  private:
    void CopyFiles();
    void CopyFile(InstallFile& file);
    void InstallDrivers();
    void CreateShortcuts();
    void WriteRunKey();
    void WriteUninstallKey();

    // Writes a file outside the target folder and puts it on record.
    bool WriteSystemFile(const std::filesystem::path& folder, const std::string& name, std::string_view bytes,
                         std::filesystem::path* written = nullptr);
    void LogLine(const std::string& line);
    void Fail(std::string error);
    std::filesystem::path FolderOf(int destinationType) const;
    std::filesystem::path RecordPath() const;

    InstallList& m_list;
    const InstallFolders& m_folders;
    std::filesystem::path m_unpack;
    ISetupObserver& m_observer;
    ICommandRunner& m_runner;

    std::filesystem::path m_target;
    std::filesystem::path m_mainProgram;
    SetupLogWriter m_log;
    VersionManifest m_sourceVersions;
    VersionManifest m_installedVersions;
    SharedFileCounts m_sharedCounts;
    bool m_sharedCountsRead = false; // a damaged counts file is left as it is
    bool m_sharedCountsChanged = false;
    std::set<std::string> m_usedFolders; // folders the record lets the uninstaller remove from
    InstallOutcome m_outcome;
};

// Empty when the udev rule only grants the seat's user access (uaccess) and gives no one else a
// permission mode; else why it is refused.
std::string CheckUdevRule(std::string_view rule);

} // namespace torvo::setup
