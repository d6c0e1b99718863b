#include "platform/MemorySettingsStore.h"
#include "platform/qt/QtSettingsStore.h"
#include "support/FileModesHold.h"
#include "support/ScopedEnv.h"
#include "support/Shell.h"
#include "support/TempDir.h"
#include "support/TestAccounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <linux/fs.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

using namespace torvo;
namespace fs = std::filesystem;

namespace
{

// Runs the same contract against each store.
class SettingsStoreContract : public ::testing::TestWithParam<bool>
{
  protected:
    void SetUp() override
    {
        if (GetParam())
            m_store =
                std::make_unique<QtSettingsStore>(QString::fromStdString((m_dir / "Velora.conf").string()));
        else
            m_store = std::make_unique<MemorySettingsStore>();
    }
    test::TempDir m_dir;
    std::unique_ptr<ISettingsStore> m_store;
};

} // namespace

TEST_P(SettingsStoreContract, ValuesByGroupAndName)
{
    ISettingsStore& s = *m_store;
    EXPECT_FALSE(s.GroupExists(""));
    EXPECT_FALSE(s.GetString("", "LangName"));

    ASSERT_TRUE(s.SetString("", "LangName",
                            "Fran\xC3\xA7"
                            "ais"));
    ASSERT_TRUE(s.SetInt("", "Shutdown", 1));
    ASSERT_TRUE(s.SetString("Probe\\Set", "LastTransLoss", "2.5"));
    ASSERT_TRUE(s.SetString("Probe", "Note", "a, b = c; @d"));
    ASSERT_TRUE(s.SetInt("Probe/Set", "LastDGSProbe", -3));

    EXPECT_EQ(s.GetString("", "LangName"), "Fran\xC3\xA7"
                                           "ais");
    EXPECT_EQ(s.GetInt("", "Shutdown"), 1);
    EXPECT_EQ(s.GetString("", "Shutdown"), "1");
    EXPECT_EQ(s.GetString("Probe/Set", "LastTransLoss"), "2.5");
    EXPECT_FALSE(s.GetInt("Probe/Set", "LastTransLoss")); // not an integer
    EXPECT_EQ(s.GetString("Probe", "Note"), "a, b = c; @d");
    EXPECT_EQ(s.GetInt("/Probe\\Set/", "LastDGSProbe"), -3);
    EXPECT_FALSE(s.GetString("Probe", "LastDGSProbe")); // values stay in their own group
    EXPECT_FALSE(s.GetString("", "langname"));          // names are case-sensitive

    EXPECT_TRUE(s.GroupExists(""));
    EXPECT_TRUE(s.GroupExists("Probe"));
    EXPECT_TRUE(s.GroupExists("Probe\\Set"));
    EXPECT_FALSE(s.GroupExists("Other"));

    for (const char* bad : {"", "a/b", "a\\b"}) {
        EXPECT_FALSE(s.SetString("", bad, "x")) << bad;
        EXPECT_FALSE(s.GetString("", bad)) << bad;
    }

    EXPECT_TRUE(s.Remove("", "LangName"));
    EXPECT_FALSE(s.Remove("", "LangName"));
    EXPECT_FALSE(s.GetString("", "LangName"));
    EXPECT_TRUE(s.Sync());
}

// A folder's name need not be UTF-8: a text is kept as the bytes it is, also in the file.
TEST_P(SettingsStoreContract, TextThatIsNotUtf8KeepsItsBytes)
{
    const std::string folder = "/home/u/zz\xff\xfe(dir\xc3";
    ASSERT_TRUE(m_store->SetString("", "Folder", folder));
    EXPECT_EQ(m_store->GetString("", "Folder"), folder);
    if (!GetParam())
        return;
    EXPECT_TRUE(m_store->Sync());
    EXPECT_EQ(
        QtSettingsStore(QString::fromStdString((m_dir / "Velora.conf").string())).GetString("", "Folder"),
        folder);
}

INSTANTIATE_TEST_SUITE_P(Stores, SettingsStoreContract, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "Ini" : "Memory"; });

