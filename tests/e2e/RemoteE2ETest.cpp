// The remote control of the running program: a peer drives Torvo (offscreen) against the simulated
// instrument process over TCP, and the instrument's exchange log shows what reached it.
#include "ProgramRun.h"
#include "VirtualDisplay.h"
#include "platform/qt/QtSettingsStore.h"
#include "shell/RemoteProtocol.h"
#include "support/RemoteFakes.h"
#include "support/TestAccounts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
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
    // Torvo on the X display `display` (the simulated instrument is started apart).
    void StartTorvoOn(const QString& display)
    {
        QProcessEnvironment env = Env();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", display);
        // The X keyboard library hands strndup strings without an end, which the strict check takes
        // for an overrun; it is not this program's.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":strict_string_checks=0");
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
        if (!reading)
            QObject::connect(&peer, &QTcpSocket::readyRead, [this] {
                const QByteArray b = peer.readAll();
                received.insert(received.end(), b.begin(), b.end());
            });
        reading = true;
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
    bool reading = false; // what the peer receives goes to `received`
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
        // Until it has worked through what the last one sent, it does not know that one has gone
        // (its end is shut behind the data) and closes a next one as a second peer: ask again.
        ASSERT_TRUE(WaitUntil(
            [&] {
                received.clear();
                peer.abort();
                if (!Connect())
                    return false;
                Send(Frame(remote::kGetVersion));
                WaitUntil(
                    [&] {
                        return !OfCommand(Messages(), remote::kVersion).empty() ||
                               peer.state() != QAbstractSocket::ConnectedState;
                    },
                    60000);
                return !OfCommand(Messages(), remote::kVersion).empty();
            },
            90000));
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
    StartTorvoOn(display.name);
    if (HasFatalFailure())
        return;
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

namespace
{

// What a program of user nobody saw, as it reports it back.
struct NobodySaw {
    int error = 0;       // errno of the step that failed, 0 when none did
    int received = 0;    // bytes the program sent it
    bool closed = false; // the program closed the connection
    int closedAfterMs = -1;
};

int64_t NowMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Runs `body` in a child process that has become user nobody (group nogroup, no other groups) and
// returns what it reports. The child only makes system calls: this process has threads.
template <class Body> NobodySaw AsNobody(Body body, int ms)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return {errno};
    const pid_t child = ::fork();
    if (child == 0) {
        NobodySaw saw;
        if (!torvo::test::BecomeAccount(65534, 65534))
            saw.error = -1;
        else
            saw = body();
        if (::write(pipeFds[1], &saw, sizeof saw) != ssize_t(sizeof saw))
            ::_exit(1);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    NobodySaw saw;
    saw.error = -2;
    pollfd p{pipeFds[0], POLLIN, 0};
    if (child > 0 && ::poll(&p, 1, ms + 10000) == 1 &&
        ::read(pipeFds[0], &saw, sizeof saw) != ssize_t(sizeof saw))
        saw.error = -3;
    ::close(pipeFds[0]);
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return saw;
}

// As nobody: connects to the port (trying for up to `ms` while the program comes up), sends
// `frame`, and reads until the program closes the connection or `ms` have passed.
NobodySaw ConnectAsNobody(quint16 port, const std::vector<uint8_t>& frame, int ms)
{
    return AsNobody(
        [port, frame = frame.data(), size = frame.size(), ms] {
            NobodySaw saw;
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const int64_t end = NowMs() + ms;
            int fd = -1;
            for (;;) {
                fd = int(::syscall(SYS_socket, AF_INET, SOCK_STREAM, 0));
                if (fd < 0 || ::syscall(SYS_connect, fd, &address, sizeof address) == 0)
                    break;
                saw.error = errno;
                ::close(fd);
                fd = -1;
                if (NowMs() > end)
                    return saw;
                const timespec pause{0, 50 * 1000 * 1000};
                ::nanosleep(&pause, nullptr);
            }
            if (fd < 0)
                return saw;
            saw.error = 0;
            const int64_t connected = NowMs();
            ::syscall(SYS_sendto, fd, frame, size, MSG_NOSIGNAL, nullptr, 0);
            char buffer[4096];
            while (NowMs() < end) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                const ssize_t n = ::syscall(SYS_recvfrom, fd, buffer, sizeof buffer, 0, nullptr, nullptr);
                if (n <= 0) {
                    saw.closed = true;
                    saw.closedAfterMs = int(NowMs() - connected);
                    break;
                }
                saw.received += int(n);
            }
            ::close(fd);
            return saw;
        },
        ms);
}

// An address and port as a socket call takes it: "127.0.0.1", "::1", "0.0.0.0" or "::".
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t size = 0;
    int family = AF_INET;
};

