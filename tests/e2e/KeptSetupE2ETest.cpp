// A screen's set-up that the instrument did not take, as the operator meets it: Torvo (offscreen)
// against the simulated instrument process, driven by keys and clicks, checked through what the
// instrument holds at the next connection, the files on the PC and what Torvo said.
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{

using namespace e2e;

// Every new file refused: no store of a set-up arrives.
const char* kStoresFail = "register85 = 0\nfault = short command=0xA0 sub=0xA2 count=0\n";
const char* kHealthy = "register85 = 0\n";
const char* kKeptLine = "it is kept and stored later";
// Opening "KMSEL10.ini" for reading, as the instrument sees the request.
const char* kReadFlawFile = "A3 4B 4D 53 45 4C 31 30 2E 69 6E 69";

// Flaw from the start page, then eight clicks on the A-scan's top right corner, each 0.5 dB up
// from the default 20 dB.
const QString kFlawGainUp = "+1500,Space,+4000,Click:750:40,Click:750:40,Click:750:40,Click:750:40,"
                            "Click:750:40,Click:750:40,Click:750:40,Click:750:40,+3500";
constexpr float kDefaultGain = 20.0f;
constexpr float kRaisedGain = 24.0f;
// The flaw screen's back arrow at the bottom left of the 800 x 600 screen.
const QString kFlawBack = "Click:56:546";
// Flaw from the start page where a set-up is kept for an instrument of this kind: the box asks
// whether it goes to this one, and Yes (Tab to the first button, Enter) says so.
const QString kFlawStoringKept = "+1500,Space,+3000,Tab,Enter";

class KeptSetupRun : public ProgramRun
{
  protected:
    void TearDown() override
    {
        Stop(torvo);
        ProgramRun::TearDown();
    }

    // The simulated instrument again, as after a new connection, with `config`.
    void RestartSim(const std::string& config)
    {
        Stop(sim);
        StartSim(config);
    }

    // Starts Torvo with `keys`; false (and the test skipped) when it was built without a link.
    void Start(const QString& keys)
    {
        err.clear();
        StartTorvo(torvo, {"--keys", keys, "--key-gap", "600"});
    }
    QString ErrorText()
    {
        err += QString::fromLocal8Bit(torvo.readAllStandardError());
        return err;
    }
    // Waits until Torvo has said `text` on standard error.
    bool Told(const char* text, int ms = 90000)
    {
        return WaitUntil([&] { return ErrorText().contains(text) || err.contains("no instrument link"); },
                         ms) &&
               err.contains(text);
    }
    // Ends Torvo by `signal` and waits for it.
    void End(int signal)
    {
        SignalProgram(torvo, signal);
        ASSERT_TRUE(torvo.waitForFinished(60000));
        ErrorText();
    }
    bool LinkMissing() { return ErrorText().contains("no instrument link"); }
    // Waits until the flaw screen has read its set-up after the exchange log held `since` bytes.
    bool FlawScreenUp(size_t since)
    {
        return WaitUntil(
            [&] {
                const std::string log = ExchangeLog();
                return log.find(kReadFlawFile, std::min(since, log.size())) != std::string::npos;
            },
            90000);
    }

    // The gain in the instrument's flaw-detection set-up; 0 when it holds none.
    float StoredGain(const fs::path& storage)
    {
        const std::string file = ReadAll(storage / "KMSEL10.ini");
        if (file.size() != 890)
            return 0;
        float gain = 0;
        std::memcpy(&gain, file.data() + 3 + 15 * 4 + 9, sizeof gain); // parameter 4's value
        return gain;
    }

    // Leaves the flaw screen with the gain raised while no store arrives: the set-up is kept.
    void KeepARaisedGain(const QString& leave = kFlawBack)
    {
        RestartSim(kStoresFail);
        Start(kFlawGainUp + "," + leave);
        ASSERT_TRUE(Told(kKeptLine)) << err.toStdString();
    }

    fs::path Storage() const { return tmp / "storage"; }
    fs::path KeptFolder() const { return tmp / "home" / "data" / "Velora" / "kept-setups"; }
    fs::path KeptFile() const { return KeptFolder() / "KMSEL10.ini.kept"; }

    QProcess torvo;
    QString err;
};

#define SKIP_IF_NO_LINK()                                                                                    \
    if (LinkMissing())                                                                                       \
    GTEST_SKIP() << "Torvo was built without the instrument link"

// The operator is told the set-up is kept; the PC dies at once. The next run stores it.
TEST_F(KeptSetupRun, AKeptSetUpSurvivesTheProgramBeingKilledRightAfterItWasTold)
{
    KeepARaisedGain();
    SKIP_IF_NO_LINK();
    End(SIGKILL);
    ASSERT_TRUE(fs::exists(KeptFile())) << "told kept, but nothing on the PC\n" << err.toStdString();

    RestartSim(kHealthy);
    Start(kFlawStoringKept);
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(KeptFile()); }, 90000)) << ErrorText().toStdString();
    End(SIGTERM);
    EXPECT_FLOAT_EQ(StoredGain(Storage()), kRaisedGain);
}

