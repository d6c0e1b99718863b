// scripts/run on a fresh clone: it builds the program it is asked to run. The script runs from a
// copy of the scripts folder whose install step does nothing and whose build step makes each target
// it is given as a small program that notes that it ran.
#include "E2ESupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <QRegularExpression>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

void WriteScript(const fs::path& path, const std::string& text)
{
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

// A clone of the repository whose install step does nothing and whose build step makes each target
// it is given as a small program that notes that it ran.
fs::path FreshClone(const fs::path& tmp, const fs::path& source)
{
    const fs::path repo = tmp / "clone";
    fs::create_directories(repo / "scripts");
    fs::copy_file(source / "scripts" / "run", repo / "scripts" / "run");
    WriteScript(repo / "scripts" / "install-deps", "#!/bin/sh\nexit 0\n");
    WriteScript(repo / "scripts" / "build",
                "#!/bin/sh\ndir=$1; shift\nmkdir -p \"$dir/bin\"\nfor target; do\n"
                "  printf '#!/bin/sh\\necho %s \"$@\" >> \"%s\"\\n' \"$target\" \"$PWD/ran\" "
                "> \"$dir/bin/$target\"\n  chmod +x \"$dir/bin/$target\"\ndone\n");
    return repo;
}

TEST(RunScript, BuildsTheProgramItRunsFromAFreshClone)
{
    e2e::EnsureApp();
    const fs::path source = fs::path(e2e::EnvOr("TORVO_SOURCE_DIR", "."));
    if (!fs::exists(source / "scripts" / "run"))
        GTEST_SKIP() << "scripts/run is not there";
    struct Case {
        QStringList arguments;
        const char* program;
    } cases[] = {
        {{"--usb"}, "Torvo"},
        {{"--usb", "viewer"}, "TorvoViewer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        torvo::test::TempDir tmp;
        const fs::path repo = FreshClone(tmp.Path(), source);

        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        run.setProcessEnvironment(env);
        run.start("bash", QStringList{QString::fromStdString((repo / "scripts" / "run").string())}
                              << c.arguments << "--extra");
        ASSERT_TRUE(run.waitForStarted(10000));
        ASSERT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        EXPECT_EQ(e2e::ReadAll(repo / "ran"), std::string(c.program) + " --extra\n");
    }
}

// At its end the script looks for the viewers it started, several times; a program started per
// running process made that take half a minute on a busy machine. The look is one pass of the
// shell's own: no program runs for it, and it finds exactly the viewers of its instrument.
TEST(RunScript, FindsItsViewersWithoutAProgramPerProcess)
{
    e2e::EnsureApp();
    const fs::path source = fs::path(e2e::EnvOr("TORVO_SOURCE_DIR", "."));
    if (!fs::exists(source / "scripts" / "run"))
        GTEST_SKIP() << "scripts/run is not there";
    torvo::test::TempDir tmp;
    // Stand-ins for the viewer: a sleeping program under its name, one on this instrument and
    // one on another.
    const fs::path viewer = tmp / "TorvoViewer";
    fs::copy_file("/bin/sleep", viewer);
    const fs::path mine = tmp / "mine.sock", other = tmp / "other.sock";
    QProcess ours, theirs;
    for (auto [process, socket] : {std::pair{&ours, mine}, std::pair{&theirs, other}}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TORVO_USB_SIM", QString::fromStdString(socket.string()));
        process->setProcessEnvironment(env);
        process->start(QString::fromStdString(viewer.string()), {"60"});
        ASSERT_TRUE(process->waitForStarted(10000));
    }
    // Every program the look could start notes that it ran.
    const fs::path stubs = tmp / "stubs";
    fs::create_directories(stubs);
    for (const char* name : {"cat", "tr", "grep", "ps", "pgrep", "awk", "sed", "sleep"})
        WriteScript(stubs / name,
                    "#!/bin/sh\necho " + std::string(name) + " >> \"" + (tmp / "ran").string() + "\"\n");
    QProcess look;
    look.start("bash",
               {"-c", QString::fromStdString(
                          "eval \"$(sed -n '/^own_processes() {/,/^}/p;/^viewers_here() {/,/^}/p' \"" +
                          (source / "scripts" / "run").string() + "\")\"\nsocket=" + mine.string() +
                          "\nPATH=" + stubs.string() + "\nviewers_here\n")});
    ASSERT_TRUE(look.waitForFinished(60000));
    EXPECT_EQ(look.readAllStandardOutput().toStdString(), std::to_string(ours.processId()) + "\n");
    EXPECT_FALSE(fs::exists(tmp / "ran")) << e2e::ReadAll(tmp / "ran");
    for (QProcess* process : {&ours, &theirs}) {
        process->kill();
        process->waitForFinished(10000);
    }
}

// Ctrl-C ends the program at once, and the script must not keep the prompt back afterwards: it
// looks for the viewers it started once, among the user's own processes only. A viewer of another
// user on the same instrument socket is neither looked into nor ended, nor is one of the same user
// that this run did not start (another run's).
TEST(RunScript, CtrlCLooksForItsViewersOnceAndOnlyAmongTheUsersOwn)
{
    e2e::EnsureApp();
    const fs::path source = fs::path(e2e::EnvOr("TORVO_SOURCE_DIR", "."));
    const fs::path sim =
        fs::absolute(fs::path(e2e::EnvOr("TORVO_BIN_DIR", "build/bin")) / "torvo-instrument-sim");
    if (!fs::exists(source / "scripts" / "run") || !fs::exists(sim))
        GTEST_SKIP() << "scripts/run or the simulated instrument is not there";
    torvo::test::TempDir tmp;
    const fs::path repo = FreshClone(tmp.Path(), source);
    // The real simulated instrument, and a program that runs until Ctrl-C ends it.
    fs::create_directories(repo / "build" / "bin");
    WriteScript(repo / "build" / "bin" / "torvo-instrument-sim",
                "#!/bin/sh\nexec " + sim.string() + " \"$@\"\n");
    WriteScript(repo / "scripts" / "build", "#!/bin/sh\nexit 0\n");
    const fs::path run = tmp / "run";
    fs::create_directories(run);
    const fs::path socket = run / "torvo-instrument-sim.sock";

    // Stand-ins for viewers on this instrument: a sleeping program under the viewer's name, one of
    // this user and, when the test may start one, one of another user.
    const fs::path shared = tmp / "shared";
    fs::create_directories(shared);
    fs::permissions(tmp.Path(), fs::perms(0755));
    fs::permissions(shared, fs::perms(0755));
    fs::copy_file("/bin/sleep", shared / "TorvoViewer");
    // The run's own viewer, as one that started itself again: Torvo starts it, outside the
    // terminal's process group, so that only the script's own ending reaches it.
    const fs::path ownViewer = tmp / "own-viewer";
    WriteScript(repo / "build" / "bin" / "Torvo", "#!/bin/sh\nsetsid " + (shared / "TorvoViewer").string() +
                                                      " 600 &\necho $! > " + ownViewer.string() +
                                                      "\nexec sleep 600\n");
    QProcessEnvironment viewerEnv = QProcessEnvironment::systemEnvironment();
    viewerEnv.insert("TORVO_USB_SIM", QString::fromStdString(socket.string()));
    QProcess ours, theirs;
    ours.setProcessEnvironment(viewerEnv);
    theirs.setProcessEnvironment(viewerEnv);
    const bool otherUser = ::geteuid() == 0;
    if (otherUser)
        theirs.setChildProcessModifier([] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(127);
        });
    for (QProcess* viewer : {&ours, &theirs}) {
        if (viewer == &theirs && !otherUser)
            continue;
        viewer->start(QString::fromStdString((shared / "TorvoViewer").string()), {"600"});
        ASSERT_TRUE(viewer->waitForStarted(10000));
    }

    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(run.string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((tmp / "data").string()));
    script.setProcessEnvironment(env);
    // Its own process group, as a terminal's foreground job: Ctrl-C reaches every program in it.
    script.setChildProcessModifier([] { ::setpgid(0, 0); });
    script.start("bash", {"-x", QString::fromStdString((repo / "scripts" / "run").string())});
    ASSERT_TRUE(script.waitForStarted(10000));
    const pid_t group = static_cast<pid_t>(script.processId());
    const std::unique_ptr<void, std::function<void(void*)>> endAll(&script, [&](void*) {
        ::kill(-group, SIGKILL);
        for (QProcess* p : {&script, &ours, &theirs}) {
            p->kill();
            p->waitForFinished(10000);
        }
    });
    // Ctrl-C once the program runs.
    QByteArray trace;
    const QByteArray program = QByteArray("+ ") + (repo / "build" / "bin" / "Torvo").c_str();
    for (int i = 0; i < 600 && !trace.contains(program); ++i) {
        script.waitForReadyRead(100);
        trace += script.readAllStandardError();
    }
    ASSERT_TRUE(trace.contains(program)) << trace.toStdString();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(-group, SIGINT);
    ASSERT_TRUE(script.waitForFinished(60000));
    trace += script.readAllStandardError();

    const qsizetype looks = QString::fromLocal8Bit(trace).count(
        QRegularExpression(QStringLiteral("^\\++ viewers_here$"), QRegularExpression::MultilineOption));
    EXPECT_EQ(looks, 1) << "looks for the viewers after Ctrl-C";
    std::string pid;
    std::ifstream(ownViewer) >> pid;
    ASSERT_FALSE(pid.empty());
    const auto gone = [&] {
        std::string stat;
        std::getline(std::ifstream("/proc/" + pid + "/stat"), stat);
        return stat.empty() || stat.find(") Z") != std::string::npos;
    };
    for (int i = 0; i < 100 && !gone(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(gone()) << "the script left its viewer running";
    ::kill(std::stoi(pid), SIGKILL);
    EXPECT_FALSE(ours.waitForFinished(500)) << "a viewer this run did not start was ended";
    if (otherUser) {
        EXPECT_FALSE(theirs.waitForFinished(500)) << "another user's viewer was ended";
    }
}

// Whether a simulated instrument answers on `socket`.
bool Answers(const fs::path& socket)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0)
        ::close(fd);
    return connected;
}

// A second scripts/run (Torvo, or the viewer) while the first runs: it used to remove the first
// one's socket, start a second instrument on the same files and remove the socket again at its end,
// so the first program lost its instrument. Now the second uses the first one's instrument, ends
// none of the first one's programs, and the first goes on with its instrument until Ctrl-C.
TEST(RunScript, ASecondRunUsesTheFirstOnesInstrumentAndTheFirstGoesOn)
{
    e2e::EnsureApp();
    const fs::path source = fs::path(e2e::EnvOr("TORVO_SOURCE_DIR", "."));
    const fs::path sim =
        fs::absolute(fs::path(e2e::EnvOr("TORVO_BIN_DIR", "build/bin")) / "torvo-instrument-sim");
    if (!fs::exists(source / "scripts" / "run") || !fs::exists(sim))
        GTEST_SKIP() << "scripts/run or the simulated instrument is not there";
    torvo::test::TempDir tmp;
    const fs::path repo = FreshClone(tmp.Path(), source);
    const fs::path bin = repo / "build" / "bin";
    fs::create_directories(bin);
    WriteScript(bin / "torvo-instrument-sim", "#!/bin/sh\nexec " + sim.string() + " \"$@\"\n");
    // The viewer: a sleeping program under its name, as the script looks for it by name. Torvo notes
    // the instrument it was given, and the mark of a run on another run's instrument.
    fs::copy_file("/bin/sleep", bin / "TorvoViewer");
    WriteScript(bin / "Torvo", "#!/bin/sh\necho \"$TORVO_USB_SIM ${TORVO_RUN_MARK:+marked}\" >> \"" +
                                   (tmp / "torvo-ran").string() + "\"\nexec sleep \"$1\"\n");
    WriteScript(repo / "scripts" / "build", "#!/bin/sh\nexit 0\n");
    const fs::path run = tmp / "run";
    fs::create_directories(run);
    const fs::path socket = run / "torvo-instrument-sim.sock";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("TORVO_USB_SIM");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(run.string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((tmp / "data").string()));
    const QString script = QString::fromStdString((repo / "scripts" / "run").string());

    // The first: the viewer, until Ctrl-C.
    QProcess first;
    first.setProcessEnvironment(env);
    first.setChildProcessModifier([] { ::setpgid(0, 0); });
    first.start("bash", {script, "viewer", "600"});
    ASSERT_TRUE(first.waitForStarted(10000));
    const pid_t group = static_cast<pid_t>(first.processId());
    const std::unique_ptr<void, std::function<void(void*)>> endAll(&first, [&](void*) {
        ::kill(-group, SIGKILL);
        first.kill();
        first.waitForFinished(10000);
    });
    QByteArray said;
    for (int i = 0; i < 600 && !said.contains("run: simulated instrument on"); ++i) {
        first.waitForReadyRead(100);
        said += first.readAllStandardOutput();
    }
    ASSERT_TRUE(said.contains("run: simulated instrument on " + QByteArray(socket.c_str())))
        << said.toStdString();
    for (int i = 0; i < 100 && !Answers(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(Answers(socket));

    // Second runs, each to its end: Torvo, the viewer, and two at the same moment.
    const QStringList seconds[] = {{"1"}, {"viewer", "1"}};
    for (int round = 0; round < 2; ++round) {
        std::vector<std::unique_ptr<QProcess>> runs;
        for (const QStringList& arguments : seconds) {
            if (round == 0 && &arguments != &seconds[0])
                continue;
            auto second = std::make_unique<QProcess>();
            second->setProcessEnvironment(env);
            second->start("bash", QStringList{script} << arguments);
            ASSERT_TRUE(second->waitForStarted(10000));
            runs.push_back(std::move(second));
        }
        for (auto& second : runs) {
            ASSERT_TRUE(second->waitForFinished(60000));
            EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
            EXPECT_TRUE(second->readAllStandardOutput().contains(
                "the simulated instrument of another run, on " + QByteArray(socket.c_str())));
        }
        EXPECT_EQ(first.state(), QProcess::Running);
        EXPECT_TRUE(Answers(socket)) << "the first run's instrument is gone";
    }
    EXPECT_EQ(e2e::ReadAll(tmp / "torvo-ran"), socket.string() + " marked\n" + socket.string() + " marked\n");

    // The first goes on to its Ctrl-C, then stops its instrument.
    ::kill(-group, SIGINT);
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_FALSE(Answers(socket));
    EXPECT_FALSE(fs::exists(socket));
}

// Two runs of the viewer on one instrument, each in a terminal of its own. Ctrl-C on the run that
// started the instrument used to end the other run's viewer too, and stop the instrument under it.
// Now each run ends only its own viewer, and the instrument stays for as long as a run uses it:
// the last run to end stops it, whichever run started it.
TEST(RunScript, EachRunEndsOnlyItsOwnViewerAndTheLastStopsTheInstrument)
{
    e2e::EnsureApp();
    const fs::path source = fs::path(e2e::EnvOr("TORVO_SOURCE_DIR", "."));
    const fs::path sim =
        fs::absolute(fs::path(e2e::EnvOr("TORVO_BIN_DIR", "build/bin")) / "torvo-instrument-sim");
    if (!fs::exists(source / "scripts" / "run") || !fs::exists(sim))
        GTEST_SKIP() << "scripts/run or the simulated instrument is not there";
    torvo::test::TempDir tmp;
    const fs::path repo = FreshClone(tmp.Path(), source);
    const fs::path bin = repo / "build" / "bin";
    fs::create_directories(bin);
    WriteScript(bin / "torvo-instrument-sim", "#!/bin/sh\nexec " + sim.string() + " \"$@\"\n");
    fs::copy_file("/bin/sleep", bin / "TorvoViewer");
    WriteScript(repo / "scripts" / "build", "#!/bin/sh\nexit 0\n");
    const fs::path run = tmp / "run";
    fs::create_directories(run);
    const fs::path socket = run / "torvo-instrument-sim.sock";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("TORVO_USB_SIM");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(run.string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((tmp / "data").string()));
    QProcess first, second, third;
    std::vector<pid_t> groups;
    const std::unique_ptr<void, std::function<void(void*)>> endAll(&first, [&](void*) {
        for (const pid_t group : groups)
            ::kill(-group, SIGKILL);
        for (QProcess* p : {&first, &second, &third}) {
            p->kill();
            p->waitForFinished(10000);
        }
    });
    // Each until Ctrl-C, in a process group of its own as a terminal's foreground job.
    const auto start = [&](QProcess& script, const QByteArray& says) {
        script.setProcessEnvironment(env);
        script.setChildProcessModifier([] { ::setpgid(0, 0); });
        script.start("bash", {QString::fromStdString((repo / "scripts" / "run").string()), "viewer", "600"});
        if (!script.waitForStarted(10000))
            return QByteArray("(not started)");
        groups.push_back(static_cast<pid_t>(script.processId()));
        QByteArray said;
        for (int i = 0; i < 600 && !said.contains(says); ++i) {
            script.waitForReadyRead(100);
            said += script.readAllStandardOutput();
        }
        return said;
    };
    const QByteArray own = "run: simulated instrument on " + QByteArray(socket.c_str());
    const QByteArray shared = "the simulated instrument of another run, on " + QByteArray(socket.c_str());
    ASSERT_TRUE(start(first, own).contains(own));
    ASSERT_TRUE(start(second, shared).contains(shared));
    std::this_thread::sleep_for(std::chrono::seconds(1)); // both viewers run

    // The first run ends; the second one's viewer and the instrument go on.
    ::kill(-groups[0], SIGINT);
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_TRUE(first.readAllStandardOutput().contains("stays for another run that uses it"));
    EXPECT_FALSE(second.waitForFinished(1000))
        << "the first run ended the second one's viewer (status " << second.exitCode() << ")";
    EXPECT_TRUE(Answers(socket)) << "the first run stopped the instrument the second uses";

    // The second, the last to use it, stops it.
    ::kill(-groups[1], SIGINT);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_FALSE(second.readAllStandardOutput().contains("stays for another run"));
    EXPECT_FALSE(Answers(socket));
    EXPECT_FALSE(fs::exists(socket));

    // And a run after them starts an instrument of its own again.
    ASSERT_TRUE(start(third, own).contains(own));
    std::this_thread::sleep_for(std::chrono::seconds(1)); // its viewer runs
    // Killed outright with its viewer, it leaves the instrument behind; the next run uses it and,
    // the last to end, stops it.
    ::kill(-groups[2], SIGKILL);
    ASSERT_TRUE(third.waitForFinished(60000));
    ASSERT_TRUE(Answers(socket));
    QProcess fourth;
    fourth.setProcessEnvironment(env);
    fourth.start("bash", {QString::fromStdString((repo / "scripts" / "run").string()), "viewer", "1"});
    ASSERT_TRUE(fourth.waitForFinished(60000));
    EXPECT_TRUE(fourth.readAllStandardOutput().contains(shared));
    EXPECT_FALSE(Answers(socket)) << "the instrument a killed run left is still there";
    EXPECT_FALSE(fs::exists(socket));
}

} // namespace
