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
#include <QRect>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

std::vector<Message> OfCommand(const std::vector<Message>& all, uint32_t command)
{
    std::vector<Message> out;
    for (const Message& m : all)
        if (m.command == command)
            out.push_back(m);
    return out;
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
        SetRemoteSetting("Port", std::to_string(port));
    }
    // A setting of the "Remote" group, for the program started next.
    void SetRemoteSetting(const std::string& name, const std::string& value)
    {
        torvo::QtSettingsStore store(
            QString::fromStdString((tmp / "config" / "Velora" / "Velora.conf").string()));
        ASSERT_TRUE(store.SetString("Remote", name, value));
        ASSERT_TRUE(store.Sync());
    }
    // What the program has said on standard error so far.
    const std::string& ErrorText()
    {
        errors += torvo.readAllStandardError().toStdString();
        return errors;
    }
    void TearDown() override
    {
        Stop(torvo);
        ProgramRun::TearDown();
    }
    // `config` holds lines of the simulated instrument's configuration file.
    void StartBoth(const std::string& config = {})
    {
        StartSim(config);
        if (HasFatalFailure())
            return;
        // Freed memory goes back to use at once, so that resident memory shows what is held.
        QProcessEnvironment env = Env();
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":quarantine_size_mb=0");
        torvo.setProgram(QString::fromStdString(BinDir() + "/Torvo"));
        torvo.setProcessEnvironment(env);
        torvo.start();
        ASSERT_TRUE(torvo.waitForStarted(5000));
    }
    // Both programs, the peer connected, and the program on the flaw screen.
    void OpenFlawScreen(const std::string& config = "register85 = 0\n")
    {
        StartBoth(config);
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(Connect()) << "the program did not accept a peer";
        ASSERT_TRUE(WaitMessages(1));
        Send(Frame(remote::kSwitchMode, U16(remote::kModeFlaw)));
        ASSERT_TRUE(WaitUntil([&] { return OfCommand(Messages(), remote::kModeReport).size() >= 2; }, 20000));
        ASSERT_EQ(OfCommand(Messages(), remote::kModeReport)[1].payload, U16(remote::kModeFlaw));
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
    std::string errors;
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

TEST_F(RemoteRun, StreamsFramesAndHandsBackASetUpThatLoadsAgain)
{
    OpenFlawScreen({});
    if (IsSkipped() || HasFatalFailure())
        return;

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

namespace
{

// Resident memory of a process, in kB; 0 when it cannot be read.
long ResidentKb(qint64 pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

} // namespace

TEST_F(RemoteRun, HideThenShowKeepsTheProgramAndItsPageAndTheSetUpIsStoredAtTheEnd)
{
    OpenFlawScreen();
    if (IsSkipped() || HasFatalFailure())
        return;
    Send(Frame(remote::kShowWindow, U32(0)));
    EXPECT_FALSE(torvo.waitForFinished(1500)) << "hiding the window ended the program";
    Send(Frame(remote::kShowWindow, U32(1)));
    // Still on the flaw screen: the summary needs its model.
    Send(Frame(remote::kGetSummary));
    ASSERT_TRUE(WaitUntil([&] { return !OfCommand(Messages(), remote::kSettingsSummary).empty(); }, 10000))
        << "the page was not kept";

    // Hidden again, the peer leaves: the program goes on and takes the next peer.
    Send(Frame(remote::kShowWindow, U32(0)));
    Send(Frame(remote::kGetVersion));
    ASSERT_TRUE(WaitUntil([&] { return !OfCommand(Messages(), remote::kVersion).empty(); }, 10000));
    peer.disconnectFromHost();
    EXPECT_FALSE(torvo.waitForFinished(1000)) << "the program ended with the peer";
    received.clear();
    ASSERT_TRUE(Connect()) << "no next peer was taken";
    ASSERT_TRUE(WaitMessages(1));
    EXPECT_EQ(Messages()[0], (Message{remote::kModeReport, U16(remote::kModeFlaw)}));

    Send(Frame(remote::kExit, U32(0)));
    ASSERT_TRUE(torvo.waitForFinished(30000));
    EXPECT_EQ(torvo.exitCode(), 0);
    EXPECT_EQ(fs::file_size(tmp / "storage" / "KMSEL10.ini"), 890u) << "the flaw set-up was not stored";
}

// A peer that hides the window to show the A-scan in its own view, locks it, holds the trace or
// switches the mode behind the hidden window still finds the screen measuring, in every state on
// the way and after it.
TEST_F(RemoteRun, TheScreenGoesOnMeasuringWhateverThePeerDoesToTheWindow)
{
    OpenFlawScreen();
    if (IsSkipped() || HasFatalFailure())
        return;
    Send(Frame(remote::kStreaming, U32(1)));
    auto framesGoOn = [&] {
        const size_t before = OfCommand(Messages(), remote::kAScanFrame).size();
        return WaitUntil([&] { return OfCommand(Messages(), remote::kAScanFrame).size() >= before + 5; },
                         15000);
    };
    ASSERT_TRUE(framesGoOn()) << "no stream of A-scan frames to start with";

    struct Step {
        std::vector<uint8_t> frame;
        bool measuring = true; // the flaw screen is shown after it
    };
    const Step hide{Frame(remote::kShowWindow, U32(0))};
    const Step show{Frame(remote::kShowWindow, U32(1))};
    const Step toStart{Frame(remote::kSwitchMode, U16(remote::kModeOther)), false};
    const Step toFlaw{Frame(remote::kSwitchMode, U16(remote::kModeFlaw))};
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"hidden, then shown", {hide, show}},
        {"hidden and shown twice", {hide, show, hide, show}},
        {"disabled, then enabled",
         {{Frame(remote::kEnableWindow, U32(0))}, {Frame(remote::kEnableWindow, U32(1))}}},
        {"held, then live", {{Frame(remote::kSetRunState, U16(1))}, {Frame(remote::kSetRunState, U16(0))}}},
        {"hidden, to the start page and back, shown", {hide, toStart, toFlaw, show}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            Send(c.steps[i].frame);
            if (c.steps[i].measuring) {
                EXPECT_TRUE(framesGoOn()) << "the screen stopped after step " << i + 1;
            }
        }
    }

    // Leaving the screen still stores its set-up.
    const size_t reports = OfCommand(Messages(), remote::kModeReport).size();
    Send(toStart.frame);
    ASSERT_TRUE(
        WaitUntil([&] { return OfCommand(Messages(), remote::kModeReport).size() > reports; }, 20000));
    EXPECT_EQ(OfCommand(Messages(), remote::kModeReport).back().payload, U16(remote::kModeOther));
    EXPECT_EQ(fs::file_size(tmp / "storage" / "KMSEL10.ini"), 890u) << "the flaw set-up was not stored";
}

TEST_F(RemoteRun, ABurstOfPipelinedModeSwitchesKeepsMemoryBoundedAndThePeerAnswered)
{
    StartBoth("register85 = 0\n");
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(WaitMessages(1));
    auto switchAndWait = [&](uint16_t code) {
        const size_t reports = OfCommand(Messages(), remote::kModeReport).size();
        Send(Frame(remote::kSwitchMode, U16(code)));
        return WaitUntil([&] { return OfCommand(Messages(), remote::kModeReport).size() > reports; }, 20000);
    };
    // A first visit to each page settles what the program keeps for the rest of its run.
    for (uint16_t code : {remote::kModeFlaw, remote::kModeOther, remote::kModeFlaw, remote::kModeOther})
        ASSERT_TRUE(switchAndWait(code));
    const long start = ResidentKb(torvo.processId());
    ASSERT_GT(start, 0);

    std::vector<uint8_t> burst;
    for (int i = 0; i < 2000; ++i) {
        const auto frame =
            Frame(remote::kSwitchMode, U16(i % 2 == 0 ? remote::kModeFlaw : remote::kModeOther));
        burst.insert(burst.end(), frame.begin(), frame.end());
    }
    // Pages that are really built, one after the other, with a command between the switches.
    for (int i = 0; i < 10; ++i)
        for (uint16_t code : {remote::kModeFlaw, remote::kModeOther}) {
            const auto a = Frame(remote::kSwitchMode, U16(code));
            const auto b = Frame(remote::kGetVersion);
            burst.insert(burst.end(), a.begin(), a.end());
            burst.insert(burst.end(), b.begin(), b.end());
        }
    Send(burst);
    ASSERT_TRUE(WaitUntil([&] { return OfCommand(Messages(), remote::kVersion).size() >= 20; }, 120000))
        << "the program stopped answering";
    const long end = ResidentKb(torvo.processId());
    EXPECT_LT(end - start, 8 * 1024) << "resident memory grew from " << start << " kB to " << end << " kB";

    // The next peer is answered.
    peer.disconnectFromHost();
    received.clear();
    ASSERT_TRUE(Connect());
    Send(Frame(remote::kGetVersion));
    EXPECT_TRUE(WaitUntil([&] { return !OfCommand(Messages(), remote::kVersion).empty(); }, 10000));
}

namespace
{

// A peer on a plain socket that writes `frames` over and over for `seconds`, as fast as the program
// takes them, and reads (and drops) what comes back when `reads`. Meanwhile `sample` runs every
// 100 ms on the calling thread. Ends early when the program closes the connection.
void FloodPort(quint16 port, const std::vector<uint8_t>& frames, bool reads, int seconds,
               const std::function<void()>& sample)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = false;
    for (int i = 0; i < 300 && !connected; ++i) {
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (!connected)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(connected) << std::strerror(errno);
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        std::vector<uint8_t> chunk;
        while (chunk.size() < 64 * 1024)
            chunk.insert(chunk.end(), frames.begin(), frames.end());
        size_t at = 0;
        std::vector<uint8_t> sink(64 * 1024);
        while (!stop) {
            pollfd p{fd, short(POLLOUT | (reads ? POLLIN : 0)), 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            if (p.revents & (POLLERR | POLLHUP))
                return;
            if ((p.revents & POLLIN) && ::recv(fd, sink.data(), sink.size(), MSG_DONTWAIT) == 0)
                return;
            if (p.revents & POLLOUT) {
                const ssize_t n =
                    ::send(fd, chunk.data() + at, chunk.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                    return;
                if (n > 0)
                    at = (at + size_t(n)) % chunk.size();
            }
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        sample();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    sample();
    stop = true;
    flood.join();
    ::close(fd);
}

} // namespace

// A local peer floods the port: what the program takes in and sends out stays bounded while the
// peer keeps at it, whether it reads the replies or not, and is given back when it leaves.
TEST_F(RemoteRun, AFloodOfFramesKeepsMemoryBoundedAndIsGivenBackWhenThePeerLeaves)
{
    StartBoth("register85 = 0\n");
    if (IsSkipped() || HasFatalFailure())
        return;
    auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> frames;
        bool reads;
    };
    const std::vector<Case> cases = {
        {"commands without replies, never reading",
         cat({Frame(remote::kShowWindow, U32(1)), Frame(0x7777),
              Frame(0x7777, std::vector<uint8_t>(remote::kMaxPayload, 0x55))}),
         false},
        {"mode switches, never reading",
         cat({Frame(remote::kSwitchMode, U16(remote::kModeFlaw)),
              Frame(remote::kSwitchMode, U16(remote::kModeOther))}),
         false},
        {"version queries and mode switches, reading every reply",
         cat({Frame(remote::kGetVersion), Frame(remote::kSwitchMode, U16(remote::kModeOther)),
              Frame(remote::kGetVersion), Frame(remote::kSwitchMode, U16(remote::kModeFlaw))}),
         true},
    };
    // The program is up and has built both pages once before anything is measured.
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(WaitMessages(1));
    for (uint16_t code : {remote::kModeFlaw, remote::kModeOther}) {
        const size_t reports = OfCommand(Messages(), remote::kModeReport).size();
        Send(Frame(remote::kSwitchMode, U16(code)));
        ASSERT_TRUE(
            WaitUntil([&] { return OfCommand(Messages(), remote::kModeReport).size() > reports; }, 20000));
    }
    peer.disconnectFromHost();
    const long start = ResidentKb(torvo.processId());
    ASSERT_GT(start, 0);
    // Generous: the program's own pages and caches come and go; an unbounded buffer grows by
    // hundreds of megabytes in these seconds.
    constexpr long kBoundKb = 64 * 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        long peak = 0;
        FloodPort(port, c.frames, c.reads, 5, [&] { peak = std::max(peak, ResidentKb(torvo.processId())); });
        if (HasFatalFailure())
            return;
        EXPECT_LT(peak - start, kBoundKb)
            << "resident memory grew from " << start << " kB to " << peak << " kB";
        // Once the peer has gone the program answers the next one, and holds no more than before.
        received.clear();
        peer.abort();
        ASSERT_TRUE(Connect());
        Send(Frame(remote::kGetVersion));
        ASSERT_TRUE(WaitUntil([&] { return !OfCommand(Messages(), remote::kVersion).empty(); }, 60000));
        const long after = ResidentKb(torvo.processId());
        EXPECT_LT(after - start, kBoundKb / 2)
            << "after the peer left: " << after << " kB, at the start " << start << " kB";
        peer.disconnectFromHost();
        peer.abort();
    }
    EXPECT_EQ(torvo.state(), QProcess::Running);
}

TEST_F(RemoteRun, AnInstrumentThatStopsAnsweringRegisterWritesBringsTheStartPageBack)
{
    // Register writes ('C') go unanswered from some point on the flaw screen.
    OpenFlawScreen("register85 = 0\nfault = noreply command=0x43 after=300 count=0\n");
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(WaitUntil([&] { return ExchangeLog().find("=> none") != std::string::npos; }, 60000))
        << "the instrument never fell silent";
    QElapsedTimer silent;
    silent.start();
    // The summary is answered only while a measuring screen is up; the version always is. A
    // version answer with no summary before it since the last one means the start page is back.
    bool startPage = false;
    while (!startPage && silent.elapsed() < 30000) {
        const size_t seen = Messages().size();
        const size_t versions = OfCommand(Messages(), remote::kVersion).size();
        Send(Frame(remote::kGetSummary));
        Send(Frame(remote::kGetVersion));
        if (!WaitUntil([&] { return OfCommand(Messages(), remote::kVersion).size() > versions; }, 30000))
            break;
        const std::vector<Message> all = Messages();
        const std::vector<Message> fresh(all.begin() + long(seen), all.end());
        startPage = OfCommand(fresh, remote::kSettingsSummary).empty();
    }
    ASSERT_TRUE(startPage) << "the start page did not come back";
    EXPECT_LT(silent.elapsed(), 15000) << "the program waited too long on a silent instrument";
    EXPECT_EQ(torvo.state(), QProcess::Running);
}

namespace
{

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A connection from a plain socket; the descriptor, or -errno when it was refused or failed.
int ConnectPlain(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -errno;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    return fd;
}

// Reads from `fd` until `n` bytes have come or the other end has closed (or `ms` have passed);
// true when the other end closed.
bool ReadUntilClosed(int fd, std::vector<uint8_t>& into, size_t n, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    uint8_t buffer[4096];
    while (into.size() < n && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return true;
        into.insert(into.end(), buffer, buffer + got);
    }
    return false;
}

} // namespace

// A peer that only reads the A-scan stream is not idle, however long it sends nothing; once the
// stream stops, a peer that neither sends nor reads is closed after the idle time.
TEST_F(RemoteRun, APeerThatOnlyReadsTheStreamStaysAndASilentOneIsClosedAfterTheIdleTime)
{
    constexpr int kIdleSeconds = 2;
    SetRemoteSetting("IdleSeconds", std::to_string(kIdleSeconds));
    OpenFlawScreen();
    if (IsSkipped() || HasFatalFailure())
        return;
    Send(Frame(remote::kStreaming, U32(1)));
    auto frames = [&] { return OfCommand(Messages(), remote::kAScanFrame).size(); };
    ASSERT_TRUE(WaitUntil([&] { return frames() >= 5; }, 10000)) << "no stream of A-scan frames";
    // Three idle periods of reading only.
    WaitUntil([] { return false; }, 3 * kIdleSeconds * 1000);
    ASSERT_EQ(peer.state(), QAbstractSocket::ConnectedState) << ErrorText();
    const size_t before = frames();
    EXPECT_TRUE(WaitUntil([&] { return frames() >= before + 5; }, 5000)) << "the stream stopped";

    // Nothing more to read and nothing sent: idle.
    QElapsedTimer silent;
    Send(Frame(remote::kStreaming, U32(0)));
    silent.start();
    ASSERT_TRUE(WaitUntil([&] { return peer.state() == QAbstractSocket::UnconnectedState; }, 20000))
        << "a silent peer was kept";
    EXPECT_GE(silent.elapsed(), kIdleSeconds * 1000 - 200);
    EXPECT_NE(ErrorText().find("neither sent a command nor took what was sent to it"), std::string::npos)
        << ErrorText();
    EXPECT_EQ(torvo.state(), QProcess::Running);
}

// Peers that connect again the moment they see their connection end are never refused, whoever
// ended it: the program listens again before the peer can tell.
TEST_F(RemoteRun, APeerThatReconnectsTheMomentItsConnectionEndsIsTaken)
{
    StartBoth();
    if (IsSkipped() || HasFatalFailure())
        return;
    // The first one waits for the program to come up.
    int fd = -1;
    ASSERT_TRUE(WaitUntil([&] { return (fd = ConnectPlain(port)) >= 0; }, 30000)) << std::strerror(-fd);
    std::vector<uint8_t> brokenHeader(8);
    remote::WriteU32(brokenHeader.data(), remote::kLoadSetup);
    remote::WriteU32(brokenHeader.data() + 4, 0xFFFFFFF0u); // a length no frame has
    int refused = 0;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            fd = ConnectPlain(port);
            if (fd < 0) {
                ++refused;
                // Wait for the listener, so that the next rounds still count.
                ASSERT_TRUE(WaitUntil([&] { return (fd = ConnectPlain(port)) >= 0; }, 10000));
            }
        }
        std::vector<uint8_t> got;
        ASSERT_FALSE(ReadUntilClosed(fd, got, 10, 10000));
        ASSERT_EQ(remote_test::SplitFrames(got).front(),
                  (Message{remote::kModeReport, U16(remote::kModeOther)}));
        // Every other peer leaves by itself; the rest send what makes the program end the connection.
        if (i % 2 == 0)
            ::shutdown(fd, SHUT_WR);
        else
            ASSERT_EQ(::send(fd, brokenHeader.data(), brokenHeader.size(), MSG_NOSIGNAL), 8);
        ASSERT_TRUE(ReadUntilClosed(fd, got, size_t(-1), 10000)) << "the connection did not end";
        ::close(fd);
    }
    EXPECT_EQ(refused, 0) << "of 20 peers that reconnected at once";
}