// With the set-up kept, Measure -> Misc, Geometry or X-Value, Cancel, Back to the flaw screen:
// the screen has the raised gain, and at the next connection the instrument gets it.
TEST_F(KeptSetupRun, GeometryOrXValueCancelledKeepsTheKeptSetUp)
{
    // Measure (bottom right soft key), then Misc on its page; on the miscellaneous page of this
    // instrument Geometry is the first button, X-Value the second and Back the fifth; Cancel on
    // the geometry and X-value pages is the right one of the two at the bottom.
    const QString toMisc = "Click:728:558,+1500,Click:704:558,+4000";
    for (const char* page : {"Click:400:72", "Click:400:185"}) {
        SCOPED_TRACE(page);
        fs::remove_all(Storage());
        fs::remove_all(KeptFolder());
        fs::create_directories(Storage());
        Stop(sim);
        const size_t since = ExchangeLog().size();
        // The page opens with the kept set-up once the operator says this instrument is its own.
        KeepARaisedGain(toMisc + "," + page + ",+3000,Tab,Enter,+3000,Click:420:440,+3000,Click:400:524");
        SKIP_IF_NO_LINK();
        // The flaw set-up is read by the screen, by the page and by the screen again.
        const auto reads = [&] {
            const std::string log = ExchangeLog().substr(since);
            size_t n = 0;
            for (size_t at = log.find(kReadFlawFile); at != std::string::npos;
                 at = log.find(kReadFlawFile, at + 1))
                ++n;
            return n;
        };
        EXPECT_TRUE(WaitUntil([&] { return reads() >= 3; }, 90000))
            << "the flaw screen was not reached again";
        // Left again (SIGTERM), still with no store arriving.
        End(SIGTERM);
        ASSERT_TRUE(fs::exists(KeptFile())) << err.toStdString();

        RestartSim(kHealthy);
        Start(kFlawStoringKept);
        EXPECT_TRUE(WaitUntil([&] { return !fs::exists(KeptFile()); }, 90000)) << ErrorText().toStdString();
        End(SIGTERM);
        EXPECT_FLOAT_EQ(StoredGain(Storage()), kRaisedGain) << "the kept set-up was dropped";
    }
}

// Kept from the default instrument (model byte 50); another model of the same variant and
// firmware does not get it, while its own instrument does.
TEST_F(KeptSetupRun, AKeptSetUpGoesOnlyToTheModelItCameFrom)
{
    KeepARaisedGain();
    SKIP_IF_NO_LINK();
    End(SIGTERM);
    ASSERT_TRUE(fs::exists(KeptFile()));
    // The other instrument holds the same files.
    Stop(sim);
    const fs::path ownStorage = tmp / "own-storage";
    fs::copy(Storage(), ownStorage, fs::copy_options::recursive);

    StartSim(std::string(kHealthy) + "model = 60\n");
    Start("+1500,Space");
    EXPECT_TRUE(FlawScreenUp(ExchangeLog().size())) << ErrorText().toStdString();
    End(SIGTERM);
    EXPECT_FLOAT_EQ(StoredGain(Storage()), kDefaultGain) << "the set-up went to another model";
    EXPECT_TRUE(fs::exists(KeptFile()));
    EXPECT_TRUE(err.contains("stays on this PC")) << err.toStdString();

    Stop(sim);
    fs::remove_all(Storage());
    fs::rename(ownStorage, Storage());
    StartSim(kHealthy);
    Start(kFlawStoringKept);
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(KeptFile()); }, 90000)) << ErrorText().toStdString();
    End(SIGTERM);
    EXPECT_FLOAT_EQ(StoredGain(Storage()), kRaisedGain);
}

