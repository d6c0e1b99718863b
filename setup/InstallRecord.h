#pragma once
// The record an install leaves among the machine's (or the user's) install records, so that a
// later install finds it and removes it, and so that the uninstaller knows where everything went:
// UTF-8 text, one "Key=value" per line.
//   ApplicationName, AppToUninstall  the main program's name
//   DisplayName                      the product's title
//   TargetFolder, SystemFolder, WindowsFolder   where files of the three destination types went
//   SystemRoot                       the folder the system folders were placed under ("/" normally)
//   Scope                            "system" or "user"
//   Folder                           (repeated) a folder the install wrote shortcuts and entries into;
//                                    the uninstaller removes a listed full path only inside one of them
//   CreatedFolder                    (repeated) a folder the install made; removed with it when empty
//   UninstallCommand                 (repeated) the uninstall command, one argument per line
#include "setup/TextFile.h"

#include <string>
#include <string_view>
#include <vector>

namespace torvo::setup
{

struct InstallRecord {
    std::string ApplicationName;
    std::string AppToUninstall;
    std::string DisplayName;
    std::string TargetFolder;
    std::string SystemFolder;
    std::string WindowsFolder;
    std::string SystemRoot;
    std::string Scope;
    std::vector<std::string> Folders;
    std::vector<std::string> CreatedFolders;
    std::vector<std::string> UninstallCommand;
};

using InstallRecordResult = TextFileResult;

// A record with an unknown key, a line without "=", a control character, a folder that is not a
// full path, or without its ApplicationName, TargetFolder or UninstallCommand is refused whole.
InstallRecordResult ParseInstallRecord(std::string_view bytes, InstallRecord& record);
InstallRecordResult ReadInstallRecordFile(const std::string& path, InstallRecord& record);
// Every text of the record is written as it is; a text holding a line break or
// another control character cannot be written and gives an empty result.
std::string FormatInstallRecord(const InstallRecord& record);

} // namespace torvo::setup
