// The programs against other local accounts, acted as for real: root run with a user's home and
// environment (sudo -E, su without -) among that user's links, and a user whose lock names another
// account took first.
#include "ProgramRun.h"
#include "VirtualDisplay.h"
#include "support/Shell.h"
#include "support/TempDir.h"
#include "support/TestAccounts.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTcpServer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using namespace e2e;
using torvo::test::Quote;
using torvo::test::RunAs;

// Every entry under `folder` (links not followed) with its owner and mode.
std::vector<std::string> EntriesUnder(const fs::path& folder)
{
    std::vector<std::string> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st {
        };
        if (::lstat(it->path().c_str(), &st) == 0)
            entries.push_back(it->path().string() + " uid " + std::to_string(st.st_uid) + " mode " +
                              std::to_string(st.st_mode & 07777));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

mode_t ModeOf(const fs::path& path)
{
    struct stat st {
    };
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    for (int i = 0; i < ms / 50 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
}

class OtherAccountRun : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnsureApp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "acting as other accounts needs root";
        for (const char* f : {"Torvo", "Torvo.vlg", "TorvoViewer", "trvViewer.vlg", "torvo-instrument-sim"})
            if (!fs::exists(fs::path(BinDir()) / f))
                GTEST_SKIP() << f << " is not built yet";
        ASSERT_EQ(::chmod(tmp.c_str(), 0755), 0); // the other accounts reach their folders in it
        // A shared temporary folder, as /tmp is.
        fs::create_directory(shared);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        // nobody's home, made for them as useradd does; the rest they make themselves.
        fs::create_directory(home);
        ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
        ASSERT_TRUE(
            RunAs("nobody", "cd " + Quote(home.string()) +
                                " && mkdir -p .config/Velora .cache/Velora .local/share/Velora Documents"
                                " && mkdir -m 0700 run"));
    }

    // The environment of nobody's session, HOME and XDG folders included, with `remove` left out.
    QProcessEnvironment UserEnvironment(const QStringList& remove = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", QString::fromStdString(home.string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((home / ".cache").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home / ".local/share").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((home / "run").string()));
        env.insert("TMPDIR", QString::fromStdString(shared.string()));
        env.insert("TORVO_USB_SIM", QString::fromStdString(socket));
        for (const QString& name : remove)
            env.remove(name);
        return env;
    }

    torvo::test::TempDir dir;
    fs::path tmp = dir.Path();
    fs::path shared = tmp / "tmp";
    fs::path home = tmp / "home";
    std::string socket = (tmp / "sim" / "sim.sock").string();

    // Root's simulated instrument, in a folder of root's, serving once its socket is there.
    void StartSim(QProcess& sim)
    {
        fs::create_directories(fs::path(socket).parent_path());
        sim.setProgram(QString::fromStdString(BinDir() + "/torvo-instrument-sim"));
        sim.setArguments({"--socket", QString::fromStdString(socket), "--storage",
                          QString::fromStdString((tmp / "sim" / "storage").string()), "--log",
                          QString::fromStdString((tmp / "sim" / "exchange.log").string())});
        sim.start();
        ASSERT_TRUE(sim.waitForStarted(5000));
        ASSERT_TRUE(WaitFor([&] { return fs::exists(socket); }, 10000));
    }
};

} // namespace

