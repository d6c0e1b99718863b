// The installer as a person or a packager runs it: TorvoSetup unattended into a root of the test's
// own, then the installed programs, then the installed uninstaller.
#include "support/TempDir.h"
#include "support/TestAccounts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <pwd.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

const fs::path kBin = EnvOr("TORVO_BIN_DIR", "build/bin");
const fs::path kLib = EnvOr("TORVO_LIB_DIR", "build/lib");
const fs::path kSource = EnvOr("TORVO_SOURCE_DIR", ".");

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> FilesBelow(const fs::path& folder)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_directory(ec) || it->is_symlink(ec))
            files.push_back(fs::relative(it->path(), folder).string());
    return files;
}

struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

class InstallerRun : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "e2e_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        if (!fs::exists(kBin / "TorvoSetup"))
            GTEST_SKIP() << "TorvoSetup is not built";
        fs::create_directories(home);
        fs::create_directories(run);
        fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    }

    QProcessEnvironment Env() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", QString::fromStdString(home.string()));
        env.remove("XDG_DATA_HOME");
        env.remove("XDG_CONFIG_HOME");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(run.string()));
        // The installer clears what killed installers left in the temporary folder: only ours here.
        env.insert("TMPDIR", QString::fromStdString(run.string()));
        // One install or removal at a time, counted in a lock folder of this test's own.
        env.insert("TORVO_SETUP_LOCK_DIR", QString::fromStdString(lockDir.string()));
        // The session's language: English unless a test asks for another.
        env.remove("LC_ALL");
        env.remove("LC_MESSAGES");
        env.remove("SUDO_USER");
        env.insert("LANG", locale);
        return env;
    }

    // `closedOutput`: standard output is a pipe whose reader has gone, as after `| head -1`.
    Result Run(const std::string& program, const QStringList& args, const QByteArray& input = {},
               bool closedOutput = false)
    {
        QProcess p;
        p.setProcessEnvironment(Env());
        int pipeEnds[2] = {-1, -1};
        if (closedOutput) {
            EXPECT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
            ::close(pipeEnds[0]);
            const int writeEnd = pipeEnds[1];
            p.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
        }
        const struct ClosePipe {
            int fd;
            ~ClosePipe()
            {
                if (fd >= 0)
                    ::close(fd);
            }
        } closePipe{pipeEnds[1]};
        p.start(QString::fromStdString(program), args);
        if (!input.isEmpty())
            p.write(input);
        p.closeWriteChannel();
        Result r;
        if (!p.waitForStarted(10000) || !p.waitForFinished(180000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        return r;
    }

    Result Install(const QStringList& extra = {"--system"}, bool closedOutput = false)
    {
        return Run((kBin / "TorvoSetup").string(),
                   QStringList{"--unattended", "--prefix", QString::fromStdString(opt.string()),
                               "--system-root", QString::fromStdString(root.string())}
                       << extra,
                   {}, closedOutput);
    }

    // A folder that every local user may write into, as /tmp, with the test's folder open to them.
    fs::path SharedFolder(const std::string& name) const
    {
        fs::permissions(dir.Path(), fs::perms(0755), fs::perm_options::replace);
        const fs::path shared = dir / name;
        fs::create_directories(shared);
        fs::permissions(shared, fs::perms(01777), fs::perm_options::replace);
        return shared;
    }

    // Runs a shell command as user nobody.
    static void AsNobody(const std::string& command)
    {
        QProcess p;
        p.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "sh", "-c",
                            QString::fromStdString(command)});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << command << ": " << p.readAllStandardError().toStdString();
    }

    // Runs `program` as `user` with primary group `group` and the user's other groups, in an
    // environment of the user's own: HOME `userHome`, working files there, no lock folder given.
    Result RunAsUser(const std::string& user, const std::string& group, const fs::path& userHome,
                     const fs::path& program, const QStringList& args)
    {
        QProcessEnvironment env = Env();
        env.insert("HOME", QString::fromStdString(userHome.string()));
        env.insert("TMPDIR", QString::fromStdString((userHome / "tmp").string()));
        for (const char* name :
             {"TORVO_SETUP_LOCK_DIR", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "USER", "LOGNAME"})
            env.remove(name);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("setpriv", QStringList{"--reuid=" + QString::fromStdString(user),
                                       "--regid=" + QString::fromStdString(group), "--init-groups",
                                       QString::fromStdString(program.string())}
                               << args);
        Result r;
        if (p.waitForStarted(10000) && p.waitForFinished(180000)) {
            r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
            r.out = p.readAllStandardOutput().toStdString();
            r.err = p.readAllStandardError().toStdString();
        } else {
            p.kill();
            p.waitForFinished();
        }
        return r;
    }

    // The uninstall command the record holds, one argument a line.
    QStringList UninstallCommand(const fs::path& recordFile) const
    {
        QStringList command;
        std::istringstream lines(ReadAll(recordFile));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("UninstallCommand=", 0) == 0)
                command << QString::fromStdString(line.substr(17));
        return command;
    }

    // What the build put into the archive: every program and file of the tree that it made.
    std::vector<std::pair<fs::path, std::string>> Payload() const
    {
        std::vector<std::pair<fs::path, std::string>> files;
        for (const char* name :
             {"Torvo", "TorvoViewer", "torvo-instrument-sim", "torvo-uninstall", "dgs.bin"})
            if (fs::exists(kBin / name))
                files.emplace_back(kBin / name, name);
        for (const fs::directory_entry& e : fs::directory_iterator(kBin))
            if (e.path().extension() == ".vlg")
                files.emplace_back(e.path(), e.path().filename().string());
        for (const char* name : {"libmpusbapi.so", "libtorvopp.so"})
            if (fs::exists(kLib / name))
                files.emplace_back(kLib / name, name);
        return files;
    }

    QString locale = "C.UTF-8";
    torvo::test::TempDir dir;
    fs::path opt = dir / "opt";
    fs::path root = dir / "root";
    fs::path home = dir / "home";
    fs::path run = dir / "run";
    fs::path lockDir = run;
    fs::path target = opt / "velora-torvo";
    fs::path record = root / "var/lib/velora/installs/Velora Torvo for PC.record";
};