SocketAddress AddressOf(const char* text, quint16 port)
{
    SocketAddress a;
    if (std::strchr(text, ':')) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(a.storage);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        ::inet_pton(AF_INET6, text, &v6.sin6_addr);
        a.size = sizeof v6;
        a.family = AF_INET6;
    } else {
        auto& v4 = reinterpret_cast<sockaddr_in&>(a.storage);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        ::inet_pton(AF_INET, text, &v4.sin_addr);
        a.size = sizeof v4;
    }
    return a;
}

// As nobody: binds (with SO_REUSEADDR) to `address` and listens, again and again every 2 ms for
// `ms`; the error of the last try, 0 when one of them got the port.
NobodySaw BindAsNobody(const SocketAddress& address, int ms)
{
    return AsNobody(
        [address, ms] {
            NobodySaw saw;
            const int64_t end = NowMs() + ms;
            do {
                const int fd = int(::syscall(SYS_socket, address.family, SOCK_STREAM, 0));
                const int one = 1;
                if (fd >= 0 &&
                    ::syscall(SYS_setsockopt, fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
                    ::syscall(SYS_bind, fd, &address.storage, address.size) == 0 &&
                    ::syscall(SYS_listen, fd, 5) == 0) {
                    saw.error = 0;
                    ::close(fd);
                    return saw;
                }
                saw.error = errno;
                if (fd >= 0)
                    ::close(fd);
                const timespec pause{0, 2 * 1000 * 1000};
                ::nanosleep(&pause, nullptr);
            } while (NowMs() < end);
            return saw;
        },
        ms);
}

// As nobody: `times` connections to the port, each sending `bytes` and closing at once, so that
// its socket is left without an owner; `received` counts the connections made.
NobodySaw SendAndCloseAsNobody(quint16 port, const std::vector<uint8_t>& bytes, int times)
{
    return AsNobody(
        [port, data = bytes.data(), size = bytes.size(), times] {
            NobodySaw saw;
            const SocketAddress address = AddressOf("127.0.0.1", port);
            for (int i = 0; i < times; ++i) {
                const int fd = int(::syscall(SYS_socket, AF_INET, SOCK_STREAM, 0));
                if (fd < 0 || ::syscall(SYS_connect, fd, &address.storage, address.size) != 0) {
                    saw.error = errno;
                    if (fd >= 0)
                        ::close(fd);
                    continue;
                }
                ::syscall(SYS_sendto, fd, data, size, MSG_NOSIGNAL, nullptr, 0);
                ::close(fd);
                ++saw.received;
            }
            return saw;
        },
        10000);
}

bool IsRoot()
{
    return ::geteuid() == 0;
}

} // namespace