// Root's Torvo and viewer run with nobody's home and environment: nobody's links to root's file and
// folders lead nowhere, root's file and folders stay as they were, nothing of root's is left in
// nobody's home, and each program says once on standard error what it leaves out and why.
TEST_F(OtherAccountRun, RootWithAUsersHomeWritesNothingThereNorThroughItsLinks)
{
    // Root's own file and folders that nobody's links name.
    const fs::path rootFile = dir.Write("root/secret.conf", "root's own\n");
    ASSERT_EQ(::chmod(rootFile.c_str(), 0600), 0);
    const fs::path rootDisk = tmp / "root" / "disk";
    const fs::path rootKept = tmp / "root" / "kept";
    fs::create_directories(rootDisk);
    fs::create_directories(rootKept);
    ASSERT_EQ(::chmod(rootDisk.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(rootKept.c_str(), 0755), 0);
    ASSERT_TRUE(RunAs("nobody", "cd " + Quote(home.string()) + " && ln -s " + Quote(rootFile.string()) +
                                    " .config/Velora/Velora.conf && ln -s " + Quote(rootDisk.string()) +
                                    " .cache/Velora/TorvoDisk && ln -s " + Quote(rootKept.string()) +
                                    " .local/share/Velora/kept-setups"));
    const std::vector<std::string> before = EntriesUnder(home);
    const std::vector<std::string> rootBefore = EntriesUnder(tmp / "root");
    // What root's run leaves in root's own home (the data folder goes there) is taken away again.
    std::vector<fs::path> rootData;
    for (const char* f : {"/root/Documents/Velora Torvo Files", "/root/Velora Torvo Files"})
        if (!fs::exists(f))
            rootData.push_back(f);

    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(StartSim(sim));

    struct Program {
        const char* name;
        std::vector<std::string> said; // each once
    };
    const std::string conf = (home / ".config/Velora").string();
    const std::string why = "belongs to another user (nobody)";
    const std::vector<Program> programs = {
        {"Torvo",
         {conf + "/Velora.conf is a link that is not followed, since the folder",
          (home / ".local/share/Velora").string() + " is not used and nothing is written there"}},
        {"TorvoViewer",
         {conf + "/TorvoViewer.conf: the settings are not saved, since the folder",
          // read by the viewer and by its plug-in, said once
          conf + "/Velora.conf is a link that is not followed, since the folder",
          (home / ".cache/Velora").string() + " is not used and nothing is written there"}},
    };
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        const size_t exchanges = ReadAll(tmp / "sim" / "exchange.log").size();
        QProcess p;
        p.setProgram(QString::fromStdString(BinDir() + "/" + program.name));
        p.setProcessEnvironment(UserEnvironment());
        p.start();
        ASSERT_TRUE(p.waitForStarted(5000));
        // Up once it has spoken to the instrument; then ended as the session's end does, which
        // saves the settings.
        EXPECT_TRUE(WaitFor(
            [&] {
                return ReadAll(tmp / "sim" / "exchange.log").size() > exchanges ||
                       p.state() == QProcess::NotRunning;
            },
            60000));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        p.terminate();
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0);
        const std::string said = p.readAllStandardError().toStdString();
        for (const std::string& line : program.said) {
            EXPECT_EQ(Count(said, line), 1u) << line << "\n" << said;
        }
        EXPECT_NE(said.find(why), std::string::npos) << said;
        EXPECT_EQ(said.find("could not be saved"), std::string::npos) << said;
    }
    sim.terminate();
    sim.waitForFinished(10000);
    for (const fs::path& f : rootData)
        fs::remove_all(f);

    EXPECT_EQ(torvo::test::TempDir::Read(rootFile), "root's own\n");
    EXPECT_EQ(ModeOf(rootFile), mode_t(0600));
    EXPECT_EQ(ModeOf(rootDisk), mode_t(0755));
    EXPECT_EQ(EntriesUnder(tmp / "root"), rootBefore) << "root's folders were written through the links";
    EXPECT_EQ(EntriesUnder(home), before) << "something was made or changed in nobody's home";
}

