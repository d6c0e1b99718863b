// torvo-uninstall: removes the installation it belongs to, exactly as its install record and setup
// log list it. Usage: torvo-uninstall [--unattended] [--record FILE]
#include "setup/CommandRunner.h"
#include "setup/FileOps.h"
#include "setup/InstallFolders.h"
#include "setup/InstallLock.h"
#include "setup/InstallRecord.h"
#include "setup/Payload.h"
#include "setup/PayloadNames.h"
#include "setup/SetupTexts.h"
#include "setup/TextFile.h"
#include "setup/Uninstaller.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr const char* kUsage =
    "Usage: torvo-uninstall [--unattended] [--record FILE]\n"
    "  --unattended   remove without asking\n"
    "  --record FILE  the install record of the installation to remove (default: the\n"
    "                 record of the installation this program belongs to)\n";

bool BelongsHere(const fs::path& record, const fs::path& self)
{
    torvo::setup::InstallRecord read;
    return torvo::setup::CheckTrustedFile(record).empty() &&
           torvo::setup::ReadInstallRecordFile(record.string(), read).ok &&
           fs::path(read.TargetFolder).lexically_normal() == self.lexically_normal();
}

// The record of the installation in this program's folder: the one its install named beside it,
// else one among the records of this user (or, for root, of the machine) that names this folder.
fs::path FindOwnRecord()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec).parent_path();
    const fs::path pointer = self / torvo::setup::kRecordPointerName;
    if (torvo::setup::CheckTrustedFile(pointer).empty()) {
        torvo::setup::FileText text = torvo::setup::ReadWholeFile(pointer);
        std::string named = text.bytes.substr(0, text.bytes.find('\n'));
        if (text.status == torvo::setup::FileText::Read && !named.empty() && named.front() == '/' &&
            BelongsHere(named, self))
            return named;
    }
    std::vector<torvo::setup::InstallScope> scopes = {torvo::setup::InstallScope::User};
    if (::geteuid() == 0)
        scopes.insert(scopes.begin(), torvo::setup::InstallScope::System);
    for (const torvo::setup::InstallScope scope : scopes) {
        const torvo::setup::InstallFolders folders =
            torvo::setup::MakeInstallFolders(torvo::setup::FolderOptionsFromEnvironment(scope));
        for (fs::directory_iterator it(folders.records, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == torvo::setup::kRecordSuffix && BelongsHere(it->path(), self))
                return it->path();
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    // Output that no one reads any more (a closed pipe) never stops a removal half-way.
    std::signal(SIGPIPE, SIG_IGN);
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
    const torvo::setup::SetupTexts say(torvo::setup::SetupLanguageFromEnvironment());
    if (recordPath.empty())
        recordPath = FindOwnRecord();
    if (recordPath.empty()) {
        std::fprintf(stderr, "torvo-uninstall: %s\n",
                     say("no install record of this installation was found").c_str());
        return 1;
    }
    if (!unattended) {
        torvo::setup::InstallRecord record;
        if (!torvo::setup::ReadInstallRecordFile(recordPath.string(), record).ok) {
            std::fprintf(stderr, "torvo-uninstall: %s\n",
                         say("the install record \"{1}\" cannot be read", {recordPath.string()}).c_str());
            return 1;
        }
        std::printf("%s",
                    say("Remove {1} from {2}? [y/N] ", {record.DisplayName, record.TargetFolder}).c_str());
        std::fflush(stdout);
        std::string answer;
        std::getline(std::cin, answer);
        if (!say.SaysYes(answer)) {
            std::printf("%s\n", say("Nothing was removed.").c_str());
            return 1;
        }
    }
    // One install or removal at a time; one that the installer runs shares the installer's turn.
    torvo::setup::InstallLock lock;
    if (!lock.TakeShared()) {
        bool told = false;
        const torvo::setup::InstallLock::State state = lock.Take([&] {
            if (!told)
                std::printf("%s\n", say("Waiting for another install or removal...").c_str());
            std::fflush(stdout);
            told = true;
            return true;
        });
        // Never unguarded: an install at the same time could put back what this removes.
        if (state == torvo::setup::InstallLock::State::Refused) {
            std::fprintf(stderr, "torvo-uninstall: %s\n",
                         say.Failure(say("{1}; nothing was removed, since a second install or removal at the "
                                         "same time could not be held off",
                                         {lock.Error()}))
                             .c_str());
            return 1;
        }
    }
    torvo::setup::ProcessRunner runner;
    // What an installer killed in the middle left in the temporary folder.
    torvo::setup::RemoveAbandonedFolders(std::string(torvo::setup::kUnpackStem));
    const torvo::setup::UninstallOutcome outcome = torvo::setup::Uninstall(recordPath, runner);
    for (const std::string& error : outcome.errors)
        std::fprintf(stderr, "torvo-uninstall: %s\n", say.Failure(error).c_str());
    if (!outcome.ok) {
        std::printf("%s\n", say("Uninstalled with errors").c_str());
        return 1;
    }
    std::printf("%s\n", say("Successfully uninstalled").c_str());
    return 0;
}
