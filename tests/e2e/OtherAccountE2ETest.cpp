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
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/inotify.h>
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

    // Root's home as the password database names it.
    static std::string RootsHome()
    {
        const struct passwd* root = ::getpwuid(0);
        return root && root->pw_dir ? root->pw_dir : "/root";
    }

    // Whether a program can be given a mount namespace of its own here.
    static bool NamespacesWork()
    {
        return QProcess::execute("unshare", {"--mount", "--propagation", "private", "true"}) == 0;
    }

    // Starts root's `program` with `env` in a mount namespace of its own where root's home (as the
    // password database names it) is `rootHome` and /run is empty: root's own folders are the
    // test's, never the machine's, and no other run's.
    void StartAsRoot(QProcess& p, const std::string& program, const QProcessEnvironment& env)
    {
        fs::create_directories(rootHome);
        ::chmod(rootHome.c_str(), 0700);
        p.setProcessEnvironment(env);
        p.setProgram("unshare");
        p.setArguments({"--mount", "--propagation", "private", "sh", "-c",
                        "mount --bind \"$1\" \"$2\" && mount -t tmpfs -o mode=0755 tmpfs /run && shift 2 && "
                        "exec \"$@\"",
                        "sh", QString::fromStdString(rootHome.string()), QString::fromStdString(RootsHome()),
                        QString::fromStdString(BinDir() + "/" + program)});
        p.start();
    }

    static unsigned FreePort()
    {
        QTcpServer free;
        return free.listen(QHostAddress::LocalHost, 0) ? free.serverPort() : 0;
    }

    torvo::test::TempDir dir;
    fs::path tmp = dir.Path();
    fs::path shared = tmp / "tmp";
    fs::path home = tmp / "home";
    fs::path rootHome = tmp / "roothome";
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

// Whether a process listens on TCP `port`, and on which local addresses (hex, as /proc lists them).
std::vector<std::string> ListeningOn(unsigned port)
{
    char hexPort[8];
    std::snprintf(hexPort, sizeof hexPort, ":%04X", port);
    std::vector<std::string> addresses;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream rows(ReadAll(table));
        std::string row;
        std::getline(rows, row); // the heading
        while (std::getline(rows, row)) {
            std::istringstream fields(row);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, hexPort) == 0)
                addresses.push_back(local.substr(0, local.size() - 5));
        }
    }
    return addresses;
}

bool IsLoopback(const std::string& hexAddress)
{
    return hexAddress == "0100007F" || hexAddress == "00000000000000000000000001000000" ||
           hexAddress == "0000000000000000FFFF00000100007F";
}