// Another account takes first the names of the user's lock in the shared temporary folder (the
// folders and the lock file, naming a process of its own) while the user has no runtime folder:
// the user's Torvo starts all the same, its lock in a folder of the user's own.
TEST_F(OtherAccountRun, LocksAnotherAccountPlantedFirstStopNoOnesTorvo)
{
    torvo::test::TestAccount other("torvo-test-run");
    ASSERT_TRUE(other.Made());
    std::string plant = "cd " + Quote(shared.string()) + " && (sleep 120 >/dev/null 2>&1 & echo $! > pid)";
    for (const std::string folder : {"runtime-nobody", "runtime-root", "torvo-65534", "torvo-0"})
        plant += " && mkdir -m 0777 " + folder + " && printf '%s\\nTorvo\\n\\n' $(cat pid) > " + folder +
                 "/TORVOISONLYONE.lock";
    plant += " && cp torvo-0/TORVOISONLYONE.lock .";
    ASSERT_TRUE(RunAs(other.Name(), plant));

    QProcess torvo;
    torvo.setProcessEnvironment(UserEnvironment({"XDG_RUNTIME_DIR"}));
    torvo.setProgram("setpriv");
    torvo.setArguments(
        {"--reuid=65534", "--regid=65534", "--clear-groups", QString::fromStdString(BinDir() + "/Torvo")});
    torvo.start();
    ASSERT_TRUE(torvo.waitForStarted(5000));
    // Its lock and its front socket, in nobody's own cache folder: the temporary folder's names
    // are taken, and nobody has no runtime folder.
    const fs::path own = home / ".cache/Velora/run";
    EXPECT_TRUE(WaitFor(
        [&] { return fs::exists(own / "TorvoFront") || torvo.state() == QProcess::NotRunning; }, 60000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(torvo.state(), QProcess::Running) << torvo.readAllStandardError().toStdString();
    EXPECT_TRUE(fs::exists(own / "TORVOISONLYONE.lock"));
    EXPECT_EQ(ModeOf(own), mode_t(0700));
    Stop(torvo);
    const std::string said = torvo.readAllStandardError().toStdString();
    EXPECT_EQ(said.find("runs already"), std::string::npos) << said;
    RunAs(other.Name(), "kill $(cat " + Quote((shared / "pid").string()) + ")");
}

// An operator who starts root's Torvo or viewer from the desktop with a user's home sees no
// standard error: what the run leaves out there is told once in a box over the program's window,
// in the program's language, and the program goes on once it is answered. A run in a home of root's
// own shows no box.
TEST_F(OtherAccountRun, RootWithAUsersHomeShowsWhatItLeavesOutOnceInABox)
{
    VirtualDisplay display;
    if (QStandardPaths::findExecutable("xdotool").isEmpty() || !display.Start())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(StartSim(sim));
    // A home of root's own, for the run that has nothing to leave out.
    const fs::path own = tmp / "roothome";
    for (const char* f : {".config/Velora", ".cache", ".local/share", "Documents", "run"})
        fs::create_directories(own / f);
    fs::permissions(own / "run", fs::perms::owner_all);
    std::string port;
    {
        QTcpServer free;
        ASSERT_TRUE(free.listen(QHostAddress::LocalHost, 0));
        port = std::to_string(free.serverPort());
    }
    std::ofstream(own / ".config/Velora/Velora.conf") << "[Remote]\nPort=" << port << "\n";
    // Where the pictures of the boxes go, for a person to look at.
    const char* shots = std::getenv("TORVO_E2E_SCREENSHOTS");

    struct Case {
        const char* program;
        const char* caption;
        const char* language; // nobody's saved choice
        bool ownHome;
    };
    const Case cases[] = {
        {"Torvo", "Velora Torvo", "English", false},
        {"Torvo", "Velora Torvo", "Deutsch", false},
        {"TorvoViewer", "Velora Torvo Viewer", "English", false},
        {"TorvoViewer", "Velora Torvo Viewer", "Deutsch", false},
        {"Torvo", "Velora Torvo", "English", true},
        {"TorvoViewer", "Velora Torvo Viewer", "English", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.language + (c.ownHome ? " own home" : ""));
        // nobody's settings (a file of theirs, read by root's run but never written) choose the language.
        // A port of its own for the remote control: the box about a port held elsewhere is not this test's.
        const std::string settings =
            "[General]\\nLangName=" + std::string(c.language) + "\\n[Remote]\\nPort=" + port + "\\n";
        ASSERT_TRUE(RunAs("nobody", "printf '" + settings + "' > " +
                                        Quote((home / ".config/Velora/Velora.conf").string())));
        const std::vector<std::string> before = EntriesUnder(home);
        QProcessEnvironment env = UserEnvironment();
        const auto shoot = [&](const QString& what) {
            if (!shots)
                return;
            QProcess shot;
            shot.setProcessEnvironment(env);
            shot.start("import", {"-window", "root", QString("%1/%2-%3.png").arg(shots, c.program, what)});
            shot.waitForFinished(20000);
        };
        if (c.ownHome) {
            env.insert("HOME", QString::fromStdString(own.string()));
            env.insert("XDG_CONFIG_HOME", QString::fromStdString((own / ".config").string()));
            env.insert("XDG_CACHE_HOME", QString::fromStdString((own / ".cache").string()));
            env.insert("XDG_DATA_HOME", QString::fromStdString((own / ".local/share").string()));
            env.insert("XDG_RUNTIME_DIR", QString::fromStdString((own / "run").string()));
        }
        env.insert("LANG", std::string(c.language) == "Deutsch" ? "de_DE.UTF-8" : "C.UTF-8");
        env.insert("QT_QPA_PLATFORM", "xcb");
        // The X keyboard library reads past the end of a string it was handed whole.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":strict_string_checks=0");
        env.insert("DISPLAY", display.name);
        QProcess p;
        p.setProgram(QString::fromStdString(BinDir() + "/" + c.program));
        p.setProcessEnvironment(env);
        p.start();
        ASSERT_TRUE(p.waitForStarted(5000));
        const QString caption = c.caption;
        QRect window, box;
        QString windowId;
        const auto look = [&] {
            window = box = QRect();
            windowId.clear();
            std::vector<std::pair<QString, QRect>> all;
            // A window just mapped may not have its size yet.
            for (const auto& w : display.Windows(caption))
                if (!w.second.isEmpty())
                    all.push_back(w);
            for (const auto& [id, r] : all) {
                // The main window is the larger.
                if (r.width() * r.height() > window.width() * window.height()) {
                    if (!window.isEmpty())
                        box = window;
                    window = r;
                    windowId = id;
                } else {
                    box = r;
                }
            }
            return all.size();
        };
        if (c.ownHome) {
            ASSERT_TRUE(WaitUntil([&] { return look() >= 1 || p.state() == QProcess::NotRunning; }, 60000));
            WaitUntil([] { return false; }, 3000);
            shoot("own-home");
            EXPECT_EQ(look(), 1u) << "a box in a run with a home of root's own";
            Stop(p);
            const std::string said = p.readAllStandardError().toStdString();
            EXPECT_EQ(said.find("is not used"), std::string::npos) << said;
            EXPECT_EQ(said.find("not saved"), std::string::npos) << said;
            continue;
        }
        ASSERT_TRUE(WaitUntil([&] { return look() == 2 || p.state() == QProcess::NotRunning; }, 60000))
            << "no box over the window\n"
            << p.readAllStandardError().toStdString();
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        EXPECT_TRUE(window.intersects(box)) << "the box is not over the program's window";
        WaitUntil([] { return false; }, 1000); // drawn
        shoot(c.language);
        // OK lies in the box's lower right corner.
        const QPoint ok(box.right() - 50, box.bottom() - 22);
        display.Tool({"mousemove", QString::number(ok.x()), QString::number(ok.y()), "click", "1"});
        EXPECT_TRUE(WaitUntil([&] { return look() == 1; }, 10000))
            << "the click on OK did not answer the box";
        // The program goes on, with its window, and shows the box no more.
        WaitUntil([] { return false; }, 2000);
        EXPECT_EQ(p.state(), QProcess::Running);
        EXPECT_EQ(look(), 1u);
        p.terminate();
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0);
        const std::string said = p.readAllStandardError().toStdString();
        EXPECT_EQ(Count(said, (home / ".config/Velora/Velora.conf").string() +
                                  ": the settings are read but not saved"),
                  1u)
            << said;
        EXPECT_EQ(EntriesUnder(home), before) << "something was made or changed in nobody's home";
    }
    Stop(sim);
    for (const char* f : {"/root/Documents/Velora Torvo Files", "/root/Velora Torvo Files"})
        if (fs::exists(f) && fs::is_empty(f))
            fs::remove(f);
}