// A program of another local account is closed at once and named on standard error, whatever it
// sends (here the end of the program with the instrument switched off), on a loopback listener and
// on one for every interface, before the operator's own peer is connected and while it is; the
// operator's peer is served as before.
TEST_F(RemoteRun, AProgramOfAnotherAccountIsRefusedAndNamedWhileTheOperatorsOwnIsServed)
{
    if (!IsRoot())
        GTEST_SKIP() << "acting as user nobody needs root";
    StartSim("register85 = 0\n");
    if (IsSkipped() || HasFatalFailure())
        return;
    for (const char* listen : {"127.0.0.1", "0.0.0.0"}) {
        SCOPED_TRACE(listen);
        SetRemoteSetting("ListenAddress", listen);
        errors.clear();
        received.clear();
        torvo.setProgram(QString::fromStdString(BinDir() + "/Torvo"));
        torvo.setProcessEnvironment(Env());
        torvo.start();
        ASSERT_TRUE(torvo.waitForStarted(5000));

        const NobodySaw alone = ConnectAsNobody(port, Frame(remote::kExit, U32(1)), 30000);
        ASSERT_EQ(alone.error, 0) << std::strerror(alone.error);
        EXPECT_TRUE(alone.closed) << "nobody's connection was kept";
        EXPECT_EQ(alone.received, 0) << "nobody was answered";
        EXPECT_LT(alone.closedAfterMs, 5000);
        ASSERT_TRUE(WaitUntil(
            [&] { return ErrorText().find("runs as nobody (uid 65534)") != std::string::npos; }, 5000))
            << ErrorText();
        EXPECT_NE(ErrorText().find("refused a peer from"), std::string::npos) << ErrorText();

        // The operator's own peer is served, and nobody is refused for its account while it is
        // connected, not as a second peer; within the minute that refusal is only counted.
        ASSERT_TRUE(Connect());
        ASSERT_TRUE(WaitMessages(1));
        const NobodySaw beside = ConnectAsNobody(port, Frame(remote::kShowWindow, U32(0)), 3000);
        EXPECT_EQ(beside.error, 0) << std::strerror(beside.error);
        EXPECT_TRUE(beside.closed);
        EXPECT_EQ(beside.received, 0);
        EXPECT_EQ(Count(ErrorText(), "refused a peer from"), 1u) << ErrorText();
        EXPECT_EQ(ErrorText().find("another peer is connected"), std::string::npos) << ErrorText();
        Send(Frame(remote::kGetVersion));
        ASSERT_TRUE(WaitUntil([&] { return !OfCommand(Messages(), remote::kVersion).empty(); }, 10000));
        EXPECT_EQ(peer.state(), QAbstractSocket::ConnectedState);

        Send(Frame(remote::kExit, U32(0)));
        ASSERT_TRUE(torvo.waitForFinished(30000));
        EXPECT_EQ(torvo.exitCode(), 0);
        peer.abort();
    }
    EXPECT_EQ(ExchangeLog().find("46 02 =>"), std::string::npos) << "nobody switched the instrument off";
}

// A program of another account that sends its commands and closes its end at once leaves a socket
// that no process holds any more, which the system lists as root's: that is no owner, and nothing
// it sent is carried out, on a quiet machine and when Torvo was stopped meanwhile, so that all it
// finds are closed ends. Standard error tells the first refusal and counts the rest.
TEST_F(RemoteRun, CommandsOfAnotherAccountThatClosedAtOnceAreNeverCarriedOut)
{
    if (!IsRoot())
        GTEST_SKIP() << "acting as user nobody needs root";
    StartBoth("register85 = 0\n");
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(Connect()) << "the program did not accept a peer";
    ASSERT_TRUE(WaitMessages(1));
    peer.abort();
    received.clear();

    // The flaw screen and the end with the instrument switched off.
    std::vector<uint8_t> commands = Frame(remote::kSwitchMode, U16(remote::kModeFlaw));
    const std::vector<uint8_t> exit = Frame(remote::kExit, U32(1));
    commands.insert(commands.end(), exit.begin(), exit.end());
    constexpr int kTimes = 20;
    const NobodySaw quiet = SendAndCloseAsNobody(port, commands, kTimes);
    EXPECT_EQ(quiet.received, kTimes) << std::strerror(quiet.error);
    ASSERT_TRUE(WaitUntil(
        [&] { return ErrorText().find("refused a peer from 127.0.0.1") != std::string::npos; }, 5000))
        << ErrorText();
    ASSERT_TRUE(SignalProgram(torvo, SIGSTOP));
    const NobodySaw stopped = SendAndCloseAsNobody(port, commands, kTimes);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(SignalProgram(torvo, SIGCONT));
    EXPECT_EQ(stopped.received, kTimes) << std::strerror(stopped.error);

    // The operator's peer, taken after all of them, finds the start page and a running program.
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(WaitMessages(1));
    EXPECT_EQ(Messages()[0], (Message{remote::kModeReport, U16(remote::kModeOther)}));
    Send(Frame(remote::kGetVersion));
    ASSERT_TRUE(WaitUntil([&] { return !OfCommand(Messages(), remote::kVersion).empty(); }, 10000));
    WaitUntil([] { return false; }, 2000);
    EXPECT_EQ(torvo.state(), QProcess::Running);
    for (const Message& m : OfCommand(Messages(), remote::kModeReport))
        EXPECT_EQ(m.payload, U16(remote::kModeOther));
    EXPECT_EQ(ExchangeLog().find("46 02 =>"), std::string::npos) << "nobody switched the instrument off";
    EXPECT_EQ(Count(ErrorText(), "refused a peer from"), 1u) << ErrorText();
}