TEST_F(InstallerRun, InstallsIntoARootOfItsOwnAgainOverItAndUninstallsWithoutATrace)
{
    const Result first = Install();
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("Successfully installed"), std::string::npos) << first.out;

    const std::string log = ReadAll(target / "setup.log");
    for (const auto& [built, name] : Payload()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(target / name));
        EXPECT_TRUE(ReadAll(target / name) == ReadAll(built)) << "the installed copy differs";
        EXPECT_EQ(fs::status(target / name).permissions(), fs::status(built).permissions());
        EXPECT_NE(log.find("\r\n0,0," + name + "\r\n"), std::string::npos);
    }
    const std::string entry = ReadAll(root / "usr/local/share/applications/velora-torvo.desktop");
    EXPECT_NE(entry.find("Exec=\"" + (target / "Torvo").string() + "\"\n"), std::string::npos) << entry;
    EXPECT_NE(
        entry.find("Icon=" + (root / "usr/local/share/icons/hicolor/256x256/apps/velora-torvo.png").string()),
        std::string::npos)
        << entry;
    EXPECT_NE(ReadAll(root / "etc/xdg/menus/applications-merged/velora-torvo-for-pc.menu")
                  .find("<Filename>velora-torvo.desktop</Filename>"),
              std::string::npos);
    const std::string rule = ReadAll(root / "etc/udev/rules.d/70-torvo-instrument.rules");
    EXPECT_EQ(rule, ReadAll(kSource / "resources/udev/70-torvo-instrument.rules"));
    EXPECT_NE(rule.find("TAG+=\"uaccess\""), std::string::npos);
    EXPECT_EQ(rule.find("0666"), std::string::npos);
    EXPECT_EQ(UninstallCommand(record),
              (QStringList{QString::fromStdString((target / "torvo-uninstall").string()), "--record",
                           QString::fromStdString(record.string())}));
    EXPECT_FALSE(fs::exists(root / "etc/xdg/autostart")) << "the list sets no autostart";

    // Again over it: the earlier installation goes through its uninstaller, the new one is whole.
    const std::vector<std::string> before = FilesBelow(dir.Path());
    const Result second = Install();
    ASSERT_EQ(second.code, 0) << second.out << second.err;
    EXPECT_NE(second.out.find("Successfully uninstalled"), std::string::npos) << second.out;
    EXPECT_EQ(FilesBelow(dir.Path()), before);

    // The uninstaller the record names leaves nothing of ours.
    QStringList command = UninstallCommand(record);
    const std::string program = command.takeFirst().toStdString();
    const Result removed = Run(program, command << "--unattended");
    ASSERT_EQ(removed.code, 0) << removed.out << removed.err;
    EXPECT_EQ(FilesBelow(opt), std::vector<std::string>{});
    EXPECT_EQ(FilesBelow(root), std::vector<std::string>{});
}

