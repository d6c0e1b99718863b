// The per-user lock that keeps two installs or removals from running at once.
#include "setup/InstallLock.h"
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
    installer.ShareWithChildren();
    const char* named = std::getenv(InstallLock::kSharedVariable);
    ASSERT_NE(named, nullptr);
    const int fd = std::atoi(named);
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "children inherit it";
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
    EXPECT_EQ(std::getenv(InstallLock::kSharedVariable), nullptr);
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