// Another program may take the port while a peer is connected (nothing listens then): when the
// peer leaves, the program says once that it cannot listen, tries again every few seconds, and
// takes the next peer as soon as the port is free.
TEST_F(RemoteRun, APortTakenWhileAPeerWasConnectedIsListenedOnAgainOnceItIsFree)
{
    StartBoth();
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(WaitMessages(1));
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress(QHostAddress::LocalHost), port))
        << squatter.errorString().toStdString();
    peer.disconnectFromHost();
    const std::string cannot = "cannot listen on 127.0.0.1 port " + std::to_string(port);
    ASSERT_TRUE(WaitUntil([&] { return ErrorText().find(cannot) != std::string::npos; }, 10000))
        << ErrorText();
    // Several tries later it has still said so once.
    WaitUntil([] { return false; }, 7000);
    EXPECT_EQ(Count(ErrorText(), cannot), 1u) << ErrorText();

    squatter.close();
    received.clear();
    ASSERT_TRUE(Connect()) << "the program did not listen again";
    ASSERT_TRUE(WaitMessages(1));
    EXPECT_EQ(Messages()[0], (Message{remote::kModeReport, U16(remote::kModeOther)}));
    EXPECT_NE(ErrorText().find("port " + std::to_string(port) + " again"), std::string::npos) << ErrorText();
}