// The unattended install speaks the language Torvo was set to, else the session's locale; the menu
// entries carry German names for a German desktop whatever the installer spoke.
TEST_F(InstallerRun, TheUnattendedInstallSpeaksTheSessionsLanguage)
{
    struct Case {
        const char* locale;
        const char* saved; // LangName in Torvo's settings
        const char* done;
        const char* where;
    } cases[] = {
        {"de_DE.UTF-8", "", "Erfolgreich installiert", "Die Programme sind in "},
        {"de_DE.UTF-8", "English", "Successfully installed", "The programs are in "},
        {"C.UTF-8", "Deutsch", "Erfolgreich installiert", "Die Programme sind in "},
        {"en_GB.UTF-8", "", "Successfully installed", "The programs are in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.saved);
        locale = c.locale;
        fs::remove_all(home / ".config");
        if (*c.saved) {
            fs::create_directories(home / ".config/Velora");
            std::ofstream(home / ".config/Velora/Velora.conf") << "[General]\nLangName=" << c.saved << "\n";
        }
        const Result r = Install();
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(c.done), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.where), std::string::npos) << r.out;
    }
    const std::string entry = ReadAll(root / "usr/local/share/applications/velora-torvo.desktop");
    EXPECT_NE(entry.find("\nName[de]=Velora Torvo Gerät\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nComment[de]="), std::string::npos) << entry;
    const std::string group =
        ReadAll(root / "usr/local/share/desktop-directories/velora-torvo-for-pc.directory");
    EXPECT_NE(group.find("\nName[de]=Velora Torvo für PC\n"), std::string::npos) << group;
}

// The uninstaller beside the programs finds the record of its installation without being told,
// wherever the records went, and takes the folders the install made with it.
TEST_F(InstallerRun, TheInstalledUninstallerFindsItsOwnInstallationAndLeavesNoFolderBehind)
{
    fs::create_directories(opt / "other");
    for (const char* scope : {"--system", "--user"}) {
        SCOPED_TRACE(scope);
        const Result installed = Install({scope});
        ASSERT_EQ(installed.code, 0) << installed.out << installed.err;
        // Where the programs went and how to start them.
        EXPECT_NE(installed.out.find("The programs are in " + target.string() + "."), std::string::npos)
            << installed.out;
        EXPECT_NE(installed.out.find("Start them from the menu group \"Velora Torvo for PC\""),
                  std::string::npos)
            << installed.out;

        const Result removed = Run((target / "torvo-uninstall").string(), {"--unattended"});
        ASSERT_EQ(removed.code, 0) << removed.out << removed.err;
        EXPECT_FALSE(fs::exists(root)) << "a folder the install made stayed";
        EXPECT_FALSE(fs::exists(target));
        EXPECT_TRUE(fs::exists(opt / "other")) << "a folder that holds something else goes";
    }
}