// While a peer is connected the port stays the program's: another account cannot bind it (with
// SO_REUSEADDR, tried every 2 ms), and a second peer is taken and closed at once; the first one
// goes on, and once it has left the next peer is taken.
TEST_F(RemoteRun, ThePortStaysTheProgramsWhileAPeerIsConnected)
{
    if (!IsRoot())
        GTEST_SKIP() << "acting as user nobody needs root";
    StartBoth();
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(WaitMessages(1));
    // Neither loopback: a client that asks for "localhost" reaches the program whichever it tries.
    for (const char* address : {"127.0.0.1", "0.0.0.0", "::1", "::"}) {
        const NobodySaw bind = BindAsNobody(AddressOf(address, port), 3000);
        EXPECT_EQ(bind.error, EADDRINUSE)
            << address << ": " << (bind.error ? std::strerror(bind.error) : "nobody took the port");
    }

    const int second = ConnectPlain(port);
    ASSERT_GE(second, 0) << std::strerror(-second);
    std::vector<uint8_t> got;
    EXPECT_TRUE(ReadUntilClosed(second, got, 1, 5000)) << "a second peer was kept";
    EXPECT_TRUE(got.empty());
    ::close(second);
    ASSERT_TRUE(
        WaitUntil([&] { return ErrorText().find("another peer is connected") != std::string::npos; }, 5000))
        << ErrorText();

    Send(Frame(remote::kGetVersion));
    ASSERT_TRUE(WaitUntil([&] { return !OfCommand(Messages(), remote::kVersion).empty(); }, 10000));
    peer.disconnectFromHost();
    const int next = ConnectPlain(port);
    ASSERT_GE(next, 0) << std::strerror(-next);
    got.clear();
    EXPECT_FALSE(ReadUntilClosed(next, got, 10, 10000));
    ASSERT_FALSE(remote_test::SplitFrames(got).empty()) << "the next peer was not taken";
    EXPECT_EQ(remote_test::SplitFrames(got).front(), (Message{remote::kModeReport, U16(remote::kModeOther)}));
    ::close(next);
}