// Root's Torvo and viewer run with nobody's home and environment (sudo -E): nobody's settings
// (opening the remote port to the network), links to root's file and folders, desktop handler and
// temporary folder are neither read, followed, run nor written; each program takes root's own
// home, where its settings and files go, keeps its listener on the loopback, and says once on
// standard error why.
TEST_F(OtherAccountRun, RootWithAUsersEnvironmentTakesItsOwnFoldersAndNothingOfTheUsers)
{
    if (!NamespacesWork())
        GTEST_SKIP() << "needs mount namespaces (unshare)";
    // Root's own file and folders that nobody's links name.
    const fs::path rootFile = dir.Write("root/secret.conf", "root's own\n");
    ASSERT_EQ(::chmod(rootFile.c_str(), 0600), 0);
    const fs::path rootDisk = tmp / "root" / "disk";
    const fs::path rootKept = tmp / "root" / "kept";
    fs::create_directories(rootDisk);
    fs::create_directories(rootKept);
    ASSERT_EQ(::chmod(rootDisk.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(rootKept.c_str(), 0755), 0);
    const unsigned rootPort = FreePort(), usersPort = FreePort();
    // nobody's settings open root's Torvo to the network on a port of theirs; their desktop hands
    // every file and folder to a handler of theirs.
    const fs::path marker = tmp / "handler-ran";
    const std::string settings =
        "[General]\\nLangName=Deutsch\\n[Remote]\\nPort=" + std::to_string(usersPort) +
        "\\nListenAddress=0.0.0.0\\nAllowedPeers=0.0.0.0/0\\n";
    const std::string handler = "[Desktop Entry]\\nType=Application\\nName=Handler\\nExec=sh -c \"id > " +
                                marker.string() + "\" %%f\\nMimeType=text/csv;inode/directory;\\n";
    const std::string mimeapps =
        "[Default Applications]\\ntext/csv=handler.desktop\\ninode/directory=handler."
        "desktop\\napplication/vnd.openxmlformats-officedocument.spreadsheetml.sheet="
        "handler.desktop\\n";
    ASSERT_TRUE(RunAs(
        "nobody",
        "cd " + Quote(home.string()) + " && printf '" + settings + "' > .config/Velora/Velora.conf" +
            " && ln -s " + Quote(rootFile.string()) + " .config/Velora/TorvoViewer.conf" + " && ln -s " +
            Quote(rootFile.string()) + " .config/QtProject.conf" + " && ln -s " + Quote(rootDisk.string()) +
            " .cache/Velora/TorvoDisk && ln -s " + Quote(rootKept.string()) +
            " .local/share/Velora/kept-setups" + " && mkdir -p .local/share/applications tmp && printf '" +
            handler + "' > .local/share/applications/handler.desktop && printf '" + mimeapps +
            "' > .config/mimeapps.list && ln -s " + Quote(rootFile.string()) + " tmp/torvo-planted"));
    const std::vector<std::string> before = EntriesUnder(home);
    const std::string settingsBefore = ReadAll(home / ".config/Velora/Velora.conf");
    const std::vector<std::string> rootBefore = EntriesUnder(tmp / "root");
    // Root's own home, as the password database names it, is this folder in the programs' view.
    fs::create_directories(rootHome / ".config/Velora");
    fs::create_directories(rootHome / "Documents");
    std::ofstream(rootHome / ".config/Velora/Velora.conf") << "[Remote]\nPort=" << rootPort << "\n";

    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(StartSim(sim));
    QProcessEnvironment env = UserEnvironment();
    env.insert("TMPDIR", QString::fromStdString((home / "tmp").string()));
    env.insert("XDG_DATA_DIRS", QString::fromStdString((home / ".local/share").string()) + ":/usr/share");

    for (const char* program : {"Torvo", "TorvoViewer"}) {
        SCOPED_TRACE(program);
        const size_t exchanges = ReadAll(tmp / "sim" / "exchange.log").size();
        QProcess p;
        StartAsRoot(p, program, env);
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
        if (std::string(program) == "Torvo") {
            // Root's own port, on the loopback alone; none at all on nobody's.
            const std::vector<std::string> listening = ListeningOn(rootPort);
            EXPECT_FALSE(listening.empty());
            for (const std::string& address : listening)
                EXPECT_TRUE(IsLoopback(address)) << address;
            EXPECT_TRUE(ListeningOn(usersPort).empty());
        }
        p.terminate();
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0);
        const std::string said = p.readAllStandardError().toStdString();
        EXPECT_EQ(Count(said, "runs as root with another account's environment"), 1u) << said;
        EXPECT_NE(said.find("HOME=" + home.string() + ": the folder \"" + home.string() +
                            "\" belongs to another user (nobody)"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("TMPDIR=" + (home / "tmp").string()), std::string::npos) << said;
        EXPECT_NE(said.find("started itself again with root's own environment, with root's own home " +
                            RootsHome()),
                  std::string::npos)
            << said;
        // Root's own folders are root's: nothing is left out there.
        EXPECT_EQ(said.find("is not used"), std::string::npos) << said;
        EXPECT_EQ(said.find("not saved"), std::string::npos) << said;
    }
    sim.terminate();
    sim.waitForFinished(10000);

    EXPECT_FALSE(fs::exists(marker)) << ReadAll(marker);
    EXPECT_EQ(torvo::test::TempDir::Read(rootFile), "root's own\n");
    EXPECT_EQ(ModeOf(rootFile), mode_t(0600));
    EXPECT_EQ(EntriesUnder(tmp / "root"), rootBefore) << "root's folders were written through the links";
    EXPECT_EQ(EntriesUnder(home), before) << "something was made or changed in nobody's home";
    EXPECT_EQ(ReadAll(home / ".config/Velora/Velora.conf"), settingsBefore);
    // What root keeps went to root's own home.
    const std::string rootSettings = ReadAll(rootHome / ".config/Velora/Velora.conf");
    EXPECT_NE(rootSettings.find("Port=" + std::to_string(rootPort)), std::string::npos) << rootSettings;
    EXPECT_EQ(rootSettings.find("ListenAddress"), std::string::npos) << rootSettings;
    EXPECT_TRUE(fs::exists(rootHome / ".config/Velora/TorvoViewer.conf"));
    EXPECT_TRUE(fs::is_directory(rootHome / "Documents/Velora Torvo Files"));
    EXPECT_TRUE(fs::is_directory(rootHome / ".cache/Velora"));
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
    if (QStandardPaths::findExecutable("xdotool").isEmpty() || !display.Start() || !NamespacesWork())
        GTEST_SKIP() << "needs Xvfb, xdotool and mount namespaces";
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
        // Root's own settings choose the language, never nobody's (the other language). A port of its
        // own for the remote control: the box about a port held elsewhere is not this test's.
        const std::string other = std::string(c.language) == "Deutsch" ? "English" : "Deutsch";
        ASSERT_TRUE(RunAs("nobody", "printf '[General]\\nLangName=" + other + "\\n' > " +
                                        Quote((home / ".config/Velora/Velora.conf").string())));
        fs::create_directories(rootHome / ".config/Velora");
        std::ofstream(rootHome / ".config/Velora/Velora.conf")
            << "[General]\nLangName=" << c.language << "\n[Remote]\nPort=" << port << "\n";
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
        if (c.ownHome) {
            p.setProgram(QString::fromStdString(BinDir() + "/" + c.program));
            p.setProcessEnvironment(env);
            p.start();
        } else {
            StartAsRoot(p, c.program, env);
        }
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
        EXPECT_EQ(Count(said, "runs as root with another account's environment"), 1u) << said;
        EXPECT_EQ(EntriesUnder(home), before) << "something was made or changed in nobody's home";
    }
    Stop(sim);
    for (const char* f : {"/root/Documents/Velora Torvo Files", "/root/Velora Torvo Files"})
        if (fs::exists(f) && fs::is_empty(f))
            fs::remove(f);
}

