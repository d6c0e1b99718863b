#include "ControlsTestSupport.h"
#include "shell/CLDBReader.h"
#include "shell/ProgramContext.h"
#include "shell/RemoteState.h"
#include "support/RemoteFakes.h"
#include "support/ScopedSettings.h"
#include "support/TestLanguage.h"
#include "torvo/ui/CRemoteServer.h"

#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using controls_test::WaitUntil;
using remote_test::FakeRemoteHost;
using remote_test::Frame;
using remote_test::Message;
using remote_test::SplitFrames;
using remote_test::U16;
using remote_test::U32;

namespace
{

// A peer program on this machine, scripted by the test.
class Peer
{
  public:
    explicit Peer(quint16 port, const QHostAddress& address = QHostAddress(QHostAddress::LocalHost))
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            const QByteArray b = socket.readAll();
            bytes.insert(bytes.end(), b.begin(), b.end());
        });
        socket.connectToHost(address, port);
    }
    bool WaitConnected()
    {
        return WaitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    // The peer knows it is out when the program closes on it or refuses it.
    bool WaitClosed()
    {
        return WaitUntil([this] { return socket.state() == QAbstractSocket::UnconnectedState; });
    }
    void Send(const std::vector<uint8_t>& payload)
    {
        socket.write(reinterpret_cast<const char*>(payload.data()), qint64(payload.size()));
        socket.flush();
    }
    std::vector<Message> Messages() const { return SplitFrames(bytes); }
    bool WaitMessages(size_t n)
    {
        return WaitUntil([&] { return Messages().size() >= n; });
    }

    QTcpSocket socket;
    std::vector<uint8_t> bytes;
};

class RemoteServerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        controls_test::EnsureApp();
        window = std::make_unique<QWidget>();
        server = std::make_unique<CRemoteServer>(host, window.get(), program);
    }
    void TearDown() override
    {
        server.reset();
        window.reset();
        QCoreApplication::processEvents();
    }
    quint16 Start()
    {
        EXPECT_TRUE(server->Start(0));
        return server->ListeningPort();
    }

    torvo::test::ScopedSettings settings;
    torvo::ProgramContext program{torvo::LanguageDb(), settings.Store()};
    FakeRemoteHost host;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<CRemoteServer> server;
};

} // namespace

TEST_F(RemoteServerTest, OnePeerAtATimeAndEachIsToldTheMode)
{
    const quint16 port = Start();
    host.modeCode = 5;
    Peer first(port);
    ASSERT_TRUE(first.WaitMessages(1));
    EXPECT_EQ(first.Messages(), (std::vector<Message>{{0x1000, U16(5)}}));
    EXPECT_TRUE(server->IsConnected());
    // The port stays the program's; a second peer is taken and closed at once.
    EXPECT_TRUE(server->IsListening());
    QTcpServer squatter;
    EXPECT_FALSE(squatter.listen(QHostAddress(QHostAddress::LocalHost), port));

    Peer second(port);
    ASSERT_TRUE(second.WaitClosed());
    EXPECT_TRUE(second.bytes.empty());
    first.Send(Frame(0x100A));
    ASSERT_TRUE(first.WaitMessages(2));
    EXPECT_EQ(first.Messages()[1], (Message{0x1006, U32(remote::kProgramVersion)}));

    first.socket.disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return server->IsListening(); }));
    EXPECT_EQ(server->ListeningPort(), port);
    host.modeCode = 2;
    Peer third(port);
    ASSERT_TRUE(third.WaitMessages(1));
    EXPECT_EQ(third.Messages(), (std::vector<Message>{{0x1000, U16(2)}}));
}

// The port is held on both loopbacks, so that "localhost" leads here whichever family a client
// tries first, and a peer is served over either; "::" listens on both families at once.
TEST_F(RemoteServerTest, BothLoopbacksAreHeldAndServedAndTheIpv6WildcardTakesIpv4Too)
{
    const QHostAddress v4(QHostAddress::LocalHost), v6(QHostAddress::LocalHostIPv6);
    for (const char* listen : {"", "::"}) {
        SCOPED_TRACE(listen);
        settings.Store().SetString("Remote", "ListenAddress", listen);
        server->Stop();
        const quint16 port = Start();
        for (const QHostAddress& address : {v4, v6}) {
            QTcpServer squatter;
            EXPECT_FALSE(squatter.listen(address, port)) << address.toString().toStdString();
            Peer peer(port, address);
            ASSERT_TRUE(peer.WaitMessages(1)) << address.toString().toStdString();
            peer.socket.disconnectFromHost();
            ASSERT_TRUE(WaitUntil([&] { return !server->IsConnected(); }));
        }
    }
}

