// torvo-uninstall: removes the installation it belongs to, exactly as its install record and setup
// log list it. Usage: torvo-uninstall [--unattended] [--record FILE]
#include "setup/CommandRunner.h"
#include "setup/FileOps.h"
#include "setup/InstallFolders.h"
#include "setup/InstallRecord.h"
#include "setup/PayloadNames.h"
#include "setup/Uninstaller.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

constexpr const char* kUsage =
    "Usage: torvo-uninstall [--unattended] [--record FILE]\n"
    "  --unattended   remove without asking\n"
    "  --record FILE  the install record of the installation to remove (default: the\n"
    "                 record of the installation this program belongs to)\n";

// The record of the installation in this program's folder, among the records of this user (or,
// for root, of the machine).
fs::path FindOwnRecord()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec).parent_path();
    const torvo::setup::InstallScope scope =
        ::geteuid() == 0 ? torvo::setup::InstallScope::System : torvo::setup::InstallScope::User;
    const torvo::setup::InstallFolders folders =
        torvo::setup::MakeInstallFolders(torvo::setup::FolderOptionsFromEnvironment(scope));
    for (fs::directory_iterator it(folders.records, ec), end; !ec && it != end; it.increment(ec)) {
        torvo::setup::InstallRecord record;
        if (it->path().extension() == torvo::setup::kRecordSuffix &&
            torvo::setup::CheckTrustedFile(it->path()).empty() &&
            torvo::setup::ReadInstallRecordFile(it->path().string(), record).ok &&
            fs::path(record.TargetFolder).lexically_normal() == self.lexically_normal())
            return it->path();
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    bool unattended = false;
    fs::path recordPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--unattended") {
            unattended = true;
        } else if (a == "--record" && i + 1 < argc) {
            recordPath = argv[++i];
        } else {
            std::fputs(kUsage, a == "--help" || a == "-h" ? stdout : stderr);
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }
    if (recordPath.empty())
        recordPath = FindOwnRecord();
    if (recordPath.empty()) {
        std::fprintf(stderr, "torvo-uninstall: no install record of this installation was found\n");
        return 1;
    }
    if (!unattended) {
        torvo::setup::InstallRecord record;
        if (!torvo::setup::ReadInstallRecordFile(recordPath.string(), record).ok) {
            std::fprintf(stderr, "torvo-uninstall: the install record \"%s\" cannot be read\n",
                         recordPath.c_str());
            return 1;
        }
        std::printf("Remove %s from %s? [y/N] ", record.DisplayName.c_str(), record.TargetFolder.c_str());
        std::fflush(stdout);
        std::string answer;
        std::getline(std::cin, answer);
        if (answer != "y" && answer != "Y" && answer != "yes") {
            std::printf("Nothing was removed.\n");
            return 1;
        }
    }
    torvo::setup::ProcessRunner runner;
    const torvo::setup::UninstallOutcome outcome = torvo::setup::Uninstall(recordPath, runner);
    for (const std::string& error : outcome.errors)
        std::fprintf(stderr, "torvo-uninstall: %s\n", error.c_str());
    if (!outcome.ok) {
        std::printf("Uninstalled with errors\n");
        return 1;
    }
    std::printf("Successfully uninstalled\n");
    return 0;
}
