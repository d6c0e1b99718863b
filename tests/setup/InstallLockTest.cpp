// The per-user lock that keeps two installs or removals from running at once.
#include "setup/InstallLock.h"
#include "setup/CommandRunner.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using torvo::setup::InstallLock;
using State = InstallLock::State;

namespace
{

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(InstallLock, OneHolderAtATimeAndOnlyAFileOfItsOwn)
{
    torvo::test::TempDir dir;
    {
        InstallLock first(dir.Path()), second(dir.Path());
        EXPECT_EQ(first.TryTake(), State::Held);
        EXPECT_EQ(first.Path().parent_path(), dir.Path());
        EXPECT_EQ((fs::status(first.Path()).permissions() & fs::perms::all),
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(second.TryTake(), State::Busy);
        // A wait that is given up leaves it with the holder; one that goes on gets it once released.
        int calls = 0;
        EXPECT_EQ(second.Take([&] { return ++calls < 3; }), State::Busy);
        EXPECT_EQ(calls, 3);
        calls = 0;
        EXPECT_EQ(second.Take([&] {
            if (++calls == 2)
                first.Release();
            return true;
        }),
                  State::Held);
        EXPECT_EQ(first.TryTake(), State::Busy);
    }
    EXPECT_EQ(InstallLock(dir.Path()).TryTake(), State::Held) << "released with its holder";

    // Whatever else another user may have put under the name is neither followed nor written.
    const struct {
        const char* what;
        std::function<void(const fs::path& name, const fs::path& victim)> plant;
    } planted[] = {
        {"a link to another file",
         [](const fs::path& name, const fs::path& victim) { fs::create_symlink(victim, name); }},
        {"a dangling link",
         [](const fs::path& name, const fs::path&) { fs::create_symlink("/nonexistent/x", name); }},
        {"a second name of another file",
         [](const fs::path& name, const fs::path& victim) { fs::create_hard_link(victim, name); }},
        {"a folder", [](const fs::path& name, const fs::path&) { fs::create_directory(name); }},
        {"a pipe", [](const fs::path& name, const fs::path&) { ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); }},
        // Only root can give a file away; for anyone else this is a file of their own.
        {"a file of another user",
         [](const fs::path& name, const fs::path&) {
             std::ofstream(name) << "";
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
             }
         }},
    };
    for (const auto& p : planted) {
        SCOPED_TRACE(p.what);
        torvo::test::TempDir other;
        const fs::path victim = other.Path() / "victim";
        std::ofstream(victim) << "keep";
        InstallLock lock(other.Path() / "tmp");
        fs::create_directories(other.Path() / "tmp");
        p.plant(lock.Path(), victim);
        if (std::string(p.what) == "a file of another user" && ::geteuid() != 0)
            continue;
        EXPECT_EQ(lock.TryTake(), State::Refused);
        EXPECT_NE(lock.Error().find(lock.Path().string()), std::string::npos) << lock.Error();
        EXPECT_EQ(ReadAll(victim), "keep");
        EXPECT_FALSE(fs::exists("/nonexistent/x"));
    }
}