TEST(QtSettingsStore, LivesUnderTheUserConfigFolderOwnerOnly)
{
    test::TempDir dir;
    test::ScopedEnv config("XDG_CONFIG_HOME", dir.Path().string());
    {
        auto velora = QtSettingsStore::OpenVelora();
        EXPECT_EQ(velora->FilePath().toStdString(), (dir / "Velora/Velora.conf").string());
        ASSERT_TRUE(velora->SetString("", "LangName", "Deutsch"));
        ASSERT_TRUE(velora->SetInt("", "BlankScreen", 1));
        auto viewer = QtSettingsStore::OpenViewer();
        ASSERT_TRUE(viewer->SetString("", "LastFolder", "/home/x"));
    } // written when the stores go

    const auto perms = fs::status(dir / "Velora/Velora.conf").permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    EXPECT_EQ(fs::status(dir / "Velora").permissions() & fs::perms::others_all, fs::perms::none);

    auto again = QtSettingsStore::OpenVelora();
    EXPECT_EQ(again->GetString("", "LangName"), "Deutsch");
    EXPECT_EQ(again->GetInt("", "BlankScreen"), 1);
    EXPECT_FALSE(again->GetString("", "LastFolder"));
    EXPECT_EQ(QtSettingsStore::OpenViewer()->GetString("", "LastFolder"), "/home/x");
}

TEST(QtSettingsStore, HandEditedValuesReadSafely)
{
    test::TempDir dir;
    const auto path =
        dir.Write("Velora.conf", "[General]\nLangName=English, UK\nShutdown=yes\nBig=99999999999999999999\n"
                                 "Spaced= 7 \n");
    QtSettingsStore s(QString::fromStdString(path.string()));
    EXPECT_EQ(s.GetString("", "LangName"), "English, UK");
    EXPECT_FALSE(s.GetInt("", "LangName"));
    EXPECT_FALSE(s.GetInt("", "Shutdown"));
    EXPECT_FALSE(s.GetInt("", "Big"));
    EXPECT_EQ(s.GetInt("", "Spaced"), 7);
}

TEST(QtSettingsStore, AFileThatCannotBeParsedIsKeptAsideNotRewritten)
{
    test::TempDir dir;
    const std::string damaged = "[General\nLangName=Deutsch\n";
    const auto path = dir.Write("Velora.conf", damaged);
    {
        QtSettingsStore s(QString::fromStdString(path.string()));
        EXPECT_FALSE(s.GetString("", "LangName"));
        ASSERT_TRUE(s.SetInt("", "Shutdown", 0));
    } // written at the end, as at exit
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(dir.Path()))
        if (e.path().filename().string().rfind("Velora.conf.damaged-", 0) == 0)
            aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u) << "the damaged file was not kept";
    std::ifstream in(aside[0]);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
    EXPECT_EQ(QtSettingsStore(QString::fromStdString(path.string())).GetInt("", "Shutdown"), 0);
}

namespace
{

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> KeptAside(const fs::path& dir)
{
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("Velora.conf.damaged-", 0) == 0)
            out.push_back(e.path());
    return out;
}

} // namespace

// A FIFO, a folder or a device under the settings' name (or a link to one) would hold the program
// up in the open or be replaced by the next write: it is set aside as a damaged file is, the
// defaults are used, and a new regular file takes its place. What a link named is left alone.
TEST(QtSettingsStore, WhatIsNotARegularFileIsSetAsideAndNothingIsWrittenOverIt)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path& conf, const fs::path& target)> make;
        bool needsRoot;
    };
    const std::vector<Case> cases = {
        {"a FIFO", [](const fs::path& conf, const fs::path&) { ASSERT_EQ(::mkfifo(conf.c_str(), 0600), 0); },
         false},
        {"a folder",
         [](const fs::path& conf, const fs::path&) {
             fs::create_directories(conf);
             std::ofstream(conf / "keep") << "x";
         },
         false},
        {"a link to a FIFO",
         [](const fs::path& conf, const fs::path& target) {
             ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
             fs::create_symlink(target, conf);
         },
         false},
        {"a link to a device node",
         [](const fs::path& conf, const fs::path& target) {
             ASSERT_EQ(::mknod(target.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0) << std::strerror(errno);
             fs::create_symlink(target, conf);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        test::TempDir dir;
        const fs::path conf = dir.Path() / "Velora.conf";
        const fs::path target = dir.Path() / "elsewhere";
        c.make(conf, target);
        if (HasFatalFailure())
            return;
        const auto kindOf = [](const fs::path& p) { return fs::symlink_status(p).type(); };
        const fs::file_type before = kindOf(conf);
        {
            QtSettingsStore s(QString::fromStdString(conf.string()));
            EXPECT_FALSE(s.GetString("", "LangName"));
            ASSERT_TRUE(s.SetInt("", "Shutdown", 1));
            EXPECT_TRUE(s.Sync());
        }
        const auto aside = KeptAside(dir.Path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(kindOf(aside[0]), before);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(conf)));
        EXPECT_EQ(QtSettingsStore(QString::fromStdString(conf.string())).GetInt("", "Shutdown"), 1);
        if (fs::exists(fs::symlink_status(target))) {
            EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(target))) << "the link's target was replaced";
        }
    }
}

