// A unit change cut for good inside the thickness logger's format, then the instrument used on its
// own before the next connection, in the whole program: Torvo (offscreen) against the simulated
// instrument process, driven by clicks, the instrument's storage edited as the instrument alone
// edits it while it is pulled out.
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using namespace e2e;
using Bytes = std::vector<uint8_t>;

// What the inspector does on the instrument alone while it is away from the PC.
enum class Alone { StoresASetup, MovesTheLoggerCursor };

class UnitChangeCutBase : public ProgramRun
{
  protected:
    void TearDown() override
    {
        Stop(torvo);
        ProgramRun::TearDown();
    }
    Bytes Stored(const std::string& name) const
    {
        const std::string s = ReadAll(tmp / "storage" / name);
        return {s.begin(), s.end()};
    }
    void Put(const std::string& name, const Bytes& bytes)
    {
        fs::create_directories(tmp / "storage");
        std::ofstream(tmp / "storage" / name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // An empty logger's index.
    static Bytes Logger(uint8_t layout, size_t size)
    {
        Bytes index(size, 0);
        index[0] = layout;
        return index;
    }

    QProcess torvo;
};

class UnitChangeCutRun : public UnitChangeCutBase, public ::testing::WithParamInterface<Alone>
{
};

std::string AloneName(const ::testing::TestParamInfo<Alone>& info)
{
    return info.param == Alone::StoresASetup ? "StoresASetup" : "MovesTheLoggerCursor";
}

} // namespace

// The instrument's own change stays and the logger the PC cut is never left cut. A set-up stored
// alone is kept while the change is made (Init.ini, the other set-ups, both loggers). A logger
// cursor moved alone keeps Init.ini and its unit: the thickness logger is formatted afresh, whole,
// in the layout Init.ini still names, and the corrosion logger stays as it was. The operator reads
// once, truly, what came of the change and which logger holds no readings.
TEST_P(UnitChangeCutRun, TheCutLoggerIsFormattedAfreshBesideTheInstrumentsOwnChange)
{
    // A metric instrument: both loggers in layout 2, empty (readings would make the page ask
    // first); a flaw set-up stored.
    Bytes init(24, 0);
    init[18] = 2;
    init[19] = 2;
    Put("Init.ini", init);
    Put("ThIndex.DL", Logger(2, 1 + 4 * 40000));
    Put("ThData.dl", {2, 0});
    Put("CorIndex.dl", Logger(2, 1 + 4 * 40000));
    Put("CorData.dl", {2, 0});
    const Bytes oldSetup(900, 0x11);
    Put("KMSEL10.ini", oldSetup);
    // The instrument is pulled out 40 chunks into the thickness logger's format.
    StartSim("register85 = 0\nfault = unplug command=0xA0 sub=0xA5 after=40\n");
    if (IsSkipped())
        return;
    // Settings, Measurement Unit, Imperial, Save; later, with the instrument back, Back to the
    // start page and the Data Logger page, which opens the link again.
    const QString keys =
        "+2000,Click:172:380,+2000,Click:160:90,+2000,Click:320:280,+600,Click:220:360,+12000,"
        "Click:320:370,+2000,Click:467:240,+4000";
    Bytes own;
    bool plugged = false;
    const QString err = RunTorvoUntil(torvo, keys, [&](const QString& text) {
        if (!plugged && text.contains("changed in part")) {
            // Alone, the inspector stores a set-up, or moves the logger cursor (Init.ini).
            if (GetParam() == Alone::StoresASetup) {
                own = Bytes(900, 0x77);
                Put("KMSEL10.ini", own);
            } else {
                own = Stored("Init.ini");
                own[2] = 5;
                Put("Init.ini", own);
            }
            // The operator plugs the instrument in again.
            SignalProgram(sim, SIGUSR1);
            plugged = true;
        }
        return plugged && !fs::exists(tmp / "storage" / "TCHANGE.JNL") && text.contains("data logger");
    });
    if (err.contains("no instrument link"))
        GTEST_SKIP() << "Torvo was built without the instrument link";
    ASSERT_TRUE(plugged) << err.toStdString();

    const Bytes thEmpty2 = Logger(2, 1 + 4 * 40000), empty1 = Logger(1, 16001);
    if (GetParam() == Alone::StoresASetup) {
        const QString told =
            "Measurement unit changed on the instrument at this connection, as decided at the "
            "last one: the set-ups it held before the change were removed. Both data loggers "
            "hold no readings: the change formatted them";
        EXPECT_EQ(err.count(told), 1) << err.toStdString();
        EXPECT_EQ(Stored("KMSEL10.ini"), own);
        const Bytes now = Stored("Init.ini");
        ASSERT_EQ(now.size(), 24u);
        EXPECT_EQ(now[0], 1);
        EXPECT_EQ(now[18], 1);
        EXPECT_EQ(now[19], 1);
        EXPECT_EQ(Stored("ThIndex.DL"), empty1);
        EXPECT_EQ(Stored("ThData.dl"), (Bytes{1, 0}));
        EXPECT_EQ(Stored("CorIndex.dl"), empty1);
        EXPECT_EQ(Stored("CorData.dl"), (Bytes{1, 0}));
    } else {
        const QString told = "Measurement unit not changed on the instrument: its files were changed on the "
                             "instrument since, and are kept as they are. Thickness data logger holds no "
                             "readings: the change formatted it";
        EXPECT_EQ(err.count(told), 1) << err.toStdString();
        EXPECT_EQ(Stored("Init.ini"), own);
        EXPECT_EQ(Stored("KMSEL10.ini"), oldSetup);
        EXPECT_EQ(Stored("ThIndex.DL"), thEmpty2);
        EXPECT_EQ(Stored("ThData.dl"), (Bytes{2, 0}));
        EXPECT_EQ(Stored("CorIndex.dl"), thEmpty2);
        EXPECT_EQ(Stored("CorData.dl"), (Bytes{2, 0}));
    }
    EXPECT_FALSE(err.contains("not stored")) << err.toStdString();
    EXPECT_FALSE(fs::exists(tmp / "storage" / "TCHANGE.JNL"));
}

INSTANTIATE_TEST_SUITE_P(UnitChangeCut, UnitChangeCutRun,
                         ::testing::Values(Alone::StoresASetup, Alone::MovesTheLoggerCursor), AloneName);

namespace
{
// Where Init.ini's protected write is cut, by the file creates that pass first (the plan's write,
// the loggers' formats, Init.ini's staging copy): at its journal (11), or at Init.ini itself, its
// journal whole (12).
struct InitCut {
    const char* name;
    int creates;
};

class InitIniCutRun : public UnitChangeCutBase
{
};
} // namespace

// The unit change cut inside Init.ini's protected write, the change decided and the instrument
// plugged in again in the same run, with or without a set-up stored on it alone. The next
// connection settles Init.ini's write and completes the change: the operator reads one line, that
// the unit changed, never beside it that the settings were or were not stored or that the PC's
// write of Init.ini was left undone; on standard error the same, once.
TEST_F(InitIniCutRun, TheNextConnectionTellsOnlyThatTheUnitChanged)
{
    for (const auto& [cut, storesASetup] : {std::pair{InitCut{"at its journal", 11}, false},
                                            std::pair{InitCut{"at Init.ini itself", 12}, false},
                                            std::pair{InitCut{"at Init.ini itself", 12}, true}}) {
        SCOPED_TRACE(testing::Message() << cut.name << (storesASetup ? ", a set-up stored alone" : ""));
        Stop(torvo);
        Stop(sim);
        fs::remove_all(tmp / "storage");
        fs::remove_all(tmp / "home");
        MakeProgramFolders(tmp);
        Bytes init(24, 0);
        init[18] = 1;
        init[19] = 1;
        Put("Init.ini", init);
        Put("ThIndex.DL", Logger(1, 16001));
        Put("ThData.dl", {1, 0});
        Put("CorIndex.dl", Logger(1, 16001));
        Put("CorData.dl", {1, 0});
        StartSim("register85 = 0\nfault = unplug command=0xA0 sub=0xA2 after=" + std::to_string(cut.creates) +
                 "\n");
        if (IsSkipped())
            return;
        const QString keys =
            "+2000,Click:172:380,+2000,Click:160:90,+2000,Click:320:280,+600,Click:220:360,+12000,"
            "Click:320:370,+2000,Click:467:240,+4000";
        bool plugged = false;
        const QString err = RunTorvoUntil(torvo, keys, [&](const QString& text) {
            if (!plugged && text.contains("changed in part")) {
                if (storesASetup)
                    Put("KMSEL10.ini", Bytes(900, 0x77));
                SignalProgram(sim, SIGUSR1);
                plugged = true;
            }
            return plugged && !fs::exists(tmp / "storage" / "TCHANGE.JNL") && text.contains("data logger");
        });
        if (err.contains("no instrument link"))
            GTEST_SKIP() << "Torvo was built without the instrument link";
        ASSERT_TRUE(plugged) << err.toStdString();
        EXPECT_EQ(err.count("Measurement unit changed on the instrument at this connection"), 1)
            << err.toStdString();
        for (const char* other : {"Settings", "Init.ini", "not stored", "not changed"})
            EXPECT_FALSE(err.contains(other)) << other << "\n" << err.toStdString();
        const Bytes now = Stored("Init.ini");
        ASSERT_EQ(now.size(), 24u);
        EXPECT_EQ(now[0], 1) << "imperial";
        EXPECT_FALSE(fs::exists(tmp / "storage" / "TWRITE.JNL"));
    }
}
