// Two instruments of one model, firmware and variant on one PC, as the operator meets them: each a
// simulated instrument with its own storage folder, Torvo (offscreen) driven by clicks and by a remote
// peer. What was kept for the first (a screen's set-up it refused, a logger position it never took)
// goes neither to the second nor away while the second is connected, and reaches the first when it is
// back.
#include "ProgramRun.h"
#include "platform/qt/QtSettingsStore.h"
#include "shell/RemoteProtocol.h"
#include "support/RemoteFakes.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace
{

using namespace e2e;

const char* kHealthy = "register85 = 0\n";
// Every new file refused: no store of a set-up arrives.
const char* kStoresFail = "register85 = 0\nfault = short command=0xA0 sub=0xA2 count=0\n";

// The 640 x 480 pages and the 800 x 600 measurement screens.
const char* kFlaw = "Space";                // start page
const char* kGainUp = "Click:750:40";       // flaw screen: 0.5 dB up
const char* kThickness = "Click:467:100";   // start page
const char* kMeasurement = "Click:320:240"; // thickness menu
const char* kLoggerKey = "Click:512:517";   // thickness screen, root soft keys
const char* kStore = "Click:56:438";        // the screen's save button
const char* kUp = "Click:758:558";          // the logger page's digit up
const char* kBack = "Click:56:546";         // the screen's back button

class TwoInstrumentsRun : public ProgramRun
{
  protected:
    void TearDown() override
    {
        Stop(torvo);
        ProgramRun::TearDown();
    }

    // Connects instrument `name` ("A" or "B"): its storage folder is the one the simulated
    // instrument serves, the other's is put aside.
    void Connect(const std::string& name, const char* config)
    {
        Stop(sim);
        if (!connected.empty())
            fs::rename(tmp / "storage", tmp / connected);
        if (fs::exists(tmp / name))
            fs::rename(tmp / name, tmp / "storage");
        connected = name;
        StartSim(config);
    }

    QString Run(const QStringList& keys, const std::function<bool(const QString&)>& done,
                int signal = SIGTERM)
    {
        return RunTorvoUntil(torvo, keys.join(','), done, signal);
    }

    std::string Stored(const std::string& file) const { return ReadAll(tmp / "storage" / file); }
    // The gain of the connected instrument's flaw set-up; 0 when it holds none.
    float Gain() const
    {
        const std::string file = Stored("KMSEL10.ini");
        if (file.size() != 890)
            return 0;
        float gain = 0;
        std::memcpy(&gain, file.data() + 3 + 15 * 4 + 9, sizeof gain); // parameter 4's value
        return gain;
    }
    // The thickness logger's data-file offset for cell X `x` (layout 1).
    uint32_t Entry(size_t x) const
    {
        const std::string index = Stored("ThIndex.DL");
        const size_t at = 1 + 4 * x;
        if (index.size() < at + 4)
            return 0;
        uint32_t v = 0;
        std::memcpy(&v, index.data() + at, 4);
        return v;
    }
    fs::path Kept() const { return tmp / "home" / "data" / "Velora" / "kept-setups"; }
    size_t KeptCursors() const
    {
        size_t n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Kept(), ec))
            n += e.path().extension() == ".cursor";
        return n;
    }

    // The instrument connected holds a kept logger position's mark? The thickness logger's cursor
    // in Init.ini, X only.
    int CursorX() const
    {
        const std::string init = Stored("Init.ini");
        return init.size() >= 4 ? int(int16_t(uint8_t(init[2]) | uint8_t(init[3]) << 8)) : -1;
    }

    QProcess torvo;
    std::string connected;
};

// Mode reports the remote peer received.
std::vector<uint16_t> ModeReports(const std::vector<uint8_t>& received)
{
    std::vector<uint16_t> modes;
    for (const remote_test::Message& m : remote_test::SplitFrames(received))
        if (m.command == remote::kModeReport && m.payload.size() == 2)
            modes.push_back(uint16_t(m.payload[0] | m.payload[1] << 8));
    return modes;
}

} // namespace