// Settings kept in a repository of dotfiles through a link are read and written through it; if the
// link comes to name something else than a regular file, nothing is written over that, and the
// user is told once.
TEST(QtSettingsStore, ALinkIsWrittenThroughOnlyToARegularFile)
{
    test::TempDir dir;
    const fs::path kept = dir.Write("dotfiles/Velora.conf", "[General]\nLangName=Deutsch\n");
    const fs::path conf = dir.Path() / "config" / "Velora.conf";
    fs::create_directories(conf.parent_path());
    fs::create_symlink(kept, conf);
    {
        QtSettingsStore s(QString::fromStdString(conf.string()));
        EXPECT_EQ(s.GetString("", "LangName"), "Deutsch");
        ASSERT_TRUE(s.SetInt("", "Shutdown", 1));
        EXPECT_TRUE(s.Sync());
    }
    EXPECT_TRUE(fs::is_symlink(conf));
    EXPECT_NE(ReadFile(kept).find("Shutdown=1"), std::string::npos) << ReadFile(kept);
    EXPECT_TRUE(KeptAside(conf.parent_path()).empty());

    // The link now names a FIFO.
    testing::internal::CaptureStderr();
    {
        QtSettingsStore s(QString::fromStdString(conf.string()));
        fs::remove(kept);
        ASSERT_EQ(::mkfifo(kept.c_str(), 0600), 0);
        ASSERT_TRUE(s.SetInt("", "Shutdown", 0));
        EXPECT_FALSE(s.Sync());
        EXPECT_FALSE(s.Sync());
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::is_fifo(kept)) << "the FIFO was written over";
    EXPECT_TRUE(fs::is_symlink(conf));
    EXPECT_NE(said.find(conf.string() + ": the settings could not be saved"), std::string::npos) << said;
    EXPECT_EQ(said.find("could not be saved"), said.rfind("could not be saved")) << "told more than once";
}

