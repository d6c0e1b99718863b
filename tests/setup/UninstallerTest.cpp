/*
 * Tests the uninstaller, which removes an installation as its install record and its setup.log
 * list it. The tests run on the prefix folders of InstallFixture with a runner that records
 * commands. Each UninstallerTest starts from a finished install that sits beside files of others,
 * and those files must survive. The cases cover removing exactly what is listed, a log path
 * outside the record's folders, a folder swapped for a link, a record or log that others may
 * write, a reinstall that runs the old uninstaller, and an install killed at every step. A second
 * group checks the per-path counts kept in the records folder's shared-files file.
 */
#include "InstallFixture.h"

#include "setup/SharedFileCounts.h"
#include "setup/Uninstaller.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

using namespace setup_test;
using torvo::setup::InstallOutcome;

namespace
{

class UninstallerTest : public InstallFixture
{
  protected:
    void SetUp() override
    {
        // The foreign files go in before Install, so the test shows that neither the install nor
        // the uninstall touches them. A fatal failure here skips the test body.
        InstallFixture::SetUp();
        // Something of someone else's in the folders the install writes into.
        WriteFile(opt / "velora-torvo-notes.txt", "not ours");
        WriteFile(root / "usr/local/share/applications/other.desktop", "not ours");
        ASSERT_EQ(Install().status, InstallOutcome::Installed);
    }
};

// After the uninstall, the only files left under opt and root are the two foreign ones, and the
// runner received no command at all.
TEST_F(UninstallerTest, RemovesExactlyWhatTheRecordListsAndNothingElse)
{
    const torvo::setup::UninstallOutcome outcome = torvo::setup::Uninstall(RecordPath(), runner);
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
    // Appends a log line that names an absolute path outside the install. Log lines end in \r\n.
    log += "3," + victim.string() + "\r\n";
    WriteFile(Target() / "setup.log", log);
    const torvo::setup::UninstallOutcome outcome = torvo::setup::Uninstall(RecordPath(), runner);
    EXPECT_FALSE(outcome.ok);
    ASSERT_EQ(outcome.errors.size(), 1u);
    // Exactly one error is reported. The file named by the appended line keeps its content, while
    // the installed Torvo file still goes.
    EXPECT_NE(outcome.errors[0].find("outside the folders of the install record"), std::string::npos);
    EXPECT_EQ(ReadFile(victim), "keep me");
    EXPECT_FALSE(fs::exists(Target() / "Torvo"));
}

TEST_F(UninstallerTest, ALinkPlantedForAFolderIsNotFollowed)
{
    const fs::path outside = tmp.Path() / "outside";
    WriteFile(outside / "helper", "keep me");
    // Replaces the installed tools folder with a link to a folder outside. The uninstall must fail
    // rather than delete through the link.
    fs::remove_all(Target() / "tools");
    fs::create_directory_symlink(outside, Target() / "tools");
    const torvo::setup::UninstallOutcome outcome = torvo::setup::Uninstall(RecordPath(), runner);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(ReadFile(outside / "helper"), "keep me");
}

TEST_F(UninstallerTest, ARecordOrLogOthersMayChangeRemovesNothing)
{
    // The record and the log are each made group-writable in turn, and either one must stop the
    // uninstall before it removes anything. The permission is taken away again so that the next
    // file is tested alone.
    for (const fs::path& file : {RecordPath(), Target() / "setup.log"}) {
        SCOPED_TRACE(file.string());
        fs::permissions(file, fs::perms::group_write, fs::perm_options::add);
        const torvo::setup::UninstallOutcome outcome = torvo::setup::Uninstall(RecordPath(), runner);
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
    // The built uninstaller comes from TORVO_BIN_DIR, or from build/bin when that is unset. The
    // test is skipped when the binary is missing.
    const char* bin = std::getenv("TORVO_BIN_DIR");
    const fs::path uninstaller = fs::path(bin ? bin : "build/bin") / "torvo-uninstall";
    if (!fs::exists(uninstaller))
        GTEST_SKIP() << uninstaller << " is not built";
    fs::copy_file(uninstaller, Target() / "torvo-uninstall", fs::copy_options::overwrite_existing);
    WriteFile(Target() / "stale", "from the old version");
    // Adds a log entry for "stale" so that the old installation's uninstaller has it to remove.
    // The new payload content lets the check below tell the new Torvo from the old one.
    std::string log = ReadFile(Target() / "setup.log") + "0,0,stale\r\n";
    WriteFile(Target() / "setup.log", log);
    WriteFile(unpack / "Torvo", "torvo program 3", 0755);
    runner.realUninstaller = true;
    const InstallOutcome outcome = Install();
    ASSERT_EQ(outcome.status, InstallOutcome::Installed) << ::testing::PrintToString(outcome.errors);
    // With realUninstaller set, the runner records exactly one command, and its last argument is
    // --unattended.
    ASSERT_EQ(runner.commands.size(), 1u);
    EXPECT_EQ(runner.commands[0].back(), "--unattended");
    EXPECT_FALSE(fs::exists(Target() / "stale"));
    EXPECT_EQ(ReadFile(Target() / "Torvo"), "torvo program 3");
    EXPECT_TRUE(fs::exists(RecordPath()));
}

// Stands for a kill: the install ends at its n-th shown step or progress step, with everything it
// wrote so far left as it is.
struct Killed {
};
// ShowStep and StepProgress both count down from the number given, throwing Killed when the count
// was already zero. So KillingObserver(0) throws at the first step and KillingObserver(2) at the
// third. Questions are always answered yes.
class KillingObserver : public torvo::setup::ISetupObserver
{
  public:
    explicit KillingObserver(int at) : m_left(at) {}
    void ShowStep(const std::string&) override { Tick(); }
    void StepProgress() override { Tick(); }
    bool AskYesNo(const std::string&, const std::string&) override { return true; }
    void ShowExclamation(const std::string&, const std::string&) override {}

  private:
    void Tick()
    {
        // The post-decrement compares the old value, which is why a start of n lets n steps pass.
        if (m_left-- == 0)
            throw Killed{};
    }
    int m_left;
};

// An install killed at any point leaves nothing that the next uninstall or install does not
// remove: the record is written before anything else, the log line by line, and what a writer
// cut off left beside its file goes with the rest.
TEST_F(InstallFixture, AnInstallKilledAnywhereIsRemovedWholeByTheNextUninstallOrInstall)
{
    const char* bin = std::getenv("TORVO_BIN_DIR");
    const fs::path uninstaller = fs::path(bin ? bin : "build/bin") / "torvo-uninstall";
    if (!fs::exists(uninstaller))
        GTEST_SKIP() << uninstaller << " is not built";
    fs::copy_file(uninstaller, unpack / "torvo-uninstall", fs::copy_options::overwrite_existing);
    // Points TMPDIR at the test's temp folder.
    const torvo::test::ScopedEnv tmpdir("TMPDIR", tmp.Path().string());
    // Wipes opt and root and writes the foreign files again, so every attempt starts from the same
    // state.
    const auto plantOthers = [&] {
        fs::remove_all(opt);
        fs::remove_all(root);
        WriteFile(opt / "velora-torvo-notes.txt", "not ours");
        WriteFile(root / "usr/local/share/applications/other.desktop", "not ours");
    };
    plantOthers();
    // Snapshots of both trees; every attempt must end with these exact trees again.
    const std::vector<std::string> optBefore = EverythingBelow(opt), rootBefore = EverythingBelow(root);
    folders = Folders();
    torvo::setup::SetupListOptions options;
    // The lambda captures this, so it reads folders at call time.
    options.programFilesFolder = [this] { return folders.programFiles.string(); };
    ASSERT_EQ(torvo::setup::ReadSetupList(kList, list, options).status, 1);

    bool finished = false;
    // The kill step grows until an install runs through without a throw. Each step is tried twice:
    // once cleaned up by the uninstall alone, and once by an install followed by the uninstall.
    for (int at = 0; !finished; ++at) {
        for (const bool byInstall : {false, true}) {
            SCOPED_TRACE("killed at step " + std::to_string(at) + (byInstall ? ", then installed" : ""));
            plantOthers();
            ASSERT_EQ(torvo::setup::ReadSetupList(kList, list, options).status, 1);
            KillingObserver killer(at);
            try {
                torvo::setup::InstallSequence(list, folders, unpack, killer, runner).Run();
                finished = true;
            } catch (const Killed&) {
            }
            if (fs::exists(Target()))
                WriteFile(Target() / ".Torvo.new-Ab12Cd", "cut off");
            // A missing record means the kill came before anything was written.
            if (!fs::exists(RecordPath())) {
                // Killed before the record: nothing was written.
                EXPECT_EQ(EverythingBelow(opt), optBefore);
                EXPECT_EQ(EverythingBelow(root), rootBefore);
                continue;
            }
            // Stands for a leftover temporary file beside the desktop entry.
            WriteFile(root / "usr/local/share/applications/.velora-torvo.desktop.new-Xy34Zw", "cut off");
            if (byInstall) {
                runner.realUninstaller = true;
                const InstallOutcome again = Install();
                // The flag is reset so that the uninstall below uses the runner as before.
                runner.realUninstaller = false;
                EXPECT_EQ(again.status, InstallOutcome::Installed) << ::testing::PrintToString(again.errors);
                EXPECT_FALSE(fs::exists(Target() / ".Torvo.new-Ab12Cd"));
            }
            const torvo::setup::UninstallOutcome removed = torvo::setup::Uninstall(RecordPath(), runner);
            EXPECT_TRUE(removed.ok) << ::testing::PrintToString(removed.errors);
            EXPECT_EQ(EverythingBelow(opt), optBefore);
            EXPECT_EQ(EverythingBelow(root), rootBefore);
        }
    }
}

} // namespace

namespace
{

using SharedFileTest = InstallFixture;

// A shared library in the prefix's lib folder (destination type 1), counted per installation.
const std::string kSharedList = std::string(kList) + "libshared.so,,1,1,0,0\n";

// The counts file holds lines of count, tab, absolute path. Another product counts 1 on the
// library, so the install raises the count to 2 and overwrites the file with its payload. The
// uninstall then lowers the count to 1 and keeps the file.
TEST_F(SharedFileTest, ASharedFileStaysWhileAnotherInstallationCountsOnIt)
{
    Payload("libshared.so", "shared");
    const fs::path shared = opt / "lib/libshared.so";
    WriteFile(shared, "from another product");
    folders = Folders();
    const fs::path counts = folders.records / "shared-files";
    WriteFile(counts, "1\t" + shared.string() + "\n");

    ASSERT_EQ(Install(kSharedList).status, InstallOutcome::Installed);
    EXPECT_EQ(ReadFile(counts), "2\t" + shared.string() + "\n");
    EXPECT_EQ(ReadFile(shared), "shared");
    EXPECT_NE(ReadFile(Target() / "setup.log").find("\r\n1,1,libshared.so\r\n"), std::string::npos);

    const torvo::setup::UninstallOutcome outcome = torvo::setup::Uninstall(RecordPath(), runner);
    ASSERT_TRUE(outcome.ok) << ::testing::PrintToString(outcome.errors);
    EXPECT_EQ(ReadFile(shared), "shared");
    EXPECT_EQ(ReadFile(counts), "1\t" + shared.string() + "\n");
}

// A count of 5 for a library that is not there is reset to 1 by the install. The uninstall then
// removes the library, and the counts file, left with no entry, goes as well.
TEST_F(SharedFileTest, AStaleCountDoesNotKeepANewSharedFile)
{
    Payload("libshared.so", "shared");
    const fs::path shared = opt / "lib/libshared.so";
    folders = Folders();
    const fs::path counts = folders.records / "shared-files";
    WriteFile(counts, "5\t" + shared.string() + "\n");

    ASSERT_EQ(Install(kSharedList).status, InstallOutcome::Installed);
    EXPECT_EQ(ReadFile(counts), "1\t" + shared.string() + "\n");
    ASSERT_TRUE(torvo::setup::Uninstall(RecordPath(), runner).ok);
    EXPECT_FALSE(fs::exists(shared));
    EXPECT_FALSE(fs::exists(counts));
}

// Blank lines and paths with spaces parse. Each bad line refuses the whole text: a non-numeric
// count, a relative path, a space instead of a tab, an empty count, a ten-digit count, or an extra
// tab. After a refusal even /ok, from the valid first line, counts 0.
TEST(SharedFileCounts, AMalformedLineRefusesTheFile)
{
    torvo::setup::SharedFileCounts counts;
    ASSERT_TRUE(counts.Parse("2\t/opt/lib/a.so\n\n1\t/opt/lib/b c.so\n").ok);
    EXPECT_EQ(counts.Count("/opt/lib/b c.so"), 1u);
    for (const char* bad :
         {"x\t/a\n", "1\trelative\n", "1 /a\n", "\t/a\n", "1234567890\t/a\n", "1\t/a\tb\n"}) {
        EXPECT_FALSE(counts.Parse(std::string("1\t/ok\n") + bad).ok) << bad;
        EXPECT_EQ(counts.Count("/ok"), 0u) << bad;
    }
}

} // namespace