// A set-up kept for model 50 where no set-aside folder can be made (a file holds its name): model
// 60's set-up, not stored either, cannot take its place. The operator is told it is not kept, and
// model 50's set-up stays whole and goes to model 50 at the next run.
TEST_F(KeptSetupRun, AKeptSetUpThatCannotBeSetAsideIsNeverOverwrittenByAnother)
{
    fs::create_directories(KeptFolder());
    std::ofstream(KeptFolder() / "set-aside") << "a file where the set-aside folder goes";
    KeepARaisedGain();
    SKIP_IF_NO_LINK();
    End(SIGTERM);
    const std::string kept = ReadAll(KeptFile());
    ASSERT_FALSE(kept.empty());
    Stop(sim);
    const fs::path ownStorage = tmp / "own-storage";
    fs::copy(Storage(), ownStorage, fs::copy_options::recursive);

    StartSim(std::string(kStoresFail) + "model = 60\n");
    Start(kFlawGainUp + "," + kFlawBack);
    // The box names the place, what holds it and what is in the way of setting it aside.
    const std::string notKept =
        "they could not be kept for it. Their place on this PC,\n" + KeptFile().string() +
        "\nholds a set-up kept for another instrument, which could not be set aside: " +
        (KeptFolder() / "set-aside").string() + ": not a folder";
    EXPECT_TRUE(Told(notKept.c_str())) << err.toStdString();
    End(SIGTERM);
    EXPECT_FALSE(err.contains(kKeptLine)) << err.toStdString();
    EXPECT_EQ(ReadAll(KeptFile()), kept) << "the kept set-up was overwritten";

    Stop(sim);
    fs::remove_all(Storage());
    fs::rename(ownStorage, Storage());
    StartSim(kHealthy);
    Start(kFlawStoringKept);
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(KeptFile()); }, 90000)) << ErrorText().toStdString();
    End(SIGTERM);
    EXPECT_FLOAT_EQ(StoredGain(Storage()), kRaisedGain);
}

// Kept, then the unit changed (which erases the family set-ups): the set-up can never go to its
// instrument. The operator is told once, when the screen opens, where it was set aside; no later
// end promises it.
TEST_F(KeptSetupRun, AKeptSetUpThatCanNeverBeStoredIsToldOnceAndSetAside)
{
    // The instrument holds a flaw set-up of an earlier visit.
    StartSim(kHealthy);
    Start("+1500,Space");
    ASSERT_TRUE(FlawScreenUp(0)) << ErrorText().toStdString();
    SKIP_IF_NO_LINK();
    End(SIGTERM);
    ASSERT_EQ(ReadAll(Storage() / "KMSEL10.ini").size(), 890u);

    KeepARaisedGain();
    SKIP_IF_NO_LINK();
    End(SIGTERM);
    ASSERT_TRUE(fs::exists(KeptFile()));

    // Settings, Measurement Unit, Imperial, Save; the loggers are formatted; Back on the settings
    // page, then Flaw.
    RestartSim(kHealthy);
    Start(
        "+1500,Click:172:380,+1500,Click:160:90,+1500,Click:320:280,Click:220:360,+12000,Click:320:370,+1500,"
        "Click:172:100");
    EXPECT_TRUE(Told("set aside")) << err.toStdString();
    End(SIGTERM);
    EXPECT_EQ(err.count("set aside"), 1) << err.toStdString();
    EXPECT_FALSE(err.contains("stays on this PC")) << err.toStdString();
    EXPECT_FALSE(fs::exists(KeptFile()));
    ASSERT_TRUE(fs::exists(KeptFolder() / "set-aside"));
    EXPECT_FALSE(fs::is_empty(KeptFolder() / "set-aside"));
    // The screen ran on the defaults in inches and stored them.
    EXPECT_EQ(ReadAll(Storage() / "KMSEL10.ini").size(), 890u);

    // The next end says nothing more of it.
    const size_t since = ExchangeLog().size();
    Start("+1500,Space");
    EXPECT_TRUE(FlawScreenUp(since)) << ErrorText().toStdString();
    End(SIGTERM);
    EXPECT_FALSE(err.contains("set aside")) << err.toStdString();
    EXPECT_FALSE(err.contains("stays on this PC")) << err.toStdString();
}

} // namespace
