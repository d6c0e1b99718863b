// What the operator stores on the instrument through the pages, in the whole program: Torvo
// (offscreen) against the simulated instrument process, driven by clicks as an operator drives it,
// checked through the instrument's files after the next connection and what Torvo said.
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using namespace e2e;

class StoredChangesRun : public ProgramRun
{
  protected:
    void TearDown() override
    {
        Stop(torvo);
        ProgramRun::TearDown();
    }
    // Runs Torvo with `keys` until it has played them and `done` holds (or a minute and a half
    // passed), then ends it as a signal does; its standard error.
    QString RunUntil(const QString& keys, const std::function<bool(const QString&)>& done)
    {
        QString err;
        StartTorvo(torvo, {"--keys", keys, "--key-gap", "400"});
        WaitUntil(
            [&] {
                err += QString::fromLocal8Bit(torvo.readAllStandardError());
                return done(err) || err.contains("no instrument link") ||
                       torvo.state() == QProcess::NotRunning;
            },
            90000);
        ::kill(pid_t(torvo.processId()), SIGTERM);
        torvo.waitForFinished(30000);
        err += QString::fromLocal8Bit(torvo.readAllStandardError());
        return err;
    }
    std::vector<uint8_t> Stored(const std::string& name) const
    {
        const std::string s = ReadAll(tmp / "storage" / name);
        return {s.begin(), s.end()};
    }
    void Put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        fs::create_directories(tmp / "storage");
        std::ofstream(tmp / "storage" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The thickness logger's data-file offset for cell `x` (layout 1: one axis).
    static uint32_t Entry(const std::vector<uint8_t>& index, size_t x)
    {
        const size_t at = 1 + 4 * x;
        if (index.size() < at + 4)
            return 0;
        return uint32_t(index[at]) | uint32_t(index[at + 1]) << 8 | uint32_t(index[at + 2]) << 16 |
               uint32_t(index[at + 3]) << 24;
    }

    QProcess torvo;
};

// Clicks of the 640 x 480 pages and the 800 x 600 measurement screen.
const char* kThickness = "Click:467:100";   // start page
const char* kMeasurement = "Click:320:240"; // thickness menu
const char* kMenuBack = "Click:320:385";    // thickness menu
const char* kLoggerKey = "Click:512:517";   // thickness measurement screen, root soft keys
const char* kStore = "Click:56:438";        // the screen's save button
const char* kUp = "Click:758:558";          // the logger page's digit up
const char* kScreenBack = "Click:56:546";   // the screen's back button

} // namespace

// Readings stored at X 0, 1 and 2; Back, Back and the family menu's Back; the logger page again:
// the cursor is where the operator left it, so Up and a store land on X 3, and no reading is
// replaced. The program ending on the screen leaves that cursor on the instrument.
TEST_F(StoredChangesRun, TheLoggerCursorComesBackWhereTheOperatorLeftIt)
{
    StartSim("register85 = 0\n");
    if (IsSkipped())
        return;
    QStringList keys{"+2000", kThickness, "+2000", kMeasurement, "+5000", kLoggerKey, "+1000"};
    for (int x = 0; x < 3; ++x) {
        if (x > 0)
            keys << kUp << "+600";
        keys << kStore << "+3000";
    }
    keys << kScreenBack << "+800" << kScreenBack << "+3000" << kMenuBack << "+2000";
    keys << kThickness << "+2000" << kMeasurement << "+5000" << kLoggerKey << "+1000" << kUp << "+600"
         << kStore << "+3000";
    const QString err =
        RunUntil(keys.join(','), [&](const QString&) { return Entry(Stored("ThIndex.DL"), 3) != 0; });
    if (err.contains("no instrument link"))
        GTEST_SKIP() << "Torvo was built without the instrument link";

    const std::vector<uint8_t> index = Stored("ThIndex.DL");
    ASSERT_EQ(index.size(), 16001u) << err.toStdString();
    std::vector<uint32_t> offsets;
    for (size_t x = 0; x < 5; ++x)
        offsets.push_back(Entry(index, x));
    EXPECT_NE(offsets[0], 0u);
    EXPECT_NE(offsets[1], 0u);
    EXPECT_NE(offsets[2], 0u);
    EXPECT_NE(offsets[3], 0u) << "the store after coming back landed elsewhere";
    EXPECT_EQ(offsets[4], 0u);
    // Four readings, four records: none was stored over another.
    EXPECT_EQ(Stored("ThData.dl").size(), 2u + 4u * 1556u);
    // The program ended on the screen: the cursor it left is what the instrument keeps.
    const std::vector<uint8_t> init = Stored("Init.ini");
    ASSERT_GE(init.size(), 20u);
    EXPECT_EQ(init[2], 3) << err.toStdString();
    EXPECT_FALSE(err.contains("not stored")) << err.toStdString();
}

// The unit change cut off for good after it was decided (the instrument pulled out in the middle of
// formatting the thickness logger): the operator is told it is completed when the instrument
// answers again, never asked to format a logger; the next connection completes it.
TEST_F(StoredChangesRun, AUnitChangeCutOffIsCompletedAtTheNextConnection)
{
    // A metric instrument whose thickness logger is in layout 2, empty.
    std::vector<uint8_t> init(24, 0);
    init[18] = 2;
    init[19] = 1;
    Put("Init.ini", init);
    std::vector<uint8_t> index(1 + 4 * 40000, 0);
    index[0] = 2;
    Put("ThIndex.DL", index);
    Put("ThData.dl", {2, 0});
    Put("CorIndex.dl", [] {
        std::vector<uint8_t> v(16001, 0);
        v[0] = 1;
        return v;
    }());
    Put("CorData.dl", {1, 0});
    StartSim("register85 = 0\nfault = unplug command=0xA0 sub=0xA5 after=40\n");
    if (IsSkipped())
        return;
    // Settings, Measurement Unit, Imperial, Save; later, with the instrument back, Back to the
    // start page and the Data Logger page.
    const QString keys =
        "+2000,Click:172:380,+2000,Click:160:90,+2000,Click:320:280,+600,Click:220:360,+12000,"
        "Click:320:370,+2000,Click:467:240,+4000";
    bool plugged = false;
    const QString err = RunUntil(keys, [&](const QString& text) {
        if (!plugged && text.contains("changed in part")) {
            // The operator plugs the instrument in again.
            ::kill(pid_t(sim.processId()), SIGUSR1);
            plugged = true;
        }
        return plugged && !fs::exists(tmp / "storage" / "TCHANGE.JNL") && Stored("Init.ini").size() == 24 &&
               Stored("Init.ini")[0] == 1;
    });
    if (err.contains("no instrument link"))
        GTEST_SKIP() << "Torvo was built without the instrument link";
    EXPECT_TRUE(err.contains("Measurement unit changed in part: completed once the instrument answers"))
        << err.toStdString();
    EXPECT_FALSE(err.contains("not stored")) << err.toStdString();
    // The new state, whole: imperial, both loggers in layout 1 as Init.ini says, no plan left.
    const std::vector<uint8_t> now = Stored("Init.ini");
    ASSERT_EQ(now.size(), 24u);
    EXPECT_EQ(now[0], 1);
    EXPECT_EQ(now[18], 1);
    EXPECT_EQ(now[19], 1);
    EXPECT_EQ(Stored("ThIndex.DL").size(), 16001u);
    EXPECT_EQ(Stored("ThIndex.DL").at(0), 1);
    EXPECT_EQ(Stored("ThData.dl"), (std::vector<uint8_t>{1, 0}));
    EXPECT_FALSE(fs::exists(tmp / "storage" / "TCHANGE.JNL"));
}