// A removal that an install starts runs inside the install's turn: it shares the held lock rather
// than waiting for it, and leaves it held when it ends. Without such a turn it waits like any run.
TEST(InstallLock, AProgramStartedByTheHolderSharesItsTurn)
{
    torvo::test::TempDir dir;
    InstallLock installer(dir.Path());
    ASSERT_EQ(installer.TryTake(), State::Held);
    const int fd = installer.SharedDescriptor();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(std::getenv(InstallLock::kSharedVariable), nullptr)
        << "the process's environment is left alone";
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "only the programs the runner starts inherit it";
    {
        // A started program finds the descriptor open under the number the variable gives, while
        // the installer's own environment never changes (its other threads read it).
        torvo::setup::ProcessRunner runner;
        runner.ShareDescriptor(InstallLock::kSharedVariable, fd);
        const std::string probe = "test -n \"$" + std::string(InstallLock::kSharedVariable) +
                                  "\" && test -e /proc/self/fd/$" + InstallLock::kSharedVariable +
                                  " && test \"$" + InstallLock::kSharedVariable +
                                  "\" = " + std::to_string(fd);
        EXPECT_EQ(runner.Run({"sh", "-c", probe}), 0);
        EXPECT_EQ(std::getenv(InstallLock::kSharedVariable), nullptr);
        runner.ShareDescriptor(InstallLock::kSharedVariable, -1);
        EXPECT_EQ(runner.Run({"sh", "-c", "test -z \"$" + std::string(InstallLock::kSharedVariable) + "\""}),
                  0)
            << "no longer shared";
    }
    {
        // The child's copy of the descriptor, as a started program inherits it.
        const torvo::test::ScopedEnv inherited(InstallLock::kSharedVariable, std::to_string(::dup(fd)));
        InstallLock child(dir.Path());
        EXPECT_TRUE(child.TakeShared());
        EXPECT_TRUE(child.Held());
    }
    EXPECT_EQ(InstallLock(dir.Path()).TryTake(), State::Busy)
        << "the child's end released the installer's lock";

    // A descriptor of anything else is not taken for the lock.
    torvo::test::TempDir elsewhere;
    EXPECT_FALSE(InstallLock(elsewhere.Path()).TakeShared());
    {
        const torvo::test::ScopedEnv stdinNamed(InstallLock::kSharedVariable, "0");
        EXPECT_FALSE(InstallLock(dir.Path()).TakeShared());
    }
    installer.Release();
    EXPECT_EQ(installer.SharedDescriptor(), -1);
    EXPECT_FALSE(InstallLock(dir.Path()).TakeShared()) << "nothing shared any more";
}

// Root's lock lies where no other user may create a file first under its name: in a shared folder
// such a file would leave root's installs unguarded or stopped.
TEST(InstallLock, RootsLockLiesWhereOnlyRootMayCreateFiles)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "where root's lock lies only shows as root";
    const char* set = std::getenv("TORVO_SETUP_LOCK_DIR");
    const std::string saved = set ? set : "";
    ::unsetenv("TORVO_SETUP_LOCK_DIR");
    const fs::path folder = InstallLock::DefaultFolder();
    if (set)
        ::setenv("TORVO_SETUP_LOCK_DIR", saved.c_str(), 1);
    struct stat st {
    };
    ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_uid, 0u) << folder;
    EXPECT_EQ(st.st_mode & (S_IWGRP | S_IWOTH), 0u) << folder;
}