TEST_F(RemoteServerTest, RepliesAndLargeMessagesArriveWholeAndInOrder)
{
    Peer peer(Start());
    ASSERT_TRUE(peer.WaitMessages(1));
    peer.socket.setReadBufferSize(1024); // the peer takes the bytes off slowly

    std::vector<uint8_t> big(20000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i % 251);
    server->QueueMessage(0x1004, big.size(), big.data());
    // The peer's request lands while the large message may still be on its way.
    auto request = Frame(0x100A);
    peer.Send(request);
    ASSERT_TRUE(peer.WaitMessages(3));
    const auto messages = peer.Messages();
    EXPECT_EQ(messages[1], (Message{0x1004, big}));
    EXPECT_EQ(messages[2], (Message{0x1006, U32(0x00020008)}));
}

TEST_F(RemoteServerTest, PipelinedModeSwitchesComeToTheLastAndKeepTheirPlaceAmongCommands)
{
    Peer peer(Start());
    ASSERT_TRUE(peer.WaitMessages(1));
    std::vector<uint8_t> burst;
    auto add = [&](const std::vector<uint8_t>& frame) {
        burst.insert(burst.end(), frame.begin(), frame.end());
    };
    for (int i = 0; i < 500; ++i)
        add(Frame(0x1002, U16(uint16_t(i % 2 == 0 ? 0 : 5))));
    add(Frame(0x1002, U16(2)));
    add(Frame(0x1001, U32(0))); // another command carries out the switch before itself
    add(Frame(0x1002, U16(0)));
    add(Frame(0x1002, U16(4)));
    peer.Send(burst);
    ASSERT_TRUE(WaitUntil([&] { return host.log.size() >= 3; }));
    EXPECT_EQ(host.log, (std::vector<std::string>{"switch 2", "disable", "switch 4"}));
}

TEST_F(RemoteServerTest, BrokenStreamEndsTheConnectionAndTheServerListensAgain)
{
    Peer peer(Start());
    ASSERT_TRUE(peer.WaitMessages(1));
    std::vector<uint8_t> header(8);
    remote::WriteU32(header.data(), 0x1008);
    remote::WriteU32(header.data() + 4, 0xFFFFFFF0u);
    peer.Send(header);
    ASSERT_TRUE(peer.WaitClosed());
    ASSERT_TRUE(WaitUntil([&] { return server->IsListening(); }));
    EXPECT_FALSE(server->IsConnected());
}

TEST_F(RemoteServerTest, ClosingThePeerShowsAndEnablesTheWindowAgain)
{
    Peer peer(Start());
    ASSERT_TRUE(peer.WaitMessages(1));
    peer.Send(Frame(0x1003, U32(1)));
    peer.Send(Frame(0x1000, U32(0)));
    peer.Send(Frame(0x1001, U32(0)));
    ASSERT_TRUE(WaitUntil([&] { return !host.shown && !host.enabled; }));
    EXPECT_TRUE(program.remote.AScanStreaming());

    peer.socket.disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return host.shown && host.enabled; }));
    EXPECT_FALSE(program.remote.AScanStreaming());
    EXPECT_EQ(program.remote.Connection(), nullptr);
}