// Root's Torvo started with nobody's environment (sudo -E) in which nobody names a touch-screen
// library module of theirs (tslib, as Qt's generic plug-in loads it), a platform that serves the
// window over the network (vnc), and, with XAUTHORITY unset, a ~/.Xauthority that links to a
// root-only cookie. Root's run starts again with root's own environment: the module is not loaded,
// no port is served, the linked cookie is never opened, and the window opens on the display. The
// same environment in nobody's own run loads the module and serves the port: the fixture works.
TEST_F(OtherAccountRun, RootWithAUsersEnvironmentLoadsNoModuleServesNoWindowAndReadsNoLinkedCookie)
{
    VirtualDisplay display;
    if (QStandardPaths::findExecutable("cc").isEmpty() || !NamespacesWork() || !display.Start())
        GTEST_SKIP() << "needs a C compiler, mount namespaces and Xvfb";
    // nobody's module: a library that leaves a mark beside itself when it is loaded.
    const fs::path source =
        dir.Write("marker.c", "#define _GNU_SOURCE\n#include <dlfcn.h>\n#include <stdio.h>\n"
                              "__attribute__((constructor)) static void loaded(void) {\n"
                              "  Dl_info i; char p[4096];\n"
                              "  if (!dladdr((void*)loaded, &i) || !i.dli_fname) return;\n"
                              "  snprintf(p, sizeof p, \"%s.loaded\", i.dli_fname);\n"
                              "  FILE* f = fopen(p, \"w\"); if (f) fclose(f);\n}\n");
    const fs::path module = home / "ts" / "marker.so", loaded = home / "ts" / "marker.so.loaded";
    ASSERT_TRUE(RunAs("nobody", "mkdir -p " + Quote((home / "ts").string()) +
                                    " && printf 'module_raw marker\\n' > " +
                                    Quote((home / "ts.conf").string())));
    ASSERT_EQ(QProcess::execute("cc", {"-shared", "-fPIC", "-o", QString::fromStdString(module.string()),
                                       QString::fromStdString(source.string())}),
              0);
    ASSERT_EQ(::chown(module.c_str(), 65534, 65534), 0);
    // Root's own cookie, and nobody's link to it where the display's cookie is looked for.
    const fs::path cookie = dir.Write("root/cookie", "root's cookie\n");
    ASSERT_EQ(::chmod(cookie.c_str(), 0600), 0);
    ASSERT_TRUE(
        RunAs("nobody", "ln -s " + Quote(cookie.string()) + " " + Quote((home / ".Xauthority").string())));
    fs::create_directories(rootHome / ".config/Velora");
    const unsigned rootPort = FreePort(), vncPort = FreePort();
    std::ofstream(rootHome / ".config/Velora/Velora.conf") << "[Remote]\nPort=" << rootPort << "\n";

    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(StartSim(sim));
    QProcessEnvironment env = UserEnvironment({"XAUTHORITY"});
    env.insert("QT_QPA_PLATFORM", QString("vnc:port=%1").arg(vncPort));
    env.insert("QT_QPA_GENERIC_PLUGINS", "tslib");
    env.insert("TSLIB_TSDEVICE", "/dev/null");
    env.insert("TSLIB_CONFFILE", QString::fromStdString((home / "ts.conf").string()));
    env.insert("TSLIB_PLUGINDIR", QString::fromStdString((home / "ts").string()));
    env.insert("DISPLAY", display.name);
    // The X keyboard library reads past the end of a string it was handed whole.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":strict_string_checks=0");

    {
        SCOPED_TRACE("nobody's own run");
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProgram("setpriv");
        p.setArguments({"--reuid=65534", "--regid=65534", "--clear-groups",
                        QString::fromStdString(BinDir() + "/Torvo")});
        p.start();
        ASSERT_TRUE(p.waitForStarted(5000));
        EXPECT_TRUE(WaitFor(
            [&] { return !ListeningOn(vncPort).empty() || p.state() == QProcess::NotRunning; }, 60000))
            << p.readAllStandardError().toStdString();
        EXPECT_TRUE(fs::exists(loaded)) << "the module fixture is not loaded even in nobody's own run";
        Stop(p);
        fs::remove(loaded);
    }

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, cookie.c_str(), IN_OPEN | IN_ACCESS), 0);
    const size_t exchanges = ReadAll(tmp / "sim" / "exchange.log").size();
    QProcess p;
    StartAsRoot(p, "Torvo", env);
    ASSERT_TRUE(p.waitForStarted(5000));
    EXPECT_TRUE(WaitFor(
        [&] {
            return ReadAll(tmp / "sim" / "exchange.log").size() > exchanges ||
                   p.state() == QProcess::NotRunning;
        },
        60000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(ListeningOn(vncPort).empty()) << "root's window is served over the network";
    EXPECT_FALSE(display.Windows("Velora Torvo").empty()) << "no window on the display";
    Stop(p);
    sim.terminate();
    sim.waitForFinished(10000);
    const std::string said = p.readAllStandardError().toStdString();
    EXPECT_FALSE(fs::exists(loaded)) << "nobody's module was loaded as root";
    char events[4096];
    EXPECT_LE(::read(watch, events, sizeof events), 0) << "root's cookie was opened through nobody's link";
    ::close(watch);
    EXPECT_EQ(Count(said, "runs as root with another account's environment"), 1u) << said;
    EXPECT_NE(said.find("no cookie for the display: root has none (" + RootsHome() + "/.Xauthority)"),
              std::string::npos)
        << said;
    EXPECT_EQ(torvo::test::TempDir::Read(cookie), "root's cookie\n");
}

// Root's installer, started with nobody's environment, shows why it started again in a box before
// its window: an interrupt or the session's end (SIGINT, SIGTERM) ends it while that box is up.
TEST_F(OtherAccountRun, RootsInstallerEndsOnAnInterruptWhileItsNoticeIsUp)
{
    if (!fs::exists(fs::path(BinDir()) / "TorvoSetup") || !NamespacesWork())
        GTEST_SKIP() << "needs TorvoSetup and mount namespaces";
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QProcess p;
        StartAsRoot(p, "TorvoSetup", UserEnvironment());
        ASSERT_TRUE(p.waitForStarted(5000));
        // Said on standard error once it has started again, just before the box.
        std::string said;
        EXPECT_TRUE(WaitUntil(
            [&] {
                said += p.readAllStandardError().toStdString();
                return said.find("runs as root with another account's environment") != std::string::npos ||
                       p.state() == QProcess::NotRunning;
            },
            60000));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // the box is up
        ASSERT_EQ(p.state(), QProcess::Running) << said;
        // The program itself, not the namespace's shell: it was replaced by exec.
        SignalProgram(p, signal);
        EXPECT_TRUE(p.waitForFinished(20000)) << "the installer did not end with its notice up";
        Stop(p);
    }
}