// Any other user's lock lies where no one else may create a file first under its name: a file
// planted in a shared folder would stop that user's installs. Every run of the user finds it.
TEST(InstallLock, AUsersLockLiesWhereOnlyThatUserMayCreateFiles)
{
    if (fs::exists("/run/user/" + std::to_string(::geteuid())))
        GTEST_SKIP() << "this user's own runtime folder is taken when the given one is refused";
    torvo::test::TempDir dir;
    fs::permissions(dir.Path(), fs::perms(0755), fs::perm_options::replace);
    const fs::path home = dir / "home";
    const fs::path cache = home / ".cache/torvo-setup";
    const auto folderOf = [](const fs::path& folder, mode_t mode, uid_t owner) {
        fs::create_directories(folder);
        EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
        if (owner != ::geteuid()) {
            EXPECT_EQ(::chown(folder.c_str(), owner, owner), 0);
        }
        return folder;
    };
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        fs::path runtime;
        fs::path expected;
    } cases[] = {
        {"the runtime folder", folderOf(dir / "run-own", 0700, ::geteuid()), dir / "run-own"},
        {"a runtime folder others may enter", folderOf(dir / "run-open", 0755, ::geteuid()), cache},
        {"a runtime folder others may write", folderOf(dir / "run-shared", 01777, ::geteuid()), cache},
        {"another user's runtime folder", folderOf(dir / "run-other", 0700, root ? 65534 : ::geteuid()),
         root ? cache : dir / "run-other"},
        {"a runtime folder that is a link", dir / "run-link", cache},
        {"a runtime folder that is missing", dir / "run-missing", cache},
        {"a runtime folder that is not a full path", "run-own", cache},
    };
    fs::create_symlink(dir / "run-own", dir / "run-link");
    const torvo::test::ScopedEnv ownHome("HOME", home.string());
    const torvo::test::ScopedEnv noCacheHome("XDG_CACHE_HOME", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const torvo::test::ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime.string());
        std::string why = "not cleared";
        EXPECT_EQ(InstallLock::UserFolder(&why), c.expected);
        EXPECT_EQ(why, "");
        EXPECT_EQ(InstallLock::UserFolder(), c.expected) << "a second run finds another lock";
        if (c.expected == cache) {
            EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all, fs::perms::owner_all);
            // A cache folder of the user's own that was opened by hand is closed again.
            fs::permissions(cache, fs::perms(0755), fs::perm_options::replace);
        }
    }

    // A cache folder that is not the user's own is refused by name, and nothing is made in it.
    const torvo::test::ScopedEnv noRuntime("XDG_RUNTIME_DIR", (dir / "run-missing").string());
    const struct {
        const char* what;
        std::function<void()> spoil;
        std::string said;
    } refused[] = {
        {"a cache folder others may write", [&] { folderOf(dir / "shared-cache", 0777, ::geteuid()); },
         "the folder \"" + (dir / "shared-cache").string() + "\" may be changed by other users"},
        {"a lock folder that is a file", [&] { std::ofstream(dir / "file-cache/torvo-setup") << ""; },
         "\"" + (dir / "file-cache/torvo-setup").string() + "\" is a link or a file, not a folder"},
        {"another user's lock folder",
         [&] { folderOf(dir / "other-cache/torvo-setup", 0700, root ? 65534 : ::geteuid()); },
         "the folder \"" + (dir / "other-cache/torvo-setup").string() +
             "\" belongs to another user (nobody)"},
    };
    const char* cacheHomes[] = {"shared-cache", "file-cache", "other-cache"};
    for (size_t i = 0; i < std::size(refused); ++i) {
        SCOPED_TRACE(refused[i].what);
        if (std::string(refused[i].what) == "another user's lock folder" && !root)
            continue;
        fs::create_directories(dir / cacheHomes[i]);
        refused[i].spoil();
        const torvo::test::ScopedEnv cacheHome("XDG_CACHE_HOME", (dir / cacheHomes[i]).string());
        std::string why;
        InstallLock::UserFolder(&why);
        EXPECT_EQ(why, refused[i].said);
        EXPECT_FALSE(fs::exists(dir / "shared-cache/torvo-setup"));
    }
}

// The folder TORVO_SETUP_LOCK_DIR names is held to what any lock folder is, root's included: in a
// folder that another user may change, they could take the lock's name first and so stop every
// install, or swap the folder.
TEST(InstallLock, TheFolderTheVariableNamesIsCheckedAsAnyLockFolder)
{
    torvo::test::TempDir dir;
    const bool root = ::geteuid() == 0;
    fs::permissions(dir.Path(), fs::perms(0755), fs::perm_options::replace);
    const auto folderOf = [](const fs::path& folder, mode_t mode, uid_t owner) {
        fs::create_directories(folder);
        EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
        if (owner != ::geteuid()) {
            EXPECT_EQ(::chown(folder.c_str(), owner, owner), 0);
        }
        return folder;
    };
    const struct {
        const char* what;
        fs::path folder;
        std::string said;
    } cases[] = {
        {"a folder of the user's own", folderOf(dir / "own", 0700, ::geteuid()), ""},
        {"a shared folder", folderOf(dir / "shared", 01777, ::geteuid()),
         "the folder \"" + (dir / "shared").string() + "\" may be changed by other users"},
        {"another user's folder", folderOf(dir / "theirs", 0700, root ? 65534 : ::geteuid()),
         root ? "the folder \"" + (dir / "theirs").string() + "\" belongs to another user (nobody)" : ""},
        {"a file", dir.Write("file", ""), "\"" + (dir / "file").string() + "\" is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const torvo::test::ScopedEnv named("TORVO_SETUP_LOCK_DIR", c.folder.string());
        std::string why = "not cleared";
        EXPECT_EQ(InstallLock::DefaultFolder(&why), c.folder);
        EXPECT_EQ(why, c.said);
        InstallLock lock;
        if (c.said.empty()) {
            EXPECT_EQ(lock.TryTake(), State::Held);
            continue;
        }
        EXPECT_EQ(lock.TryTake(), State::Refused);
        EXPECT_EQ(lock.Error(), "the lock file " + lock.Path().string() + " is not used: " + c.said);
        EXPECT_FALSE(fs::exists(lock.Path()));
    }
}
