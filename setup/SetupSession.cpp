/*
 * Drives one install run. ParseSetupOptions turns the arguments into SetupOptions. Configure picks
 * the language, scope and folders. Unpack clears abandoned folders, extracts the archive into a
 * fresh private folder and reads the install list from it. Install takes the install lock, runs
 * the InstallSequence and adds the unpack errors to its outcome. Configure must run before Unpack,
 * since the list's "$(ProgramFiles)" targets read m_folders, and Unpack before Install, which uses
 * the list and the unpacked folder.
 */
#include "setup/SetupSession.h"

#include "setup/InstallLock.h"
#include "setup/PayloadNames.h"
#include "setup/SetupListReader.h"

#include <cstdio>
#include <unistd.h>
#include <utility>

namespace torvo::setup
{

namespace fs = std::filesystem;

const char* const kSetupUsage =
    "Usage: TorvoSetup [--unattended] [--prefix DIR] [--system | --user] [--system-root DIR]\n"
    "  --unattended       install without a window; exit status 0 only for a clean install\n"
    "  --prefix DIR       the folder the programs' folder goes into (default: /opt as root,\n"
    "                     ~/.local otherwise)\n"
    "  --system, --user   install for every user (needs root; the default as root) or for\n"
    "                     the running user only (the default otherwise)\n"
    "  --system-root DIR  put the menu entries, autostart entry, device rule, install record\n"
    "                     and (without --prefix) the programs under DIR instead of /\n"
    "                     (for packaging and tests)\n";

SetupOptionsResult ParseSetupOptions(const std::vector<std::string>& arguments, SetupOptions& options)
{
    options = SetupOptions();
    // Options may repeat, and a later --system or --user overrides an earlier one; --help does not
    // end the parsing, so an unknown option after it still fails.
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--unattended") {
            options.unattended = true;
        } else if (a == "--help" || a == "-h") {
            options.help = true;
        } else if (a == "--system") {
            options.scope = InstallScope::System;
        } else if (a == "--user") {
            options.scope = InstallScope::User;
        } else if (a == "--prefix" || a == "--system-root") {
            // The next argument is taken as the folder even when it looks like an option, so
            // "--prefix --user" gives the prefix "--user".
            if (i + 1 >= arguments.size() || arguments[i + 1].empty())
                return {false, a + " needs a folder"};
            (a == "--prefix" ? options.prefix : options.systemRoot) = arguments[++i];
        } else {
            return {false, "unknown option \"" + a + "\""};
        }
    }
    return {};
}

std::string SetupSession::Configure(const SetupOptions& options)
{
    m_texts = SetupTexts(SetupLanguageFromEnvironment());
    const bool root = ::geteuid() == 0;
    // Without --system or --user, the effective user decides: root installs system-wide, anyone
    // else for themselves.
    const InstallScope scope = options.scope.value_or(root ? InstallScope::System : InstallScope::User);
    // A system-wide install by a non-root user is let through with --system-root, since its files
    // then go below that folder.
    if (scope == InstallScope::System && !root && options.systemRoot.empty())
        return m_texts("a system-wide install needs root rights; run it with sudo, or install for yourself "
                       "with --user");
    FolderOptions folderOptions = FolderOptionsFromEnvironment(scope);
    // The prefix always comes from the options, an empty one included, while systemRoot replaces
    // the environment's only when given.
    folderOptions.prefix = options.prefix;
    if (!options.systemRoot.empty())
        folderOptions.systemRoot = options.systemRoot;
    m_folders = MakeInstallFolders(folderOptions);
    return {};
}

void SetupSession::Unpack(std::span<const uint8_t> archive)
{
    m_unpackErrors.clear();
    m_list = InstallList();
    // The payload of an installer killed before it could remove it.
    RemoveAbandonedFolders(std::string(kUnpackStem));
    // When no folder can be made, only that error is kept and the list stays empty.
    if (const std::string why = m_unpackFolder.Create(std::string(kUnpackStem)); !why.empty()) {
        m_unpackErrors.push_back(why);
        return;
    }
    UnpackResult unpacked = UnpackArchive(archive, m_unpackFolder.Path());
    // The unpack errors are kept, and the list is still read even when some members failed.
    m_unpackErrors = std::move(unpacked.errors);
    SetupListOptions listOptions;
    listOptions.programFilesFolder = [this] { return m_folders.programFiles.string(); };
    const SetupListResult read =
        ReadSetupListFile((m_unpackFolder.Path() / kSetupListName).string(), m_list, listOptions);
    // With status 0, the lines before the malformed one stay in m_list; the error is only
    // recorded.
    if (read.status != 1)
        m_unpackErrors.push_back(m_texts("install list: {1}", {read.error}));
}

