/*
 * Runs the install sequence end to end through InstallFixture below a throwaway root, then checks
 * what lands on disk, in the setup log, in the install record and in the outcome the sequence
 * returns. Each test plants files, links, records or a file-size limit, calls Install() with the
 * default list or its own text and scope, and reads back what the fixture's fake runner and
 * observer saw: commands started, steps, progress, questions and warnings. The failure tests
 * compare listings or snapshots taken before and after, so a failed install must leave things
 * exactly as they were. Two further groups check the udev rule filter on its own and the removal
 * of earlier installations found through their records.
 */
#include "InstallFixture.h"

#include "setup/InstallRecord.h"
#include "setup/SetupLog.h"
#include "setup/VersionManifest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <functional>
#include <map>

using namespace setup_test;
using torvo::setup::InstallOutcome;

namespace
{

using InstallSequenceTest = InstallFixture;

TEST_F(InstallSequenceTest, InstallsEveryFileTheMenuTheRuleTheAutostartAndTheRecord)
{
    // The default Install() is a system-wide one, as the record's Scope of "system" below shows.
    const InstallOutcome outcome = Install();
    // ASSERT stops here on failure because every check below reads files that only a finished
    // install writes; the collected errors are printed to show why it failed.
    ASSERT_EQ(outcome.status, InstallOutcome::Installed) << ::testing::PrintToString(outcome.errors);

    // Files byte for byte, with their modes, a name with a folder in its own folder.
    EXPECT_EQ(ReadFile(Target() / "Torvo"), "torvo program 2");
    // Masking with perms::all drops the set-uid, set-gid and sticky bits, so only the read, write
    // and execute bits are compared with 0755.
    EXPECT_EQ(fs::status(Target() / "Torvo").permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(fs::status(Target() / "Torvo.vlg").permissions() & fs::perms::all, fs::perms(0644));
    // A list name with a folder part is written into a matching subfolder of the target.
    EXPECT_EQ(ReadFile(Target() / "tools/helper"), "helper");
    // The installed manifest is written fresh: one name=version line per versioned file, each
    // ending in a newline.
    EXPECT_EQ(ReadFile(Target() / "versions.lst"),
              "Torvo=1.2.0.0\nlibmpusbapi.so=1.0.0.0\ntorvo-uninstall=1.0.0.0\n");

    // Every system-wide path sits below the fixture's root, so the test never writes to the real
    // /usr or /etc.
    const fs::path icon = root / "usr/local/share/icons/hicolor/256x256/apps/velora-torvo.png";
    const fs::path entry = root / "usr/local/share/applications/velora-torvo.desktop";
    const fs::path menu = root / "etc/xdg/menus/applications-merged/velora-torvo-for-pc.menu";
    const fs::path outer = root / "usr/local/share/desktop-directories/velora.directory";
    const fs::path inner = root / "usr/local/share/desktop-directories/velora-torvo-for-pc.directory";
    const fs::path rule = root / "etc/udev/rules.d/70-torvo-instrument.rules";
    const fs::path autostart = root / "etc/xdg/autostart/velora-torvo.desktop";
    EXPECT_EQ(ReadFile(icon), "icon");
    // The whole entry is compared, so any extra or reordered key fails; Exec is quoted while
    // TryExec and Path hold the bare path.
    EXPECT_EQ(ReadFile(entry), "[Desktop Entry]\nType=Application\nName=Velora Torvo Instrument\n"
                               "Exec=\"" +
                                   (Target() / "Torvo").string() +
                                   "\"\n"
                                   "TryExec=" +
                                   (Target() / "Torvo").string() +
                                   "\n"
                                   "Path=" +
                                   Target().string() +
                                   "\n"
                                   "Icon=" +
                                   icon.string() + "\nCategories=Science;\n");
    // The menu file is only searched for its two names and its entry's file name, leaving its XML
    // layout free.
    EXPECT_NE(ReadFile(menu).find("<Name>Velora</Name>"), std::string::npos);
    EXPECT_NE(ReadFile(menu).find("<Name>Torvo for PC</Name>"), std::string::npos);
    EXPECT_NE(ReadFile(menu).find("<Filename>velora-torvo.desktop</Filename>"), std::string::npos);
    EXPECT_EQ(ReadFile(outer), "[Desktop Entry]\nType=Directory\nName=Velora\n");
    EXPECT_EQ(ReadFile(inner), "[Desktop Entry]\nType=Directory\nName=Torvo for PC\n");
    // The rule is copied as the archive holds it, since it passes CheckUdevRule by carrying
    // TAG+="uaccess".
    EXPECT_EQ(ReadFile(rule), "SUBSYSTEM==\"usb\", TAG+=\"uaccess\"\n");
    // Only the autostart entry's Exec line is checked. The log below uses CRLF line ends; its "0,"
    // lines name paths relative to the target and its "3," lines absolute paths outside it.
    EXPECT_NE(ReadFile(autostart).find("Exec=\"" + (Target() / "Torvo").string() + "\"\n"),
              std::string::npos);

    // The log lists every file and every entry, in install order, as the uninstaller reads it.
    EXPECT_EQ(
        ReadFile(Target() / "setup.log"),
        "Title=Velora Torvo for PC\r\nExe=Torvo\r\n0,0,install-record.path\r\n0,0,torvo-uninstall\r\n"
        "0,0,Torvo\r\n0,0,libmpusbapi.so\r\n0,0,Torvo.vlg\r\n0,0,tools/helper\r\n0,0,versions.lst\r\n3," +
            rule.string() +
            "\r\n"
            "3," +
            icon.string() + "\r\n3," + entry.string() + "\r\n3," + outer.string() + "\r\n3," +
            inner.string() + "\r\n3," + menu.string() + "\r\n3," + autostart.string() + "\r\n");

    torvo::setup::InstallRecord record;
    // A failed read would leave every field below empty, so the test stops here instead of
    // reporting each field.
    ASSERT_TRUE(torvo::setup::ReadInstallRecordFile(RecordPath().string(), record).ok);
    EXPECT_EQ(record.ApplicationName, "Torvo");
    EXPECT_EQ(record.DisplayName, "Velora Torvo for PC");
    EXPECT_EQ(record.TargetFolder, Target().string());
    EXPECT_EQ(record.Scope, "system");
    // The uninstaller copied into the target is pointed at this very record through --record.
    EXPECT_EQ(record.UninstallCommand, (std::vector<std::string>{(Target() / "torvo-uninstall").string(),
                                                                 "--record", RecordPath().string()}));
    // The pointer file holds the record's path and a newline, and it is the first file the log
    // lists.
    EXPECT_EQ(ReadFile(Target() / "install-record.path"), RecordPath().string() + "\n");
    // The folders it made, so that the uninstaller removes them again once they are empty.
    for (const fs::path& made :
         {root, root / "var/lib/velora/installs", root / "usr/local/share/desktop-directories",
          root / "etc/xdg/menus/applications-merged", opt, Target()})
        EXPECT_NE(std::find(record.CreatedFolders.begin(), record.CreatedFolders.end(), made.string()),
                  record.CreatedFolders.end())
            << made;
    // outcome.where holds the three closing lines, each built from the target path.
    EXPECT_EQ(outcome.where, (std::vector<std::string>{
                                 "The programs are in " + Target().string() + ".",
                                 "Start them from the menu group \"Velora > Torvo for PC\" (Velora Torvo "
                                 "Instrument), or run " +
                                     (Target() / "Torvo").string() + ".",
                                 "To remove them: " + (Target() / "torvo-uninstall").string()}));

    // The steps as the window shows them; one progress step after the removal, one per file and
    // one per menu entry. Nothing was started: no earlier install, and no udev reload under a root
    // of our own.
    EXPECT_EQ(observer.steps,
              (std::vector<std::string>{"Uninstalling previous versions...", "Copying new files...",
                                        "Installing drivers...", "Creating icons..."}));
    EXPECT_EQ(observer.progress, 1 + 5 + 1);
    // runner.commands lists every command the sequence asked to start; empty means neither an
    // uninstaller nor a udev reload was run.
    EXPECT_TRUE(runner.commands.empty());
}

TEST_F(InstallSequenceTest, PerUserInstallWritesTheUsersFoldersAndLeavesTheDeviceRuleToRoot)
{
    const InstallOutcome outcome = Install(kList, torvo::setup::InstallScope::User);
    ASSERT_EQ(outcome.status, InstallOutcome::Installed) << ::testing::PrintToString(outcome.errors);
    // The home folder is mapped below root by dropping the leading slash of tmp's home path; for
    // example /tmp/x/home becomes root/tmp/x/home.
    const fs::path home = root / fs::path(tmp.Path() / "home").relative_path();
    EXPECT_TRUE(fs::exists(home / ".local/share/applications/velora-torvo.desktop"));
    EXPECT_TRUE(fs::exists(home / ".config/autostart/velora-torvo.desktop"));
    EXPECT_TRUE(fs::exists(home / ".local/share/velora/installs/Velora Torvo for PC.record"));
    // No etc folder at all means neither the device rule nor any other system file was written.
    EXPECT_FALSE(fs::exists(root / "etc"));
    // The skipped rule is reported once as a note, not as an error, so the status stays Installed.
    ASSERT_EQ(outcome.notes.size(), 1u);
    EXPECT_NE(outcome.notes[0].find("device rule"), std::string::npos);
}

// Versions from the manifests: the installed one against the archive's (Torvo 1.2.0.0).
TEST_F(InstallSequenceTest, VersionCheckReplacesOlderAndKeepsSameOrNewer)
{
    // Each case pairs the version on record with the FileVersion field the list gives the program,
    // and says whether the archive's copy must win.
    struct Case {
        const char* installed; // the installed manifest's version of Torvo; null: none recorded
        const char* fileVersion;
        bool replaced;
    } cases[] = {
        {"1.1.65535.65535", "01000000", true}, // older
        {"1.2.0.0", "01000000", false},        // same
        {"1.2.0.1", "01000000", false},        // newer in the low half
        {"2.0.0.0", "01000000", false},        // newer in the high half
        {"2.0.0.0", "0", true},                // FileVersion 0 copies over anything
        {nullptr, "01000000", true},           // no version on record
    };
    // base stops just before the program's version field, so each case's fileVersion completes the
    // Torvo line.
    const std::string base = "[Global]\nTitle=Velora Torvo for PC\nExeName=Torvo\n"
                             "Target=$(ProgramFiles)/velora-torvo\n[Files]\nTorvo,,0,0,0,";
    // The same target serves every case; each pass rewrites the installed program and manifest
    // first, so one pass cannot leak into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.installed ? c.installed : "none") + " / " + c.fileVersion);
        WriteFile(Target() / "Torvo", "installed program", 0755);
        // An empty manifest stands for no recorded version.
        WriteFile(Target() / "versions.lst", c.installed ? std::string("Torvo=") + c.installed + "\n" : "");
        const InstallOutcome outcome = Install(base + c.fileVersion + "\n");
        ASSERT_EQ(outcome.status, InstallOutcome::Installed) << ::testing::PrintToString(outcome.errors);
        EXPECT_EQ(ReadFile(Target() / "Torvo"), c.replaced ? "torvo program 2" : "installed program");
        // The installed manifest follows what is in place.
        torvo::setup::VersionManifest manifest;
        ASSERT_TRUE(manifest.ReadFile((Target() / "versions.lst").string()).ok);
        // std::string(c.installed) is built only when replaced is false, which no case with a null
        // installed version has.
        EXPECT_EQ(torvo::setup::FormatFileVersion(*manifest.Find("Torvo")),
                  c.replaced ? "1.2.0.0" : std::string(c.installed));
    }
}

TEST_F(InstallSequenceTest, LinksPlantedInTheTargetAreReplacedOrRefusedNeverFollowed)
{
    const fs::path outside = tmp.Path() / "outside";
    WriteFile(outside / "victim", "keep me");
    fs::create_directories(Target());
    // Points outside the target, so a write through the link would change the victim file.
    fs::create_symlink(outside / "victim", Target() / "Torvo.vlg"); // a link in place of a file
    fs::create_directory_symlink(outside, Target() / "tools");      // a link in place of a folder
    // Torvo.vlg's link is replaced, but tools/helper cannot be written through the folder link,
    // and that one refused file fails the whole install.
    const InstallOutcome outcome = Install();
    // The refused file leaves no working installation: what was written goes again.
    EXPECT_EQ(outcome.status, InstallOutcome::NotInstalled);
    // The victim is unchanged, so no write followed the file link.
    EXPECT_EQ(ReadFile(outside / "victim"), "keep me");
    // Neither the link nor a freshly written Torvo.vlg is left after the rollback.
    EXPECT_FALSE(fs::exists(Target() / "Torvo.vlg"));
    // Nothing was written through the folder link.
    EXPECT_FALSE(fs::exists(outside / "helper"));
    ASSERT_EQ(outcome.errors.size(), 1u) << ::testing::PrintToString(outcome.errors);
    EXPECT_NE(outcome.errors[0].find("is a link or a file where a folder belongs"), std::string::npos);
}

TEST_F(InstallSequenceTest, AFailureBesideAWorkingInstallationIsCollectedAndTheRestIsInstalled)
{
    // The unpacked rule is replaced by one that grants mode 0666 and lacks the uaccess tag, which
    // CheckUdevRule refuses.
    WriteFile(unpack / "70-torvo-instrument.rules", "SUBSYSTEM==\"usb\", MODE=\"0666\"\n");
    const InstallOutcome outcome = Install();
    // A refused rule does not undo the program files: the status is InstalledWithErrors, no udev
    // folder is made, and the record is still written.
    EXPECT_EQ(outcome.status, InstallOutcome::InstalledWithErrors);
    ASSERT_EQ(outcome.errors.size(), 1u) << ::testing::PrintToString(outcome.errors);
    EXPECT_NE(outcome.errors[0].find("uaccess"), std::string::npos);
    EXPECT_FALSE(fs::exists(root / "etc/udev"));
    EXPECT_EQ(ReadFile(Target() / "Torvo"), "torvo program 2");
    EXPECT_TRUE(fs::exists(RecordPath()));
}

// A file of the installation that cannot be written (a full disk, a file where a folder belongs,
// a member missing from the archive) leaves no installation: what was written is removed, the
// record included, and the folders the install made go too.
TEST_F(InstallSequenceTest, AFileThatCannotBeWrittenUndoesTheWholeInstall)
{
    // Files the install did not make sit in opt and in the applications folder before every case,
    // so the rollback must keep them and the folders holding them.
    WriteFile(opt / "velora-torvo-notes.txt", "not ours");
    WriteFile(root / "usr/local/share/applications/other.desktop", "not ours");
    struct Case {
        const char* what;
        // plant breaks one thing before Install and undo restores it, so each case starts from the
        // same state.
        std::function<void()> plant, undo;
        const char* error;
    } cases[] = {
        {"a program missing from the archive", [&] { fs::rename(unpack / "helper", tmp.Path() / "helper"); },
         [&] { fs::rename(tmp.Path() / "helper", unpack / "helper"); },
         "helper: not in the installer's archive"},
        {"a file where the icons' folder belongs",
         [&] { WriteFile(root / "usr/local/share/icons", "in the way"); },
         [&] { fs::remove(root / "usr/local/share/icons"); }, "share/icons/"},
        {"a file where the autostart folder belongs",
         [&] { WriteFile(root / "etc/xdg/autostart", "in the way"); },
         [&] { fs::remove(root / "etc/xdg/autostart"); }, "etc/xdg/autostart\" is a link or a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        // The listings are taken after planting, so the planted file is part of what must remain.
        const std::vector<std::string> optBefore = EverythingBelow(opt), rootBefore = EverythingBelow(root);
        const InstallOutcome outcome = Install();
        EXPECT_EQ(outcome.status, InstallOutcome::NotInstalled);
        ASSERT_FALSE(outcome.errors.empty());
        // Only the first error is matched against the case's text.
        EXPECT_NE(outcome.errors[0].find(c.error), std::string::npos) << outcome.errors[0];
        // A failed install shows no closing lines.
        EXPECT_TRUE(outcome.where.empty());
        EXPECT_EQ(EverythingBelow(opt), optBefore);
        EXPECT_EQ(EverythingBelow(root), rootBefore);
        c.undo();
    }
}

// A disk that fills up at any point of the install: whatever was made, folders included, goes
// again, because every folder is on record before it is made.
TEST_F(InstallSequenceTest, ADiskThatFillsUpAnywhereLeavesNoFolderBehind)
{
    // saved keeps the current limit for restoring after each pass; rlim_max is left as it is,
    // since an unprivileged process may lower it but not raise it again.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which would end the test process; ignored, the
    // write fails with EFBIG instead, as on a full disk.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    bool installed = false;
    // The limit rises by 16 bytes per pass from 0, so successive passes fail at later and later
    // writes until one installs; the last limit tried is 16368.
    for (rlim_t room = 0; room < 16384 && !installed; room += 16) {
        SCOPED_TRACE("files may grow to " + std::to_string(room) + " bytes");
        const rlimit full{room, saved.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
        const InstallOutcome outcome = Install();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        // The limit was lifted right after Install, so the checks' own reads and listings are not
        // cut short.
        installed = outcome.status == InstallOutcome::Installed;
        if (installed)
            break;
        EXPECT_EQ(outcome.status, InstallOutcome::NotInstalled);
        // Nothing existed in opt or below root before this install, so both must be gone, not
        // merely emptied.
        EXPECT_FALSE(fs::exists(opt)) << "left: " << ::testing::PrintToString(EverythingBelow(opt));
        EXPECT_FALSE(fs::exists(root)) << "left: " << ::testing::PrintToString(EverythingBelow(root));
        // Stops at the first failing limit rather than reporting the same fault for every pass.
        if (HasFailure())
            break;
    }
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(installed);
}

// Every file and folder below `folder` with its mode and content.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    // Keys are the relative names from EverythingBelow, so two snapshots compare entry by entry.
    std::map<std::string, std::string> entries;
    for (const std::string& name : EverythingBelow(folder)) {
        // lstat records a link with its own mode, not its target's.
        struct stat st {
        };
        ::lstat((folder / name).c_str(), &st);
        // Regular files add their content, everything else only its mode; a 0644 file holding "x"
        // becomes "33188:x".
        entries[name] =
            std::to_string(st.st_mode) + ":" + (S_ISREG(st.st_mode) ? ReadFile(folder / name) : "");
    }
    return entries;
}

// A re-install that fails after the earlier installation was removed (the disk fills up while it
// copies) puts the earlier installation back as it was, wherever it stops.
TEST_F(InstallSequenceTest, AReinstallThatFailsPutsTheEarlierInstallationBack)
{
    runner.uninstallHere = true;
    // The first Install lays down the earlier installation that every later pass replaces.
    ASSERT_EQ(Install().status, InstallOutcome::Installed);
    // Modes and contents of the earlier installation, which each failed pass must restore exactly.
    const auto optBefore = Snapshot(opt), rootBefore = Snapshot(root);
    // The new program is 15 + 2000 bytes, so low limits make the copy fail after the earlier
    // installation was removed.
    Payload("Torvo", "torvo program 3" + std::string(2000, '.'), 0755);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    bool installed = false;
    for (rlim_t room = 0; room < 16384 && !installed; room += 48) {
        SCOPED_TRACE("files may grow to " + std::to_string(room) + " bytes");
        // Cleared each pass so the assertion below sees only this pass's uninstall command.
        runner.commands.clear();
        const rlimit full{room, saved.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
        const InstallOutcome outcome = Install();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ASSERT_FALSE(runner.commands.empty()) << "the earlier installation was not removed first";
        installed = outcome.status == InstallOutcome::Installed;
        if (installed)
            break;
        EXPECT_EQ(outcome.status, InstallOutcome::NotInstalled) << ::testing::PrintToString(outcome.errors);
        ASSERT_FALSE(outcome.notes.empty());
        // The last note reports the restore; the snapshots below check that it happened.
        EXPECT_EQ(outcome.notes.back(), "The earlier installation was put back as it was.");
        EXPECT_EQ(Snapshot(opt), optBefore);
        EXPECT_EQ(Snapshot(root), rootBefore);
        if (HasFailure())
            break;
    }
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(installed);
    // The first 15 characters are the new program's text without its padding.
    EXPECT_EQ(ReadFile(Target() / "Torvo").substr(0, 15), "torvo program 3");
    // No .earlier-installation entry may remain in the unpack folder once an install succeeds.
    EXPECT_FALSE(fs::exists(unpack / ".earlier-installation"));
}

TEST_F(InstallSequenceTest, TargetThatCannotBeCreatedInstallsNothing)
{
    // A regular file at opt makes creating the target fail before anything is copied.
    WriteFile(opt, "a file where the programs' folder belongs");
    const InstallOutcome outcome = Install();
    EXPECT_EQ(outcome.status, InstallOutcome::NotInstalled);
    ASSERT_FALSE(outcome.errors.empty());
    // Even the root folder must not be left behind.
    EXPECT_FALSE(fs::exists(root));
}

TEST(UdevRuleCheck, OnlyUaccessWithoutAModeForOthersIsAccepted)
{
    // Accepted only with TAG+="uaccess"; a MODE passes only when, as 0660 does, it grants others
    // nothing, and both the = and := forms are checked.
    struct Case {
        const char* rule;
        bool accepted;
    } cases[] = {
        {"ATTR{idVendor}==\"04d8\", TAG+=\"uaccess\"", true},
        {"ATTR{idVendor}==\"04d8\", TAG+=\"uaccess\", MODE=\"0660\", GROUP=\"plugdev\"", true},
        {"ATTR{idVendor}==\"04d8\", TAG+=\"uaccess\", MODE=\"0666\"", false},
        {"ATTR{idVendor}==\"04d8\", TAG+=\"uaccess\", MODE:=\"0664\"", false},
        {"ATTR{idVendor}==\"04d8\", MODE=\"0660\"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(torvo::setup::CheckUdevRule(c.rule).empty(), c.accepted) << c.rule;
}

// Earlier installations are found through the install records.
class RemovalTest : public InstallFixture
{
  protected:
    // A script below tmp stands in as the earlier uninstaller; its path is what the tests expect
    // in started commands.
    fs::path OldUninstaller() const { return tmp.Path() / "old/torvo-uninstall"; }

    // Writes an install record of the given mode into the records folder, naming the uninstaller
    // and a --record path under /nowhere; the display name is the application name plus " Suite".
    void Record(const std::string& file, const std::string& applicationName, mode_t mode = 0644,
                std::string uninstaller = {})
    {
        // Without an explicit uninstaller, an empty executable script is written at
        // OldUninstaller.
        if (uninstaller.empty()) {
            uninstaller = OldUninstaller().string();
            WriteFile(uninstaller, "#!/bin/sh\n", 0755);
        }
        folders = Folders();
        WriteFile(folders.records / file,
                  "ApplicationName=" + applicationName + "\nDisplayName=" + applicationName +
                      " Suite\nTargetFolder=/nowhere\nUninstallCommand=" + uninstaller +
                      "\nUninstallCommand=--record\nUninstallCommand=/nowhere/" + file + "\n",
                  mode);
    }
};

TEST_F(RemovalTest, SameProductIsRemovedWithoutAQuestionByItsUninstaller)
{
    // The lower-case name still counts as the same product, as the absent question below shows.
    Record("old.record", "torvo");
    Record("unrelated.record", "Other");
    const InstallOutcome outcome = Install();
    EXPECT_EQ(outcome.status, InstallOutcome::Installed) << ::testing::PrintToString(outcome.errors);
    EXPECT_TRUE(observer.questions.empty());
    // Only the matching record's uninstaller runs, with --unattended appended to its recorded
    // command.
    ASSERT_EQ(runner.commands.size(), 1u);
    EXPECT_EQ(runner.commands[0], (std::vector<std::string>{OldUninstaller().string(), "--record",
                                                            "/nowhere/old.record", "--unattended"}));
}

TEST_F(RemovalTest, AnotherProductIsRemovedOnlyWhenTheOperatorAgrees)
{
    // 15 is the length of "Uninstall=Torvo", which is replaced by itself plus a new
    // Uninstall=OldSuite line.
    const std::string text = std::string(kList).replace(std::string(kList).find("Uninstall=Torvo"), 15,
                                                        "Uninstall=Torvo\nUninstall=OldSuite");
    Record("a.record", "OldSuite");
    Record("b.record", "Torvo");
    runner.status = 0;
    observer.answer = true;
    EXPECT_EQ(Install(text).status, InstallOutcome::Installed);
    // Only the other product is asked about, quoted by its display name.
    ASSERT_EQ(observer.questions.size(), 1u);
    EXPECT_NE(observer.questions[0].find("has detected the following software installed:\n\nOldSuite Suite"),
              std::string::npos);
    // Once agreed, both records' uninstallers run.
    EXPECT_EQ(runner.commands.size(), 2u);

    // No: a warning, nothing installed; the removals before the question stay done.
    fs::remove_all(opt);
    fs::remove(RecordPath());
    // With the records swapped, one uninstaller runs before the refused question, as the count of
    // 1 below shows.
    Record("a.record", "Torvo");
    Record("b.record", "OldSuite");
    runner.commands.clear();
    observer.answer = false;
    folders = Folders();
    torvo::setup::SetupListOptions options;
    // Resolves $(ProgramFiles) in the list's Target to the fixture's folder.
    options.programFilesFolder = [this] { return folders.programFiles.string(); };
    // A status of 1 is required before the parsed list is used.
    ASSERT_EQ(torvo::setup::ReadSetupList(text, this->list, options).status, 1);
    FakeObserver refusing;
    refusing.answer = false;
    // Built directly so that the refusing observer answers instead of the fixture's own.
    torvo::setup::InstallSequence sequence(this->list, folders, unpack, refusing, runner);
    // A refusal gives Stopped, not NotInstalled.
    EXPECT_EQ(sequence.Run().status, InstallOutcome::Stopped);
    EXPECT_EQ(runner.commands.size(), 1u);
    ASSERT_EQ(refusing.warnings.size(), 1u);
    EXPECT_NE(refusing.warnings[0].find("cannot continue installation process"), std::string::npos);
    // The target was never created.
    EXPECT_FALSE(fs::exists(Target()));
}

TEST_F(RemovalTest, ARecordOthersMayChangeIsNotTrusted)
{
    // Mode 0666 lets any user write the record, so its uninstaller is not started and the install
    // goes on with one error.
    Record("old.record", "Torvo", 0666);
    const InstallOutcome outcome = Install();
    EXPECT_EQ(outcome.status, InstallOutcome::InstalledWithErrors);
    EXPECT_TRUE(runner.commands.empty());
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_NE(outcome.errors[0].find("may be changed by other users"), std::string::npos);
    // The new program is installed despite the skipped removal.
    EXPECT_EQ(ReadFile(Target() / "Torvo"), "torvo program 2");
}

// An uninstaller that a signal ends is told as such, not as one that could not be started.
TEST_F(RemovalTest, AnInterruptedUninstallerIsToldAsInterrupted)
{
    const fs::path uninstaller = tmp.Path() / "old" / "torvo-uninstall";
    // $$ is the script's own shell, so the uninstaller ends by SIGKILL rather than by exit.
    WriteFile(uninstaller, "#!/bin/sh\nkill -KILL $$\n", 0755);
    Record("old.record", "Torvo", 0644, uninstaller.string());
    // The expected message needs the script to have really run and been killed.
    runner.realUninstaller = true;
    const InstallOutcome outcome = Install();
    EXPECT_EQ(outcome.status, InstallOutcome::InstalledWithErrors);
    ASSERT_EQ(outcome.errors.size(), 1u) << ::testing::PrintToString(outcome.errors);
    // "Killed" is the usual description of SIGKILL.
    EXPECT_NE(outcome.errors[0].find("was interrupted before it ended (Killed)"), std::string::npos)
        << outcome.errors[0];
}

} // namespace
