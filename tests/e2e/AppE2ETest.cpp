// The operating program as a person runs it: Torvo (offscreen) against the simulated instrument
// process, driven by keypad keys, checked through the instrument's exchange log and files.
#include "ProgramRun.h"
#include "platform/qt/QtSettingsStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <thread>

namespace fs = std::filesystem;

namespace
{

using namespace e2e;

class TorvoRun : public ProgramRun
{
  protected:
    // Runs Torvo to its end; its exit code, or -1 when it had to be killed.
    int RunTorvo(const QStringList& args, QString* err = nullptr, const std::string& program = {})
    {
        QProcess p;
        StartTorvo(p, args, program);
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        const QString stderrText = QString::fromLocal8Bit(p.readAllStandardError());
        if (err)
            *err = stderrText;
        if (stderrText.contains("no instrument link"))
            linkMissing = true;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    void SetOption(const char* name, int value)
    {
        torvo::QtSettingsStore store(
            QString::fromStdString((tmp / "config" / "Velora" / "Velora.conf").string()));
        ASSERT_TRUE(store.SetInt("", name, value));
        ASSERT_TRUE(store.Sync());
    }

    bool linkMissing = false;
};

#define SKIP_IF_NO_LINK()                                                                                    \
    if (linkMissing)                                                                                         \
    GTEST_SKIP() << "Torvo was built without the instrument link"

// Opening "KMSEL10.ini" for reading and creating it, as the instrument sees the requests.
const char* kReadFlawFile = "A3 4B 4D 53 45 4C 31 30 2E 69 6E 69";
const char* kCreateFlawFile = "A2 4B 4D 53 45 4C 31 30 2E 69 6E 69";

TEST_F(TorvoRun, KeypadOpensFlawDetectionAndTheSetUpIsReadAndSavedInOrder)
{
    StartSim("register85 = 0\n"); // register 85 at 1 would keep Flaw disabled
    if (IsSkipped())
        return;
    // Space on the start page's first button (Flaw); the close (an interrupt) leaves the screen and
    // saves the set-up.
    auto reads = [&] {
        const std::string log = ExchangeLog();
        size_t n = 0;
        for (size_t at = log.find(kReadFlawFile); at != std::string::npos;
             at = log.find(kReadFlawFile, at + 1))
            ++n;
        return n;
    };
    auto runOnce = [&]() -> bool {
        const size_t before = reads();
        QProcess torvo;
        StartTorvo(torvo, {"--keys", "+1500,Space", "--key-gap", "400"});
        for (int i = 0; i < 1200 && reads() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (QString::fromLocal8Bit(torvo.readAllStandardError()).contains("no instrument link"))
            linkMissing = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        torvo.terminate();
        return torvo.waitForFinished(30000) && torvo.exitCode() == 0;
    };
    ASSERT_TRUE(runOnce());
    SKIP_IF_NO_LINK();
    const std::string log = ExchangeLog();
    const size_t tag = log.find("A0 04 B1 01 =>");
    const size_t identify = log.find("49 02 =>");
    const size_t read = log.find(kReadFlawFile);
    const size_t create = log.find(kCreateFlawFile);
    ASSERT_NE(tag, std::string::npos) << "no device tag in\n" << log;
    ASSERT_NE(identify, std::string::npos) << "no identify";
    ASSERT_NE(read, std::string::npos) << "the flaw set-up was not read";
    ASSERT_NE(create, std::string::npos) << "the flaw set-up was not saved";
    EXPECT_LT(tag, identify);
    EXPECT_LT(identify, read);
    EXPECT_LT(read, create);
    EXPECT_EQ(log.find("46 02 =>"), std::string::npos) << "powered off without the option";
    const std::string saved = ReadAll(tmp / "storage" / "KMSEL10.ini");
    ASSERT_EQ(saved.size(), 890u);
    // Coming back restores it: a second visit reads it and saves the same set-up.
    ASSERT_TRUE(runOnce());
    const std::string again = ReadAll(tmp / "storage" / "KMSEL10.ini");
    ASSERT_EQ(again.size(), saved.size());
    for (size_t slot = 0; slot < 43; ++slot)
        EXPECT_EQ(again.substr(12 + 15 * slot, 4), saved.substr(12 + 15 * slot, 4)) << "parameter " << slot;
    EXPECT_EQ(again.substr(3 + 15 * 43), saved.substr(3 + 15 * 43));
}

TEST_F(TorvoRun, InterruptOrHangUpLeavesTheScreenCleanlyAndKeepsTheSettings)
{
    StartSim("register85 = 0\n");
    if (IsSkipped())
        return;
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        fs::remove(tmp / "config" / "Velora" / "Velora.conf");
        const bool first = !fs::exists(tmp / "storage" / "KMSEL10.ini");
        const std::string held = first ? std::string() : ReadAll(tmp / "storage" / "KMSEL10.ini");
        const size_t logStart = ExchangeLog().size();
        auto since = [&] { return ExchangeLog().substr(std::min(logStart, ExchangeLog().size())); };
        QProcess torvo;
        StartTorvo(torvo, {"--keys", "+1500,Space", "--key-gap", "400"}); // Flaw
        // Wait until the flaw set-up has been read: the screen is up.
        for (int i = 0; i < 200 && since().find(kReadFlawFile) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (QString::fromLocal8Bit(torvo.readAllStandardError()).contains("no instrument link")) {
            torvo.kill();
            torvo.waitForFinished();
            GTEST_SKIP() << "Torvo was built without the instrument link";
        }
        ASSERT_NE(since().find(kReadFlawFile), std::string::npos) << "the screen never came up";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        SignalProgram(torvo, signal);
        ASSERT_TRUE(torvo.waitForFinished(30000));
        EXPECT_EQ(torvo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(torvo.exitCode(), 0);
        // The set-up went back to the instrument, as a whole record, the first time; afterwards
        // it may be written again or, where the instrument holds the same bytes, not at all.
        if (first) {
            EXPECT_NE(since().find(kCreateFlawFile), std::string::npos) << "the set-up was not stored";
        }
        EXPECT_EQ(fs::file_size(tmp / "storage" / "KMSEL10.ini"), 890u);
        // A set-up the instrument already holds byte for byte is not written again.
        const bool written = since().find(kCreateFlawFile) != std::string::npos ||
                             since().find("B7 4B 4D 53 45 4C 31 30 2E 69 6E 69") != std::string::npos;
        EXPECT_FALSE(!first && written && held == ReadAll(tmp / "storage" / "KMSEL10.ini"))
            << "the same set-up was written again";
        const std::string conf = ReadAll(tmp / "config" / "Velora" / "Velora.conf");
        EXPECT_NE(conf.find("Shutdown=0"), std::string::npos) << conf;
    }
}

// Torvo killed while it stores the flaw set-up on the instrument: its next start finishes the
// store before anything reads the file, and the screen reads the set-up whole.
TEST_F(TorvoRun, KilledWhileStoringTheSetUpTheNextStartFindsItWhole)
{
    // Every data chunk is answered late, so that a store lasts long enough to be cut off.
    StartSim("register85 = 0\nfault = delay command=0xA0 sub=0xA5 count=0 value=80\n");
    if (IsSkipped())
        return;
    const fs::path stored = tmp / "storage" / "KMSEL10.ini";
    const fs::path journal = tmp / "storage" / "TWRITE.JNL";
    // The reads of the set-up in `log` (an open followed by a data chunk), with the size each open
    // reported; the file requests in `requests`. A start that finds a journal reads the cut file
    // to judge it before finishing it: reads from then until the journal's removal do not count.
    auto reads = [](const std::string& log, std::string* requests = nullptr) {
        std::vector<std::string> opens;
        std::istringstream lines(log);
        std::string line, previous;
        bool judging = false;
        while (std::getline(lines, line)) {
            if (requests && line.rfind("A0 ", 0) == 0)
                *requests += line + "\n";
            const size_t journalAt = line.find("A3 54 57 52 49 54 45 2E 4A 4E 4C");
            if (journalAt != std::string::npos && line.find("=> A0 06 00 00 00 00") == std::string::npos)
                judging = true;
            if (line.find("A7 54 57 52 49 54 45 2E 4A 4E 4C") != std::string::npos)
                judging = false;
            if (!judging && previous.find(kReadFlawFile) != std::string::npos &&
                line.find(" A6 ") != std::string::npos)
                opens.push_back(previous.substr(previous.find("=>")));
            previous = line;
        }
        return opens;
    };
    // Opens the flaw screen and ends the program with SIGTERM, which stores the set-up; `cut`
    // kills it once the store has begun writing the set-up file itself. The screen is up once it
    // has looked for the stored set-up, or `read` it.
    auto session = [&](bool cut, bool read) {
        const size_t logStart = ExchangeLog().size();
        auto since = [&] { return ExchangeLog().substr(std::min(logStart, ExchangeLog().size())); };
        QProcess torvo;
        StartTorvo(torvo, {"--keys", "+1500,Space", "--key-gap", "400"}); // Flaw
        EXPECT_TRUE(WaitUntil(
            [&] { return read ? !reads(since()).empty() : since().find(kReadFlawFile) != std::string::npos; },
            30000))
            << "the screen never came up";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        SignalProgram(torvo, SIGTERM);
        if (cut) {
            EXPECT_TRUE(WaitUntil([&] { return since().find(kCreateFlawFile) != std::string::npos; }, 30000));
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            SignalProgram(torvo, SIGKILL);
        }
        if (!torvo.waitForFinished(30000))
            Stop(torvo);
        return since();
    };
    auto size = [](const fs::path& p) { return fs::exists(p) ? fs::file_size(p) : 0; };
    session(false, false);
    ASSERT_EQ(size(stored), 890u);
    session(true, true);
    ASSERT_GT(size(journal), 0u) << "the kill came after the store had finished";
    EXPECT_LT(size(stored), 890u) << "the set-up file was being written";

    // The next start finished the store before the screen read the set-up: it read 890 bytes.
    std::string requests;
    const std::vector<std::string> opens = reads(session(false, true), &requests);
    ASSERT_FALSE(opens.empty()) << requests;
    EXPECT_EQ(opens.front(), "=> A0 06 7A 03 00 00") << requests;
    EXPECT_EQ(size(stored), 890u);
    EXPECT_FALSE(fs::exists(journal));
}

// The flaw screen left by its back arrow while the instrument refuses every new file: the start
// page says in one line that the set-up was not stored and is kept; at the end it stays on the PC,
// and the next run, with the instrument taking files again, stores it when the screen opens.
TEST_F(TorvoRun, ASetUpTheInstrumentDidNotTakeOnLeavingTheScreenIsKeptAndStoredNextTime)
{
    StartSim("register85 = 0\nfault = short command=0xA0 sub=0xA2 count=0\n");
    if (IsSkipped())
        return;
    const fs::path stored = tmp / "storage" / "KMSEL10.ini";
    const fs::path kept = tmp / "home" / "data" / "Velora" / "kept-setups" / "KMSEL10.ini.kept";
    QString err;
    QProcess torvo;
    // Flaw from the start page, then the back arrow at the bottom left of the 800 x 600 screen.
    StartTorvo(torvo, {"--keys", "+1500,Space,+4000,Click:56:546", "--key-gap", "400"});
    auto errorText = [&] {
        err += QString::fromLocal8Bit(torvo.readAllStandardError());
        return err;
    };
    const bool told = WaitUntil(
        [&] {
            return errorText().contains("Set-up not stored on the instrument: it is kept and stored later") ||
                   err.contains("no instrument link");
        },
        60000);
    if (err.contains("no instrument link")) {
        Stop(torvo);
        GTEST_SKIP() << "Torvo was built without the instrument link";
    }
    ASSERT_TRUE(told) << err.toStdString();
    EXPECT_FALSE(fs::exists(stored));
    SignalProgram(torvo, SIGTERM);
    ASSERT_TRUE(torvo.waitForFinished(30000));
    EXPECT_EQ(torvo.exitCode(), 0);
    errorText();
    EXPECT_TRUE(err.contains("stays on this PC")) << err.toStdString();
    ASSERT_TRUE(fs::exists(kept)) << err.toStdString();
    const std::string keptBytes = ReadAll(kept);

    // The instrument takes files again; the screen opens with the kept set-up once the operator
    // says (Yes, the first button) that this instrument is the one it was kept for, and stores it.
    Stop(sim);
    StartSim("register85 = 0\n");
    QProcess next;
    StartTorvo(next, {"--keys", "+1500,Space,+3000,Tab,Enter", "--key-gap", "400"});
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(stored) && !fs::exists(kept); }, 60000));
    // What the screen opened with and stored: the kept file ends with the set-up itself.
    const std::string opened = ReadAll(stored);
    SignalProgram(next, SIGTERM);
    ASSERT_TRUE(next.waitForFinished(30000));
    ASSERT_EQ(opened.size(), 890u);
    EXPECT_EQ(keptBytes.substr(keptBytes.size() - 890), opened);
    EXPECT_FALSE(fs::exists(kept));
}

TEST_F(TorvoRun, AStalledInstrumentIsToldOnTheStartPageAndTheSessionEndingStillEndsTheProgram)
{
    StartSim("register85 = 0\n");
    if (IsSkipped())
        return;
    QProcess torvo;
    StartTorvo(torvo, {"--keys", "+1500,Space", "--key-gap", "400"}); // Flaw
    QString err;
    auto errorText = [&] {
        err += QString::fromLocal8Bit(torvo.readAllStandardError());
        return err;
    };
    ASSERT_TRUE(WaitUntil(
        [&] {
            return ExchangeLog().find(kReadFlawFile) != std::string::npos ||
                   errorText().contains("no instrument link");
        },
        20000))
        << "the screen never came up";
    if (err.contains("no instrument link")) {
        Stop(torvo);
        GTEST_SKIP() << "Torvo was built without the instrument link";
    }
    // The instrument stops answering (its process is stopped, as a hung device would be).
    SignalProgram(sim, SIGSTOP);
    const bool told = WaitUntil([&] { return errorText().contains("the instrument was lost"); }, 30000);
    SignalProgram(sim, SIGCONT);
    ASSERT_TRUE(told) << err.toStdString();
    EXPECT_TRUE(err.contains("set-up is kept")) << err.toStdString();
    // With the start page and its notice up, the session ending ends the program cleanly.
    fs::remove(tmp / "config" / "Velora" / "Velora.conf");
    SignalProgram(torvo, SIGTERM);
    const bool ended = torvo.waitForFinished(30000);
    if (!ended)
        Stop(torvo);
    ASSERT_TRUE(ended) << "the signal did not end the program";
    EXPECT_EQ(torvo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(torvo.exitCode(), 0);
    EXPECT_NE(ReadAll(tmp / "config" / "Velora" / "Velora.conf").find("Shutdown=0"), std::string::npos);
}

// Ctrl-C in the terminal of scripts/run reaches every process of the foreground group. The script
// runs here from a copy of the tree's scripts folder whose install and build steps do nothing, over
// the programs already built.
TEST_F(TorvoRun, CtrlCOnTheRunScriptStoresTheSetUpBeforeTheInstrumentStops)
{
    const fs::path source = fs::path(EnvOr("TORVO_SOURCE_DIR", "."));
    if (!fs::exists(source / "scripts" / "run") || !fs::exists(fs::path(BinDir()) / "torvo-instrument-sim"))
        GTEST_SKIP() << "scripts/run or the simulated instrument is not there";
    const fs::path repo = tmp / "repo";
    fs::create_directories(repo / "scripts");
    fs::copy_file(source / "scripts" / "run", repo / "scripts" / "run");
    for (const char* stub : {"install-deps", "build"}) {
        std::ofstream(repo / "scripts" / stub) << "#!/bin/sh\nexit 0\n";
        fs::permissions(repo / "scripts" / stub, fs::perms::owner_all, fs::perm_options::add);
    }
    fs::create_directories(repo / "build");
    fs::create_directory_symlink(fs::absolute(BinDir()), repo / "build" / "bin");
    fs::create_directory_symlink(fs::absolute(LibDir()), repo / "build" / "lib");

    QProcess run;
    QProcessEnvironment env = Env();
    env.remove("TORVO_USB_SIM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("XDG_DATA_HOME", QString::fromStdString((tmp / "data").string()));
    run.setProcessEnvironment(env);
    // A session of its own, as a terminal gives; the script is its process group's leader.
    run.setProgram("setsid");
    run.setArguments({"bash", QString::fromStdString((repo / "scripts" / "run").string()), "--keys",
                      "+2500,Space", "--key-gap", "400"});
    run.start();
    ASSERT_TRUE(run.waitForStarted(5000));
    const fs::path storage = tmp / "data" / "Velora" / "instrument-sim";
    const std::string flawRead = std::string(kReadFlawFile);
    for (int i = 0; i < 400 && ReadAll(storage / "exchange.log").find(flawRead) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(ReadAll(storage / "exchange.log").find(flawRead), std::string::npos)
        << "the flaw screen never came up\n"
        << run.readAllStandardError().toStdString();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(-pid_t(run.processId()), SIGINT); // what Ctrl-C does
    // Torvo stores the set-up and ends, then the script stops the instrument: seconds, but a
    // sanitizer build on a loaded machine has taken half a minute.
    ASSERT_TRUE(run.waitForFinished(90000)) << "the script did not end\n"
                                            << run.readAllStandardError().toStdString();
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    ASSERT_TRUE(fs::exists(storage / "KMSEL10.ini")) << "the flaw set-up was not stored";
    EXPECT_EQ(fs::file_size(storage / "KMSEL10.ini"), 890u);
    // The instrument was stopped after the program, not left running.
    EXPECT_FALSE(fs::exists(tmp / "run" / "torvo-instrument-sim.sock"));
}

// Starting Torvo again while it runs brings the running one to the front and says so; the first
// goes on.
TEST_F(TorvoRun, ASecondCopyBringsTheFirstToTheFrontAndSaysSo)
{
    StartSim();
    if (IsSkipped())
        return;
    QProcess first;
    StartTorvo(first);
    const fs::path front = tmp / "run" / "TorvoFront";
    for (int i = 0; i < 600 && !fs::exists(front) && first.state() == QProcess::Running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(front)) << first.readAllStandardError().toStdString();
    QString err;
    const int rc = RunTorvo({}, &err);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(err.contains("runs already") && err.contains("brought to the front")) << err.toStdString();
    // In the language the operator chose.
    {
        torvo::QtSettingsStore store(
            QString::fromStdString((tmp / "config" / "Velora" / "Velora.conf").string()));
        ASSERT_TRUE(store.SetString("", "LangName", "Deutsch"));
        ASSERT_TRUE(store.Sync());
    }
    EXPECT_EQ(RunTorvo({}, &err), 0);
    EXPECT_TRUE(
        err.contains(QString::fromUtf8("Torvo: Torvo läuft bereits; sein Fenster wurde nach vorn geholt")))
        << err.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
}

TEST_F(TorvoRun, WithoutAnInstrumentTheFlawButtonSaysSoAndThePageStays)
{
    // No simulated instrument: the library serves a socket that is not there.
    QString err;
    // Flaw gives the "no devices" box, Enter closes it, Close ends the program.
    const int rc = RunTorvo({"--keys", "+1500,Space,+600,Enter,+600,Up,Space", "--key-gap", "400"}, &err);
    SKIP_IF_NO_LINK();
    EXPECT_EQ(rc, 0) << err.toStdString();
}

TEST_F(TorvoRun, ShutdownOptionPowersTheInstrumentOffAtExit)
{
    StartSim();
    if (IsSkipped())
        return;
    SetOption("Shutdown", 1);
    const int rc = RunTorvo({"--keys", "+1500,Up,Space"}); // Close
    SKIP_IF_NO_LINK();
    ASSERT_EQ(rc, 0);
    EXPECT_NE(ExchangeLog().find("46 02 =>"), std::string::npos);
}

TEST_F(TorvoRun, ShutdownOptionSparesAnInstrumentThatRecordsARealTimeLog)
{
    SetOption("Shutdown", 1);
    std::ofstream(tmp / "storage" / "Log.ini", std::ios::binary) << std::string("\x01\x00", 2);
    StartSim();
    if (IsSkipped())
        return;
    const int rc = RunTorvo({"--keys", "+1500,Up,Space"}); // Close
    SKIP_IF_NO_LINK();
    ASSERT_EQ(rc, 0);
    const std::string log = ExchangeLog();
    EXPECT_EQ(log.find("46 02 =>"), std::string::npos) << log;
    EXPECT_NE(log.find("49 02 =>"), std::string::npos) << "the instrument was not even opened";
}

TEST_F(TorvoRun, RealTimeLoggerButtonOnTheMiscellaneousPageOpensTheLoggerPage)
{
    StartSim("register85 = 0\n");
    if (IsSkipped())
        return;
    // Flaw from the start page; on the 800 x 600 screen of a variant-1 instrument the soft key at
    // the bottom right opens the key page whose last key leads to the miscellaneous page; its fourth
    // button is the Real-Time Logger; the logger page's Back button is at its bottom left.
    const QString keys = "+1500,Space,+4000,Click:728:558,+1500,Click:704:558,+4000,Click:400:411,+4000,"
                         "Click:56:365,+2000";
    QProcess torvo;
    StartTorvo(torvo, {"--keys", keys, "--key-gap", "400"});
    const char* kSwitchCreated = "A0 0B A2 52 54 4C 2E 54 4D 50 00"; // RTL.TMP written on the way out
    for (int i = 0; i < 600 && ExchangeLog().find(kSwitchCreated) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (QString::fromLocal8Bit(torvo.readAllStandardError()).contains("no instrument link"))
        linkMissing = true;
    torvo.terminate();
    ASSERT_TRUE(torvo.waitForFinished(30000));
    SKIP_IF_NO_LINK();
    EXPECT_EQ(torvo.exitCode(), 0);
    const std::string log = ExchangeLog();
    const size_t read = log.find("A0 0B A3 52 54 4C 2E 54 4D 50 00"); // RTL.TMP read at the page's start
    const size_t written = log.find(kSwitchCreated);
    ASSERT_NE(read, std::string::npos) << "the logger page never read the instrument's table";
    ASSERT_NE(written, std::string::npos) << "Back did not write the table";
    EXPECT_LT(read, written);
    // No table was there: an empty one under index 0, then Back wrote the other and switched to it.
    EXPECT_EQ(ReadAll(tmp / "storage" / "RTLOGS0.TBL"), std::string(1, '\0'));
    EXPECT_EQ(ReadAll(tmp / "storage" / "RTLOGS1.TBL"), std::string(1, '\0'));
    EXPECT_EQ(ReadAll(tmp / "storage" / "RTL.TMP"), std::string("\x01\x00", 2));
    // Back closed the link, which unblanks the instrument's screen.
    EXPECT_NE(log.find("4B 02 =>", written), std::string::npos);
    EXPECT_TRUE(fs::exists(tmp / "home" / "data" / "Velora" / "RTL" / "RTLDB.mdb"));
}

TEST_F(TorvoRun, SecondCopyEndsAtOnceAndLeavesTheFirstRunning)
{
    StartSim();
    if (IsSkipped())
        return;
    QProcess first;
    StartTorvo(first, {"--keys", "+6000,Up,Space"});              // Close
    std::this_thread::sleep_for(std::chrono::milliseconds(2500)); // the first holds its lock now
    QProcess second;
    StartTorvo(second, {});
    ASSERT_TRUE(second.waitForFinished(20000)) << "the second copy did not end";
    const QString err = QString::fromLocal8Bit(second.readAllStandardError());
    if (err.contains("no instrument link")) {
        first.kill();
        first.waitForFinished();
        GTEST_SKIP() << "Torvo was built without the instrument link";
    }
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running) << "the first copy did not survive the second";
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
}

// The thickness logger's data file: bytes that no cell's index entry points at, and the number of
// cells that hold a record.
struct LoggerUse {
    int64_t unreferenced = 0;
    int cells = 0;
};
LoggerUse ThicknessLoggerUse(const fs::path& storage)
{
    constexpr int64_t kRecord = 1556;
    const std::string index = ReadAll(storage / "ThIndex.DL");
    const std::string data = ReadAll(storage / "ThData.dl");
    LoggerUse use;
    int64_t covered = 0;
    for (size_t at = 1; at + 4 <= index.size(); at += 4) {
        int32_t offset = 0;
        std::memcpy(&offset, index.data() + at, 4);
        if (offset == 0)
            continue;
        ++use.cells;
        if (offset >= 2 && offset + kRecord <= int64_t(data.size()))
            covered += kRecord; // records never overlap
    }
    use.unreferenced = int64_t(data.size()) - std::min<int64_t>(2, int64_t(data.size())) - covered;
    return use;
}

// Thickness, Measurement, the Data Logger key, then Save on the logger page: the reading goes to
// cell X 0.
const char* kStoreLoggerReading = "+1500,Right,Space,+1500,Down,Space,+6000,Click:512:517,+2000,Click:56:438";

// A reading stored while one reply is lost arrives after the one more try and says nothing; an
// instrument that cannot take the record is told as full. Either way the data file holds no byte
// that no cell points at.
TEST_F(TorvoRun, ALoggerReadingArrivesAfterALostReplyAndAFullInstrumentIsToldAsFullLeavingNoStrayBytes)
{
    const fs::path storage = tmp / "storage";
    // Store once, until the reading arrives or a line says it did not; the line, if any.
    auto store = [&](QString* told) {
        QProcess torvo;
        StartTorvo(torvo, {"--keys", kStoreLoggerReading, "--key-gap", "400"});
        QString err;
        const int cellsBefore = ThicknessLoggerUse(storage).cells;
        const bool ended = WaitUntil(
            [&] {
                err += QString::fromLocal8Bit(torvo.readAllStandardError());
                return err.contains("not stored") || err.contains("no instrument link") ||
                       ThicknessLoggerUse(storage).cells > cellsBefore;
            },
            90000);
        QThread::msleep(1500); // a line that follows the index entry comes now
        err += QString::fromLocal8Bit(torvo.readAllStandardError());
        if (err.contains("no instrument link"))
            linkMissing = true;
        SignalProgram(torvo, SIGTERM);
        if (!torvo.waitForFinished(30000))
            Stop(torvo);
        err += QString::fromLocal8Bit(torvo.readAllStandardError());
        *told = err;
        return ended;
    };

    // The 20th written chunk of the session goes unanswered: one in the middle of the store.
    StartSim("register85 = 0\nfault = noreply command=0xA0 sub=0xA5 after=19 count=1\n");
    if (IsSkipped())
        return;
    QString told;
    const bool done = store(&told);
    SKIP_IF_NO_LINK();
    ASSERT_TRUE(done) << "neither stored nor told: " << told.toStdString();
    const std::string log = ExchangeLog();
    const size_t storeStart = log.find("A0 0D B4 54 68 44 61 74 61 2E 64 6C 00"); // ThData.dl opened
    ASSERT_NE(storeStart, std::string::npos) << "no reading was stored";
    ASSERT_NE(log.find("=> none", storeStart), std::string::npos) << "the lost reply fell before the store";
    EXPECT_FALSE(told.contains("not stored")) << told.toStdString();
    LoggerUse use = ThicknessLoggerUse(storage);
    EXPECT_EQ(use.cells, 1);
    EXPECT_EQ(use.unreferenced, 0);

    // Ten readings in cells 100 to 109, and the instrument takes no file past 16 KiB: the data file
    // cannot grow by another record, though the scratch copy of one still fits.
    Stop(sim);
    std::string index = ReadAll(storage / "ThIndex.DL");
    ASSERT_EQ(index.size(), 16001u);
    std::string data(2, '\0');
    data[0] = 1;
    std::fill(index.begin() + 1, index.end(), '\0');
    for (int k = 0; k < 10; ++k) {
        const int32_t offset = int32_t(data.size());
        std::memcpy(index.data() + 1 + 4 * (100 + k), &offset, 4);
        data.append(1556, char('a' + k));
    }
    std::ofstream(storage / "ThIndex.DL", std::ios::binary | std::ios::trunc) << index;
    std::ofstream(storage / "ThData.dl", std::ios::binary | std::ios::trunc) << data;
    sim.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending the instrument
        const rlimit limit{16384, 16384};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    StartSim("register85 = 0\n");
    store(&told);
    EXPECT_TRUE(told.contains("Reading not stored, the instrument's storage is full")) << told.toStdString();
    use = ThicknessLoggerUse(storage);
    EXPECT_EQ(use.cells, 10);
    EXPECT_EQ(use.unreferenced, 0);
    const std::string now = ReadAll(storage / "ThData.dl");
    EXPECT_EQ(now.size(), data.size());
    EXPECT_TRUE(now == data) << "the readings already stored changed";
}

TEST_F(TorvoRun, WithoutTheLanguageFileTheProgramSaysSoAndEnds)
{
    // Torvo alone in a folder with the USB library but no Torvo.vlg.
    const fs::path bin = tmp / "bin";
    fs::create_directories(bin);
    fs::copy_file(fs::path(BinDir()) / "Torvo", bin / "Torvo");
    fs::copy_file(fs::path(LibDir()) / "libmpusbapi.so", bin / "libmpusbapi.so");
    QString err;
    const int rc = RunTorvo({}, &err, (bin / "Torvo").string());
    SKIP_IF_NO_LINK();
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(err.contains("Language support file is missing or corrupted")) << err.toStdString();
}

TEST_F(TorvoRun, WithoutTheUsbLibraryTheProgramEndsWithAReason)
{
    const fs::path bin = tmp / "bin";
    fs::create_directories(bin);
    fs::copy_file(fs::path(BinDir()) / "Torvo", bin / "Torvo");
    fs::copy_file(fs::path(BinDir()) / "Torvo.vlg", bin / "Torvo.vlg");
    QString err;
    const int rc = RunTorvo({}, &err, (bin / "Torvo").string());
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(err.contains("libmpusbapi.so")) << err.toStdString();
}

} // namespace
