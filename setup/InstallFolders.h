#pragma once
// Where an install puts things. A system-wide install (as root) puts its programs under /opt and
// writes the machine's folders; a per-user install puts them under the user's prefix and writes
// the user's XDG folders. Every folder, and the programs' folder when no prefix is given, is placed
// under `systemRoot`, so that a packager or a test installs into a folder of its own without
// touching the machine.
#include <filesystem>
#include <string>

namespace torvo::setup
{

enum class InstallScope { System, User };

struct InstallFolders {
    InstallScope scope = InstallScope::User;
    std::filesystem::path systemRoot = "/";
    std::filesystem::path programFiles;       // what "$(ProgramFiles)" of the install list stands for
    std::filesystem::path systemFolder;       // destination type 1: the prefix's shared libraries
    std::filesystem::path windowsFolder;      // destination type 2: the prefix's shared data
    std::filesystem::path applications;       // menu entries (.desktop)
    std::filesystem::path icons;              // the icon theme's folder for program icons
    std::filesystem::path desktopDirectories; // names of menu groups (.directory)
    std::filesystem::path menus;              // menu layout fragments (.menu)
    std::filesystem::path autostart;          // programs started at log-in
    std::filesystem::path udevRules;          // device access rules; empty for a per-user install
    std::filesystem::path records;            // install records
    bool reloadUdev = false;                  // a system-wide install into the real root
};

struct FolderOptions {
    InstallScope scope = InstallScope::User;
    std::filesystem::path prefix; // empty: /opt, or the user's ~/.local, under the system root
    std::filesystem::path systemRoot = "/";
    std::string home;       // $HOME
    std::string dataHome;   // $XDG_DATA_HOME, may be empty
    std::string configHome; // $XDG_CONFIG_HOME, may be empty
};

InstallFolders MakeInstallFolders(const FolderOptions& options);

// The same options taken from the process's environment.
FolderOptions FolderOptionsFromEnvironment(InstallScope scope);

// `path` (a full path) placed under `root`.
std::filesystem::path UnderRoot(const std::filesystem::path& root, const std::filesystem::path& path);

} // namespace torvo::setup
