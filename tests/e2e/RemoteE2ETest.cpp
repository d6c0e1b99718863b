// The remote control of the running program: a peer drives Torvo (offscreen) against the simulated
// instrument process over TCP, and the instrument's exchange log shows what reached it.
#include "ProgramRun.h"
#include "platform/qt/QtSettingsStore.h"
#include "shell/RemoteProtocol.h"
#include "support/RemoteFakes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using remote_test::Frame;
using remote_test::Message;
using remote_test::U16;
using remote_test::U32;

namespace
{

using namespace e2e;

// A port nobody listens on right now, so that this program does not meet another copy under test.
quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class RemoteRun : public ProgramRun
{
  protected:
    void SetUp() override
    {
        ProgramRun::SetUp();
        if (IsSkipped())
            return;
        port = FreePort();
        torvo::QtSettingsStore store(
            QString::fromStdString((tmp / "config" / "Velora" / "Velora.conf").string()));
        ASSERT_TRUE(store.SetInt("Remote", "Port", port));
        ASSERT_TRUE(store.Sync());
    }
    void TearDown() override
    {
        Stop(torvo);
        ProgramRun::TearDown();
    }
    void StartBoth()
    {
        StartSim();
        StartTorvo(torvo);
    }
    // Connects the peer, trying while the program starts up.
    bool Connect()
    {
        QObject::connect(&peer, &QTcpSocket::readyRead, [this] {
            const QByteArray b = peer.readAll();
            received.insert(received.end(), b.begin(), b.end());
        });
        return WaitUntil(
            [&] {
                if (peer.state() == QAbstractSocket::ConnectedState)
                    return true;
                if (peer.state() == QAbstractSocket::UnconnectedState)
                    peer.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
                return false;
            },
            30000);
    }
    void Send(const std::vector<uint8_t>& bytes)
    {
        peer.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        // The waits below may block without an event loop; the bytes must be on the wire first.
        peer.waitForBytesWritten(5000);
    }
    std::vector<Message> Messages() const { return remote_test::SplitFrames(received); }
    bool WaitMessages(size_t n, int ms = 20000)
    {
        return WaitUntil([&] { return Messages().size() >= n; }, ms);
    }

    quint16 port = 0;
    QProcess torvo;
    QTcpSocket peer;
    std::vector<uint8_t> received;
};

} // namespace

TEST_F(RemoteRun, PeerSwitchesToThicknessAndEndsTheProgramWithPowerOff)
{
    StartBoth();
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(Connect()) << "the program did not accept a peer";
    ASSERT_TRUE(WaitMessages(1));
    EXPECT_EQ(Messages()[0], (Message{remote::kModeReport, U16(remote::kModeOther)}));

    Send(Frame(remote::kGetVersion));
    Send(Frame(remote::kSwitchMode, U16(remote::kModeThicknessMeas)));
    ASSERT_TRUE(WaitMessages(3)) << "no reply to the version request and the switch";
    EXPECT_EQ(Messages()[1], (Message{remote::kVersion, U32(remote::kProgramVersion)}));
    EXPECT_EQ(Messages()[2], (Message{remote::kModeReport, U16(remote::kModeThicknessMeas)}));
    // The thickness set-up was looked for on the instrument when the model was built.
    EXPECT_NE(ExchangeLog().find("4B 4D 53 45 4C 32 30 2E 69 6E 69"), std::string::npos);

    // Back to the start page, then the end with power-off.
    Send(Frame(remote::kSwitchMode, U16(remote::kModeOther)));
    ASSERT_TRUE(WaitMessages(4));
    EXPECT_EQ(Messages()[3], (Message{remote::kModeReport, U16(remote::kModeOther)}));
    Send(Frame(remote::kExit, U32(1)));
    ASSERT_TRUE(torvo.waitForFinished(30000)) << "the program did not end";
    EXPECT_EQ(torvo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(torvo.exitCode(), 0) << torvo.readAllStandardError().toStdString();
    EXPECT_NE(ExchangeLog().find("46 02 =>"), std::string::npos) << "the instrument was not powered off";
}

TEST_F(RemoteRun, ExitWithoutPowerOffLeavesTheInstrumentOn)
{
    StartBoth();
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(WaitMessages(1));
    Send(Frame(remote::kExit, U32(0)));
    ASSERT_TRUE(torvo.waitForFinished(30000));
    EXPECT_EQ(torvo.exitCode(), 0);
    EXPECT_EQ(ExchangeLog().find("46 02 =>"), std::string::npos);
}

namespace
{

std::vector<Message> OfCommand(const std::vector<Message>& all, uint32_t command)
{
    std::vector<Message> out;
    for (const Message& m : all)
        if (m.command == command)
            out.push_back(m);
    return out;
}

} // namespace

TEST_F(RemoteRun, StreamsFramesAndHandsBackASetUpThatLoadsAgain)
{
    StartBoth();
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(WaitMessages(1));
    Send(Frame(remote::kSwitchMode, U16(remote::kModeFlaw)));
    ASSERT_TRUE(WaitUntil([&] { return OfCommand(Messages(), remote::kModeReport).size() >= 2; }, 20000));
    EXPECT_EQ(OfCommand(Messages(), remote::kModeReport)[1].payload, U16(remote::kModeFlaw));

    // Streaming: whole 748-byte frames at the screen's tick rate, ten a second.
    Send(Frame(remote::kStreaming, U32(1)));
    ASSERT_TRUE(WaitUntil([&] { return OfCommand(Messages(), remote::kAScanFrame).size() >= 5; }, 10000))
        << "no stream of A-scan frames";
    Send(Frame(remote::kStreaming, U32(0)));
    for (const Message& m : OfCommand(Messages(), remote::kAScanFrame))
        EXPECT_EQ(m.payload.size(), remote::kAScanFrameSize);

    // The set-up handed out is the full record, and loading it back answers with the summary.
    Send(Frame(remote::kGetSetup));
    ASSERT_TRUE(WaitUntil([&] { return !OfCommand(Messages(), remote::kSetupRecord).empty(); }, 10000));
    const std::vector<uint8_t> record = OfCommand(Messages(), remote::kSetupRecord)[0].payload;
    ASSERT_EQ(record.size(), remote::kSetupSizeWithComment);
    Send(Frame(remote::kLoadSetup, record));
    ASSERT_TRUE(WaitUntil([&] { return !OfCommand(Messages(), remote::kSettingsSummary).empty(); }, 10000))
        << "the record was not loaded";
    EXPECT_TRUE(OfCommand(Messages(), remote::kSetupRefused).empty());
    EXPECT_EQ(OfCommand(Messages(), remote::kSettingsSummary)[0].payload.size(), remote::kSummarySize);

    Send(Frame(remote::kExit, U32(0)));
    ASSERT_TRUE(torvo.waitForFinished(30000));
    EXPECT_EQ(torvo.exitCode(), 0);
}