TEST_F(TwoInstrumentsRun, WhatWasKeptForOneInstrumentWaitsThroughAnotherOfItsKindAndReachesItsOwn)
{
    // A holds a flaw set-up of an earlier visit (20 dB); then its screen's 24 dB is refused and kept.
    Connect("A", kHealthy);
    if (IsSkipped())
        return;
    // Ended once the flaw screen has read its set-up; its leaving stores the defaults.
    QString err = Run({"+1500", kFlaw}, [&](const QString&) {
        return ExchangeLog().find("A3 4B 4D 53 45 4C 31 30 2E 69 6E 69") !=
               std::string::npos; // "KMSEL10.ini"
    });
    if (err.contains("no instrument link"))
        GTEST_SKIP() << "Torvo was built without the instrument link";
    ASSERT_FLOAT_EQ(Gain(), 20.0f) << err.toStdString();
    Connect("A", kStoresFail);
    QStringList keys{"+1500", kFlaw, "+4000"};
    for (int i = 0; i < 8; ++i)
        keys << kGainUp;
    keys << "+3500" << kBack;
    err = Run(keys, [&](const QString& text) { return text.contains("it is kept and stored later"); });
    ASSERT_TRUE(fs::exists(Kept() / "KMSEL10.ini.kept")) << err.toStdString();

    // A reading stored at X 1 of A's thickness logger; the program dies before Init.ini takes the
    // cursor, which stays kept.
    Connect("A", kHealthy);
    err = Run(
        {"+2000", kThickness, "+2000", kMeasurement, "+5000", kLoggerKey, "+1000", kUp, "+600", kStore},
        [&](const QString&) { return Entry(1) != 0; }, SIGKILL);
    ASSERT_NE(Entry(1), 0u) << err.toStdString();
    ASSERT_EQ(KeptCursors(), 1u);
    const uint32_t readingOfA = Entry(1);

    // B, of the same kind, with its own storage: its flaw set-up 20.5 dB, a reading on its logger.
    Connect("B", kHealthy);
    err = Run({"+1500", kFlaw, "+4000", kGainUp, "+3500", kBack, "+3000", kThickness, "+2000", kMeasurement,
               "+5000", kLoggerKey, "+1000", kStore, "+3000"},
              [&](const QString&) { return Entry(0) != 0 || Entry(1) != 0; });
    EXPECT_FLOAT_EQ(Gain(), 20.5f) << "B's own set-up was not what it holds\n" << err.toStdString();
    EXPECT_NE(Entry(0), 0u) << "B's reading went elsewhere than B's own cursor\n" << err.toStdString();
    EXPECT_EQ(Entry(1), 0u) << "B's reading went under A's kept cursor";
    EXPECT_TRUE(fs::exists(Kept() / "KMSEL10.ini.kept")) << "A's set-up went while B was connected";
    EXPECT_EQ(KeptCursors(), 1u) << "A's logger position went while B was connected";
    EXPECT_FALSE(err.contains("set aside")) << err.toStdString();

    // A again: its flaw screen gets its 24 dB, its logger starts at X 1, and Up, store fills X 2.
    Connect("A", kHealthy);
    // Its flaw screen asks whether the set-up kept for one of its kind is its own, and so does its
    // logger page for the position: Yes to both.
    err = Run({"+1500", kFlaw,      "+3000", "Tab",        "Enter", "+4000",    kBack,
               "+3000", kThickness, "+2000", kMeasurement, "+5000", kLoggerKey, "+2000",
               "Tab",   "Enter",    "+1000", kUp,          "+600",  kStore,     "+3000"},
              [&](const QString&) { return Entry(2) != 0; });
    EXPECT_FLOAT_EQ(Gain(), 24.0f) << err.toStdString();
    EXPECT_EQ(Entry(1), readingOfA) << "A's reading was stored over\n" << err.toStdString();
    EXPECT_NE(Entry(2), 0u) << err.toStdString();
    EXPECT_FALSE(fs::exists(Kept() / "KMSEL10.ini.kept"));
    EXPECT_EQ(KeptCursors(), 0u);
}

