#pragma once
// The whole programs under test: the simulated instrument process and Torvo (offscreen), each with
// a home, configuration and runtime folder of its own under a scratch folder, found in the build's
// folders.
#include "e2e/E2ESupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace e2e
{

namespace fs = std::filesystem;

inline std::string BinDir()
{
    return EnvOr("TORVO_BIN_DIR", "build/bin");
}

inline std::string LibDir()
{
    return EnvOr("TORVO_LIB_DIR", "build/lib");
}

// Runs the event loop until `done` holds; false when `ms` passed first.
inline bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Ends a program that is still running: asked first, killed when it does not go.
inline void Stop(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

class ProgramRun : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnsureApp();
        for (const fs::path& p :
             {fs::path(BinDir()) / "Torvo", fs::path(BinDir()) / "Torvo.vlg",
              fs::path(BinDir()) / "torvo-instrument-sim", fs::path(LibDir()) / "libmpusbapi.so"})
            if (!fs::exists(p))
                GTEST_SKIP() << p << " is not built yet";
        MakeProgramFolders(tmp);
    }
    void TearDown() override { Stop(sim); }

    QProcessEnvironment Env() const
    {
        QProcessEnvironment env = ProgramEnvironment(tmp, socket);
        env.insert("XDG_DATA_HOME", QString::fromStdString((tmp / "home" / "data").string()));
        return env;
    }

    // Starts the simulated instrument process and waits for its socket; `config` holds lines of
    // its configuration file.
    void StartSim(const std::string& config = {})
    {
        sim.setProgram(QString::fromStdString(BinDir() + "/torvo-instrument-sim"));
        QStringList args = {"--socket",  QString::fromStdString(socket),
                            "--storage", QString::fromStdString((tmp / "storage").string()),
                            "--log",     QString::fromStdString(exchangeLog.string())};
        if (!config.empty()) {
            std::ofstream(tmp / "sim.conf") << config;
            args << "--config" << QString::fromStdString((tmp / "sim.conf").string());
        }
        sim.setArguments(args);
        sim.setProcessEnvironment(Env());
        sim.start();
        ASSERT_TRUE(sim.waitForStarted(5000));
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket); }, 5000))
            << "the simulated instrument did not come up";
    }

    // Starts Torvo (or `program`) with `args` in this run's folders.
    void StartTorvo(QProcess& p, const QStringList& args = {}, const std::string& program = {})
    {
        p.setProgram(QString::fromStdString(program.empty() ? BinDir() + "/Torvo" : program));
        p.setArguments(args);
        p.setProcessEnvironment(Env());
        p.start();
        ASSERT_TRUE(p.waitForStarted(5000));
    }

    // Runs Torvo in `p` with `keys` played `gapMs` apart until `done` holds for what it said on
    // standard error so far, it ended, or a minute and a half passed; then ends it by `endSignal`.
    // All it said on standard error.
    QString RunTorvoUntil(QProcess& p, const QString& keys, const std::function<bool(const QString&)>& done,
                          int endSignal = SIGTERM, const QString& gapMs = "400")
    {
        QString err;
        StartTorvo(p, {"--keys", keys, "--key-gap", gapMs});
        WaitUntil(
            [&] {
                err += QString::fromLocal8Bit(p.readAllStandardError());
                return done(err) || err.contains("no instrument link") || p.state() == QProcess::NotRunning;
            },
            90000);
        if (p.state() != QProcess::NotRunning)
            SignalProgram(p, endSignal);
        p.waitForFinished(30000);
        return err + QString::fromLocal8Bit(p.readAllStandardError());
    }

    std::string ExchangeLog() const { return ReadAll(exchangeLog); }

    torvo::test::TempDir dir;
    fs::path tmp = dir.Path();
    std::string socket = (tmp / "run" / "sim.sock").string();
    fs::path exchangeLog = tmp / "exchange.log";
    QProcess sim;
};

} // namespace e2e
