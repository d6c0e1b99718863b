// The folder check as other local accounts meet it: folders that cannot be looked through, and
// groups shared with another user. Each case runs the check in a process of a test account.
#include "platform/FolderTrust.h"
#include "platform/UserCache.h"
#include "platform/qt/UserFolders.h"
#include "support/ScopedEnv.h"
#include "support/TestAccounts.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;
using torvo::test::AnswerAs;
using torvo::test::TestAccounts;

namespace
{

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// A folder under /tmp that belongs to `uid`, removed (as root) at the end.
struct OwnedFolder {
    fs::path path;
    OwnedFolder(uid_t uid, gid_t gid)
    {
        std::string name = (fs::temp_directory_path() / "torvo-trust-XXXXXX").string();
        if (::mkdtemp(name.data()))
            path = name;
        EXPECT_FALSE(path.empty());
        EXPECT_EQ(::chown(path.c_str(), uid, gid), 0);
    }
    ~OwnedFolder()
    {
        std::error_code ec;
        // Open again what the test closed, so that all of it can go.
        for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                ::chmod(it->path().c_str(), 0700);
        fs::remove_all(path, ec);
    }
};

void Make(const fs::path& path, uid_t uid, gid_t gid, mode_t mode, bool folder = true)
{
    if (folder)
        fs::create_directory(path);
    else
        std::ofstream(path) << "x";
    ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// A walk that meets what it may not look into answers that, naming where, rather than "trusted":
// whatever lies beyond could be anyone's.
TEST(FolderTrust, WhatTheUserCannotLookIntoIsNotTrustedAndIsNamed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user takes root";
    OwnedFolder home(kNobody, kNogroup);
    const fs::path apps = home.path / "apps";
    Make(apps, kNobody, kNogroup, 0755);
    Make(apps / "velora-torvo", kNobody, kNogroup, 0755);
    // A folder of the user's own that the user cannot read or search, holding another user's file.
    const fs::path hidden = apps / "velora-torvo/hidden";
    Make(hidden, kNobody, kNogroup, 0700);
    Make(hidden / "Torvo", 1 /* daemon */, 1, 0755, false);
    ASSERT_EQ(::chmod(hidden.c_str(), 0300), 0); // may enter, may not list

    const auto asNobody = [&](const std::function<std::string()>& check) {
        return AnswerAs(kNobody, kNogroup, {kNogroup}, check);
    };
    EXPECT_EQ(asNobody([&] { return torvo::CheckTrustedContents(apps / "velora-torvo"); }),
              "cannot look at \"" + hidden.string() + "\": Permission denied");
    EXPECT_EQ(asNobody([&] { return torvo::CheckTrustedContents(apps); }),
              "cannot look at \"" + hidden.string() + "\": Permission denied")
        << "found at any depth";

    // May not even enter it: the folder is named, not what lies in it.
    ASSERT_EQ(::chmod(hidden.c_str(), 0600), 0);
    EXPECT_EQ(asNobody([&] { return torvo::CheckTrustedPath(hidden / "Torvo"); }),
              "cannot look at \"" + hidden.string() + "\": Permission denied");
    EXPECT_EQ(asNobody([&] { return torvo::CheckTrustedPath(hidden / "missing/deeper"); }),
              "cannot look at \"" + hidden.string() + "\": Permission denied");

    // Open again to the user: the other user's file in it is found as before.
    ASSERT_EQ(::chmod(hidden.c_str(), 0700), 0);
    EXPECT_EQ(asNobody([&] { return torvo::CheckTrustedContents(apps); }),
              "the file \"" + (hidden / "Torvo").string() + "\" belongs to another user (daemon)");
    // What is not made yet, beside it, still passes.
    EXPECT_EQ(asNobody([&] { return torvo::CheckTrustedPath(apps / "not-yet/velora-torvo"); }), "");
}

// A folder that the user's group may write is the user's alone only when no one else is in that
// group, as a member or by primary group (a group of the user's own). Two users made for the test
// share a group; each case writes the folder's group and asks as user A.
TEST(FolderTrust, AGroupWritableFolderIsTrustedOnlyWhenNoOneElseIsInTheGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making test accounts takes root";
    TestAccounts accounts;
    const std::string shared = accounts.AddGroup("shr");
    const std::string alone = accounts.AddGroup("aln");
    ASSERT_FALSE(shared.empty() || alone.empty()) << "groupadd failed";
    const std::string a = accounts.AddUser("a", {shared, alone});
    const std::string b = accounts.AddUser("b");
    ASSERT_FALSE(a.empty() || b.empty()) << "useradd failed";
    const uid_t uidA = TestAccounts::Uid(a);
    const gid_t ownA = TestAccounts::Gid(a), gidShared = TestAccounts::Gid(shared),
                gidAlone = TestAccounts::Gid(alone);

    OwnedFolder home(uidA, ownA);
    ASSERT_EQ(::chmod(home.path.c_str(), 0755), 0);
    const fs::path apps = home.path / "apps";

    struct Case {
        const char* what;
        std::function<bool()> arrange; // the accounts as the case needs them
        gid_t folderGroup;             // the group of apps (0775), and the one A runs with
        std::string refusal;           // empty: trusted
    } cases[] = {
        {"A's own group, no one else in it", [] { return true; }, ownA, ""},
        {"a group that only A is a member of", [] { return true; }, gidAlone, ""},
        {"a group B is a member of",
         [&] { return accounts.SetPrimaryGroup(b, b) && accounts.AddMember(b, shared); }, gidShared,
         "the folder \"" + apps.string() + "\" may be changed by other users (" + b + ", through its group)"},
        {"a group that is B's primary group",
         [&] { return accounts.RemoveMember(b, shared) && accounts.SetPrimaryGroup(b, shared); }, gidShared,
         "the folder \"" + apps.string() + "\" may be changed by other users (" + b + ", through its group)"},
        {"A's own group, B's primary group too", [&] { return accounts.SetPrimaryGroup(b, a); }, ownA,
         "the folder \"" + apps.string() + "\" may be changed by other users (" + b + ", through its group)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.arrange());
        fs::remove_all(apps);
        Make(apps, uidA, c.folderGroup, 0775);
        Make(apps / "velora-torvo", uidA, c.folderGroup, 0755);
        const std::vector<gid_t> groups{ownA, gidShared, gidAlone};
        EXPECT_EQ(AnswerAs(uidA, c.folderGroup, groups,
                           [&] { return torvo::CheckTrustedPath(apps / "velora-torvo/Torvo"); }),
                  c.refusal);
        // The same for a file in the folder the install writes into.
        ::chmod(apps.c_str(), 0755);
        Make(apps / "velora-torvo/Torvo", uidA, c.folderGroup, 0775, false);
        const std::string file = c.refusal.empty()
                                     ? std::string()
                                     : "the file \"" + (apps / "velora-torvo/Torvo").string() +
                                           "\" may be changed by other users (" + b + ", through its group)";
        EXPECT_EQ(AnswerAs(uidA, c.folderGroup, groups,
                           [&] { return torvo::CheckTrustedContents(apps / "velora-torvo"); }),
                  file);
    }
}

// Gives `path` the access list entries `spec` (setfacl's notation) on top of what it has; an
// empty spec takes every list away.
bool SetAcl(const fs::path& path, const std::string& spec)
{
    const std::string command = spec.empty() ? "setfacl -b -k '" + path.string() + "'"
                                             : "setfacl -m '" + spec + "' '" + path.string() + "'";
    return std::system(command.c_str()) == 0;
}

bool HaveSetfacl()
{
    return std::system("command -v setfacl >/dev/null 2>&1") == 0;
}

// Access lists as user A meets them on a folder of A's own (0755), against what user B can in fact
// do there: B is in the group "shr", A alone in "aln". A list that lets B write is refused and its
// entry named; one that does not is trusted, however it looks.
TEST(FolderTrust, AnAccessListThatLetsAnotherUserWriteIsRefusedAndNamed)
{
    if (::geteuid() != 0 || !HaveSetfacl())
        GTEST_SKIP() << "making test accounts takes root, and lists take setfacl";
    TestAccounts accounts;
    const std::string shared = accounts.AddGroup("shr");
    const std::string alone = accounts.AddGroup("aln");
    ASSERT_FALSE(shared.empty() || alone.empty()) << "groupadd failed";
    const std::string a = accounts.AddUser("a", {alone});
    const std::string b = accounts.AddUser("b", {shared});
    ASSERT_FALSE(a.empty() || b.empty()) << "useradd failed";
    const uid_t uidA = TestAccounts::Uid(a), uidB = TestAccounts::Uid(b);
    const gid_t ownA = TestAccounts::Gid(a), ownB = TestAccounts::Gid(b),
                gidShared = TestAccounts::Gid(shared), gidAlone = TestAccounts::Gid(alone);

    OwnedFolder home(uidA, ownA);
    ASSERT_EQ(::chmod(home.path.c_str(), 0755), 0);
    const fs::path folder = home.path / "apps";
    const std::string quoted = "\"" + folder.string() + "\"";
    const auto bMayWrite = [&] {
        return AnswerAs(uidB, ownB, {ownB, gidShared}, [&] {
                   const int fd = ::open((folder / "b").c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
                   if (fd < 0)
                       return std::string("no");
                   ::close(fd);
                   ::unlink((folder / "b").c_str());
                   return std::string("yes");
               }) == "yes";
    };

    struct Case {
        const char* what;
        gid_t group; // the folder's group
        std::string spec;
        std::string refusal; // empty: trusted
    } cases[] = {
        {"no list", ownA, "", ""},
        {"an entry for A alone, with a mask", ownA, "u:" + a + ":rwx,m::rwx", ""},
        {"B may read", ownA, "u:" + b + ":r-x", ""},
        {"B may write", ownA, "u:" + b + ":rwx",
         quoted + " may be changed by other users (user:" + b + " may write)"},
        {"a mask without write keeps B from writing", ownA, "u:" + b + ":rwx,m::r-x", ""},
        {"root may write", ownA, "u:root:rwx", ""},
        {"a group B is in may write", ownA, "g:" + shared + ":rwx",
         quoted + " may be changed by other users (group:" + shared + " may write, and " + b + " is in it)"},
        {"a group of A's alone may write", ownA, "g:" + alone + ":rwx", ""},
        {"B's group owns the folder, writes only through the mask", gidShared, "g::r-x,u:" + a + ":rwx", ""},
        {"B's group owns the folder and may write", gidShared, "g::rwx",
         quoted + " may be changed by other users"},
        {"B may write what is made in it", ownA, "d:u:" + b + ":rwx",
         "what is made in the folder " + quoted + " may be changed by other users (default:user:" + b +
             " may write)"},
        {"B may write what is made in it, but for the mask", ownA, "d:u:" + b + ":rwx,d:m::r-x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        Make(folder, uidA, c.group, 0755);
        Make(folder / "inner", uidA, ownA, 0755);
        ASSERT_TRUE(SetAcl(folder, c.spec));
        const std::vector<gid_t> groups{ownA, gidAlone};
        const std::string why = AnswerAs(uidA, ownA, groups, [&] { return torvo::CheckTrustedPath(folder); });
        std::string expected = c.refusal;
        if (!expected.empty() && expected.starts_with('"'))
            expected = "the folder " + expected;
        EXPECT_EQ(why, expected);
        if (c.spec.find("d:") == std::string::npos) {
            EXPECT_EQ(bMayWrite(), !why.empty()) << "the verdict against what B can do";
        }
        // On the way to a folder inside, only the access list counts: the inner folder was made before.
        const std::string onTheWay =
            AnswerAs(uidA, ownA, groups, [&] { return torvo::CheckTrustedPath(folder / "inner"); });
        EXPECT_EQ(onTheWay, c.spec.find("d:") == std::string::npos ? expected : std::string());
    }
}

// A file's own list counts as a folder's does: a program that another user may rewrite is theirs.
TEST(FolderTrust, AFileAnotherUserMayWriteThroughItsListIsRefused)
{
    if (::geteuid() != 0 || !HaveSetfacl())
        GTEST_SKIP() << "giving nobody an entry takes root and setfacl";
    OwnedFolder home(0, 0);
    ASSERT_EQ(::chmod(home.path.c_str(), 0755), 0);
    const fs::path program = home.path / "Torvo";
    Make(program, 0, 0, 0755, false);
    ASSERT_TRUE(SetAcl(program, "u:nobody:rwx"));
    EXPECT_EQ(torvo::CheckTrustedPath(program),
              "the file \"" + program.string() + "\" may be changed by other users (user:nobody may write)");
    EXPECT_EQ(torvo::CheckTrustedContents(home.path),
              "the file \"" + program.string() + "\" may be changed by other users (user:nobody may write)");
    // And for real: nobody can rewrite it.
    EXPECT_EQ(AnswerAs(kNobody, kNogroup, {kNogroup},
                       [&] { return std::string(::open(program.c_str(), O_WRONLY) >= 0 ? "wrote" : "no"); }),
              "wrote");
}

// Root's cache folder (the viewer copies instrument files into it) under a list that lets nobody
// write: not used, and why is told.
TEST(FolderTrust, ACacheFolderAnotherUserMayWriteThroughItsListIsNotUsed)
{
    if (::geteuid() != 0 || !HaveSetfacl())
        GTEST_SKIP() << "giving nobody an entry takes root and setfacl";
    OwnedFolder cache(0, 0);
    ASSERT_EQ(::chmod(cache.path.c_str(), 0700), 0);
    const torvo::test::ScopedEnv env("XDG_CACHE_HOME", cache.path.string());
    ASSERT_FALSE(torvo::UserCacheFolder().empty()) << "a private cache is used";
    ASSERT_TRUE(SetAcl(cache.path / "Velora", "u:nobody:rwx"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(torvo::UserCacheFolder(), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("(user:nobody may write)"), std::string::npos);
    // The screen's notice says the same (and this process's notice is taken).
    int argc = 1;
    char name[] = "platform_tests";
    char* argv[] = {name, nullptr};
    const QCoreApplication app(argc, argv);
    EXPECT_TRUE(torvo::TakeLeftOutNotice([](int, const QString& english) {
                    return english;
                }).contains(QString::fromStdString((cache.path / "Velora").string())));
    EXPECT_EQ(torvo::CheckTrustedPath(torvo::InstrumentCacheFolder()),
              "the folder \"" + (cache.path / "Velora").string() +
                  "\" may be changed by other users (user:nobody may write)");
}

TEST(FolderTrust, EveryAccountIsListedOnlyWhenEachSourceListsAll)
{
    struct Case {
        const char* nsswitch;
        bool complete;
    } cases[] = {
        {"", true},
        {"passwd: files systemd\ngroup: files\n", true},
        {"passwd:\tcompat\n", true},
        {"passwd: files sss\n", false},
        {"passwd: files [NOTFOUND=return] ldap # directory\n", false},
        {"passwd: files ldap\npasswd: files\n", true},
        {"# passwd: ldap\npasswd_compat: nis\npasswd: files\n", true},
        {"  passwd : winbind\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(torvo::AccountListIsComplete(c.nsswitch), c.complete) << c.nsswitch;
}

} // namespace