namespace
{

// An X server of this test's own, for the clicks that only a window system delivers.
class VirtualDisplay
{
  public:
    ~VirtualDisplay() { Stop(m_server); }
    // False when Xvfb is missing or no display could be had.
    bool Start()
    {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty())
            return false;
        for (int n = 140 + int(::getpid() % 60); n < 300; ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            m_server.start(xvfb, {QString(":%1").arg(n), "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
            if (!m_server.waitForStarted(5000))
                return false;
            WaitUntil([&] { return fs::exists(socket) || m_server.state() == QProcess::NotRunning; }, 10000);
            if (m_server.state() == QProcess::Running && fs::exists(socket)) {
                name = QString(":%1").arg(n);
                return true;
            }
            Stop(m_server); // another one took that number first
        }
        return false;
    }
    // Runs xdotool with `args`; its output.
    QString Tool(const QStringList& args) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", name);
        p.setProcessEnvironment(env);
        p.start("xdotool", args);
        p.waitForFinished(10000);
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }
    // The visible windows titled `title`, by id, with where they lie on the screen.
    std::vector<std::pair<QString, QRect>> Windows(const QString& title) const
    {
        std::vector<std::pair<QString, QRect>> out;
        const QStringList ids =
            Tool({"search", "--onlyvisible", "--name", "^" + title + "$"}).split('\n', Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            QRect r;
            for (const QString& line : Tool({"getwindowgeometry", "--shell", id}).split('\n')) {
                const int v = line.section('=', 1).toInt();
                if (line.startsWith("X="))
                    r.moveLeft(v);
                else if (line.startsWith("Y="))
                    r.moveTop(v);
                else if (line.startsWith("WIDTH="))
                    r.setWidth(v);
                else if (line.startsWith("HEIGHT="))
                    r.setHeight(v);
            }
            out.emplace_back(id, r);
        }
        return out;
    }

