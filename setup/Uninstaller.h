#pragma once
// Removal of one installation: what its setup log lists, inside the folders its install record
// names, and nothing else. The record and the log must be plain files of the running user that no
// one else may change (for root: root's own), since they decide what is deleted.
#include "setup/CommandRunner.h"
#include "setup/InstallRecord.h"
#include "setup/SetupLog.h"

#include <filesystem>
#include <string>
#include <vector>

namespace torvo::setup
{

struct UninstallOutcome {
    bool ok = true;
    std::vector<std::string> errors;
    std::vector<std::filesystem::path> removed;
};

UninstallOutcome Uninstall(const std::filesystem::path& recordPath, ICommandRunner& runner);

// The record of an installation and its setup log, read as the removal trusts them (a missing or
// empty log lists nothing). Empty when both were read, else why not.
std::string ReadInstallation(const std::filesystem::path& recordPath, InstallRecord& record, SetupLog& log);

// Where a line of the setup log lies, inside a folder the record names.
struct LoggedFile {
    std::filesystem::path path;
    std::filesystem::path folder; // the record's folder that holds it
    std::string name;             // its name inside that folder
    std::string error;            // empty when it lies where the record allows
};
LoggedFile LocateLoggedFile(const InstallRecord& record, const SetupLogEntry& entry);

} // namespace torvo::setup