// A write that fails (a full disk) keeps the file as it was, and the user is told, once.
TEST(QtSettingsStore, SettingsThatCannotBeSavedKeepTheFileAndSaySoOnce)
{
    test::TempDir dir;
    const std::string before = "[General]\nLangName=Deutsch\nShutdown=0\n";
    const fs::path conf = dir.Write("Velora.conf", before);
    ASSERT_EQ(::chmod(conf.c_str(), 0644), 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Standard error into a pipe: a file would be held to the size limit as well.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const int savedStderr = ::dup(2);
    ::dup2(pipeFds[1], 2);
    {
        QtSettingsStore s(QString::fromStdString(conf.string()));
        ASSERT_TRUE(s.SetInt("", "Shutdown", 1));
        // No byte more may be written: as on a full disk.
        const rlimit full{0, saved.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
        EXPECT_FALSE(s.Sync());
        s.SetInt("", "Buzzer", 1); // kept in memory; the store reports the failed save
        EXPECT_FALSE(s.Sync());
        ::setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_EQ(ReadFile(conf), before);
        // A later write that succeeds says nothing more.
        (void)s.Sync();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    std::fflush(stderr);
    ::dup2(savedStderr, 2);
    ::close(savedStderr);
    ::close(pipeFds[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, size_t(n));
    ::close(pipeFds[0]);
    const std::string message = conf.string() + ": the settings could not be saved";
    EXPECT_NE(said.find(message), std::string::npos) << said;
    EXPECT_EQ(said.find(message), said.rfind(message)) << said;
    EXPECT_NE(said.find(std::strerror(EFBIG)), std::string::npos) << "the reason is not said: " << said;
    EXPECT_EQ(fs::status(conf).permissions() & fs::perms::all, fs::perms(0644)) << "nothing was saved";
}

namespace
{

// Sets or clears the immutable flag; false where the file system or the rights do not allow it.
bool SetImmutable(const fs::path& path, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

mode_t ModeOf(const fs::path& path)
{
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

} // namespace

// A save that cannot be made says why, in the system's words, and leaves the file as it was, its
// mode too: nothing was saved.
TEST(QtSettingsStore, ASaveThatCannotBeMadeSaysTheRealReasonAndLeavesTheFileAlone)
{
    const std::string content = "[General]\nLangName=Deutsch\n";
    struct Case {
        const char* what;
        std::function<bool(const fs::path& folder, const fs::path& conf)> make; // false: not possible here
        std::function<void(const fs::path& folder, const fs::path& conf)> undo;
        int error;
        std::string (*where)(const fs::path& folder, const fs::path& conf);
    };
    const std::vector<Case> cases = {
        {"a folder the user may not write",
         [](const fs::path& folder, const fs::path&) { return ::chmod(folder.c_str(), 0555) == 0; },
         [](const fs::path& folder, const fs::path&) { ::chmod(folder.c_str(), 0755); }, EACCES,
         [](const fs::path& folder, const fs::path&) { return "no file can be made in " + folder.string(); }},
        {"an immutable file", [](const fs::path&, const fs::path& conf) { return SetImmutable(conf, true); },
         [](const fs::path&, const fs::path& conf) { SetImmutable(conf, false); }, EPERM,
         [](const fs::path&, const fs::path& conf) { return conf.string() + " cannot be written"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const fs::path folder = dir.Path() / "Velora";
        const fs::path conf = dir.Write("Velora/Velora.conf", content);
        ASSERT_EQ(::chmod(conf.c_str(), 0644), 0);
        if (!c.make(folder, conf)) {
            std::printf("skipped: %s cannot be made here\n", c.what);
            continue;
        }
        testing::internal::CaptureStderr();
        bool saved = true;
        {
            test::FileModesHold asUser;
            if (asUser.Holds()) {
                QtSettingsStore s(QString::fromStdString(conf.string()));
                ASSERT_TRUE(s.SetInt("", "Shutdown", 1));
                saved = s.Sync();
            }
        }
        const std::string said = testing::internal::GetCapturedStderr();
        c.undo(folder, conf);
        if (said.empty() && saved) {
            std::printf("skipped: running as root without the right to give up writing any file\n");
            continue;
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(ReadFile(conf), content);
        EXPECT_EQ(ModeOf(conf), mode_t(0644));
        EXPECT_NE(said.find(conf.string() + ": the settings could not be saved: " + c.where(folder, conf) +
                            ": " + std::strerror(c.error)),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("disk"), std::string::npos) << said;
    }
}

// A save keeps the owner and the mode of the file that was there: one the user opened to the group,
// and settings kept elsewhere through a link (also another user's file that root saves); only a new
// file is made owner-only.
TEST(QtSettingsStore, ASaveKeepsTheOwnerAndTheModeOfTheFileThatWasThere)
{
    struct Case {
        const char* what;
        bool linked;
        bool existing;
        uid_t owner;
        gid_t group;
        mode_t mode;
    };
    std::vector<Case> cases = {
        {"the user's own file through a link", true, true, ::geteuid(), ::getegid(), 0644},
        {"a file opened to the group", false, true, ::geteuid(), ::getegid(), 0640},
        {"a new file", false, false, ::geteuid(), ::getegid(), 0600},
    };
    if (::geteuid() == 0)
        cases.push_back({"another user's file through a link", true, true, 65534, 65534, 0640});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const fs::path conf = dir.Path() / "config" / "Velora.conf";
        fs::create_directories(conf.parent_path());
        const fs::path kept = c.linked ? dir.Path() / "dotfiles" / "Velora.conf" : conf;
        if (c.existing) {
            dir.Write(fs::relative(kept, dir.Path()).string(), "[General]\nLangName=Deutsch\n");
            ASSERT_EQ(::chown(kept.c_str(), c.owner, c.group), 0);
            ASSERT_EQ(::chmod(kept.c_str(), c.mode), 0);
        }
        if (c.linked)
            fs::create_symlink(kept, conf);
        // Every start saves what it read: the mode stays also the second time.
        for (int start = 0; start < 2; ++start) {
            QtSettingsStore s(QString::fromStdString(conf.string()));
            ASSERT_TRUE(s.SetInt("", "Shutdown", start));
            EXPECT_TRUE(s.Sync());
        }
        EXPECT_NE(ReadFile(kept).find("Shutdown=1"), std::string::npos) << ReadFile(kept);
        struct stat st {
        };
        ASSERT_EQ(::stat(kept.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_gid, c.group);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(fs::is_symlink(conf), c.linked);
    }
}

namespace
{

// Every entry under `folder` (links not followed) with its owner.
std::vector<std::pair<std::string, uid_t>> EntriesUnder(const fs::path& folder)
{
    std::vector<std::pair<std::string, uid_t>> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st {
        };
        if (::lstat(it->path().c_str(), &st) == 0)
            entries.emplace_back(it->path().string(), st.st_uid);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace

// Root run with another user's home (sudo -E, su without -): the user's links lead nowhere, root's
// files stay as they are, nothing of root's is left in that home, and standard error says once what
// is left out and why. The user's own settings are still read.
TEST(QtSettingsStore, RootWritesNothingInAnotherUsersFolderNorThroughItsLinks)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another account needs root";
    struct Case {
        const char* what;
        const char* plant; // run as nobody in the user's settings folder
        std::optional<std::string> language;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"a link to root's file", "ln -s \"$ROOTFILE\" Velora.conf", std::nullopt,
         "is a link that is not followed, since the folder"},
        {"a link to root's folder", "ln -s \"$ROOTDIR\" Velora.conf", std::nullopt,
         "is a link that is not followed, since the folder"},
        {"the user's own file",
         "printf '[General]\\nLangName=Deutsch\\n' > Velora.conf && chmod 0644 Velora.conf", "Deutsch",
         "the settings are read but not saved, since the folder"},
        {"no file yet", "true", std::nullopt, "the settings are not saved, since the folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0); // nobody may reach their home in it
        const fs::path rootFile = dir.Write("root/secret.conf", "root's own\n");
        ASSERT_EQ(::chmod(rootFile.c_str(), 0600), 0);
        ASSERT_EQ(::chmod(rootFile.parent_path().c_str(), 0711), 0);
        const fs::path home = dir.Path() / "home";
        const fs::path folder = home / ".config" / "Velora";
        fs::create_directory(home); // made for the user as useradd does; the rest the user makes
        ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
        ASSERT_TRUE(test::RunAs("nobody", "export ROOTFILE=" + test::Quote(rootFile.string()) +
                                              " ROOTDIR=" + test::Quote(rootFile.parent_path().string()) +
                                              " && mkdir -p " + test::Quote(folder.string()) + " && cd " +
                                              test::Quote(folder.string()) + " && " + c.plant));
        const auto before = EntriesUnder(home);
        const fs::path conf = folder / "Velora.conf";
        testing::internal::CaptureStderr();
        {
            QtSettingsStore s(QString::fromStdString(conf.string()));
            EXPECT_EQ(s.GetString("", "LangName"), c.language);
            EXPECT_TRUE(s.SetInt("", "Shutdown", 1));
            EXPECT_EQ(s.GetInt("", "Shutdown"), 1); // kept for the run
            EXPECT_FALSE(s.Sync());
            EXPECT_TRUE(s.SetString("", "LangName", "English"));
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ReadFile(rootFile), "root's own\n");
        EXPECT_EQ(ModeOf(rootFile), mode_t(0600));
        EXPECT_EQ(EntriesUnder(rootFile.parent_path()).size(), 1u);
        EXPECT_EQ(EntriesUnder(home), before) << "something was made or changed in the user's home";
        const size_t at = said.find(conf.string());
        EXPECT_NE(at, std::string::npos) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find("belongs to another user (nobody)"), std::string::npos) << said;
        EXPECT_EQ(said.find(conf.string(), at + 1), std::string::npos) << "said more than once: " << said;
    }
}

// A damaged file is set aside under a name of its own: copies kept before, also of the same second,
// stay as they are, and the note names the copy that was made.
TEST(QtSettingsStore, ADamagedFileIsNeverSetAsideOverAnEarlierCopy)
{
    test::TempDir dir;
    const fs::path conf = dir.Path() / "Velora.conf";
    // Copies as earlier starts made them, for this second and the next two.
    std::vector<fs::path> earlier;
    for (int ahead = 0; ahead < 3; ++ahead) {
        const std::time_t t = std::time(nullptr) + ahead;
        std::tm local{};
        localtime_r(&t, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        earlier.push_back(
            dir.Write("Velora.conf.damaged-" + std::string(stamp), "earlier " + std::to_string(ahead)));
    }
    const std::string damaged = "[General\nLangName=Deutsch\n";
    std::ofstream(conf) << damaged;
    testing::internal::CaptureStderr();
    {
        QtSettingsStore s(QString::fromStdString(conf.string()));
    }
    const std::string said = testing::internal::GetCapturedStderr();
    for (size_t i = 0; i < earlier.size(); ++i)
        EXPECT_EQ(ReadFile(earlier[i]), "earlier " + std::to_string(i));
    const auto aside = KeptAside(dir.Path());
    ASSERT_EQ(aside.size(), earlier.size() + 1);
    const auto made = std::find_if(aside.begin(), aside.end(), [&](const fs::path& p) {
        return std::find(earlier.begin(), earlier.end(), p) == earlier.end();
    });
    ASSERT_NE(made, aside.end());
    EXPECT_EQ(ReadFile(*made), damaged);
    EXPECT_NE(said.find("it was kept as " + made->string() + " and"), std::string::npos) << said;
}

// A settings file the user made unreadable stays as the user left it, mode and content: the program
// runs on its defaults, writes nothing, and says so once, truthfully.
TEST(QtSettingsStore, AFileTheUserMadeUnreadableIsLeftAsItIs)
{
    const std::string content = "[General]\nLangName=Deutsch\n";
    for (const mode_t mode : {mode_t(0000), mode_t(0200)}) {
        SCOPED_TRACE("mode 0" + std::to_string(mode >> 6) + "00");
        test::TempDir dir;
        const fs::path conf = dir.Write("Velora.conf", content);
        ASSERT_EQ(::chmod(conf.c_str(), mode), 0);
        testing::internal::CaptureStderr();
        {
            test::FileModesHold asUser;
            if (!asUser.Holds()) {
                (void)testing::internal::GetCapturedStderr();
                GTEST_SKIP() << "running as root without the right to give up reading any file";
            }
            {
                QtSettingsStore s(QString::fromStdString(conf.string()));
                EXPECT_FALSE(s.GetString("", "LangName"));
                EXPECT_TRUE(s.SetInt("", "Shutdown", 1)); // kept for the run
                EXPECT_EQ(s.GetInt("", "Shutdown"), 1);
                EXPECT_FALSE(s.Sync());
            }
        }
        const std::string said = testing::internal::GetCapturedStderr();
        struct stat st {
        };
        ASSERT_EQ(::stat(conf.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(ReadFile(conf), content);
        EXPECT_TRUE(KeptAside(dir.Path()).empty());
        EXPECT_NE(said.find(conf.string() + " cannot be read (Permission denied); it is left as it is"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("could not be saved"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
}

// A settings file far beyond any real one is not read: it is set aside as a damaged one is, and
// the program goes on from its defaults with a new file.
TEST(QtSettingsStore, AFileLargerThanSettingsEverAreIsSetAside)
{
    constexpr size_t kLimit = size_t(1) << 20;
    const std::string head = "[General]\nLangName=Deutsch\n[Padding]\nFill=";
    for (const size_t size : {kLimit, kLimit + 1}) {
        SCOPED_TRACE(size);
        test::TempDir dir;
        const std::string content = head + std::string(size - head.size() - 1, 'x') + "\n";
        const fs::path conf = dir.Write("Velora.conf", content);
        testing::internal::CaptureStderr();
        {
            QtSettingsStore s(QString::fromStdString(conf.string()));
            EXPECT_EQ(s.GetString("", "LangName").has_value(), size == kLimit);
            ASSERT_TRUE(s.SetInt("", "Shutdown", 1));
        }
        const std::string said = testing::internal::GetCapturedStderr();
        const auto aside = KeptAside(dir.Path());
        if (size == kLimit) {
            EXPECT_TRUE(aside.empty());
            continue;
        }
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(fs::file_size(aside[0]), content.size());
        EXPECT_NE(said.find("is larger than settings ever are (1 MB); it was kept as " + aside[0].string()),
                  std::string::npos)
            << said;
        EXPECT_LT(fs::file_size(conf), 1000u);
        EXPECT_EQ(QtSettingsStore(QString::fromStdString(conf.string())).GetInt("", "Shutdown"), 1);
    }
}