    QString name;

  private:
    QProcess m_server;
};

} // namespace

// The box that tells of a lost instrument runs no loop of its own, so a remote peer is served
// while it is up, but it takes the clicks of the window under it: a click where the box lies over
// the start page's Corrosion button opens nothing, whether the window system hands it to the box
// or to the main window; once the box is answered the same click opens the Corrosion menu.
TEST_F(RemoteRun, TheLostInstrumentBoxTakesTheClicksOverTheStartPageWhileThePeerIsServed)
{
    VirtualDisplay display;
    if (QStandardPaths::findExecutable("xdotool").isEmpty() || !display.Start())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    StartSim("register85 = 0\n");
    if (IsSkipped() || HasFatalFailure())
        return;
    QProcessEnvironment env = Env();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display.name);
    // The X keyboard library hands strndup strings without an end, which the strict check takes
    // for an overrun; it is not this program's.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":strict_string_checks=0");
    torvo.setProgram(QString::fromStdString(BinDir() + "/Torvo"));
    torvo.setProcessEnvironment(env);
    torvo.start();
    ASSERT_TRUE(torvo.waitForStarted(5000));
    ASSERT_TRUE(Connect()) << ErrorText();
    ASSERT_TRUE(WaitMessages(1));
    Send(Frame(remote::kSwitchMode, U16(remote::kModeFlaw)));
    ASSERT_TRUE(WaitUntil([&] { return OfCommand(Messages(), remote::kModeReport).size() >= 2; }, 20000));

    // The instrument is pulled out on the flaw screen and plugged in again.
    Stop(sim);
    ASSERT_TRUE(
        WaitUntil([&] { return ErrorText().find("the instrument was lost") != std::string::npos; }, 20000))
        << ErrorText();
    StartSim("register85 = 0\n");
    const QString caption = "Velora Torvo";
    QRect window, box;
    QString windowId;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto all = display.Windows(caption);
            for (const auto& [id, r] : all) {
                if (r.size() == QSize(640, 480)) {
                    windowId = id;
                    window = r;
                } else {
                    box = r;
                }
            }
            return all.size() == 2 && !windowId.isEmpty();
        },
        10000))
        << "no box over the start page";
    const QRect corrosion(window.topLeft() + QPoint(50, 180), QSize(245, 120));
    const QRect over = corrosion.intersected(box);
    ASSERT_FALSE(over.isEmpty()) << "the box does not lie over the Corrosion button";
    const QPoint at = over.center();

    // The start page takes no instrument exchange while it stands: any is the click's.
    auto settled = [&] {
        std::string before = ExchangeLog();
        return WaitUntil(
            [&] {
                WaitUntil([] { return false; }, 500);
                std::string now = ExchangeLog();
                const bool same = now == before;
                before = std::move(now);
                return same;
            },
            20000);
    };
    ASSERT_TRUE(settled());
    const std::string log = ExchangeLog();
    const QString x = QString::number(at.x()), y = QString::number(at.y());
    display.Tool({"mousemove", x, y});
    display.Tool({"click", "--window", windowId, "1"}); // to the main window under the box
    display.Tool({"click", "1"});                       // where the pointer is: to the box
    // The peer is answered with the box up, and the clicks have had their turn.
    const size_t versions = OfCommand(Messages(), remote::kVersion).size();
    Send(Frame(remote::kGetVersion));
    EXPECT_TRUE(WaitUntil([&] { return OfCommand(Messages(), remote::kVersion).size() > versions; }, 10000))
        << "the box held the program";
    WaitUntil([] { return false; }, 1500);
    EXPECT_EQ(ExchangeLog(), log) << "a click on the box reached the start page";
    EXPECT_EQ(display.Windows(caption).size(), 2u) << "the box went";

    // A click on the start page beside the box opens nothing either, and leaves the keys with the
    // box: Enter answers it.
    const QPoint beside(at.x(), (box.bottom() + corrosion.bottom()) / 2);
    ASSERT_FALSE(box.contains(beside));
    display.Tool({"mousemove", QString::number(beside.x()), QString::number(beside.y()), "click", "1"});
    WaitUntil([] { return false; }, 1500);
    EXPECT_EQ(ExchangeLog(), log) << "a click beside the box reached the start page";
    display.Tool({"key", "Return"});
    ASSERT_TRUE(WaitUntil([&] { return display.Windows(caption).size() == 1; }, 10000))
        << "Enter did not answer the box";
    // Once it has gone the same click opens the Corrosion menu.
    display.Tool({"mousemove", x, y, "click", "1"});
    EXPECT_TRUE(WaitUntil([&] { return ExchangeLog() != log; }, 10000))
        << "the click did not reach the start page";
}
