// The measurement screen in the whole program: Torvo (offscreen) against the simulated instrument
// process, watched through the A-scan mirror socket as a peer program would.
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace
{

using namespace e2e;

struct Message {
    uint32_t kind;
    uint32_t length;
};

class ScreenRun : public ProgramRun
{
  protected:
    void SetUp() override
    {
        ProgramRun::SetUp();
        if (IsSkipped())
            return;
        // Register 85 at 0: the instrument offers flaw detection.
        StartSim("register85 = 0\n");
        torvo.setProgram(QString::fromStdString(BinDir() + "/Torvo"));
        torvo.setProcessEnvironment(Env());
    }
    void TearDown() override
    {
        Stop(torvo);
        ProgramRun::TearDown();
    }

    // Connects to the program's mirror socket and subscribes.
    bool Subscribe()
    {
        const QString path = QString::fromStdString((tmp / "run" / "TorvoCopy").string());
        // A sanitizer build on a loaded machine can take many seconds to open its socket.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            peer.connectToServer(path);
            if (peer.waitForConnected(200))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (peer.state() != QLocalSocket::ConnectedState)
            return false;
        const char subscribe[4] = {1, 0, 0, 0};
        peer.write(subscribe, 4);
        return peer.waitForBytesWritten(1000);
    }
    // Messages that arrive within `ms`.
    std::vector<Message> Read(int ms)
    {
        std::vector<Message> out;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            peer.waitForReadyRead(50);
            input += peer.readAll();
            while (input.size() >= 8) {
                auto u32 = [&](int at) {
                    const auto* b = reinterpret_cast<const uint8_t*>(input.constData() + at);
                    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
                };
                const uint32_t length = u32(4);
                if (input.size() < 8 + qsizetype(length))
                    break;
                out.push_back({u32(0), length});
                input.remove(0, 8 + length);
            }
            if (peer.state() != QLocalSocket::ConnectedState)
                break;
        }
        return out;
    }
    // Whether an A-scan packet reaches the peer within about half a minute (the screen comes up
    // after the key script's pause, later on a loaded machine).
    bool AScanArrives()
    {
        for (int i = 0; i < 300; ++i)
            for (const Message& m : Read(100))
                if (m.kind == 0)
                    return true;
        return false;
    }

    QProcess torvo;
    QLocalSocket peer;
    QByteArray input;
};

TEST_F(ScreenRun, MirrorPeerGetsTheLiveAScanAtTheTickRateAndTheTeardownAtExit)
{
    torvo.setArguments({"--keys", "+1000,Space", "--key-gap", "300"});
    torvo.start();
    ASSERT_TRUE(torvo.waitForStarted(5000));
    ASSERT_TRUE(Subscribe());
    std::vector<Message> first;
    for (int i = 0; i < 40 && first.empty(); ++i)
        first = Read(250);
    if (torvo.state() == QProcess::NotRunning && torvo.readAllStandardError().contains("no instrument link"))
        GTEST_SKIP() << "Torvo was built without the instrument link";
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].kind, 1u) << "subscription accepted";
    // The screen comes up after the key; then packets flow.
    std::vector<Message> packets;
    for (int i = 0; i < 120 && packets.empty(); ++i)
        for (const Message& m : Read(250))
            if (m.kind == 0)
                packets.push_back(m);
    ASSERT_FALSE(packets.empty()) << "no A-scan packet reached the peer";
    const auto window = Read(2000);
    size_t inWindow = 0;
    for (const Message& m : window) {
        EXPECT_EQ(m.kind, 0u);
        // Flaw detection: header, n samples, then the readout (1, 2 or 6 bytes).
        EXPECT_GE(m.length, 5u + 1u);
        EXPECT_LE(m.length, 651u);
        ++inWindow;
    }
    // Ten a second, give or take a loaded machine.
    EXPECT_GE(inWindow, 8u);
    EXPECT_LE(inWindow, 22u);

    torvo.terminate();
    std::vector<Message> last = Read(5000);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back().kind, 3u) << "no teardown notice at exit";
    ASSERT_TRUE(torvo.waitForFinished(20000));
    EXPECT_EQ(torvo.exitCode(), 0);
}

TEST_F(ScreenRun, UnpluggedInstrumentReturnsToTheStartPageAndKeepsTheSavedSetUp)
{
    std::string setup;
    {
        // A first visit saves the family set-up.
        torvo.setArguments({"--keys", "+1000,Space", "--key-gap", "300"});
        torvo.start();
        ASSERT_TRUE(torvo.waitForStarted(5000));
        ASSERT_TRUE(Subscribe());
        const bool live = AScanArrives();
        if (!live && torvo.readAllStandardError().contains("no instrument link"))
            GTEST_SKIP() << "Torvo was built without the instrument link";
        ASSERT_TRUE(live);
        torvo.terminate();
        ASSERT_TRUE(torvo.waitForFinished(20000));
        setup = ReadAll(tmp / "storage" / "KMSEL10.ini");
        ASSERT_EQ(setup.size(), 890u);
        peer.abort();
    }
    torvo.start();
    ASSERT_TRUE(torvo.waitForStarted(5000));
    ASSERT_TRUE(Subscribe());
    ASSERT_TRUE(AScanArrives());
    // Unplug: the instrument process goes away.
    sim.kill();
    sim.waitForFinished(5000);
    Read(300);
    // No more packets: the screen has stopped and the start page is back.
    const auto after = Read(1500);
    for (const Message& m : after)
        EXPECT_NE(m.kind, 0u) << "packets after the instrument was lost";
    EXPECT_EQ(torvo.state(), QProcess::Running);
    torvo.terminate();
    ASSERT_TRUE(torvo.waitForFinished(20000));
    EXPECT_EQ(torvo.exitCode(), 0);
    EXPECT_EQ(ReadAll(tmp / "storage" / "KMSEL10.ini"), setup) << "the set-up changed after the loss";
}

TEST_F(ScreenRun, ClassicPanelTakesTheFlawDetectionRequestWhileItIsChosen)
{
    // The operator chose the classic panel in an earlier run.
    fs::create_directories(tmp / "config" / "Velora");
    std::ofstream(tmp / "config" / "Velora" / "Velora.conf") << "[General]\nTorvoClassic=1\n";
    torvo.setArguments({"--keys", "+1000,Space", "--key-gap", "300"});
    torvo.start();
    ASSERT_TRUE(torvo.waitForStarted(5000));
    ASSERT_TRUE(Subscribe());
    std::vector<Message> packets;
    for (int i = 0; i < 120 && packets.empty(); ++i)
        for (const Message& m : Read(250))
            if (m.kind == 0)
                packets.push_back(m);
    if (packets.empty() && torvo.readAllStandardError().contains("no instrument link"))
        GTEST_SKIP() << "Torvo was built without the instrument link";
    ASSERT_FALSE(packets.empty()) << "the classic panel sent no A-scan packet";
    torvo.terminate();
    ASSERT_TRUE(torvo.waitForFinished(20000));
    EXPECT_EQ(torvo.exitCode(), 0);
    // The choice stays for the next run, and the flaw-detection set-up was kept.
    EXPECT_NE(ReadAll(tmp / "config" / "Velora" / "Velora.conf").find("TorvoClassic=1"), std::string::npos);
    EXPECT_EQ(ReadAll(tmp / "storage" / "KMSEL10.ini").size(), 890u);
}

} // namespace