// A and B of one kind, neither holding a flaw set-up yet (as every new instrument): the PC cannot
// tell them apart. A's refused 24 dB reaches B only if the operator says so: told No, B's screen
// keeps B's own (its defaults) and the kept set-up waits; told Yes on A, A gets it.
TEST_F(TwoInstrumentsRun, AKeptSetUpGoesToAnInstrumentItCannotTellApartOnlyAsTheOperatorSays)
{
    Connect("A", kStoresFail);
    if (IsSkipped())
        return;
    QStringList keys{"+1500", kFlaw, "+4000"};
    for (int i = 0; i < 8; ++i)
        keys << kGainUp;
    keys << "+3500" << kBack;
    QString err =
        Run(keys, [&](const QString& text) { return text.contains("it is kept and stored later"); });
    if (err.contains("no instrument link"))
        GTEST_SKIP() << "Torvo was built without the instrument link";
    ASSERT_TRUE(fs::exists(Kept() / "KMSEL10.ini.kept")) << err.toStdString();
    ASSERT_FALSE(fs::exists(tmp / "storage" / "KMSEL10.ini"));

    // B: the question names the set-up; Enter answers No (the default), and leaving the screen
    // stores B's own set-up, the defaults.
    Connect("B", kHealthy);
    err = Run({"+1500", kFlaw, "+3000", "Enter", "+4000", kBack, "+3000"},
              [&](const QString&) { return Gain() != 0; });
    EXPECT_TRUE(err.contains("This PC keeps a set-up for an instrument of the kind connected now:\nFlaw "
                             "set-up of the instrument model 50, firmware"))
        << err.toStdString();
    EXPECT_TRUE(err.contains(", kept on ")) << err.toStdString();
    EXPECT_TRUE(err.contains("stays kept on this PC for its own instrument")) << err.toStdString();
    EXPECT_FLOAT_EQ(Gain(), 20.0f) << "B got A's set-up\n" << err.toStdString();
    EXPECT_TRUE(fs::exists(Kept() / "KMSEL10.ini.kept")) << "A's set-up was dropped";

    // A: Yes (the first button) stores it.
    Connect("A", kHealthy);
    err = Run({"+1500", kFlaw, "+3000", "Tab", "Enter", "+4000", kBack, "+3000"},
              [&](const QString&) { return Gain() != 0 && !fs::exists(Kept() / "KMSEL10.ini.kept"); });
    EXPECT_TRUE(err.contains("goes to the instrument connected")) << err.toStdString();
    EXPECT_FLOAT_EQ(Gain(), 24.0f) << err.toStdString();
    EXPECT_FALSE(fs::exists(Kept() / "KMSEL10.ini.kept"));
}