// The uninstaller asks in the session's language and takes the answer that language offers.
TEST_F(InstallerRun, TheUninstallerAsksInTheSessionsLanguage)
{
    struct Case {
        const char* locale;
        const char* answer;
        const char* question;
        const char* said;
        bool removed;
    } cases[] = {
        {"C.UTF-8", "j\n", "? [y/N] ", "Nothing was removed.", false},
        {"de_DE.UTF-8", "n\n", " entfernen? [j/N] ", "Es wurde nichts entfernt.", false},
        {"de_DE.UTF-8", "j\n", " entfernen? [j/N] ", "Erfolgreich deinstalliert", true},
        {"C.UTF-8", "y\n", "? [y/N] ", "Successfully uninstalled", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.answer);
        locale = "C.UTF-8";
        if (!fs::exists(target / "torvo-uninstall")) {
            const Result installed = Install({"--user"});
            ASSERT_EQ(installed.code, 0) << installed.out << installed.err;
        }
        locale = c.locale;
        const Result r = Run((target / "torvo-uninstall").string(), {}, c.answer);
        EXPECT_NE(r.out.find(c.question), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        EXPECT_EQ(r.code, c.removed ? 0 : 1) << r.out << r.err;
        EXPECT_EQ(fs::exists(target / "Torvo"), !c.removed);
    }
}

// While another install or removal of the same user runs, an install waits and says so, and so
// does a removal; each goes on once the other has ended.
TEST_F(InstallerRun, AnInstallOrRemovalWaitsWhileAnotherRuns)
{
    // The other run: the lock in the lock folder, named for the user.
    const fs::path lockFile =
        run / ("torvo-setup-" + std::string(::getpwuid(::geteuid())->pw_name) + ".lock");
    const auto holdLock = [&] {
        const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        return fd;
    };
    const auto waitsWhileHeld = [&](const std::string& program, const QStringList& args, const char* waitText,
                                    const std::function<bool()>& untouched) {
        const int held = holdLock();
        QProcess p;
        p.setProcessEnvironment(Env());
        p.start(QString::fromStdString(program), args);
        EXPECT_TRUE(p.waitForStarted(10000));
        QByteArray out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!out.contains(waitText) && p.state() == QProcess::Running &&
               std::chrono::steady_clock::now() < deadline) {
            p.waitForReadyRead(200);
            out += p.readAllStandardOutput();
        }
        EXPECT_TRUE(out.contains(waitText)) << out.toStdString() << p.readAllStandardError().toStdString();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(p.state(), QProcess::Running) << "it did not wait";
        EXPECT_TRUE(untouched()) << "it went on while the other run held the lock";
        ::close(held);
        EXPECT_TRUE(p.waitForFinished(180000));
        out += p.readAllStandardOutput();
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString() << p.readAllStandardError().toStdString();
    };

    waitsWhileHeld((kBin / "TorvoSetup").string(),
                   {"--unattended", "--prefix", QString::fromStdString(opt.string()), "--system-root",
                    QString::fromStdString(root.string()), "--system"},
                   "Waiting for another install or removal...", [&] { return !fs::exists(target); });
    ASSERT_TRUE(fs::exists(target / "torvo-uninstall"));

    // Over it again: the earlier installation's uninstaller runs inside the install's turn.
    const Result again = Install();
    ASSERT_EQ(again.code, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("Successfully uninstalled"), std::string::npos) << again.out;

    locale = "de_DE.UTF-8";
    waitsWhileHeld((target / "torvo-uninstall").string(), {"--unattended"},
                   "Warten auf andere Installation...", [&] { return fs::exists(target / "Torvo"); });
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(InstallerRun, AReadOnlyTargetInstallsNothingAndExitsWithAFailure)
{
    fs::create_directories(opt);
    Result r;
    if (::geteuid() == 0) {
        // Root writes through permission bits; a read-only mount stops it.
        if (std::system("unshare -m true 2>/dev/null") != 0)
            GTEST_SKIP() << "no mount namespace for a read-only folder";
        const std::string script =
            "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\"";
        r = Run("unshare", QStringList{"-m", "sh", "-c", QString::fromStdString(script), "sh",
                                       QString::fromStdString(opt.string()),
                                       QString::fromStdString((kBin / "TorvoSetup").string()), "--unattended",
                                       "--system", "--prefix", QString::fromStdString(opt.string()),
                                       "--system-root", QString::fromStdString(root.string())});
    } else {
        fs::permissions(opt, fs::perms(0555), fs::perm_options::replace);
        r = Install();
        fs::permissions(opt, fs::perms::owner_all, fs::perm_options::replace);
    }
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.out.find("Installation failed: nothing was installed"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find("Successfully installed"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(opt.string()), std::string::npos) << "the error names the folder:\n" << r.err;
    EXPECT_FALSE(fs::exists(target / "Torvo"));
}

TEST_F(InstallerRun, TheInstalledTorvoStartsAgainstTheSimulatedInstrumentFromItsFolder)
{
    if (!fs::exists(kBin / "Torvo") || !fs::exists(kBin / "torvo-instrument-sim"))
        GTEST_SKIP() << "Torvo or the simulated instrument is not built";
    // A per-user install, as a person without root rights makes it.
    const Result installed = Install({"--user"});
    ASSERT_EQ(installed.code, 0) << installed.out << installed.err;
    EXPECT_TRUE(
        fs::exists(root / fs::path(home).relative_path() / ".local/share/applications/velora-torvo.desktop"));

    const std::string socket = (run / "sim.sock").string();
    const fs::path exchangeLog = dir / "exchange.log";
    fs::create_directories(dir / "storage");
    std::ofstream(dir / "sim.conf") << "register85 = 0\n";
    QProcess sim;
    sim.setProcessEnvironment(Env());
    sim.start(QString::fromStdString((target / "torvo-instrument-sim").string()),
              {"--socket", QString::fromStdString(socket), "--storage",
               QString::fromStdString((dir / "storage").string()), "--log",
               QString::fromStdString(exchangeLog.string()), "--config",
               QString::fromStdString((dir / "sim.conf").string())});
    ASSERT_TRUE(sim.waitForStarted(5000));
    for (int i = 0; i < 100 && !fs::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(socket)) << "the simulated instrument did not come up";

    // The installed program finds its USB library, language file and DGS catalogue beside itself;
    // Space on the start page opens flaw detection, which reads its set-up from the instrument.
    QProcessEnvironment env = Env();
    env.insert("TORVO_USB_SIM", QString::fromStdString(socket));
    QProcess torvo;
    torvo.setProcessEnvironment(env);
    torvo.setWorkingDirectory(QString::fromStdString(home.string()));
    torvo.start(QString::fromStdString((target / "Torvo").string()),
                {"--keys", "+1500,Space", "--key-gap", "400"});
    ASSERT_TRUE(torvo.waitForStarted(5000));
    const char* readFlawFile = "A3 4B 4D 53 45 4C 31 30 2E 69 6E 69";
    for (int i = 0; i < 400 && ReadAll(exchangeLog).find(readFlawFile) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string exchanges = ReadAll(exchangeLog);
    torvo.terminate();
    ASSERT_TRUE(torvo.waitForFinished(30000));
    sim.terminate();
    sim.waitForFinished(5000);
    EXPECT_NE(exchanges.find("49 02 =>"), std::string::npos) << "no identify\n"
                                                             << torvo.readAllStandardError().toStdString();
    EXPECT_NE(exchanges.find(readFlawFile), std::string::npos) << "the flaw screen never came up";
    EXPECT_EQ(torvo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(torvo.exitCode(), 0) << torvo.readAllStandardError().toStdString();
}

// A root install under a shared folder where another user made the programs' folder first gets
// nothing, in the session's language; nor does the install over an installation whose folder
// another user took over since, and the uninstaller they put there is never run.
TEST_F(InstallerRun, AFolderAnotherUserMayChangeGetsNothingAndTheirUninstallerNeverRuns)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user takes root";
    opt = SharedFolder("shared");
    target = opt / "velora-torvo";
    AsNobody("mkdir -m 0777 '" + target.string() + "'");
    const struct {
        const char* locale;
        std::string said;
    } languages[] = {
        {"C.UTF-8", "nothing is installed where another user could change it: the folder \"" +
                        target.string() + "\" belongs to another user (nobody)"},
        {"de_DE.UTF-8", "es wird nichts installiert, wo ein anderer Benutzer es ändern könnte: der Ordner „" +
                            target.string() + "“ gehört einem anderen Benutzer (nobody)"},
    };
    for (const auto& language : languages) {
        SCOPED_TRACE(language.locale);
        locale = language.locale;
        const Result refused = Install();
        EXPECT_EQ(refused.code, 1) << refused.out << refused.err;
        EXPECT_NE(refused.err.find(language.said), std::string::npos) << refused.err;
        struct stat st {
        };
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u) << "the folder was taken over";
        EXPECT_EQ(st.st_mode & 07777, 0777u);
        EXPECT_EQ(FilesBelow(target), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(record));
    }

    // Root's own folder there installs; once another user owns it, they may put in an uninstaller
    // of theirs, which the next install would run as root.
    locale = "C.UTF-8";
    fs::remove_all(target);
    const Result installed = Install();
    ASSERT_EQ(installed.code, 0) << installed.out << installed.err;
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    const fs::path ran = dir / "planted-uninstaller-ran";
    AsNobody("cd '" + target.string() + "' && printf '#!/bin/sh\\ntouch \"%s\"\\n' '" + ran.string() +
             "' > planted && chmod 0755 planted && mv -f planted torvo-uninstall");
    const Result again = Install();
    EXPECT_EQ(again.code, 1) << again.out << again.err;
    EXPECT_NE(again.err.find("belongs to another user (nobody)"), std::string::npos) << again.err;
    EXPECT_FALSE(fs::exists(ran)) << "the planted uninstaller ran";
    EXPECT_TRUE(fs::exists(record)) << "the earlier installation is left as it was";
}

// A user's programs' folder that another user may change through a group they share, or that
// holds a folder the user cannot look into, gets nothing: the other user could replace a program
// there, which the user's menu entry would then run as the user. Two users made for the test share
// a primary group, as A's folder's group; once B is in a group of its own, the folder is A's alone.
TEST_F(InstallerRun, AUsersFolderAnotherUserReachesThroughTheGroupOrThatHidesAFolderGetsNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making test accounts takes root";
    torvo::test::TestAccounts accounts;
    const std::string shared = accounts.AddGroup("shr");
    ASSERT_FALSE(shared.empty()) << "groupadd failed";
    const std::string a = accounts.AddUser("a"), b = accounts.AddUser("b");
    ASSERT_FALSE(a.empty() || b.empty()) << "useradd failed";
    ASSERT_TRUE(accounts.SetPrimaryGroup(a, shared) && accounts.SetPrimaryGroup(b, shared));
    const uid_t uidA = torvo::test::TestAccounts::Uid(a);
    const gid_t gidShared = torvo::test::TestAccounts::Gid(shared);

    fs::permissions(dir.Path(), fs::perms(0755), fs::perm_options::replace);
    const fs::path homeA = dir / "home-a", apps = homeA / "apps", rootA = homeA / "root";
    for (const fs::path& folder : {homeA, apps, rootA, homeA / "tmp"}) {
        fs::create_directories(folder);
        ASSERT_EQ(::chown(folder.c_str(), uidA, gidShared), 0);
    }
    fs::permissions(apps, fs::perms(0775), fs::perm_options::replace);
    const fs::path targetA = apps / "velora-torvo";
    const auto install = [&] {
        return RunAsUser(a, shared, homeA, kBin / "TorvoSetup",
                         {"--unattended", "--user", "--prefix", QString::fromStdString(apps.string()),
                          "--system-root", QString::fromStdString(rootA.string())});
    };

    const Result refused = install();
    EXPECT_EQ(refused.code, 1) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("nothing is installed where another user could change it: the folder \"" +
                               apps.string() + "\" may be changed by other users (" + b +
                               ", through its group)"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(targetA));
    EXPECT_EQ(FilesBelow(rootA), std::vector<std::string>{});

    ASSERT_TRUE(accounts.SetPrimaryGroup(b, b));
    const Result installed = install();
    ASSERT_EQ(installed.code, 0) << installed.out << installed.err;
    EXPECT_NE(installed.out.find("Successfully installed"), std::string::npos) << installed.out;

    // A folder in the programs' folder that A may not read, holding a program of another user's:
    // what it hides could be anyone's, so the next install writes nothing and runs nothing there.
    const fs::path hidden = targetA / "hidden";
    fs::create_directory(hidden);
    {
        std::ofstream(hidden / "Torvo") << "#!/bin/sh\n";
    }
    ASSERT_EQ(::chown((hidden / "Torvo").c_str(), 1 /* daemon */, 1), 0);
    ASSERT_EQ(::chown(hidden.c_str(), uidA, gidShared), 0);
    fs::permissions(hidden, fs::perms(0300), fs::perm_options::replace);
    const std::vector<std::string> before = FilesBelow(homeA);
    const Result hiddenRefused = install();
    EXPECT_EQ(hiddenRefused.code, 1) << hiddenRefused.out << hiddenRefused.err;
    EXPECT_NE(
        hiddenRefused.err.find("nothing is installed where another user could change it: cannot look at \"" +
                               hidden.string() + "\": Permission denied"),
        std::string::npos)
        << hiddenRefused.err;
    EXPECT_EQ(FilesBelow(homeA), before) << "the earlier installation is left as it was";
    fs::permissions(hidden, fs::perms(0700), fs::perm_options::replace);
}

// Root's installer reads the language from no settings file in a folder that another user may
// change (HOME left at a user's folder, as `su` without `-` does), and opens none that would hold
// it up: a FIFO under the name, of anyone's, is passed over and the install goes on.
TEST_F(InstallerRun, RootsInstallerTakesNoSettingsFromAFolderAnotherUserMayChange)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user takes root";
    fs::permissions(dir.Path(), fs::perms(0755), fs::perm_options::replace);
    const fs::path theirs = dir / "their-home";
    fs::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    const fs::path conf = theirs / ".config/Velora/Velora.conf";
    AsNobody("mkdir -p '" + conf.parent_path().string() + "' && mkfifo '" + conf.string() + "'");
    const fs::path ownConf = home / ".config/Velora/Velora.conf";
    fs::create_directories(ownConf.parent_path());
    ASSERT_EQ(::mkfifo(ownConf.c_str(), 0600), 0);

    const fs::path rootsHome = home;
    const struct {
        const char* what;
        fs::path home;
        std::function<void()> plant;
        const char* said;
    } cases[] = {
        {"a FIFO in another user's folder", theirs, [] {}, "Successfully installed"},
        {"a FIFO in root's own folder", rootsHome, [] {}, "Successfully installed"},
        {"their settings saying German", theirs,
         [&] {
             AsNobody("rm '" + conf.string() + "' && printf '[General]\\nLangName=Deutsch\\n' > '" +
                      conf.string() + "'");
         },
         "Successfully installed"},
        {"root's own settings saying German", rootsHome,
         [&] {
             fs::remove(ownConf);
             std::ofstream(ownConf) << "[General]\nLangName=Deutsch\n";
         },
         "Erfolgreich installiert"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        home = c.home;
        const Result r = Install();
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    }
    EXPECT_EQ(FilesBelow(theirs), std::vector<std::string>{".config/Velora/Velora.conf"})
        << "root left something in their folder";
}

// A programs' path longer than the system takes is refused before anything is written: no install
// record is left behind, so the next install into a usable folder is a clean one.
TEST_F(InstallerRun, AProgramsPathLongerThanTheSystemTakesWritesNothing)
{
    const fs::path usable = opt;
    // About 4,400 characters in folders of 200, each of which the system takes; most of them are
    // there already, as far as the system can reach them.
    while (opt.string().size() < 4400) {
        opt /= std::string(200, 'p');
        if (opt.string().size() < 3900)
            fs::create_directories(opt);
    }
    const Result refused = Install();
    EXPECT_EQ(refused.code, 1) << refused.out << refused.err;
    EXPECT_NE(refused.out.find("Installation failed: nothing was installed"), std::string::npos)
        << refused.out;
    EXPECT_NE(refused.err.find("nothing was installed: the path \"" + (opt / "velora-torvo").string()),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("is longer than the system takes"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(FilesBelow(root), std::vector<std::string>{});
    opt = usable;
    EXPECT_EQ(FilesBelow(opt), std::vector<std::string>{});
    const Result next = Install();
    EXPECT_EQ(next.code, 0) << next.out << next.err;
    EXPECT_NE(next.out.find("Successfully installed"), std::string::npos) << next.out;
}

// A lock file that another user made first under root's name stops the install and the removal:
// neither runs unguarded, and the installation stays as it was. So does a lock folder that another
// user may change, even one that TORVO_SETUP_LOCK_DIR names.
TEST_F(InstallerRun, ALockFileAnotherUserMadeFirstStopsTheInstallAndTheRemoval)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user takes root";
    const fs::path ownLocks = lockDir;
    lockDir = SharedFolder("locks");
    const Result sharedFolder = Install();
    EXPECT_EQ(sharedFolder.code, 1) << sharedFolder.out << sharedFolder.err;
    EXPECT_NE(sharedFolder.err.find("the lock file " + (lockDir / "torvo-setup-root.lock").string() +
                                    " is not used: the folder \"" + lockDir.string() +
                                    "\" may be changed by other users; nothing was installed"),
              std::string::npos)
        << sharedFolder.err;
    EXPECT_FALSE(fs::exists(record));
    EXPECT_FALSE(fs::exists(lockDir / "torvo-setup-root.lock"));

    lockDir = ownLocks;
    const Result installed = Install();
    ASSERT_EQ(installed.code, 0) << installed.out << installed.err;
    // Root's lock file stays between runs; another user's in its place, as if made before root's
    // (made in a shared folder, then moved into root's).
    fs::remove(lockDir / "torvo-setup-root.lock");
    AsNobody("touch '" + (dir / "locks/torvo-setup-root.lock").string() + "'");
    fs::rename(dir / "locks/torvo-setup-root.lock", lockDir / "torvo-setup-root.lock");

    locale = "de_DE.UTF-8";
    const Result refused = Install();
    EXPECT_EQ(refused.code, 1) << refused.out << refused.err;
    EXPECT_NE(refused.out.find("Installation fehlgeschlagen: Es wurde nichts installiert"), std::string::npos)
        << refused.out;
    EXPECT_NE(refused.err.find("die Sperrdatei " + (lockDir / "torvo-setup-root.lock").string() +
                               " wird nicht verwendet: sie gehört einem anderen Benutzer (nobody); es wurde "
                               "nichts installiert"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out.find("Erfolgreich deinstalliert"), std::string::npos)
        << "the earlier one was removed";

    const struct {
        const char* locale;
        const char* said;
    } removals[] = {
        {"C.UTF-8", "it belongs to another user (nobody); nothing was removed, since a second install or "
                    "removal at the same time could not be held off"},
        {"de_DE.UTF-8",
         "sie gehört einem anderen Benutzer (nobody); es wurde nichts entfernt, da eine "
         "gleichzeitige zweite Installation oder Deinstallation nicht verhindert werden konnte"},
    };
    for (const auto& removal : removals) {
        SCOPED_TRACE(removal.locale);
        locale = removal.locale;
        const Result notRemoved = Run((target / "torvo-uninstall").string(), {"--unattended"});
        EXPECT_EQ(notRemoved.code, 1) << notRemoved.out << notRemoved.err;
        EXPECT_NE(notRemoved.err.find(removal.said), std::string::npos) << notRemoved.err;
        EXPECT_TRUE(fs::exists(target / "Torvo"));
        EXPECT_TRUE(fs::exists(record));
    }
}

// A file that another user put first under the name of a user's lock in a shared folder such as
// /var/tmp stops neither that user's install nor their removal: the lock lies in a folder that only
// the user may create files in.
TEST_F(InstallerRun, ALockFilePlantedInASharedFolderStopsNoOtherUsersInstall)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user takes root";
    fs::permissions(dir.Path(), fs::perms(0755), fs::perm_options::replace);
    const fs::path theirs = dir / "nobody";
    const fs::path theirHome = theirs / "home", theirOpt = theirs / "opt", theirRoot = theirs / "root";
    for (const fs::path& folder : {theirs, theirHome, theirOpt, theirRoot, theirs / "tmp"}) {
        fs::create_directories(folder);
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    const fs::path planted = "/var/tmp/torvo-setup-nobody.lock";
    struct Planted {
        fs::path path;
        bool here = false;
        ~Planted()
        {
            if (here)
                fs::remove(path);
        }
    } plant{planted};
    if (!fs::exists(planted)) {
        const int fd = ::open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
        plant.here = true;
    }
    struct stat st {
    };
    ASSERT_EQ(::lstat(planted.c_str(), &st), 0);
    ASSERT_NE(st.st_uid, 65534u) << "nobody's own file lies there; it would stop nothing";

    // `whileRunning` sees the run started and what it has said so far.
    const auto asNobody = [&](const fs::path& program, QStringList args,
                              const std::function<void(QProcess&, QByteArray&)>& whileRunning = {}) {
        QProcessEnvironment env = Env();
        env.insert("HOME", QString::fromStdString(theirHome.string()));
        env.insert("TMPDIR", QString::fromStdString((theirs / "tmp").string()));
        for (const char* name :
             {"TORVO_SETUP_LOCK_DIR", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "USER", "LOGNAME"})
            env.remove(name);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("setpriv", QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                       QString::fromStdString(program.string())}
                               << args);
        Result r;
        QByteArray out;
        if (p.waitForStarted(10000) && whileRunning)
            whileRunning(p, out);
        if (p.waitForFinished(180000)) {
            r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
            r.out = (out + p.readAllStandardOutput()).toStdString();
            r.err = p.readAllStandardError().toStdString();
        } else {
            p.kill();
            p.waitForFinished();
        }
        return r;
    };
    const Result installed = asNobody(
        kBin / "TorvoSetup", {"--unattended", "--prefix", QString::fromStdString(theirOpt.string()),
                              "--system-root", QString::fromStdString(theirRoot.string()), "--user"});
    EXPECT_EQ(installed.code, 0) << installed.out << installed.err;
    EXPECT_NE(installed.out.find("Successfully installed"), std::string::npos) << installed.out;
    // The lock went into the user's private cache folder, since nobody here has no runtime folder.
    if (fs::exists("/run/user/65534"))
        GTEST_SKIP() << "nobody has a runtime folder here; its lock lies there";
    const fs::path lockFolder = theirHome / ".cache/torvo-setup";
    const fs::path lockFile = lockFolder / "torvo-setup-nobody.lock";
    ASSERT_EQ(::lstat(lockFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    ASSERT_EQ(::lstat(lockFolder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // A second run of the user finds the same lock: while another run holds it, the removal waits.
    const int held = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const Result removed = asNobody(
        theirOpt / "velora-torvo/torvo-uninstall", {"--unattended"}, [&](QProcess& p, QByteArray& out) {
            const char* waitText = "Waiting for another install or removal...";
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!out.contains(waitText) && p.state() == QProcess::Running &&
                   std::chrono::steady_clock::now() < deadline) {
                p.waitForReadyRead(200);
                out += p.readAllStandardOutput();
            }
            EXPECT_TRUE(out.contains(waitText)) << out.toStdString();
            EXPECT_TRUE(fs::exists(theirOpt / "velora-torvo/Torvo")) << "it went on while the lock was held";
            ::close(held);
        });
    EXPECT_EQ(removed.code, 0) << removed.out << removed.err;
    EXPECT_FALSE(fs::exists(theirOpt / "velora-torvo/Torvo"));
    ASSERT_EQ(::lstat(planted.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0) << "the planted file was written";
}

// An unattended install whose output no one reads any more (`| head -1`) installs to the end and
// exits as a clean install does, its working folder gone; so does the install over it, which runs
// the earlier installation's uninstaller into the same closed pipe.
TEST_F(InstallerRun, AClosedOutputPipeNeitherStopsNorSpoilsTheInstall)
{
    // Installers unpack into /var/tmp, whatever TMPDIR says; other runs may be there at the time.
    const auto workingFolders = [] {
        std::set<fs::path> folders;
        std::error_code ec;
        for (fs::directory_iterator it("/var/tmp", ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().rfind("TorvoSetup-", 0) == 0)
                folders.insert(it->path());
        return folders;
    };
    for (const char* which : {"first", "over it"}) {
        SCOPED_TRACE(which);
        const std::set<fs::path> before = workingFolders();
        const Result r = Install({"--system"}, true);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(fs::exists(record));
        EXPECT_TRUE(fs::exists(target / "torvo-uninstall"));
        // A new working folder that no running installer holds locked is one left behind.
        for (const fs::path& folder : workingFolders()) {
            if (before.count(folder))
                continue;
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0)
                continue;
            EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << folder << " was left behind";
            ::close(fd);
        }
    }
}

} // namespace