// A program of user nobody holds the port on either loopback when Torvo starts: standard error says
// so once, a box at the main window tells the operator that remote control is off, and once the
// port is free Torvo listens, the box goes and a peer is served.
TEST_F(RemoteRun, APortHeldAtStartIsToldOnTheScreenAndListenedOnOnceItIsFree)
{
    if (!IsRoot())
        GTEST_SKIP() << "acting as user nobody needs root";
    VirtualDisplay display;
    if (QStandardPaths::findExecutable("xdotool").isEmpty() || !display.Start())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    StartSim("register85 = 0\n");
    if (IsSkipped() || HasFatalFailure())
        return;
    for (const char* squatted : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(squatted);
        // Nobody's program holds the port until the test lets it go.
        int hold[2];
        ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);
        int ready[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        const SocketAddress held = AddressOf(squatted, port);
        std::thread squatter([&] {
            AsNobody(
                [&] {
                    NobodySaw saw;
                    ::close(hold[1]); // the test's end alone keeps the pipe open
                    const int fd = int(::syscall(SYS_socket, held.family, SOCK_STREAM, 0));
                    if (::syscall(SYS_bind, fd, &held.storage, held.size) != 0 ||
                        ::syscall(SYS_listen, fd, 5) != 0)
                        saw.error = errno;
                    const char byte = 1;
                    ::syscall(SYS_write, ready[1], &byte, 1);
                    char x;
                    ::syscall(SYS_read, hold[0], &x, 1); // until the test closes its end
                    return saw;
                },
                120000);
        });
        auto release = [&] {
            if (hold[1] >= 0)
                ::close(hold[1]);
            hold[1] = -1;
        };
        struct Cleanup {
            std::function<void()> f;
            ~Cleanup() { f(); }
        } cleanup{[&] {
            release();
            squatter.join();
            for (int f : {hold[0], ready[0], ready[1]})
                ::close(f);
            Stop(torvo);
            peer.abort();
            received.clear();
            errors.clear();
        }};
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        const int probe = ::socket(held.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::connect(probe, reinterpret_cast<const sockaddr*>(&held.storage), held.size), 0)
            << "nobody's program does not hold the port";
        ::close(probe);

        // Under a window manager, where one is installed: the box must stay above its window.
        QProcess manager;
        if (const QString openbox = QStandardPaths::findExecutable("openbox"); !openbox.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("DISPLAY", display.name);
            manager.setProcessEnvironment(env);
            manager.start(openbox, {});
            manager.waitForStarted(5000);
        }
        StartTorvoOn(display.name);
        if (HasFatalFailure())
            return;
        const std::string cannot =
            std::string("cannot listen on ") + squatted + " port " + std::to_string(port);
        ASSERT_TRUE(WaitUntil([&] { return ErrorText().find(cannot) != std::string::npos; }, 30000))
            << ErrorText();
        const QString caption = "Velora Torvo";
        auto boxUp = [&] {
            const auto all = display.Windows(caption);
            return all.size() == 2 && std::any_of(all.begin(), all.end(), [](const auto& w) {
                       return w.second.size() != QSize(640, 480);
                   });
        };
        EXPECT_TRUE(WaitUntil(boxUp, 20000)) << "no box at the main window";
        if (manager.state() == QProcess::Running) {
            // The stacking order the window manager keeps, bottom first: the main window, then its box.
            QProcess xprop;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("DISPLAY", display.name);
            xprop.setProcessEnvironment(env);
            xprop.start("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
            xprop.waitForFinished(10000);
            const QString stacking = QString::fromLatin1(xprop.readAllStandardOutput());
            QString main, box;
            for (const auto& [id, r] : display.Windows(caption))
                (r.size() == QSize(640, 480) ? main : box) = "0x" + QString::number(id.toULongLong(), 16);
            EXPECT_LT(stacking.indexOf(main), stacking.indexOf(box)) << stacking.toStdString();
            EXPECT_GE(stacking.indexOf(main), 0) << stacking.toStdString();
        }
        // Several tries later it has still said so once.
        WaitUntil([] { return false; }, 7000);
        EXPECT_EQ(Count(ErrorText(), cannot), 1u) << ErrorText();
        EXPECT_TRUE(boxUp());

        release();
        // Until then a connection could still reach nobody's listener.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return ErrorText().find("127.0.0.1 and ::1 port " + std::to_string(port) + " again") !=
                       std::string::npos;
            },
            20000))
            << ErrorText();
        ASSERT_TRUE(Connect()) << "the program did not listen once the port was free";
        ASSERT_TRUE(WaitMessages(1));
        EXPECT_EQ(Messages()[0], (Message{remote::kModeReport, U16(remote::kModeOther)}));
        EXPECT_TRUE(WaitUntil([&] { return display.Windows(caption).size() == 1; }, 10000))
            << "the box stayed";
        Stop(manager);
    }
}