// While a transfer holds the commands or a modal box is up, the version query and the other
// commands that concern neither are carried out; the rest wait, and what the peer sent after them
// waits with them.
TEST_F(RemoteServerTest, AHoldOrABoxLetsTheVersionQueryPassAndKeepsTheRestInOrder)
{
    Peer peer(Start());
    ASSERT_TRUE(peer.WaitMessages(1));
    auto versionReplies = [&] {
        size_t n = 0;
        for (const Message& m : peer.Messages())
            n += m.command == 0x1006;
        return n;
    };
    struct Case {
        const char* what;
        std::function<std::shared_ptr<void>()> hold;
    };
    const Case cases[] = {
        {"a transfer's hold", [&] { return std::make_shared<remote::CommandHold>(program.remote); }},
        {"a modal dialog",
         [&]() -> std::shared_ptr<void> {
             auto dialog = std::make_shared<QDialog>();
             dialog->setWindowModality(Qt::ApplicationModal);
             dialog->show();
             EXPECT_EQ(QApplication::activeModalWidget(), dialog.get());
             return dialog;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.log.clear();
        std::shared_ptr<void> hold = c.hold();
        const size_t before = versionReplies();
        peer.Send(Frame(0x100A));
        peer.Send(Frame(0x1003, U32(1)));
        ASSERT_TRUE(WaitUntil([&] { return versionReplies() == before + 1; }));
        ASSERT_TRUE(WaitUntil([&] { return program.remote.AScanStreaming(); }));
        peer.Send(Frame(0x1001, U32(0)));
        peer.Send(Frame(0x100A));
        EXPECT_FALSE(WaitUntil([&] { return versionReplies() > before + 1 || !host.log.empty(); }, 150));
        hold.reset();
        ASSERT_TRUE(WaitUntil([&] { return versionReplies() == before + 2; }));
        EXPECT_EQ(host.log, (std::vector<std::string>{"disable"}));
        peer.Send(Frame(0x1001, U32(1)));
        peer.Send(Frame(0x1003, U32(0)));
        ASSERT_TRUE(WaitUntil([&] { return host.enabled && !program.remote.AScanStreaming(); }));
    }

    // The main window's own modality holds nothing back.
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    peer.Send(Frame(0x1001, U32(0)));
    peer.Send(Frame(0x100A));
    EXPECT_TRUE(WaitUntil([&] { return !host.enabled && versionReplies() == 5; }));
}

// A peer that completes no frame for the idle time is closed, so that it cannot keep every other
// peer out; one that keeps sending commands stays, and so does one whose command waits for us.
TEST_F(RemoteServerTest, APeerThatSendsNoWholeFrameIsClosedAndTheNextOneGetsIn)
{
    constexpr int kIdleMs = 2000;
    server->SetIdleTimeout(kIdleMs);
    const quint16 port = Start();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes; // sent once after connecting
    };
    const std::vector<Case> idlers = {
        {"silent", {}},
        {"half a header", {0x0A, 0x10, 0x00}},
        {"a header without its payload", Frame(0x1000, U32(1))},
    };
    for (const Case& c : idlers) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = c.bytes;
        if (bytes.size() > 8)
            bytes.resize(8);
        Peer idler(port);
        ASSERT_TRUE(idler.WaitMessages(1));
        if (!bytes.empty())
            idler.Send(bytes);
        ASSERT_TRUE(WaitUntil([&] { return idler.socket.state() == QAbstractSocket::UnconnectedState; },
                              10 * kIdleMs));
        ASSERT_TRUE(WaitUntil([&] { return server->IsListening(); }, 10 * kIdleMs));
    }

    Peer busy(port);
    ASSERT_TRUE(busy.WaitMessages(1));
    for (int i = 0; i < 6; ++i) {
        busy.Send(Frame(0x100A));
        ASSERT_TRUE(busy.WaitMessages(size_t(i) + 2));
        QTest::qWait(kIdleMs / 4);
    }
    {
        // Enabling the window waits for the hold, and the version query behind it with it.
        remote::CommandHold hold(program.remote);
        busy.Send(Frame(0x1001, U32(1)));
        busy.Send(Frame(0x100A));
        QTest::qWait(5 * kIdleMs / 2);
        EXPECT_EQ(busy.socket.state(), QAbstractSocket::ConnectedState);
    }
    EXPECT_TRUE(busy.WaitMessages(8));
    EXPECT_EQ(busy.socket.state(), QAbstractSocket::ConnectedState);
}

TEST_F(RemoteServerTest, PeersOutsideTheAllowedListAreClosedAtOnce)
{
    settings.Store().SetString("Remote", "AllowedPeers", "10.20.30.40, 192.168.0.0/16");
    Peer outsider(Start());
    ASSERT_TRUE(outsider.WaitClosed());
    EXPECT_TRUE(outsider.bytes.empty());
    EXPECT_TRUE(server->IsListening());

    settings.Store().SetString("Remote", "AllowedPeers", "10.20.30.40 127.0.0.0/8");
    server->Stop();
    Peer insider(Start());
    EXPECT_TRUE(insider.WaitMessages(1));
}