// A logger position kept for A (its cursor moved on the logger page, Init.ini not taking it) names the
// cell it left and what that cell held: nothing, as in every new logger. B, of A's kind, holds nothing
// there either, and cannot be told apart: its logger page asks (naming logger, model, firmware and when
// it was kept); No keeps B's own cursor and the kept one for A. A, told Yes, goes on from it.
TEST_F(TwoInstrumentsRun, AKeptLoggerPositionGoesToAnInstrumentItCannotTellApartOnlyAsTheOperatorSays)
{
    Connect("A", kStoresFail);
    if (IsSkipped())
        return;
    // The thickness screen's set-up is refused and kept too: its question comes first at each screen.
    QString err = Run({"+1500", kThickness, "+2000", kMeasurement, "+5000", kLoggerKey, "+1000", kUp, "+600",
                       kBack, "+3000"},
                      [&](const QString& text) { return text.contains("Logger position not stored"); });
    if (err.contains("no instrument link"))
        GTEST_SKIP() << "Torvo was built without the instrument link";
    ASSERT_EQ(KeptCursors(), 1u) << err.toStdString();
    ASSERT_EQ(CursorX(), 0);

    // B: No to the set-up, No to the logger position: the reading goes to B's own cursor.
    Connect("B", kHealthy);
    err = Run({"+1500", kThickness, "+2000", kMeasurement, "+3000", "Enter", "+4000", kLoggerKey, "+2000",
               "Enter", "+1000", kStore, "+3000"},
              [&](const QString&) { return Entry(0) != 0 || Entry(1) != 0; });
    EXPECT_TRUE(err.contains("This PC keeps a logger position for an instrument of the kind connected now:\n"
                             "Thickness logger position of the instrument model 50, firmware"))
        << err.toStdString();
    EXPECT_TRUE(err.contains(", kept on ")) << err.toStdString();
    EXPECT_TRUE(err.contains("logger's position kept for an instrument of this kind stays kept on this PC"))
        << err.toStdString();
    EXPECT_NE(Entry(0), 0u) << "B's reading went elsewhere than B's own cursor\n" << err.toStdString();
    EXPECT_EQ(Entry(1), 0u) << "B's reading went to A's kept position";
    EXPECT_EQ(CursorX(), 0);
    EXPECT_EQ(KeptCursors(), 1u) << "A's logger position was dropped";

    // A: Yes to both; the reading goes to X 1, and Init.ini takes it as the screen is left.
    Connect("A", kHealthy);
    err = Run({"+1500", kThickness, "+2000", kMeasurement, "+3000", "Tab", "Enter", "+4000", kLoggerKey,
               "+2000", "Tab", "Enter", "+1000", kStore, "+2000", kBack, "+3000"},
              [&](const QString&) { return Entry(1) != 0 && KeptCursors() == 0; });
    EXPECT_TRUE(err.contains("goes to the instrument connected, as the operator says")) << err.toStdString();
    EXPECT_NE(Entry(1), 0u) << err.toStdString();
    EXPECT_EQ(Entry(0), 0u);
    EXPECT_EQ(CursorX(), 1);
    EXPECT_EQ(KeptCursors(), 0u);
}

