#pragma once
// One run of the installer, with or without its window: the command line, the folders it installs
// into, the archive unpacked into a private folder, the install list read from it, and the install.
#include "setup/CommandRunner.h"
#include "setup/ISetupObserver.h"
#include "setup/InstallFolders.h"
#include "setup/InstallList.h"
#include "setup/InstallSequence.h"
#include "setup/Payload.h"
#include "setup/SetupTexts.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace torvo::setup
{

struct SetupOptions {
    bool unattended = false;
    bool help = false;
    std::optional<InstallScope> scope; // unset: system-wide for root, else per user
    std::string prefix;
    std::string systemRoot;
};

struct SetupOptionsResult {
    bool ok = true;
    std::string error;
};

SetupOptionsResult ParseSetupOptions(const std::vector<std::string>& arguments, SetupOptions& options);
extern const char* const kSetupUsage;

class SetupSession
{
  public:
    // Empty when the options can be used by this user, else why not. Takes the language of the
    // user's session.
    std::string Configure(const SetupOptions& options);
    // The language of the window and the terminal output (after Configure, to choose another).
    void SetLanguage(SetupLanguage language) { m_texts = SetupTexts(language); }
    const SetupTexts& Texts() const { return m_texts; }

    // Unpacks the archive and reads the install list. What fails is collected for the end of the
    // install; the window still opens with whatever was read.
    void Unpack(std::span<const uint8_t> archive);

    // Waits while another install or removal of this user runs (InstallLock), then installs;
    // installs nothing when the lock cannot be used (another user's file under its name).
    InstallOutcome Install(ISetupObserver& observer, ICommandRunner& runner);

    // Removes the unpack folder; empty on success.
    std::string Finish() { return m_unpackFolder.Remove(); }

    const InstallList& List() const { return m_list; }
    const InstallFolders& Folders() const { return m_folders; }
    const std::filesystem::path& UnpackFolder() const { return m_unpackFolder.Path(); }
    // The progress range of the install: one step after the removal, one per file, one per menu
    // entry, and spare.
    int ProgressRange() const { return m_list.FileCount() + 4; }
    std::string SetupCaption() const { return m_list.Title + " Setup"; }

  private:
    InstallFolders m_folders;
    PrivateFolder m_unpackFolder;
    InstallList m_list;
    std::vector<std::string> m_unpackErrors;
    SetupTexts m_texts;
};

// The result of an install in one line, as the window and the terminal show it.
std::string OutcomeHeadline(InstallOutcome::Status status, const SetupTexts& texts = SetupTexts());

// The window-less install: steps and the result on standard output, errors on standard error.
// Exit status 0 only for a clean install. `interrupted` ends a wait for another install.
int RunUnattended(SetupSession& session, const std::function<bool()>& interrupted = {});

} // namespace torvo::setup
