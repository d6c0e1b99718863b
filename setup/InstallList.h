#pragma once
// What the installer installs, where, under which name, and which earlier installations it
// removes: the contents of the archive's install list, held for the whole run. Texts are UTF-8.
#include "setup/CIconEntry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace torvo::setup
{

// Where a listed file goes.
enum DestinationType : int { kTargetFolder = 0, kSystemFolder = 1, kWindowsFolder = 2 };

// One accepted line of the file section.
struct InstallFile {
    std::string FileName;   // the member's name in the archive
    std::string TargetName; // the name under which it is installed
    int DestinationType = kTargetFolder;
    bool SharingFlag = false;
    bool ExcludeFromUninstall = false;
    uint32_t FileVersion = 0; // only zero or not matters: non-zero copies only over older versions
};

struct InstallList {
    std::string Title;
    std::vector<std::string> UninstallNames;
    std::string TargetFolder;
    std::string ExeName;
    std::string Group;
    bool Autostart = false;
    std::vector<CIconEntry> Icons;
    std::vector<InstallFile> Files;

    int FileCount() const { return static_cast<int>(Files.size()); }
    // The first icon entry whose program equals `program` ignoring case; null when none does.
    CIconEntry* FindIconEntry(std::string_view program);
    const CIconEntry* FindIconEntry(std::string_view program) const;
};

} // namespace torvo::setup