// The remote peer is no operator at the screen: its switch to a measuring screen is carried out and
// answered at once, on what the instrument holds, though a set-up is kept for an instrument of its
// kind that holds the same; the kept set-up stays, and the operator is asked at the next screen they
// open. A holds the defaults (20 dB) and has 24 dB kept; B holds the same defaults.
TEST_F(TwoInstrumentsRun, ARemoteSwitchIsAnsweredAtOnceAndTheOperatorIsAskedAtTheirNextSwitch)
{
    Connect("A", kHealthy);
    if (IsSkipped())
        return;
    QString err = Run({"+1500", kFlaw, "+4000", kBack, "+3000"}, [&](const QString&) { return Gain() != 0; });
    if (err.contains("no instrument link"))
        GTEST_SKIP() << "Torvo was built without the instrument link";
    ASSERT_FLOAT_EQ(Gain(), 20.0f) << err.toStdString();
    const std::string markOfA = Stored("KMSEL10.ini");
    Connect("A", kStoresFail);
    QStringList keys{"+1500", kFlaw, "+4000"};
    for (int i = 0; i < 8; ++i)
        keys << kGainUp;
    keys << "+3500" << kBack;
    err = Run(keys, [&](const QString& text) { return text.contains("it is kept and stored later"); });
    ASSERT_TRUE(fs::exists(Kept() / "KMSEL10.ini.kept")) << err.toStdString();
    Connect("B", kHealthy);
    err = Run({"+1500", kFlaw, "+4000", kBack, "+3000"}, [&](const QString&) { return Gain() != 0; });
    ASSERT_EQ(Stored("KMSEL10.ini"), markOfA) << "B does not hold what A held\n" << err.toStdString();

    // B with a remote peer; the operator's keys come once the peer is done.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    {
        torvo::QtSettingsStore store(
            QString::fromStdString((tmp / "config" / "Velora" / "Velora.conf").string()));
        ASSERT_TRUE(store.SetString("Remote", "Port", std::to_string(port)));
        ASSERT_TRUE(store.Sync());
    }
    constexpr int kPeerMs = 30000;
    StartTorvo(
        torvo,
        {"--keys",
         QStringList{"+" + QString::number(kPeerMs), kFlaw, "+3000", "Enter", "+4000", kBack, "+3000"}.join(
             ','),
         "--key-gap", "400"});
    QElapsedTimer started;
    started.start();
    QTcpSocket peer;
    std::vector<uint8_t> received;
    QObject::connect(&peer, &QTcpSocket::readyRead, [&] {
        const QByteArray b = peer.readAll();
        received.insert(received.end(), b.begin(), b.end());
    });
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (peer.state() == QAbstractSocket::UnconnectedState)
                peer.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
            return peer.state() == QAbstractSocket::ConnectedState && !ModeReports(received).empty();
        },
        20000))
        << "the program did not accept a peer";
    QString said;
    const auto send = [&](uint16_t mode) {
        const std::vector<uint8_t> frame = remote_test::Frame(remote::kSwitchMode, remote_test::U16(mode));
        peer.write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
        peer.waitForBytesWritten(5000);
    };
    send(remote::kModeFlaw);
    EXPECT_TRUE(WaitUntil([&] { return ModeReports(received).size() >= 2; }, 15000))
        << "the switch waits\n"
        << QString::fromLocal8Bit(torvo.readAllStandardError()).toStdString();
    // The screen at work a while, as the operator's own was when B stored its set-up.
    WaitUntil([] { return false; }, 4000);
    send(remote::kModeOther);
    EXPECT_TRUE(WaitUntil([&] { return ModeReports(received).size() >= 3; }, 15000));
    EXPECT_EQ(ModeReports(received),
              (std::vector<uint16_t>{remote::kModeOther, remote::kModeFlaw, remote::kModeOther}));
    said += QString::fromLocal8Bit(torvo.readAllStandardError());
    ASSERT_LT(started.elapsed(), kPeerMs - 2000) << "the peer took longer than the keys wait for it";
    EXPECT_TRUE(said.contains("nobody is asked while the remote peer switches the screen"))
        << said.toStdString();
    EXPECT_FALSE(said.contains("This PC keeps a set-up")) << said.toStdString();
    EXPECT_FLOAT_EQ(Gain(), 20.0f) << "B got A's set-up";
    EXPECT_TRUE(fs::exists(Kept() / "KMSEL10.ini.kept"));

    // The operator's own switch asks: whether it goes to B where B still holds what it was kept over,
    // else (the remote screen's set-up stored since) whether B is its instrument. No keeps it for A.
    WaitUntil(
        [&] {
            said += QString::fromLocal8Bit(torvo.readAllStandardError());
            return said.contains("stays kept on this PC for its own instrument, as the operator says");
        },
        kPeerMs + 30000);
    Stop(torvo);
    said += QString::fromLocal8Bit(torvo.readAllStandardError());
    EXPECT_TRUE(
        said.contains(Stored("KMSEL10.ini") == markOfA
                          ? "This PC keeps a set-up for an instrument of the kind connected now:\nFlaw set-up"
                          : "This PC keeps a set-up for an instrument of this kind:\nFlaw set-up"))
        << said.toStdString();
    EXPECT_TRUE(said.contains("stays kept on this PC for its own instrument, as the operator says"))
        << said.toStdString();
    EXPECT_FLOAT_EQ(Gain(), 20.0f) << "B got A's set-up";
    EXPECT_TRUE(fs::exists(Kept() / "KMSEL10.ini.kept"));
}
