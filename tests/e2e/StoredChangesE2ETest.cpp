// What the operator stores on the instrument through the pages, in the whole program: Torvo
// (offscreen) against the simulated instrument process, driven by clicks as an operator drives it,
// checked through the instrument's files after the next connection and what Torvo said.
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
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
        return RunTorvoUntil(torvo, keys, done);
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

// A logger position the instrument did not take (the cursor store on leaving cut at the journal
// chunk that protects Init.ini, or at the exchange before it; the program killed after it said so;
// the instrument lost while the screen is open after a store) never lets a later run store over a
// reading of this one: the next run starts where the operator left, and Up, store fills a new cell.
// One case a test, so that the cases run side by side.
enum class CursorCut { AtTheChunk, BeforeTheChunk, AtTheChunkThenKill, LostAfterTheStore };

class CursorNotTaken : public StoredChangesRun, public ::testing::WithParamInterface<CursorCut>
{
  protected:
    // Runs Torvo with `keys` until `done` holds for what it said, then ends it with `endSignal`.
    QString RunTo(const QStringList& keys, const std::function<bool(const QString&)>& done, int endSignal)
    {
        return RunTorvoUntil(torvo, keys.join(','), done, endSignal);
    }
    // The thickness logger's X cursor in Init.ini; -1 while the file is short (being written).
    int CursorX() const
    {
        const std::vector<uint8_t> init = Stored("Init.ini");
        return init.size() >= 20 ? int(init[2]) : -1;
    }
    void Restart(const std::string& config)
    {
        Stop(sim);
        fs::remove(exchangeLog);
        StartSim("register85 = 0\n" + config);
    }

    const QStringList toLogger{"+2000", kThickness, "+2000", kMeasurement, "+5000", kLoggerKey, "+1000"};
};

