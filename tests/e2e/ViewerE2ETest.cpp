// TorvoViewer as a person starts it: offscreen, against the simulated instrument process.
#include "E2ESupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

using e2e::ReadAll;

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class ViewerRun : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        e2e::EnsureApp();
        bin = e2e::EnvOr("TORVO_BIN_DIR", "build/bin");
        for (const char* f : {"TorvoViewer", "trvViewer.vlg", "torvo-instrument-sim"})
            if (!fs::exists(fs::path(bin) / f))
                GTEST_SKIP() << f << " is not built yet";
        socket = (tmp / "run" / "sim.sock").string();
        env = e2e::ProgramEnvironment(tmp, socket);
    }
    void TearDown() override
    {
        for (QProcess* p : {&viewer, &sim}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished();
        }
    }
    void Start(QProcess& p, const std::string& program, const QStringList& args)
    {
        p.setProgram(QString::fromStdString(bin + "/" + program));
        p.setArguments(args);
        p.setProcessEnvironment(env);
        p.start();
        ASSERT_TRUE(p.waitForStarted(5000));
    }
    template <typename F> static bool WaitFor(F done, int ms = 10000)
    {
        for (int i = 0; i < ms / 50 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    }

    torvo::test::TempDir dir;
    fs::path tmp = dir.Path();
    std::string bin;
    std::string socket;
    QProcessEnvironment env;
    QProcess sim;
    QProcess viewer;
};

} // namespace

TEST_F(ViewerRun, ASecondViewerBringsTheFirstForwardAndEnds)
{
    const fs::path log = tmp / "exchange.log";
    Start(sim, "torvo-instrument-sim",
          {"--socket", QString::fromStdString(socket), "--storage",
           QString::fromStdString((tmp / "storage").string()), "--log",
           QString::fromStdString(log.string())});
    ASSERT_TRUE(WaitFor([&] { return fs::exists(socket); }));
    Start(viewer, "TorvoViewer", {});
    // The first viewer has opened the instrument and pinged it once it is up.
    ASSERT_TRUE(WaitFor([&] { return ReadAll(log).find("A0 03 B2") != std::string::npos; }))
        << viewer.readAllStandardError().toStdString();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(tmp / "run" / "TorvoViewer"); }));

    QProcess second;
    Start(second, "TorvoViewer", {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(Count(ReadAll(log), "A0 04 B1"), 1u) << "the second never looked for the instrument";
    EXPECT_EQ(viewer.state(), QProcess::Running);
}

TEST_F(ViewerRun, WithoutItsLanguageFileTheViewerSaysSoAndEnds)
{
    fs::create_directories(tmp / "alone");
    fs::copy_file(fs::path(bin) / "TorvoViewer", tmp / "alone" / "TorvoViewer");
    QProcess lone;
    lone.setProcessEnvironment(env);
    lone.start(QString::fromStdString((tmp / "alone" / "TorvoViewer").string()), {});
    ASSERT_TRUE(lone.waitForFinished(20000));
    EXPECT_EQ(lone.exitCode(), 1);
    EXPECT_TRUE(lone.readAllStandardError().contains("Language support file is missing or corrupted"));
}

// Ended by the session, the terminal or Ctrl+C, the viewer ends as on File/Exit: its settings are
// stored and it exits normally.
TEST_F(ViewerRun, SignalsEndTheViewerAsExitDoes)
{
    const fs::path conf = tmp / "config" / "Velora" / "TorvoViewer.conf";
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        fs::remove(conf);
        Start(viewer, "TorvoViewer", {});
        ASSERT_TRUE(WaitFor([&] { return fs::exists(tmp / "run" / "TorvoViewer"); }));
        ::kill(static_cast<pid_t>(viewer.processId()), signal);
        ASSERT_TRUE(viewer.waitForFinished(20000));
        EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(viewer.exitCode(), 0) << viewer.readAllStandardError().toStdString();
        EXPECT_NE(ReadAll(conf).find("Folder="), std::string::npos);
    }
}

// A flood of connections that never say anything, far more than the viewer has descriptors: the
// viewer closes them, keeps its socket, and a second viewer still only brings it forward.
TEST_F(ViewerRun, TheSingleInstanceGuardOutlastsAConnectionFlood)
{
    viewer.setChildProcessModifier([] {
        const rlimit few{64, 64};
        ::setrlimit(RLIMIT_NOFILE, &few);
    });
    Start(viewer, "TorvoViewer", {});
    const fs::path path = tmp / "run" / "TorvoViewer";
    ASSERT_TRUE(WaitFor([&] { return fs::exists(path); }));

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    std::vector<int> flood;
    for (int i = 0; i < 300; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            flood.push_back(fd);
        else
            ::close(fd); // the queue is full for now
    }
    EXPECT_GT(flood.size(), 64u);
    const auto closedByTheViewer = [](int fd) {
        char byte = 0;
        return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
    };
    EXPECT_TRUE(WaitFor([&] { return std::all_of(flood.begin(), flood.end(), closedByTheViewer); }, 30000));

    QProcess second;
    Start(second, "TorvoViewer", {});
    ASSERT_TRUE(second.waitForFinished(30000)) << "a second viewer runs beside the first";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(viewer.state(), QProcess::Running);
    EXPECT_TRUE(fs::exists(path));
    for (int fd : flood)
        ::close(fd);
}
