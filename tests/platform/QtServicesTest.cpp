#include "platform/qt/QtMessageTarget.h"
#include "platform/qt/ScratchFolder.h"
#include "platform/qt/ShutdownSignals.h"
#include "platform/qt/SingleInstanceLock.h"
#include "platform/qt/UserFolders.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace torvo;
namespace fs = std::filesystem;

namespace
{

bool OwnerOnly(const fs::path& p)
{
    return (fs::status(p).permissions() & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none;
}

struct RuntimeDir {
    test::TempDir dir;
    test::ScopedEnv env{"XDG_RUNTIME_DIR", dir.Path().string()};
    RuntimeDir() { fs::permissions(dir.Path(), fs::perms::owner_all); }
};

} // namespace

TEST(WindowMessages, PostedArriveOnTheLoopInOrderSentAtOnce)
{
    int argc = 1;
    char name[] = "platform_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    std::vector<WindowMessage> got;
    QtMessageTarget target([&](const WindowMessage& m) {
        got.push_back(m);
        return static_cast<intptr_t>(m.wParam * 2);
    });
    IMessageTarget& t = target;
    EXPECT_TRUE(t.PostMessage(WM_APP + 0x100, 6, 2));
    EXPECT_TRUE(t.PostMessage(WM_APP + 0x126));
    EXPECT_TRUE(got.empty()); // queued, not handled yet

    EXPECT_EQ(t.SendMessage(WM_APP + 0x101, 18, -1), 36);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].lParam, -1);

    QCoreApplication::processEvents();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].code, WM_APP + 0x100u);
    EXPECT_EQ(got[1].wParam, 6u);
    EXPECT_EQ(got[1].lParam, 2);
    EXPECT_EQ(got[2].code, WM_APP + 0x126u);

    // A target that goes before its messages are delivered: they are dropped, nothing runs.
    int late = 0;
    {
        QtMessageTarget gone([&](const WindowMessage&) { return intptr_t(++late); });
        gone.PostMessage(WM_APP + 0x132, 1);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(late, 0);
}

TEST(SingleInstanceLock, SecondHolderIsRefusedUntilTheFirstLets)
{
    RuntimeDir runtime;
    SingleInstanceLock first("TORVOISONLYONE");
    SingleInstanceLock second("TORVOISONLYONE");
    EXPECT_EQ(fs::path(first.FilePath().toStdString()).parent_path(), runtime.dir.Path());
    ASSERT_TRUE(first.TryLock());
    EXPECT_TRUE(first.TryLock());
    EXPECT_FALSE(second.TryLock());
    first.Unlock();
    EXPECT_TRUE(second.TryLock());

    // A caller's name never leaves the runtime folder.
    SingleInstanceLock odd("../../etc/x");
    EXPECT_EQ(fs::path(odd.FilePath().toStdString()).parent_path(), runtime.dir.Path());
    EXPECT_TRUE(odd.TryLock());
}

TEST(SingleInstanceLock, TakesOverALockWhoseProcessIsGone)
{
    RuntimeDir runtime;
    SingleInstanceLock lock("TORVOISONLYONE");
    // A lock file as a crashed process leaves it: its pid runs no more.
    std::ofstream(lock.FilePath().toStdString()) << "2147483646\nTorvo\n\n";
    EXPECT_TRUE(lock.TryLock());
}

TEST(UserFolders, PerUserAndPrivate)
{
    test::TempDir dir;
    test::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
    test::ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
    EXPECT_EQ(UserDataFolder(), (dir / "data/Velora").string());
    EXPECT_EQ(UserCacheFolder(), (dir / "cache/Velora").string());
    EXPECT_TRUE(OwnerOnly(dir / "data/Velora"));
    EXPECT_TRUE(OwnerOnly(dir / "cache/Velora"));
    EXPECT_FALSE(DocumentsFolder().empty());
}

TEST(ScratchFolder, PrivateAndGoneAfterwardsWithoutFollowingLinks)
{
    test::TempDir outside;
    const auto keep = outside.Write("keep.txt", "keep");
    std::string path;
    {
        ScratchFolder scratch("export");
        ASSERT_TRUE(scratch.IsValid());
        path = scratch.Path();
        EXPECT_TRUE(OwnerOnly(path));
        std::ofstream(fs::path(path) / "file.bin") << "x";
        fs::create_symlink(outside.Path(), fs::path(path) / "link");
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::exists(keep));
}

// A signal that comes while the start-up waits (an open that does not return) ends the process once
// the grace time has passed without the loop running; its handler alone would keep it waiting.
TEST(ShutdownSignals, ASignalEndsAStartUpThatWaits)
{
    int ready[2];
    int never[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(never), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int argc = 1;
        char name[] = "startup";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        torvo::ShutdownSignals handler(nullptr, 1);
        ::write(ready[1], "r", 1);
        char c = 0;
        ::read(never[0], &c, 1); // the start-up waits here for good
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(child, SIGTERM);
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 600 && done == 0; ++i) {
        done = ::waitpid(child, &status, WNOHANG);
        if (done == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    for (int fd : {ready[0], ready[1], never[0], never[1]})
        ::close(fd);
    EXPECT_EQ(done, child) << "the process kept waiting";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}