TEST_P(CursorNotTaken, NeverLetsALaterRunStoreOverAReading)
{
    // Three readings at X = 0, 1, 2, the cursor at 2: the state the case starts from.
    StartSim("register85 = 0\n");
    if (IsSkipped())
        return;
    QStringList keys = toLogger;
    for (int x = 0; x < 3; ++x) {
        if (x > 0)
            keys << kUp << "+600";
        keys << kStore << "+3000";
    }
    keys << kScreenBack << "+800" << kScreenBack << "+3000" << kMenuBack << "+2000";
    const QString err = RunTo(
        keys, [&](const QString&) { return Entry(Stored("ThIndex.DL"), 2) != 0 && CursorX() == 2; }, SIGTERM);
    if (err.contains("no instrument link"))
        GTEST_SKIP() << "Torvo was built without the instrument link";
    ASSERT_NE(Entry(Stored("ThIndex.DL"), 2), 0u) << err.toStdString();
    ASSERT_EQ(CursorX(), 2);
    const fs::path snapshot = tmp / "snapshot";
    fs::copy(tmp / "storage", snapshot, fs::copy_options::recursive);

    // A clean run of the store at X = 3 and the leaving: where its exchanges fall.
    const QStringList storeAndLeave = QStringList(toLogger)
                                      << kUp << "+600" << kStore << "+3000" << kScreenBack << "+800"
                                      << kScreenBack << "+3000";
    Restart("");
    RunTo(
        storeAndLeave, [&](const QString&) { return CursorX() == 3; }, SIGTERM);
    ASSERT_EQ(CursorX(), 3);
    const std::string initName = "49 6E 69 74 2E 69 6E 69"; // "Init.ini"
    const std::string indexName = "54 68 49 6E 64 65 78";   // "ThIndex"
    int fileExchanges = 0, framePolls = 0, chunk = -1, pollsAtStore = -1;
    {
        std::istringstream log(ExchangeLog());
        for (std::string line; std::getline(log, line);) {
            const std::string request = line.substr(0, line.find(" => "));
            if (request.rfind("41", 0) == 0)
                ++framePolls;
            if (request.rfind("A0 ", 0) != 0)
                continue;
            // The store's index update, and after it the journal's chunk that names Init.ini.
            if (request.find(indexName) != std::string::npos)
                pollsAtStore = framePolls;
            // "A0", the length, the file sub-command: A5 writes a piece of the open file.
            if (chunk < 0 && pollsAtStore >= 0 && request.size() > 8 && request.compare(6, 2, "A5") == 0 &&
                request.find(initName) != std::string::npos)
                chunk = fileExchanges;
            ++fileExchanges;
        }
    }
    ASSERT_GT(chunk, 0) << "no journal chunk for Init.ini in the exchange log";
    ASSERT_GE(pollsAtStore, 0);

    struct Case {
        std::string fault;
        const char* told; // what the first run says before it ends
        int endSignal;
        bool leaves;
    };
    const auto atChunk = [&](int k) {
        return "fault = unplug command=0xA0 after=" + std::to_string(k) + "\n";
    };
    const Case c = [&]() -> Case {
        switch (GetParam()) {
        case CursorCut::AtTheChunk:
            return {atChunk(chunk), "Logger position not stored", SIGTERM, true};
        case CursorCut::BeforeTheChunk:
            return {atChunk(chunk - 1), "Logger position not stored", SIGTERM, true};
        case CursorCut::AtTheChunkThenKill:
            return {atChunk(chunk), "Logger position not stored", SIGKILL, true};
        case CursorCut::LostAfterTheStore:
            break;
        }
        return {"fault = unplug command=0x41 after=" + std::to_string(pollsAtStore + 40) + "\n",
                "instrument was lost", SIGKILL, false};
    }();
    Stop(sim);
    fs::remove_all(tmp / "storage");
    fs::copy(snapshot, tmp / "storage", fs::copy_options::recursive);
    // What the clean run kept goes: the case starts as a fresh PC would.
    fs::remove_all(tmp / "home" / "data" / "Velora" / "kept-setups");
    Restart(c.fault);
    const QStringList first =
        c.leaves ? storeAndLeave : QStringList(toLogger) << kUp << "+600" << kStore << "+3000";
    const QString told = RunTo(
        first, [&](const QString& text) { return text.contains(c.told); }, c.endSignal);
    ASSERT_TRUE(told.contains(c.told)) << told.toStdString();
    const std::vector<uint8_t> index = Stored("ThIndex.DL");
    const std::vector<uint8_t> data = Stored("ThData.dl");
    ASSERT_NE(Entry(index, 3), 0u) << "the reading at X = 3 was not stored";
    ASSERT_EQ(Entry(index, 4), 0u);

    // The instrument is plugged in again; a new run: the logger, Up, store. The set-up the cut run
    // kept is not what this case is about (the screen would ask whether it goes to this
    // instrument): it goes, and the kept logger position stays.
    SignalProgram(sim, SIGUSR1);
    const fs::path keptFolder = tmp / "home" / "data" / "Velora" / "kept-setups";
    std::error_code ec;
    std::vector<fs::path> keptSetups;
    for (const auto& entry : fs::directory_iterator(keptFolder, ec))
        if (entry.path().filename().string().rfind("KMSEL", 0) == 0)
            keptSetups.push_back(entry.path());
    for (const fs::path& p : keptSetups)
        fs::remove(p, ec);
    // The logger page asks whether the position kept for an instrument of this kind is this one's: Yes.
    const QString next = RunTo(
        QStringList(toLogger) << "+1000"
                              << "Tab"
                              << "Enter"
                              << "+1000" << kUp << "+600" << kStore << "+3000",
        [&](const QString&) { return Stored("ThData.dl").size() > data.size(); }, SIGTERM);
    const std::vector<uint8_t> indexNow = Stored("ThIndex.DL");
    const std::vector<uint8_t> dataNow = Stored("ThData.dl");
    for (size_t x = 0; x < 4; ++x)
        EXPECT_EQ(Entry(indexNow, x), Entry(index, x)) << "cell " << x << "\n" << next.toStdString();
    ASSERT_GE(dataNow.size(), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), dataNow.begin())) << "a stored reading changed";
    EXPECT_NE(Entry(indexNow, 4), 0u) << "the new reading did not go to the next cell\n"
                                      << next.toStdString();
}

std::string CursorCutName(const ::testing::TestParamInfo<CursorCut>& cut)
{
    static const char* const kNames[] = {"AtTheChunk", "BeforeTheChunk", "AtTheChunkThenKill",
                                         "LostAfterTheStore"};
    return kNames[int(cut.param)];
}

INSTANTIATE_TEST_SUITE_P(StoredChangesRun, CursorNotTaken,
                         ::testing::Values(CursorCut::AtTheChunk, CursorCut::BeforeTheChunk,
                                           CursorCut::AtTheChunkThenKill, CursorCut::LostAfterTheStore),
                         CursorCutName);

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
            SignalProgram(sim, SIGUSR1);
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
