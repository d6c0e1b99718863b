// TorvoViewer as a person starts it: offscreen, against the simulated instrument process.
#include "E2ESupport.h"
#include "platform/qt/QtSettingsStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
    // The viewer is up once it serves its single-instance socket: from then on it ends on a signal
    // as on File/Exit.
    bool WaitForTheViewer()
    {
        return WaitFor([&] { return fs::exists(tmp / "run" / "TorvoViewer"); }, kPatience);
    }
    // Generous: the machine may be loaded.
    static constexpr int kPatience = 60000;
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
        ASSERT_TRUE(WaitForTheViewer()) << viewer.readAllStandardError().toStdString();
        e2e::SignalProgram(viewer, signal);
        ASSERT_TRUE(viewer.waitForFinished(kPatience));
        EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(viewer.exitCode(), 0) << viewer.readAllStandardError().toStdString();
        EXPECT_NE(ReadAll(conf).find("Folder=" + (tmp / "home").string()), std::string::npos)
            << ReadAll(conf);
        EXPECT_FALSE(fs::exists(tmp / "run" / "TorvoViewer")) << "the socket stays behind";
    }
}

// A FIFO planted as the viewer's settings file neither holds the viewer up nor is written over:
// it is set aside, the viewer starts from its defaults and ends on a signal as on File/Exit.
TEST_F(ViewerRun, AFifoAsTheSettingsFileIsSetAsideAndTheViewerStillEndsOnASignal)
{
    const fs::path conf = tmp / "config" / "Velora" / "TorvoViewer.conf";
    fs::create_directories(conf.parent_path());
    ASSERT_EQ(::mkfifo(conf.c_str(), 0600), 0);
    Start(viewer, "TorvoViewer", {});
    ASSERT_TRUE(WaitForTheViewer()) << viewer.readAllStandardError().toStdString();
    e2e::SignalProgram(viewer, SIGTERM);
    ASSERT_TRUE(viewer.waitForFinished(kPatience)) << "the viewer did not end";
    EXPECT_EQ(viewer.exitCode(), 0) << viewer.readAllStandardError().toStdString();
    EXPECT_TRUE(fs::is_regular_file(conf));
    bool keptAside = false;
    for (const auto& e : fs::directory_iterator(conf.parent_path()))
        keptAside = keptAside || (e.path().filename().string().rfind("TorvoViewer.conf.damaged-", 0) == 0 &&
                                  fs::is_fifo(e.path()));
    EXPECT_TRUE(keptAside);
}

// Another program of the user's opens more connections to the viewer's socket than the viewer has
// descriptors, and holds them; then the socket file goes. The viewer keeps answering (refusing
// what it cannot serve), makes its socket again, and a second viewer still only brings it forward.
TEST_F(ViewerRun, TheSingleInstanceGuardOutlastsAConnectionFloodAndALostSocket)
{
    constexpr rlim_t kViewerFiles = 1024; // the usual limit
    constexpr size_t kFlood = 1063;
    rlimit own{};
    ::getrlimit(RLIMIT_NOFILE, &own);
    if (own.rlim_max < kFlood + 200)
        GTEST_SKIP() << "this test cannot hold " << kFlood << " connections";
    if (own.rlim_cur < kFlood + 200) {
        const rlimit raised{kFlood + 200, own.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &raised);
    }
    viewer.setChildProcessModifier([] {
        const rlimit usual{kViewerFiles, kViewerFiles};
        ::setrlimit(RLIMIT_NOFILE, &usual);
    });
    Start(viewer, "TorvoViewer", {});
    ASSERT_TRUE(WaitForTheViewer());
    const fs::path path = tmp / "run" / "TorvoViewer";

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    std::vector<int> flood;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatience);
    while (flood.size() < kFlood && std::chrono::steady_clock::now() < deadline) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            flood.push_back(fd);
            continue;
        }
        const int error = errno;
        ::close(fd);
        if (error != EAGAIN) // the socket is gone
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the queue is full for now
    }
    EXPECT_EQ(flood.size(), kFlood) << "connecting stopped: " << std::strerror(errno);
    const auto closedByTheViewer = [](int fd) {
        char byte = 0;
        return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
    };
    EXPECT_TRUE(
        WaitFor([&] { return std::all_of(flood.begin(), flood.end(), closedByTheViewer); }, kPatience))
        << "the viewer holds connections that say nothing";

    for (const bool removeTheSocket : {false, true}) {
        SCOPED_TRACE(removeTheSocket ? "socket removed" : "after the flood");
        if (removeTheSocket)
            fs::remove(path);
        QProcess second;
        Start(second, "TorvoViewer", {});
        ASSERT_TRUE(second.waitForFinished(kPatience + 30000)) << "a second viewer runs beside the first";
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        EXPECT_EQ(viewer.state(), QProcess::Running);
        EXPECT_TRUE(fs::exists(path));
    }
    for (int fd : flood)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &own);
}

// The folder shown last is shown again at the next start, found through the folder tree, also when
// its name is not UTF-8; at the end it is the folder kept for the start after.
TEST_F(ViewerRun, AFolderWhoseNameIsNotUtf8IsShownAgainAtTheNextStart)
{
    if (!fs::exists(fs::path(bin) / "libtorvopp.so"))
        GTEST_SKIP() << "libtorvopp.so is not built yet";
    const std::string odd = (tmp / "home" /
                             "zz\xff"
                             "dir")
                                .string();
    fs::create_directories(odd);
    const QString conf = QString::fromStdString((tmp / "config" / "Velora" / "TorvoViewer.conf").string());
    ASSERT_TRUE(torvo::QtSettingsStore(conf).SetString("", "Folder", odd));
    Start(viewer, "TorvoViewer", {});
    ASSERT_TRUE(WaitForTheViewer()) << viewer.readAllStandardError().toStdString();
    // The start is complete once the plug-in is loaded: the saved folder has been looked for then.
    const std::string maps = "/proc/" + std::to_string(viewer.processId()) + "/maps";
    ASSERT_TRUE(WaitFor([&] { return ReadAll(maps).find("libtorvopp.so") != std::string::npos; }, kPatience));
    e2e::SignalProgram(viewer, SIGTERM);
    ASSERT_TRUE(viewer.waitForFinished(kPatience));
    EXPECT_EQ(viewer.exitCode(), 0) << viewer.readAllStandardError().toStdString();
    EXPECT_EQ(torvo::QtSettingsStore(conf).GetString("", "Folder"), odd);
}
