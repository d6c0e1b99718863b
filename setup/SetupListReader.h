#pragma once
// Reader of the installer's install list: single-byte text with a [Global] section of key=value
// lines and a [Files] section of comma-separated lines. A malformed line ends the reading and what
// came before it stays in force; a name that could write outside its folder refuses the whole list.
#include "setup/InstallList.h"

#include <functional>
#include <string>
#include <string_view>

namespace torvo::setup
{

struct SetupListResult {
    // 1: read to the end; 0: a malformed line ended the reading (the list holds what came before);
    // -1: refused (the file cannot be read, or it names an unsafe file; the list is empty).
    int status = 1;
    int line = 0;      // the line that ended the reading or was refused, from 1; 0 for none
    std::string error; // why, for the log or the operator; empty when status is 1
};

struct SetupListOptions {
    // The machine's folder for programs, which "$(ProgramFiles)" at the start of a target stands
    // for; asked only when a target uses it. Without a function the prefix stays as written.
    std::function<std::string()> programFilesFolder;
};

SetupListResult ReadSetupList(std::string_view bytes, InstallList& list,
                              const SetupListOptions& options = {});
// Reads the file at `path`; a missing or unreadable file leaves the list empty with status -1.
SetupListResult ReadSetupListFile(const std::string& path, InstallList& list,
                                  const SetupListOptions& options = {});

} // namespace torvo::setup