InstallOutcome SetupSession::Install(ISetupObserver& observer, ICommandRunner& runner)
{
    // Two runs at once would remove and copy the same files under each other's hands.
    InstallLock lock;
    const std::string waitText = m_texts("Waiting for another install or removal...");
    // Take calls the function while it waits; the observer decides whether to go on waiting.
    const InstallLock::State state = lock.Take([&] { return observer.KeepWaiting(waitText); });
    // Busy means the wait was given up; the run ends as Stopped, with no errors.
    if (state == InstallLock::State::Busy) {
        InstallOutcome stopped;
        stopped.status = InstallOutcome::Stopped;
        return stopped;
    }
    // Never unguarded: another install could then remove what this one copies.
    if (state == InstallLock::State::Refused) {
        InstallOutcome refused;
        refused.status = InstallOutcome::NotInstalled;
        refused.errors.push_back(m_texts.Failure(m_texts(
            "{1}; nothing was installed, since a second install at the same time could not be held off",
            {lock.Error()})));
        return refused;
    }
    // The uninstallers of earlier installations that the install runs share the lock.
    runner.ShareDescriptor(InstallLock::kSharedVariable, lock.SharedDescriptor());
    InstallSequence sequence(m_list, m_folders, m_unpackFolder.Path(), observer, runner);
    sequence.SetTexts(m_texts);
    InstallOutcome outcome = sequence.Run();
    runner.ShareDescriptor(InstallLock::kSharedVariable, -1);
    // Unpack errors come first. A stopped run drops them, and only Installed is lowered to
    // InstalledWithErrors; the failed statuses stay as they are.
    if (!m_unpackErrors.empty() && outcome.status != InstallOutcome::Stopped) {
        outcome.errors.insert(outcome.errors.begin(), m_unpackErrors.begin(), m_unpackErrors.end());
        if (outcome.status == InstallOutcome::Installed)
            outcome.status = InstallOutcome::InstalledWithErrors;
    }
    // What failed is told in the install's language, down to the system's reasons.
    for (std::vector<std::string>* lines : {&outcome.errors, &outcome.notes})
        for (std::string& line : *lines)
            line = m_texts.Failure(line);
    return outcome;
}

namespace
{

class ConsoleObserver : public ISetupObserver
{
  public:
    ConsoleObserver(const SetupTexts& texts, std::function<bool()> interrupted)
        : m_texts(texts), m_interrupted(std::move(interrupted))
    {
    }
    void ShowStep(const std::string& text) override
    {
        std::printf("%s\n", text.c_str());
        std::fflush(stdout); // before the output of an uninstaller it starts
    }
    void StepProgress() override {}
    // Nobody is there to answer: another product is never removed unasked.
    bool AskYesNo(const std::string&, const std::string& text) override
    {
        std::fprintf(stderr, "%s\n%s\n", text.c_str(), m_texts("(answered No: running unattended)").c_str());
        return false;
    }
    void ShowExclamation(const std::string&, const std::string& text) override
    {
        std::fprintf(stderr, "%s\n", text.c_str());
    }

    // The wait is told once; an interrupt ends it.
    bool KeepWaiting(const std::string& text) override
    {
        if (!m_toldWaiting)
            ShowStep(text);
        m_toldWaiting = true;
        // The wait ends once the interrupt function reports true; without a function it goes on.
        return !(m_interrupted && m_interrupted());
    }

  private:
    // Held by reference, so the texts must outlive the observer; RunUnattended passes the
    // session's own.
    const SetupTexts& m_texts;
    std::function<bool()> m_interrupted;
    bool m_toldWaiting = false;
};

} // namespace

std::string OutcomeHeadline(InstallOutcome::Status status, const SetupTexts& texts)
{
    switch (status) {
    case InstallOutcome::Installed:
        return texts("Successfully installed");
    case InstallOutcome::InstalledWithErrors:
        return texts("Installed with errors");
    case InstallOutcome::NotInstalled:
        return texts("Installation failed: nothing was installed");
    case InstallOutcome::PartlyRemoved:
        return texts("Installation failed: not all of it could be removed again");
    case InstallOutcome::Stopped:
        // A stopped run gets no headline; RunUnattended returns before printing one.
        break;
    }
    return {};
}

int RunUnattended(SetupSession& session, const std::function<bool()>& interrupted)
{
    ConsoleObserver observer(session.Texts(), interrupted);
    ProcessRunner runner;
    std::printf("%s\n", session.SetupCaption().c_str());
    const InstallOutcome outcome = session.Install(observer, runner);
    // Finish runs whatever the outcome, a stopped run included, before the exit status is chosen.
    if (const std::string why = session.Finish(); !why.empty())
        std::fprintf(stderr, "%s\n", session.Texts().Failure(why).c_str());
    if (outcome.status == InstallOutcome::Stopped)
        return 1;
    std::printf("%s\n", OutcomeHeadline(outcome.status, session.Texts()).c_str());
    for (const std::string& note : outcome.notes)
        std::printf("%s\n", note.c_str());
    for (const std::string& line : outcome.where)
        std::printf("%s\n", line.c_str());
    for (const std::string& error : outcome.errors)
        std::fprintf(stderr, "  %s\n", error.c_str());
    // Exits with 1 when Failed judges the status a failure, and with 0 otherwise.
    return Failed(outcome.status) ? 1 : 0;
}

} // namespace torvo::setup
