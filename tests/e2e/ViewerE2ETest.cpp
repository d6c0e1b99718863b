// TorvoViewer as a person starts it: offscreen, against the simulated instrument process.
#include "E2ESupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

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
