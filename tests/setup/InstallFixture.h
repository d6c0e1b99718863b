/*
 * Gives install tests a whole install in a throwaway folder. SetUp fills an unpack folder with
 * payload files; Install reads the install list from text, builds the install folders from opt,
 * root and a home below the temporary folder, and runs InstallSequence with a FakeObserver and a
 * FakeRunner. Install rebuilds the folders and the observer on each call, so a test may change opt
 * or the list in between, while the runner and the commands it recorded carry over. The listing
 * helpers let a test compare a folder tree before and after.
 */
#pragma once
// An install into a folder of the test's own: an unpack folder filled in code, the install list
// read from text, the machine's folders under a root of its own, and fakes for the window and for
// the programs the install starts.
#include "setup/CommandRunner.h"
#include "setup/ISetupObserver.h"
#include "setup/InstallFolders.h"
#include "setup/InstallSequence.h"
#include "setup/SetupListReader.h"
#include "setup/Uninstaller.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace setup_test
{

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& path, const std::string& bytes, mode_t mode = 0644)
{
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its mode is set.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ::chmod(path.c_str(), mode);
}

inline bool IsLink(const fs::path& path)
{
    // symlink_status looks at the link itself, so a dangling link still counts as a link.
    return fs::is_symlink(fs::symlink_status(path));
}

// Every file and link below `folder`, as paths relative to it.
inline std::vector<std::string> FilesBelow(const fs::path& folder)
{
    std::vector<std::string> files;
    std::error_code ec;
    // The iterator does not follow links to folders, so such a link is listed as a file and not
    // entered. The error code ends the walk instead of throwing, and a missing folder gives an
    // empty list.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_directory(ec) || it->is_symlink(ec))
            files.push_back(fs::relative(it->path(), folder).string());
    // Sorted so that two listings compare equal whatever order the folder is read in.
    std::sort(files.begin(), files.end());
    return files;
}

// Every entry below `folder` (folders too), as paths relative to it.
inline std::vector<std::string> EverythingBelow(const fs::path& folder)
{
    std::vector<std::string> entries;
    std::error_code ec;
    // Folders are listed as well, so a folder that is only created or removed also shows as a
    // change.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(fs::relative(it->path(), folder).string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

class FakeObserver : public torvo::setup::ISetupObserver
{
  public:
    void ShowStep(const std::string& text) override { steps.push_back(text); }
    void StepProgress() override { ++progress; }
    // Every question is recorded and gets the same reply, `answer`, which is yes unless a test
    // sets it otherwise.
    bool AskYesNo(const std::string&, const std::string& text) override
    {
        questions.push_back(text);
        return answer;
    }
    void ShowExclamation(const std::string&, const std::string& text) override { warnings.push_back(text); }

    std::vector<std::string> steps;
    std::vector<std::string> questions;
    std::vector<std::string> warnings;
    int progress = 0;
    bool answer = true;
};

// Records the commands; an uninstaller it is given is run for real, as a program or in this process.
class FakeRunner : public torvo::setup::ICommandRunner
{
  public:
    // Every command is recorded first. realUninstaller runs it as a real program; otherwise, with
    // uninstallHere, a command whose second argument is "--record" runs Uninstall in this process
    // with the third argument as the log, passing this runner so its commands are recorded too;
    // any other command returns `status`.
    int Run(const std::vector<std::string>& arguments) override
    {
        commands.push_back(arguments);
        if (realUninstaller)
            return torvo::setup::ProcessRunner().Run(arguments);
        if (uninstallHere && arguments.size() >= 3 && arguments[1] == "--record")
            return torvo::setup::Uninstall(arguments[2], *this).ok ? 0 : 1;
        return status;
    }
    std::vector<std::vector<std::string>> commands;
    int status = 0;
    bool realUninstaller = false;
    bool uninstallHere = false;
};

// $(ProgramFiles) in Target is filled in by the programFilesFolder callback that Install sets.
inline const char* kList = "[Global]\n"
                           "Title=Velora Torvo for PC\n"
                           "Uninstall=Torvo\n"
                           "ExeName=Torvo\n"
                           "Icon=Torvo,Velora Torvo Instrument\n"
                           "Group=Velora\\Torvo for PC\n"
                           "Autostart=1\n"
                           "Target=$(ProgramFiles)/velora-torvo\n"
                           "[Files]\n"
                           "Torvo,,0,0,0,01000000\n"
                           "libmpusbapi.so,,0,0,0,01000000\n"
                           "Torvo.vlg,,0,0,0,0\n"
                           "helper,tools/helper,0,0,0,0\n"
                           "torvo-uninstall,,0,0,0,01000000\n";

class InstallFixture : public ::testing::Test
{
  protected:
    // The unpack folder holds each file the list names, plus further files that the list does not
    // name.
    void SetUp() override
    {
        fs::create_directories(unpack);
        Payload("Torvo", "torvo program 2", 0755);
        Payload("libmpusbapi.so", "usb library", 0755);
        Payload("Torvo.vlg", "language");
        Payload("helper", "helper");
        Payload("torvo-uninstall", "uninstaller", 0755);
        Payload("versions.lst", "Torvo=1.2.0.0\nlibmpusbapi.so=1.0.0.0\ntorvo-uninstall=1.0.0.0\n");
        Payload("torvo.png", "icon");
        Payload("torvo.desktop", "[Desktop Entry]\nName=ignored\nCategories=Science;\n");
        Payload("70-torvo-instrument.rules", "SUBSYSTEM==\"usb\", TAG+=\"uaccess\"\n");
    }

    void Payload(const std::string& name, const std::string& bytes, mode_t mode = 0644)
    {
        WriteFile(unpack / name, bytes, mode);
    }

    torvo::setup::InstallFolders
    Folders(torvo::setup::InstallScope scope = torvo::setup::InstallScope::System) const
    {
        torvo::setup::FolderOptions options;
        options.scope = scope;
        options.prefix = opt;
        options.systemRoot = root;
        options.home = (tmp.Path() / "home").string();
        return torvo::setup::MakeInstallFolders(options);
    }

    // ReadSetupList must return status 1 for the list to be accepted; the observer is replaced on
    // each call, while the runner keeps its recorded commands.
    torvo::setup::InstallOutcome
    Install(const std::string& listText = kList,
            torvo::setup::InstallScope scope = torvo::setup::InstallScope::System)
    {
        folders = Folders(scope);
        torvo::setup::SetupListOptions options;
        // The lambda reads `folders` when it is called, after the assignment above has set it.
        options.programFilesFolder = [this] { return folders.programFiles.string(); };
        EXPECT_EQ(torvo::setup::ReadSetupList(listText, list, options).status, 1);
        observer = FakeObserver();
        torvo::setup::InstallSequence sequence(list, folders, unpack, observer, runner);
        return sequence.Run();
    }

    // Built from opt each time, so it follows when a test points opt elsewhere.
    fs::path Target() const { return opt / "velora-torvo"; }
    // Uses the folders of the last Install; before the first one `folders` is still
    // default-constructed.
    fs::path RecordPath() const { return folders.records / "Velora Torvo for PC.record"; }

    // Declared before the paths below, whose initializers call tmp.Path(); members are initialized
    // in the order they are declared.
    torvo::test::TempDir tmp;
    fs::path unpack = tmp.Path() / "unpack";
    fs::path opt = tmp.Path() / "opt";
    fs::path root = tmp.Path() / "root";
    torvo::setup::InstallFolders folders;
    torvo::setup::InstallList list;
    FakeObserver observer;
    FakeRunner runner;
};

} // namespace setup_test
