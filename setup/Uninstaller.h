#pragma once
// Removal of one installation: what its setup log lists, inside the folders its install record
// names, and nothing else. The record and the log must be plain files of the running user that no
// one else may change (for root: root's own), since they decide what is deleted.
#include "setup/CommandRunner.h"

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

} // namespace torvo::setup
