#include "InstallFixture.h"

#include "setup/Uninstaller.h"

#include <gtest/gtest.h>

using namespace setup_test;
using setup::InstallOutcome;

namespace
{

class UninstallerTest : public InstallFixture
{
  protected:
    void SetUp() override
    {
        InstallFixture::SetUp();
        // Something of someone else's in the folders the install writes into.
        WriteFile(opt / "velora-torvo-notes.txt", "not ours");
        WriteFile(root / "usr/local/share/applications/other.desktop", "not ours");
        ASSERT_EQ(Install().status, InstallOutcome::Installed);
    }
};

TEST_F(UninstallerTest, RemovesExactlyWhatTheRecordListsAndNothingElse)
{
    const setup::UninstallOutcome outcome = setup::Uninstall(RecordPath(), runner);
    ASSERT_TRUE(outcome.ok) << ::testing::PrintToString(outcome.errors);
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_EQ(FilesBelow(opt), std::vector<std::string>{"velora-torvo-notes.txt"});
    EXPECT_EQ(FilesBelow(root), std::vector<std::string>{"usr/local/share/applications/other.desktop"});
    EXPECT_TRUE(runner.commands.empty()) << "no udev reload under a root of our own";
}

TEST_F(UninstallerTest, APathOutsideTheRecordsFoldersIsLeft)
{
    const fs::path victim = tmp.Path() / "victim";
    WriteFile(victim, "keep me");
    std::string log = ReadFile(Target() / "setup.log");
    log += "3," + victim.string() + "\r\n";
    WriteFile(Target() / "setup.log", log);
    const setup::UninstallOutcome outcome = setup::Uninstall(RecordPath(), runner);
    EXPECT_FALSE(outcome.ok);
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_NE(outcome.errors[0].find("outside the folders of the install record"), std::string::npos);
    EXPECT_EQ(ReadFile(victim), "keep me");
    EXPECT_FALSE(fs::exists(Target() / "Torvo"));
}

TEST_F(UninstallerTest, ALinkPlantedForAFolderIsNotFollowed)
{
    const fs::path outside = tmp.Path() / "outside";
    WriteFile(outside / "helper", "keep me");
    fs::remove_all(Target() / "tools");
    fs::create_directory_symlink(outside, Target() / "tools");
    const setup::UninstallOutcome outcome = setup::Uninstall(RecordPath(), runner);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(ReadFile(outside / "helper"), "keep me");
}

TEST_F(UninstallerTest, ARecordOrLogOthersMayChangeRemovesNothing)
{
    for (const fs::path& file : {RecordPath(), Target() / "setup.log"}) {
        SCOPED_TRACE(file.string());
        fs::permissions(file, fs::perms::group_write, fs::perm_options::add);
        const setup::UninstallOutcome outcome = setup::Uninstall(RecordPath(), runner);
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.removed.empty());
        EXPECT_TRUE(fs::exists(Target() / "Torvo"));
        fs::permissions(file, fs::perms::group_write, fs::perm_options::remove);
    }
}

// Installing over an installation runs its uninstaller first (for real here), so everything
// comes back in its new version and nothing of the old stays.
TEST_F(UninstallerTest, InstallingAgainRemovesTheOldInstallationThroughItsUninstaller)
{
    const char* bin = std::getenv("TORVO_BIN_DIR");
    const fs::path uninstaller = fs::path(bin ? bin : "build/bin") / "torvo-uninstall";
    if (!fs::exists(uninstaller))
        GTEST_SKIP() << uninstaller << " is not built";
    fs::copy_file(uninstaller, Target() / "torvo-uninstall", fs::copy_options::overwrite_existing);
    WriteFile(Target() / "stale", "from the old version");
    std::string log = ReadFile(Target() / "setup.log") + "0,0,stale\r\n";
    WriteFile(Target() / "setup.log", log);
    WriteFile(unpack / "Torvo", "torvo program 3", 0755);
    runner.realUninstaller = true;
    const InstallOutcome outcome = Install();
    ASSERT_EQ(outcome.status, InstallOutcome::Installed) << ::testing::PrintToString(outcome.errors);
    ASSERT_EQ(runner.commands.size(), 1u);
    EXPECT_EQ(runner.commands[0].back(), "--unattended");
    EXPECT_FALSE(fs::exists(Target() / "stale"));
    EXPECT_EQ(ReadFile(Target() / "Torvo"), "torvo program 3");
    EXPECT_TRUE(fs::exists(RecordPath()));
}

} // namespace
