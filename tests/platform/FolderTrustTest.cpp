// The folder check as other local accounts meet it: folders that cannot be looked through, and
// groups shared with another user. Each case runs the check in a process of a test account.
#include "platform/FolderTrust.h"
#include "support/TestAccounts.h"

#include <gtest/gtest.h>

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

} // namespace
