#pragma once
// One install or removal at a time for each user: the installer and the uninstaller hold a lock
// file, named for the user, while they change an installation; a second run waits for it. Only a
// regular file of the user's own is used: a link or a file someone else put under that name is
// refused, never followed or written, and then nothing is changed, since nothing holds off a
// second run. Each user's lock lies where only that user (and root) may create files, so that no
// one else can take its name first and so stop the user's installs.
#include <filesystem>
#include <functional>
#include <string>

namespace torvo::setup
{

class InstallLock
{
  public:
    // The folder of the lock: $TORVO_SETUP_LOCK_DIR when set (tests give each run a folder of its
    // own; refused when anyone else may change it or the way to it), else /run for root and
    // UserFolder() for any other user. `why` (when given) says why no folder of the user's own
    // could be used; the folder returned is then the one that was tried.
    static std::filesystem::path DefaultFolder(std::string* why = nullptr);
    // A folder that only this user may create files in, the same for every run of the user: the
    // runtime folder ($XDG_RUNTIME_DIR, else /run/user/<uid>) when it is the user's own and no one
    // else's to enter (mode 0700), else "torvo-setup" in the user's cache folder, made 0700.
    static std::filesystem::path UserFolder(std::string* why = nullptr);
    // The lock's file name for the effective user.
    static std::string FileName();
    // The variable that tells a program started by the holder which of its descriptors is the
    // held lock: an uninstaller that the installer runs then shares its lock instead of waiting
    // for it for ever.
    static constexpr const char* kSharedVariable = "TORVO_SETUP_LOCK_FD";

    // In DefaultFolder(); when that has no usable folder, every attempt is refused and says why.
    InstallLock();
    explicit InstallLock(std::filesystem::path folder);
    ~InstallLock();
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;

    enum class State {
        Held,    // this run holds the lock
        Busy,    // another run holds it
        Refused, // the name is taken by something that is not a file of this user's own
    };
    // One attempt, without waiting.
    State TryTake();
    // Takes the lock, calling `waiting` about ten times a second while another run holds it;
    // `waiting` returning false gives up (Busy).
    State Take(const std::function<bool()>& waiting);
    // Takes the lock that the program that started this one holds and named in kSharedVariable;
    // false when there is none (the caller then takes its own).
    bool TakeShared();
    // The descriptor that the programs this one starts inherit, named in kSharedVariable, to share
    // the lock (ICommandRunner::ShareDescriptor); -1 when the lock is not held.
    int SharedDescriptor() const { return m_held ? m_fd : -1; }
    void Release();

    bool Held() const { return m_held; }
    const std::filesystem::path& Path() const { return m_path; }
    // Why the lock was refused.
    const std::string& Error() const { return m_error; }

  private:
    bool Open();

    std::filesystem::path m_path;
    int m_fd = -1;
    bool m_held = false;
    bool m_shared = false; // held through a descriptor of the program that started this one
    std::string m_error;
    std::string m_folderError; // why the default folder cannot hold the lock
};

} // namespace torvo::setup
