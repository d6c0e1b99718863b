#include "platform/FolderTrust.h"
#include "platform/qt/QtMessageTarget.h"
#include "platform/qt/ScratchFolder.h"
#include "platform/qt/ShutdownSignals.h"
#include "platform/qt/SingleInstanceLock.h"
#include "platform/qt/UserFolders.h"
#include "support/ScopedEnv.h"
#include "support/Shell.h"
#include "support/TempDir.h"
#include "support/TestAccounts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>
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

namespace
{

// Where `uid`'s lock lies, taken in a child process that runs as that account; empty when it could
// not be taken.
std::string LockTakenAs(uid_t uid, gid_t gid)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0)
            ::_exit(2);
        SingleInstanceLock lock("TORVOISONLYONE");
        const std::string path = lock.TryLock() ? lock.FilePath().toStdString() : std::string();
        (void)!::write(out[1], path.data(), path.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string path;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        path.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return path;
}

bool OwnedPrivateFolder(const fs::path& folder, uid_t uid)
{
    struct stat st {
    };
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
           (st.st_mode & 077) == 0;
}

} // namespace

// Another account that takes the lock's names first in the shared temporary folder, or hands over
// its own runtime folder (sudo -E), stops nobody: the lock lies only in a folder of the user's own.
TEST(SingleInstanceLock, AnotherAccountCannotHoldItFirst)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as other accounts needs root";
    test::TestAccount other("torvo-test-lock");
    ASSERT_TRUE(other.Made());
    uid_t nobody = 0;
    gid_t nogroup = 0;
    ASSERT_TRUE(test::AccountIds("nobody", nobody, nogroup));
    for (const bool planted : {false, true}) {
        SCOPED_TRACE(planted ? "names taken first" : "nothing planted");
        test::TempDir dir;
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        // A shared temporary folder as /tmp is, and nobody's own cache folder.
        const fs::path shared = dir / "tmp";
        fs::create_directory(shared);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        const fs::path cache = dir / "cache";
        fs::create_directory(cache);
        ASSERT_EQ(::chown(cache.c_str(), nobody, nogroup), 0);
        const fs::path otherRuntime = dir / "other-run";
        fs::create_directory(otherRuntime); // as the system makes /run/user/<uid>
        ASSERT_EQ(::chown(otherRuntime.c_str(), other.Uid(), other.Gid()), 0);
        ASSERT_EQ(::chmod(otherRuntime.c_str(), 0700), 0);
        if (planted) {
            // What the other account plants: the folders and lock files each program would look for.
            std::string plant =
                "cd " + test::Quote(shared.string()) + " && sleep 60 >/dev/null 2>&1 & echo $! > " +
                test::Quote((shared / "pid").string()) + "; cd " + test::Quote(shared.string());
            for (const std::string folder : {"runtime-nobody", "runtime-root", "torvo-65534", "torvo-0"})
                plant += " && mkdir -m 0777 " + folder + " && printf \"%s\\nsleep\\n\\n\" $(cat pid) > " +
                         folder + "/TORVOISONLYONE.lock";
            plant += " && cp runtime-root/TORVOISONLYONE.lock .";
            ASSERT_TRUE(test::RunAs(other.Name(), plant));
        }
        test::ScopedEnv tmp("TMPDIR", shared.string());
        test::ScopedEnv cacheHome("XDG_CACHE_HOME", cache.string());
        test::ScopedEnv runtime("XDG_RUNTIME_DIR", otherRuntime.string());

        const fs::path nobodyLock = LockTakenAs(nobody, nogroup);
        ASSERT_FALSE(nobodyLock.empty()) << "the user's lock could not be taken";
        EXPECT_TRUE(OwnedPrivateFolder(nobodyLock.parent_path(), nobody)) << nobodyLock;
        EXPECT_EQ(nobodyLock.parent_path(), planted ? cache / "Velora" / "run" : shared / "torvo-65534");

        SingleInstanceLock root("TORVOISONLYONE");
        ASSERT_TRUE(root.TryLock()) << root.FilePath().toStdString();
        const fs::path rootLock = root.FilePath().toStdString();
        EXPECT_TRUE(OwnedPrivateFolder(rootLock.parent_path(), 0)) << rootLock;
        EXPECT_TRUE(CheckTrustedPath(rootLock.parent_path()).empty()) << rootLock;
        // Nothing of root's in the other account's runtime folder.
        EXPECT_TRUE(fs::is_empty(otherRuntime)) << rootLock;
        if (planted)
            test::RunAs(other.Name(), "kill $(cat " + test::Quote((shared / "pid").string()) + ")");
    }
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

// What a run leaves out is said once on standard error, also when said again after the
// application object was made, and shown once on the screen in the program's language: a later
// notice holds only what came since.
TEST(UserFolders, WhatIsLeftOutIsSaidOnceAndShownOnce)
{
    const std::string settings = "/home/u/.config/Velora/Velora.conf";
    testing::internal::CaptureStderr();
    TellLeftOut(LeftOut::Settings, settings, "settings not saved");
    int argc = 1;
    char name[] = "platform_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    TellLeftOut(LeftOut::Settings, settings, "settings not saved");
    TellLeftOut(LeftOut::Documents, "/home/u/Documents", "documents elsewhere", "/root");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "settings not saved\ndocuments elsewhere\n");

    const auto german = [](int n, const QString& english) {
        return n == 410   ? QStringLiteral("Ausgelassen:")
               : n == 411 ? QStringLiteral("Einstellungen: %1")
                          : english;
    };
    EXPECT_EQ(TakeLeftOutNotice(german),
              QStringLiteral("Ausgelassen:\n\nEinstellungen: /home/u/.config/Velora/"
                             "Velora.conf\n\nFiles are saved in /root, not in\n"
                             "/home/u/Documents"));
    EXPECT_TRUE(TakeLeftOutNotice(german).isEmpty());
    testing::internal::CaptureStderr();
    TellLeftOut(LeftOut::KeptSetups, "/home/u/.local/share/Velora/kept-setups", "kept");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(TakeLeftOutNotice(german),
              QStringLiteral(
                  "Ausgelassen:\n\nNo set-up is kept on this PC:\n/home/u/.local/share/Velora/kept-setups"));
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
