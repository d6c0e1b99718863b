#pragma once
// The texts of the desktop's menu files: entries (.desktop) for the installed programs, the menu
// group that holds them (.menu layout fragment and .directory names) and the autostart entry.
#include <string>
#include <string_view>
#include <vector>

namespace torvo::setup
{

// A file-name stem of ours for a program or group: the name in lower case, every run of characters
// other than a-z, 0-9, "-", "_" and "." turned into one "-", with "velora-" before it unless it
// already begins so.
std::string DesktopFileStem(std::string_view name);

// One argument of an Exec line: quoted, with the characters the format reserves escaped.
std::string DesktopExecArgument(std::string_view argument);

struct DesktopEntryFields {
    std::string name;          // shown in the menu
    std::string program;       // full path of the program to start
    std::string workingFolder; // where it starts
    std::string icon;          // full path of its icon; empty for none
};

// An application entry. `templateText` adds keys of its own (Comment, Categories...); its group
// header and the keys set here are left out of it.
std::string DesktopEntryText(std::string_view templateText, const DesktopEntryFields& fields);

// The name of one menu group, with its German name when there is one.
std::string DirectoryEntryText(std::string_view name, std::string_view icon,
                               std::string_view germanName = {});

// A menu layout fragment putting `desktopFiles` into nested groups `groups` (outermost first);
// `directoryFiles[i]` names group i.
std::string MenuFileText(const std::vector<std::string>& groups,
                         const std::vector<std::string>& directoryFiles,
                         const std::vector<std::string>& desktopFiles);

// The parts of a group path; "\" and "/" both separate them.
std::vector<std::string> GroupParts(std::string_view group);

} // namespace torvo::setup