// A port another program holds is tried again until it is free; meanwhile nothing listens.
TEST_F(RemoteServerTest, ABusyPortIsTriedAgainUntilItIsFree)
{
    const quint16 port = Start();
    FakeRemoteHost otherHost;
    CRemoteServer other(otherHost, nullptr, program);
    other.SetRelistenInterval(100);
    EXPECT_FALSE(other.Start(port));
    EXPECT_FALSE(other.IsListening());
    QTest::qWait(300);
    EXPECT_FALSE(other.IsListening());
    server->Stop();
    ASSERT_TRUE(WaitUntil([&] { return other.IsListening(); }));
    EXPECT_EQ(other.ListeningPort(), port);
    Peer peer(port);
    EXPECT_TRUE(peer.WaitMessages(1));
    EXPECT_TRUE(other.IsConnected());
}

namespace
{

// A peer on a plain socket with a small receive buffer, so that what it does not read backs up
// soon. It sends nothing; Take reads up to `max` bytes of what has come.
class Reader
{
  public:
    explicit Reader(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~Reader() { ::close(m_fd); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    void Take(size_t max)
    {
        std::vector<uint8_t> buffer(std::max<size_t>(max, 1));
        while (max > 0) {
            const ssize_t n = ::recv(m_fd, buffer.data(), max, MSG_DONTWAIT);
            if (n <= 0)
                return;
            taken += size_t(n);
            max -= size_t(n);
        }
    }

    bool connected = false;
    size_t taken = 0;

  private:
    int m_fd = -1;
};

} // namespace

// Only a peer that neither sends nor takes what is sent to it is idle: one that only reads a
// stream stays, even when it reads it slowly, and one that stops reading it is closed once what
// waits for it backs up.
TEST_F(RemoteServerTest, APeerThatTakesTheStreamStaysAndOneThatStopsTakingItIsClosed)
{
    constexpr int kIdleMs = 500;
    server->SetIdleTimeout(kIdleMs);
    const quint16 port = Start();
    // A-scan frames at a hundred a second, faster than a slow reader takes them.
    const std::vector<uint8_t> frame(remote::kAScanFrameSize, 0x5A);
    QTimer stream;
    stream.setInterval(10);
    QObject::connect(&stream, &QTimer::timeout,
                     [&] { server->QueueMessage(remote::kAScanFrame, frame.size(), frame.data()); });
    stream.start();

    struct Case {
        const char* what;
        size_t bytesPerTick; // read every 20 ms
        bool stays;
    };
    const Case cases[] = {
        {"reads all of it", 1 << 20, true},
        {"reads a quarter of it", 1000, true},
        {"stops reading", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WaitUntil([&] { return server->IsListening(); }));
        Reader reader(port);
        ASSERT_TRUE(reader.connected);
        ASSERT_TRUE(WaitUntil([&] { return server->IsConnected(); }));
        QTimer reading;
        QObject::connect(&reading, &QTimer::timeout, [&] { reader.Take(c.bytesPerTick); });
        reading.start(20);
        if (c.stays) {
            QTest::qWait(6 * kIdleMs);
            EXPECT_TRUE(server->IsConnected()) << "closed after " << reader.taken << " bytes";
            const size_t before = reader.taken;
            QTest::qWait(kIdleMs);
            EXPECT_GT(reader.taken, before) << "the stream stopped";
        } else {
            EXPECT_TRUE(WaitUntil([&] { return !server->IsConnected(); }, 60000));
        }
    }
}

TEST(RemoteListenSettings, ParsesAddressesAndPeers)
{
    struct Case {
        const char* address;
        const char* peers;
        const char* port;
        const char* listen;
        int listenPort;
        int problems;
        std::vector<std::pair<const char*, bool>> allows;
    };
    const Case cases[] = {
        {"", "", "", "127.0.0.1", -1, 0, {{"127.0.0.1", true}, {"8.8.8.8", true}}},
        {"0.0.0.0",
         "192.168.1.0/24;10.0.0.7",
         " 29300 ",
         "0.0.0.0",
         29300,
         0,
         {{"192.168.1.99", true}, {"192.168.2.1", false}, {"10.0.0.7", true}, {"::ffff:10.0.0.7", true}}},
        {"not-an-address", "", "65536", "127.0.0.1", -1, 2, {}},
        {"::", "fe80::/10 bogus", "x", "::", -1, 2, {{"fe80::1", true}, {"2001:db8::1", false}}},
        // Nothing usable in a list that was meant to limit: only this machine.
        {"0.0.0.0", "bogus 300.1.1.1", "", "0.0.0.0", -1, 2, {{"127.0.0.1", true}, {"192.168.1.2", false}}},
    };
    for (const Case& k : cases) {
        const auto s = RemoteListenSettings::Parse(QString::fromLatin1(k.address),
                                                   QString::fromLatin1(k.peers), QString::fromLatin1(k.port));
        EXPECT_EQ(s.address, QHostAddress(QString::fromLatin1(k.listen))) << k.address;
        EXPECT_EQ(s.port, k.listenPort) << k.port;
        EXPECT_EQ(s.problems.size(), k.problems) << k.address << " / " << k.peers;
        for (auto [peer, allowed] : k.allows)
            EXPECT_EQ(s.Allows(QHostAddress(QString::fromLatin1(peer))), allowed) << k.peers << " " << peer;
    }
}

TEST(RemoteListenSettings, IdleTimeIsWholeSecondsUpToADay)
{
    const std::vector<std::pair<const char*, int>> cases = {
        {"", -1},   {" 5 ", 5},    {"1", 1},    {"86400", 86400}, {"0", -1},
        {"-3", -1}, {"86401", -1}, {"2.5", -1}, {"x", -1},
    };
    for (auto [text, seconds] : cases) {
        const auto s = RemoteListenSettings::Parse({}, {}, {}, QString::fromLatin1(text));
        EXPECT_EQ(s.idleSeconds, seconds) << text;
        // An unusable value is named, and the usual time stays.
        EXPECT_EQ(s.problems.size(), seconds < 0 && !QString::fromLatin1(text).trimmed().isEmpty() ? 1 : 0)
            << text;
    }
}

// A port that cannot be had at start is told in a box at the main window, which takes none of the
// keys meant for the page and goes once the port is the program's.
TEST_F(RemoteServerTest, ABusyPortIsToldInABoxThatTakesNoKeysAndGoesOnceThePortIsHad)
{
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress(QHostAddress::LocalHost), 0));
    auto* field = new QLineEdit(window.get());
    window->show();
    window->activateWindow();
    field->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == field; }));
    server->SetRelistenInterval(100);
    EXPECT_FALSE(server->Start(squatter.serverPort()));
    auto box = [&]() -> QMessageBox* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                return b;
        return nullptr;
    };
    ASSERT_TRUE(WaitUntil([&] { return box() != nullptr; }));
    EXPECT_NE(box()->text().indexOf(QString::number(squatter.serverPort())), -1)
        << box()->text().toStdString();
    QTest::qWait(200);
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), "ab");
    EXPECT_EQ(field->text(), "ab");

    const quint16 port = squatter.serverPort();
    squatter.close();
    ASSERT_TRUE(WaitUntil([&] { return server->IsListening(); }));
    EXPECT_EQ(server->ListeningPort(), port);
    EXPECT_TRUE(WaitUntil([&] { return box() == nullptr; }));
}

// With descriptors used up once the listening sockets are made, the listener has none left for its
// wake-up: it does not start, says why, and tries again until it can; closed then, it ends at once.
TEST_F(RemoteServerTest, WithNoDescriptorLeftForItsWakeUpTheListenerSaysWhyAndStartsLater)
{
    server->SetRelistenInterval(100);
    ::testing::internal::CaptureStderr();
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The lowest free descriptor: room for exactly the two loopbacks' listening sockets above it.
    const int lowest = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    rlimit low = saved;
    low.rlim_cur = rlim_t(lowest) + 2;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const bool started = server->Start(0);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(started);
    EXPECT_FALSE(server->IsListening());
    EXPECT_NE(said.find("cannot listen on 127.0.0.1 and ::1"), std::string::npos) << said;
    EXPECT_NE(said.find("its wake-up descriptor cannot be made: Too many open files"), std::string::npos)
        << said;
    ASSERT_TRUE(WaitUntil([&] { return server->IsListening(); }));
    Peer peer(server->ListeningPort());
    EXPECT_TRUE(peer.WaitMessages(1));
    server.reset(); // joins the listener's thread
    EXPECT_TRUE(peer.WaitClosed());
}
