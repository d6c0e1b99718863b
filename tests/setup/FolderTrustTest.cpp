// What another local user may have put in the installer's way: folders and files of theirs, or
// folders they may write, on the way to the programs or inside them. Handing a folder to another
// user takes root; those cases skip without it.
#include "InstallFixture.h"

#include "platform/FolderTrust.h"
#include "setup/InstallRecord.h"
#include "setup/SetupTexts.h"
#include "support/ScopedEnv.h"
#include "support/TestAccounts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <grp.h>
#include <unistd.h>

using namespace setup_test;
using torvo::CheckTrustedPath;
using torvo::setup::InstallOutcome;

namespace
{

// Used as both the user and the group id of whatever is handed away; the expected refusals name
// this account as "nobody".
constexpr uid_t kOther = 65534; // nobody

// lchown changes a link itself, not what it points to. A failing ASSERT_EQ returns only from this
// helper, so the calling case goes on.
void GiveAway(const fs::path& path)
{
    ASSERT_EQ(::lchown(path.c_str(), kOther, kOther), 0) << path;
}

// chmod follows links, so this always sets the mode of the folder or file a link leads to.
void Mode(const fs::path& path, mode_t mode)
{
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// Each case builds a path in a fresh folder and checks it; CheckTrustedPath returns an empty
// string when it accepts the path, or else the reason it refuses.
TEST(FolderTrust, OnlyTheUserAndRootMayChangeTheWayToAFolder)
{
    // Only root can hand a folder or file to another account, so the cases marked needsRoot run
    // only when this is true.
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        bool needsRoot;
        std::function<fs::path(const fs::path& base)> make; // the path to check
        const char* refusal; // empty: accepted; a * stands for the test's folder
    } cases[] = {
        {"folders of the user's own, some not made yet", false,
         [](const fs::path& b) {
             // The last two folders of the returned path do not exist yet; the check must accept a
             // path whose end is still to be made.
             fs::create_directories(b / "a/b");
             return b / "a/b/c/d";
         },
         ""},
        {"a shared folder with the sticky bit on the way", false,
         [](const fs::path& b) {
             fs::create_directories(b / "shared/opt");
             // A sticky folder open to all is accepted on the way to the path, but the next case
             // shows it is refused as the checked folder itself.
             Mode(b / "shared", 01777);
             return b / "shared/opt";
         },
         ""},
        {"a shared folder with the sticky bit as the folder itself", false,
         [](const fs::path& b) {
             fs::create_directories(b / "shared");
             Mode(b / "shared", 01777);
             return b / "shared";
         },
         "may be changed by other users"},
        {"a folder everyone may write, on the way", false,
         [](const fs::path& b) {
             fs::create_directories(b / "open/opt");
             // Without the sticky bit anyone may rename or replace "opt" inside this folder, so
             // the path is refused.
             Mode(b / "open", 0777);
             return b / "open/opt";
         },
         "may be changed by other users"},
        {"a link of the user's own to a folder of the user's own", false,
         [](const fs::path& b) {
             fs::create_directories(b / "real/opt");
             // The link's target "real" is relative and resolves against the link's own folder, b.
             fs::create_directory_symlink("real", b / "link");
             return b / "link/opt";
         },
         ""},
        {"a link to a folder everyone may write", false,
         [](const fs::path& b) {
             fs::create_directories(b / "open/opt");
             Mode(b / "open", 0777);
             // The check goes through the link and still refuses the folder that is open to all.
             fs::create_directory_symlink(b / "open", b / "link");
             return b / "link/opt";
         },
         "may be changed by other users"},
        {"a folder another group may write", true,
         [](const fs::path& b) {
             fs::create_directories(b / "group/opt");
             // Root keeps the folder, but the group becomes kOther; with 0775 that group may
             // write, which is enough to refuse it.
             EXPECT_EQ(::chown((b / "group").c_str(), 0, kOther), 0);
             Mode(b / "group", 0775);
             return b / "group/opt";
         },
         "may be changed by other users"},
        {"another user's folder in a sticky shared folder", true,
         [](const fs::path& b) {
             fs::create_directories(b / "shared/opt");
             Mode(b / "shared", 01777);
             // The refusal names the first folder on the way that belongs to another user, not the
             // deeper "velora-torvo" that does not exist yet.
             GiveAway(b / "shared/opt");
             return b / "shared/opt/velora-torvo";
         },
         "the folder \"*/shared/opt\" belongs to another user (nobody)"},
        {"another user's link in a sticky shared folder, to a folder of the user's own", true,
         [](const fs::path& b) {
             fs::create_directories(b / "shared");
             fs::create_directories(b / "mine");
             Mode(b / "shared", 01777);
             // The link leads to a folder of the user's own, yet the link itself is handed away,
             // and that alone makes the path refused.
             fs::create_directory_symlink(b / "mine", b / "shared/opt");
             GiveAway(b / "shared/opt");
             return b / "shared/opt";
         },
         "the link \"*/shared/opt\" belongs to another user (nobody)"},
        {"a program of another user", true,
         [](const fs::path& b) {
             // WriteFile also makes the "bin" folder; the path ends in a file, and an ordinary
             // file of another user is refused too.
             WriteFile(b / "bin/torvo-uninstall", "#!/bin/sh\n", 0755);
             GiveAway(b / "bin/torvo-uninstall");
             return b / "bin/torvo-uninstall";
         },
         "the file \"*/bin/torvo-uninstall\" belongs to another user (nobody)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root)
            continue;
        // A fresh folder for each case keeps what one case made out of the next one's check.
        torvo::test::TempDir dir;
        const fs::path path = c.make(dir.Path());
        const std::string why = CheckTrustedPath(path);
        // An empty refusal means the path must be accepted with no reason at all.
        if (!*c.refusal) {
            EXPECT_EQ(why, "");
            continue;
        }
        std::string refusal = c.refusal;
        if (const size_t star = refusal.find('*'); star != std::string::npos)
            refusal.replace(star, 1, dir.Path().string());
        // A substring match, so the reason may carry more text around the expected part.
        EXPECT_NE(why.find(refusal), std::string::npos) << why;
    }
    // The skip comes after the loop, so the cases that need no root have already run and been
    // checked.
    if (!root)
        GTEST_SKIP() << "the cases with a folder of another user need root; the others passed";
}

class PlantedFolderTest : public InstallFixture
{
  protected:
    void SetUp() override
    {
        // The skip comes before InstallFixture::SetUp, so nothing is unpacked when the test cannot
        // run.
        if (::geteuid() != 0)
            GTEST_SKIP() << "a folder of another user can only be made as root";
        InstallFixture::SetUp();
        // The programs go into a folder that every user shares, as /opt would be if it were /tmp.
        fs::create_directories(tmp.Path() / "shared");
        // Sticky and open to all; since Target() is built from opt, every install of these tests
        // goes into a folder inside this shared one.
        Mode(tmp.Path() / "shared", 01777);
        opt = tmp.Path() / "shared";
    }
};

// A root install into a shared folder where another user made the programs' folder first: the
// folder stays theirs, and not one file goes in or anywhere else.
TEST_F(PlantedFolderTest, AProgramsFolderAnotherUserMayChangeGetsNothing)
{
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* error;
    } cases[] = {
        {"another user's folder, open to all",
         [&] {
             // Each plant makes Target() before the install, as another user would have made it
             // first.
             fs::create_directory(Target());
             GiveAway(Target());
             Mode(Target(), 0777);
         },
         "belongs to another user (nobody)"},
        {"root's folder, open to all",
         [&] {
             fs::create_directory(Target());
             Mode(Target(), 0777);
         },
         "may be changed by other users"},
        {"another user's folder inside root's",
         [&] {
             fs::create_directories(Target() / "tools");
             GiveAway(Target() / "tools");
         },
         "tools\" belongs to another user (nobody)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        // A listing of everything below the test's folder, taken before the install, shows whether
        // the refused install wrote or removed anything anywhere.
        const std::vector<std::string> before = EverythingBelow(tmp.Path());
        const InstallOutcome outcome = Install();
        EXPECT_EQ(outcome.status, InstallOutcome::NotInstalled);
        ASSERT_EQ(outcome.errors.size(), 1u) << ::testing::PrintToString(outcome.errors);
        EXPECT_NE(outcome.errors[0].find(c.error), std::string::npos) << outcome.errors[0];
        // Compared after the install: not a single entry may be added or removed anywhere below
        // the test's folder.
        EXPECT_EQ(EverythingBelow(tmp.Path()), before);
        EXPECT_TRUE(outcome.where.empty());
        // Removing the planted folder, which root may do even when another user owns it, gives the
        // next case an empty place again.
        fs::remove_all(Target());
    }
    // Root's own folder in the shared one is fine.
    const InstallOutcome outcome = Install();
    // With every planted folder gone, the install makes Target() as root and must succeed, so the
    // refusals above come from what was planted.
    EXPECT_EQ(outcome.status, InstallOutcome::Installed) << ::testing::PrintToString(outcome.errors);
}

// An installation whose folder or files another user took over since: the next install never
// runs its uninstaller (as root) and writes nothing; an uninstaller of theirs elsewhere is not run
// either.
TEST_F(PlantedFolderTest, WhatAnotherUserTookOverIsNeverRunAndGetsNothing)
{
    // A trusted installation made first; each case then takes over one part of it.
    ASSERT_EQ(Install().status, InstallOutcome::Installed);
    const fs::path uninstaller = Target() / "torvo-uninstall";
    struct Case {
        const char* what;
        std::function<void()> plant, undo;
        std::string error;
    } cases[] = {
        {"the uninstaller", [&] { GiveAway(uninstaller); }, [&] { ::lchown(uninstaller.c_str(), 0, 0); },
         "the file \"" + uninstaller.string() + "\" belongs to another user (nobody)"},
        {"a library", [&] { GiveAway(Target() / "libmpusbapi.so"); },
         [&] { ::lchown((Target() / "libmpusbapi.so").c_str(), 0, 0); },
         "the file \"" + (Target() / "libmpusbapi.so").string() + "\" belongs to another user (nobody)"},
        {"a link of theirs",
         [&] {
             // An absolute link to /bin/sh inside the programs' folder, then handed away with
             // lchown so that the link itself belongs to nobody.
             fs::create_symlink("/bin/sh", Target() / "extra");
             GiveAway(Target() / "extra");
         },
         [&] { fs::remove(Target() / "extra"); },
         "the link \"" + (Target() / "extra").string() + "\" belongs to another user (nobody)"},
        {"the programs' folder", [&] { GiveAway(Target()); }, [&] { ::lchown(Target().c_str(), 0, 0); },
         "the folder \"" + Target().string() + "\" belongs to another user (nobody)"},
        {"the programs' folder, open to all", [&] { Mode(Target(), 0777); }, [&] { Mode(Target(), 0755); },
         "the folder \"" + Target().string() + "\" may be changed by other users"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        // Cleared so that an empty list shows this install ran nothing, not even the earlier
        // installation's uninstaller.
        runner.commands.clear();
        const std::vector<std::string> before = EverythingBelow(tmp.Path());
        const InstallOutcome outcome = Install();
        EXPECT_EQ(outcome.status, InstallOutcome::NotInstalled);
        // The message after << is only built when the check fails, that is, when the list is not
        // empty, so runner.commands[0] exists there.
        EXPECT_TRUE(runner.commands.empty()) << "ran " << runner.commands[0][0];
        ASSERT_EQ(outcome.errors.size(), 1u) << ::testing::PrintToString(outcome.errors);
        EXPECT_NE(
            outcome.errors[0].find("nothing is installed where another user could change it: " + c.error),
            std::string::npos)
            << outcome.errors[0];
        // Nothing below the test's folder may change, so the earlier installation stays exactly as
        // it was.
        EXPECT_EQ(EverythingBelow(tmp.Path()), before) << "the earlier installation is left as it was";
        // Each undo gives back what its plant took, so the next case again starts from a trusted
        // installation.
        c.undo();
    }

    // Installed elsewhere now, the earlier installation's uninstaller is the one another user took.
    GiveAway(uninstaller);
    // Install rebuilds the folders from opt, so the new target lies in "elsewhere" while the
    // earlier installation stays in the shared folder.
    opt = tmp.Path() / "elsewhere";
    const InstallOutcome outcome = Install();
    EXPECT_EQ(outcome.status, InstallOutcome::NotInstalled);
    EXPECT_TRUE(runner.commands.empty());
    ASSERT_FALSE(outcome.errors.empty());
    EXPECT_EQ(outcome.errors[0],
              "the uninstaller of Velora Torvo for PC is not run, since another user could "
              "have changed it: the file \"" +
                  uninstaller.string() + "\" belongs to another user (nobody)");
    // The refusal comes before anything is made, so not even the new opt folder is created.
    EXPECT_FALSE(fs::exists(opt));
}

// The removal of an installation whose folder another user took over removes nothing there: a
// folder of theirs could be swapped for a link between the look and the removal.
TEST_F(PlantedFolderTest, ARemovalLeavesAFolderAnotherUserTookOver)
{
    ASSERT_EQ(Install().status, InstallOutcome::Installed);
    GiveAway(Target());
    const std::vector<std::string> before = EverythingBelow(Target());
    // The removal reads the setup log that the install left and may start programs through the
    // fake runner.
    const torvo::setup::UninstallOutcome outcome = torvo::setup::Uninstall(RecordPath(), runner);
    EXPECT_FALSE(outcome.ok);
    ASSERT_FALSE(outcome.errors.empty());
    EXPECT_NE(outcome.errors[0].find("setup log refused, nothing was removed: the folder \"" +
                                     Target().string() + "\" belongs to another user (nobody)"),
              std::string::npos)
        << outcome.errors[0];
    // Everything in the taken-over folder is left as it was.
    EXPECT_EQ(EverythingBelow(Target()), before);
    // The desktop file under the system root also survives, which shows the refusal came before
    // anything at all was removed.
    EXPECT_TRUE(fs::exists(root / "usr/local/share/applications/velora-torvo.desktop"));
}

bool SetAcl(const fs::path& path, const std::string& spec)
{
    // Runs setfacl through the shell with the path and the entry in single quotes; true only when
    // setfacl exits with status 0.
    return std::system(("setfacl -m '" + spec + "' '" + path.string() + "'").c_str()) == 0;
}

// What another account may write through an access list (setfacl), while the mode looks closed:
// an install into such a programs' folder, or over an installation such a list opened, writes
// nothing and runs nothing, and names the entry.
TEST_F(PlantedFolderTest, AnAccessListThatLetsAnotherUserWriteGetsNothingInstalled)
{
    // `command -v` exits with a nonzero status when setfacl is not installed.
    if (std::system("command -v setfacl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "setfacl is not there";
    // The group and its member are real accounts, since the expected refusal names the member who
    // could write through the group.
    torvo::test::TestAccounts accounts;
    const std::string group = accounts.AddGroup("shr");
    ASSERT_FALSE(group.empty()) << "groupadd failed";
    const std::string member = accounts.AddUser("b", {group});
    ASSERT_FALSE(member.empty()) << "useradd failed";
    const std::string quoted = "\"" + Target().string() + "\"";
    struct Case {
        const char* what;
        bool installedFirst;
        std::function<void()> plant;
        std::string error;
    } cases[] = {
        {"the programs' folder, nobody may write", false,
         [&] {
             fs::create_directory(Target());
             // A failing ASSERT_TRUE inside a lambda returns only from the lambda.
             ASSERT_TRUE(SetAcl(Target(), "u:nobody:rwx"));
         },
         "the folder " + quoted + " may be changed by other users (user:nobody may write)"},
        {"the programs' folder, a group with another user may write", false,
         [&] {
             fs::create_directory(Target());
             ASSERT_TRUE(SetAcl(Target(), "g:" + group + ":rwx"));
         },
         "the folder " + quoted + " may be changed by other users (group:" + group + " may write, and " +
             member + " is in it)"},
        {"the shared folder gives nobody what is made in it", false,
         [&] { ASSERT_TRUE(SetAcl(opt, "d:u:nobody:rwx")); },
         "what is made in the folder " + quoted +
             " may be changed by other users (default:user:nobody may write)"},
        {"an installed program, nobody may write", true,
         [&] { ASSERT_TRUE(SetAcl(Target() / "torvo-uninstall", "u:nobody:rwx")); },
         "the file \"" + (Target() / "torvo-uninstall").string() +
             "\" may be changed by other users (user:nobody may write)"},
        {"the installed programs' folder, nobody may write", true,
         [&] { ASSERT_TRUE(SetAcl(Target(), "u:nobody:rwx")); },
         "the folder " + quoted + " may be changed by other users (user:nobody may write)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // For these cases a trusted installation is made first and then opened by an access list.
        if (c.installedFirst) {
            ASSERT_EQ(Install().status, InstallOutcome::Installed);
        }
        c.plant();
        runner.commands.clear();
        const std::vector<std::string> before = EverythingBelow(tmp.Path());
        const InstallOutcome outcome = Install();
        EXPECT_EQ(outcome.status, InstallOutcome::NotInstalled);
        EXPECT_TRUE(runner.commands.empty()) << "ran " << runner.commands[0][0];
        ASSERT_FALSE(outcome.errors.empty());
        EXPECT_NE(outcome.errors[0].find(c.error), std::string::npos) << outcome.errors[0];
        EXPECT_EQ(EverythingBelow(tmp.Path()), before) << "nothing installed, nothing removed";
        // Removing the target and the whole system root also removes the setup log, so the next
        // case starts with no earlier installation.
        fs::remove_all(Target());
        fs::remove_all(root);
        // -b removes every extended entry and -k the default list, so the shared folder is left
        // with its plain mode for the next case.
        ASSERT_EQ(std::system(("setfacl -b -k '" + opt.string() + "'").c_str()), 0);
    }
}

// Root's installer started through sudo speaks the language the asking user's Torvo was set to,
// but reads it only from folders no one else may change: a settings file another user could put
// there, or a FIFO that would hold up the installer, says nothing.
TEST(SetupLanguage, UnderSudoTheAskingUsersSettingsAreReadOnlyFromTheirOwnFolders)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making test accounts takes root";
    torvo::test::TempDir dir;
    // The folder belongs to root, and at 0755 no one else may write on the way to the home folder
    // made in it.
    Mode(dir.Path(), 0755);
    const fs::path home = dir.Path() / "home";
    torvo::test::TestAccounts accounts;
    // AddUser gets the home folder below dir, so the settings path can be made and handed to the
    // account.
    const std::string user = accounts.AddUser("sudo", {}, home.string());
    ASSERT_FALSE(user.empty()) << "useradd failed";
    const uid_t uid = torvo::test::TestAccounts::Uid(user);
    const fs::path conf = home / ".config/Velora/Velora.conf";
    fs::create_directories(conf.parent_path());
    // The home folder and its settings folders become the account's own; the settings file itself
    // is made in the first case.
    for (const fs::path& p : {home, home / ".config", conf.parent_path()})
        ASSERT_EQ(::chown(p.c_str(), uid, uid), 0);
    // SUDO_USER names the asking account; the locale variables give no German, so only the
    // settings file can make the answer German.
    const torvo::test::ScopedEnv sudo("SUDO_USER", user);
    const torvo::test::ScopedEnv locale("LANG", "C.UTF-8");
    const torvo::test::ScopedEnv all("LC_ALL", "");
    const torvo::test::ScopedEnv messages("LC_MESSAGES", "");
    using torvo::setup::SetupLanguage;
    struct Case {
        const char* what;
        std::function<void()> arrange;
        SetupLanguage language;
    } cases[] = {
        {"the user's own settings",
         [&] {
             WriteFile(conf, "[General]\nLangName=Deutsch\n", 0600);
             // WriteFile runs as root, so the file is handed to the account afterwards.
             ASSERT_EQ(::lchown(conf.c_str(), uid, uid), 0);
         },
         SetupLanguage::German},
        {"the same file, owned by another user", [&] { GiveAway(conf); }, SetupLanguage::English},
        {"the user's file in a folder of another user's",
         [&] {
             ASSERT_EQ(::lchown(conf.c_str(), uid, uid), 0);
             GiveAway(conf.parent_path());
         },
         SetupLanguage::English},
        {"a FIFO of the user's own",
         [&] {
             ASSERT_EQ(::lchown(conf.parent_path().c_str(), uid, uid), 0);
             fs::remove(conf);
             // A FIFO in place of the settings file: if the installer opened it for reading it
             // would wait for a writer, so the test returning at all shows it is passed over.
             ASSERT_EQ(::mkfifo(conf.c_str(), 0600), 0);
             ASSERT_EQ(::lchown(conf.c_str(), uid, uid), 0);
         },
         SetupLanguage::English},
    };
    // The cases build on one another in order: each arrange undoes what the previous case spoiled
    // before it spoils something else.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        // SetupLanguageFromEnvironment reads SUDO_USER, finds that account's settings and gives
        // English whenever it refuses them.
        EXPECT_EQ(torvo::setup::SetupLanguageFromEnvironment(), c.language);
    }
}

} // namespace

namespace
{

// A temporary folder (TMPDIR) is only made in: a shared sticky one is fine, but not when its default
// access list lets another account write what is made there. A group entry for a gid that names no
// group may hold anyone.
TEST(FolderTrust, FoldersMadeInAndGroupsWithoutAnEntry)
{
    // Both root and setfacl are needed, for the access lists and for a gid that has no group
    // entry.
    if (::geteuid() != 0 || std::system("command -v setfacl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root and setfacl";
    torvo::test::TempDir dir;
    Mode(dir.Path(), 0755);
    // A gid with no group entry.
    gid_t orphan = 54321;
    while (::getgrgid(orphan))
        ++orphan;
    struct Case {
        const char* what;
        const char* acl; // nullptr: none
        bool madeIn;     // CheckFolderToMakeIn, else CheckTrustedPath
        std::string refusal;
    } cases[] = {
        {"a shared sticky folder", nullptr, true, ""},
        {"a shared sticky folder giving nobody what is made in it", "d:u:nobody:rwx", true,
         "(default:user:nobody may write)"},
        {"a shared sticky folder giving the gid with no group what is made in it", nullptr, true,
         "who is in it cannot be known"},
        {"a folder a gid with no group may write", nullptr, false, "who is in it cannot be known"},
    };
    // Numbers the cases' folders 0, 1, 2 and 3 so that no case sees another one's access list.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir.Path() / std::to_string(n++);
        fs::create_directory(folder);
        // The folders to make things in are sticky and shared; the folder checked by
        // CheckTrustedPath is at 0755, so any write by others can only come from its list.
        Mode(folder, c.madeIn ? 01777 : 0755);
        std::string acl = c.acl ? c.acl : "";
        // The orphan gid is known only at run time, so the two cases that expect this refusal get
        // their list here: with orphan 54321 it is "d:g:54321:rwx" or "g:54321:rwx".
        if (c.refusal == "who is in it cannot be known")
            acl = (c.madeIn ? "d:g:" : "g:") + std::to_string(orphan) + ":rwx";
        if (!acl.empty()) {
            ASSERT_TRUE(SetAcl(folder, acl));
        }
        // CheckFolderToMakeIn judges a folder that things will only be made in, such as a
        // temporary folder; CheckTrustedPath judges the whole path to a folder.
        const std::string why = c.madeIn ? torvo::CheckFolderToMakeIn(folder) : CheckTrustedPath(folder);
        if (c.refusal.empty()) {
            EXPECT_EQ(why, "");
        } else {
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
        }
    }
}

} // namespace