// While a box is up at the PC (the one that says no instrument is connected, after a click on
// Settings) the peer's version query is answered at once; a command that changes the window waits
// for the box, and so does the version query sent after it; nobody is refused meanwhile.
TEST_F(RemoteRun, APeerIsAnsweredWhileABoxIsUpAtThePc)
{
    VirtualDisplay display;
    if (QStandardPaths::findExecutable("xdotool").isEmpty() || !display.Start())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    StartSim("register85 = 0\n");
    if (IsSkipped() || HasFatalFailure())
        return;
    StartTorvoOn(display.name);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(Connect()) << ErrorText();
    ASSERT_TRUE(WaitMessages(1));
    Send(Frame(remote::kSwitchMode, U16(remote::kModeFlaw)));
    ASSERT_TRUE(WaitUntil([&] { return OfCommand(Messages(), remote::kModeReport).size() >= 2; }, 20000));

    // The instrument goes on the flaw screen; its box is answered.
    Stop(sim);
    ASSERT_TRUE(
        WaitUntil([&] { return ErrorText().find("the instrument was lost") != std::string::npos; }, 20000))
        << ErrorText();
    const QString caption = "Velora Torvo";
    ASSERT_TRUE(WaitUntil([&] { return display.Windows(caption).size() == 2; }, 10000))
        << "no lost-instrument box";
    display.Tool({"key", "Return"});
    ASSERT_TRUE(WaitUntil([&] { return display.Windows(caption).size() == 1; }, 10000));
    QRect window;
    for (const auto& [id, r] : display.Windows(caption))
        window = r;
    ASSERT_EQ(window.size(), QSize(640, 480));

    // Settings on the start page: no instrument, and a box that waits for OK.
    const QPoint settings = window.topLeft() + QPoint(170, 380);
    display.Tool({"mousemove", QString::number(settings.x()), QString::number(settings.y()), "click", "1"});
    ASSERT_TRUE(WaitUntil([&] { return display.Windows(caption).size() == 2; }, 10000)) << "no box";

    auto versions = [&] { return OfCommand(Messages(), remote::kVersion).size(); };
    for (int i = 0; i < 3; ++i) {
        const size_t before = versions();
        Send(Frame(remote::kGetVersion));
        EXPECT_TRUE(WaitUntil([&] { return versions() > before; }, 3000)) << "the box held the version query";
    }
    if (IsRoot()) {
        const NobodySaw nobody = ConnectAsNobody(port, Frame(remote::kGetVersion), 3000);
        EXPECT_TRUE(nobody.closed);
        EXPECT_EQ(nobody.received, 0);
        EXPECT_TRUE(WaitUntil([&] { return ErrorText().find("runs as nobody") != std::string::npos; }, 5000))
            << ErrorText();
    }

    // Disabling the window concerns the box: it waits, and the query behind it with it.
    const size_t before = versions();
    Send(Frame(remote::kEnableWindow, U32(0)));
    Send(Frame(remote::kGetVersion));
    EXPECT_FALSE(WaitUntil([&] { return versions() > before; }, 2000))
        << "a command behind a held one went first";
    EXPECT_EQ(display.Windows(caption).size(), 2u);
    display.Tool({"key", "Return"});
    ASSERT_TRUE(WaitUntil([&] { return display.Windows(caption).size() == 1; }, 10000)) << "the box stayed";
    EXPECT_TRUE(WaitUntil([&] { return versions() > before; }, 5000)) << "the held commands were lost";
    Send(Frame(remote::kEnableWindow, U32(1)));
    Send(Frame(remote::kGetVersion));
    EXPECT_TRUE(WaitUntil([&] { return versions() > before + 1; }, 5000));
    EXPECT_EQ(torvo.state(), QProcess::Running);
}

// A peer that only takes the greeting and then does nothing is closed after the idle time and
// within a quarter of it, every time; a program of user nobody is closed at once meanwhile.
TEST_F(RemoteRun, AnIdlePeerIsClosedWithinTheIdleTimeAndAQuarter)
{
    constexpr int kIdleSeconds = 4;
    SetRemoteSetting("IdleSeconds", std::to_string(kIdleSeconds));
    StartBoth();
    if (IsSkipped() || HasFatalFailure())
        return;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        int fd = -1;
        ASSERT_TRUE(WaitUntil([&] { return (fd = ConnectPlain(port)) >= 0; }, 30000)) << std::strerror(-fd);
        QElapsedTimer connected;
        connected.start();
        std::vector<uint8_t> got;
        ASSERT_TRUE(ReadUntilClosed(fd, got, size_t(-1), 20000)) << "an idle peer was kept";
        const qint64 ms = connected.elapsed();
        ::close(fd);
        EXPECT_EQ(got.size(), 10u) << "more than the greeting came";
        EXPECT_GE(ms, kIdleSeconds * 1000 - 100);
        EXPECT_LE(ms, kIdleSeconds * 1250) << "closed late";
        if (i == 0 && IsRoot()) {
            const NobodySaw nobody = ConnectAsNobody(port, Frame(remote::kGetVersion), 3000);
            EXPECT_TRUE(nobody.closed);
            EXPECT_EQ(nobody.received, 0);
            EXPECT_LT(nobody.closedAfterMs, 1000);
        }
    }
    EXPECT_TRUE(WaitUntil(
        [&] {
            return Count(ErrorText(), "neither sent a command nor took what was sent to it for 4 s") == 3;
        },
        5000))
        << ErrorText();
}
