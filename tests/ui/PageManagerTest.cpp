#include "torvo/CPageManager.h"
#include "ui/PageManagerFakes.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

namespace
{

using enum PageExit;

struct Rig {
    CallLog log;
    FakeHost host{log};
    FakeInstrument instrument{log};
    FakeModel model{log};
    FakeRemote remote{log};
    AppSettings flags;
    CPageManager pm{host, {instrument, &instrument, &instrument}, model, flags};

    Rig()
    {
        pm.SetRemotePeer(&remote);
        pm.Start();
        log.calls.clear();
    }

    // Walks the page manager to `mode` through the requests pages make, then forgets the calls.
    void GoTo(int mode)
    {
        static const std::map<int, std::vector<PageExit>> paths = {
            {1, {}},
            {2, {PageExit::StartToSettings}},
            {3, {PageExit::StartToSettings, PageExit::SettingsToUnit}},
            {4, {PageExit::StartToFlaw}}, // with TorvoClassic on
            {5, {PageExit::StartToSettings, PageExit::SettingsToLanguage}},
            {6, {PageExit::StartToFlaw}},
            {7, {PageExit::StartToFlaw, PageExit::FlawToMisc, PageExit::MiscToGeometry}},
            {8, {PageExit::StartToFlaw, PageExit::FlawToMisc, PageExit::MiscToXValue}},
            {9, {PageExit::StartToThicknessMenu}},
            {10, {PageExit::StartToThicknessMenu, PageExit::ThicknessMenuToCalibration}},
            {11, {PageExit::StartToThicknessMenu, PageExit::ThicknessMenuToMeasurement}},
            {12, {PageExit::StartToCorrosionMenu}},
            {13, {PageExit::StartToCorrosionMenu, PageExit::CorrosionMenuToCalibration}},
            {14, {PageExit::StartToCorrosionMenu, PageExit::CorrosionMenuToMeasurement}},
            {15, {PageExit::StartToDataLogger}},
            {16, {PageExit::StartToFlaw, PageExit::FlawToMisc}},
            {17, {PageExit::StartToSettings, PageExit::SettingsToBuzzer}},
            {18, {PageExit::StartToSettings, PageExit::SettingsToSleep}},
            {19, {PageExit::StartToFlaw, PageExit::FlawToMisc, PageExit::MiscToLink}},
            {20, {PageExit::StartToLock}},
        };
        flags.torvoClassic = mode == PageClassic;
        for (PageExit exit : paths.at(mode))
            pm.OnSwitchPage(exit);
        ASSERT_EQ(pm.PageMode(), mode);
        log.calls.clear();
    }

    std::string Joined(const std::string& prefix) const
    {
        std::string out;
        for (const auto& c : log.calls)
            if (c.rfind(prefix, 0) == 0)
                out += (out.empty() ? "" : ",") + c.substr(prefix.size());
        return out;
    }
    std::string Saved() const { return Joined("write "); }
    std::string Tof() const { return Joined("tof "); }
    std::string Reports() const { return Joined("report "); }
    bool Closed() const { return log.Has("close"); }
};

struct Row {
    int group; // the page shown
    PageExit exit;
    int newMode;
    bool model;          // a model exists afterwards
    const char* saved;   // family files written
    bool closed;         // CloseDevice called
    const char* tof;     // SetTofMode calls
    const char* reports; // mode codes reported to the remote peer
};

std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << "(" << r.group << ", " << int(r.exit) << ")";
}

class TransitionTable : public ::testing::TestWithParam<Row>
{
};

TEST_P(TransitionTable, DoesWhatTheRowSays)
{
    const Row& r = GetParam();
    Rig rig;
    rig.GoTo(r.group);
    rig.pm.OnSwitchPage(r.exit);
    EXPECT_EQ(rig.pm.PageMode(), r.newMode);
    EXPECT_EQ(rig.model.exists, r.model);
    EXPECT_EQ(rig.Saved(), r.saved);
    EXPECT_EQ(rig.Closed(), r.closed);
    EXPECT_EQ(rig.Tof(), r.tof);
    EXPECT_EQ(rig.Reports(), r.reports);
    if (r.newMode != r.group || r.group == PageStart) {
        // Exactly one page is shown afterwards: each destroy is followed by one create.
        EXPECT_EQ(rig.log.Count("destroy"), rig.log.Count("create " + std::to_string(r.newMode)))
            << ::testing::PrintToString(rig.log.calls);
    }
}

// One row for each exit but the start page's Close, which has tests of its own.
const Row kRows[] = {
    Row{1, StartToFlaw, 6, true, "", false, "", "0"},
    Row{1, StartToSettings, 2, false, "", false, "", ""},
    Row{1, StartToThicknessMenu, 9, false, "", false, "", ""},
    Row{1, StartToCorrosionMenu, 12, false, "", false, "", ""},
    Row{1, StartToDataLogger, 15, false, "", false, "", ""},
    Row{1, StartToLock, 20, false, "", false, "", ""},
    Row{2, SettingsToUnit, 3, false, "", false, "", ""},
    Row{2, SettingsToLanguage, 5, false, "", false, "", ""},
    Row{2, SettingsToBuzzer, 17, false, "", false, "", ""},
    Row{2, SettingsToSleep, 18, false, "", false, "", ""},
    Row{2, SettingsBack, 1, false, "", false, "", ""},
    Row{3, UnitBack, 2, false, "", false, "", ""},
    Row{4, ClassicBack, 1, false, "KMSEL10.ini", true, "", "5"},
    Row{4, ClassicToStandard, 6, true, "KMSEL10.ini", false, "", "0"},
    Row{4, ClassicToMisc, 16, false, "KMSEL10.ini", true, "", "5"},
    Row{5, LanguageBack, 2, false, "", false, "", ""},
    Row{6, FlawBack, 1, false, "KMSEL10.ini", true, "", "5"},
    Row{6, FlawToMisc, 16, false, "KMSEL10.ini", true, "", "5"},
    Row{6, FlawToClassic, 4, true, "KMSEL10.ini", false, "", "0"},
    Row{7, GeometryBack, 16, false, "", false, "", ""},
    Row{7, GeometryStored, 16, false, "", false, "", ""},
    Row{8, XValueBack, 16, false, "", false, "", ""},
    Row{8, XValueStored, 16, false, "", false, "", ""},
    Row{9, ThicknessMenuToCalibration, 10, true, "", false, "1", "1"},
    Row{9, ThicknessMenuToMeasurement, 11, true, "", false, "1", "2"},
    Row{9, ThicknessMenuBack, 1, false, "", false, "", ""},
    Row{10, ThicknessCalBack, 9, false, "KMSEL20.ini", true, "0", "5"},
    Row{11, ThicknessMeasBack, 9, false, "KMSEL20.ini", true, "0", "5"},
    Row{12, CorrosionMenuToCalibration, 13, true, "", false, "1", "3"},
    Row{12, CorrosionMenuToMeasurement, 14, true, "", false, "1", "4"},
    Row{12, CorrosionMenuBack, 1, false, "", false, "", ""},
    Row{13, CorrosionCalBack, 12, false, "KMSEL30.ini", true, "0", "5"},
    Row{14, CorrosionMeasBack, 12, false, "KMSEL30.ini", true, "0", "5"},
    Row{15, DataLoggerBack, 1, false, "", false, "", ""},
    Row{16, MiscToGeometry, 7, true, "", false, "", ""},
    Row{16, MiscToXValue, 8, true, "", false, "", ""},
    Row{16, MiscToFlaw, 6, true, "", false, "", "0"},
    Row{16, MiscBack, 1, false, "", false, "", ""},
    Row{16, MiscToLink, 19, false, "", false, "", ""},
    Row{16, MiscLoggerDone, 1, false, "", true, "", ""},
    Row{17, BuzzerBack, 2, false, "", false, "", ""},
    Row{18, SleepBack, 2, false, "", false, "", ""},
    Row{19, LinkBack, 16, false, "", false, "", ""},
    Row{20, LockCancelled, 1, false, "", false, "", ""},
    Row{20, LockStored, 1, false, "", false, "", ""},
};

INSTANTIATE_TEST_SUITE_P(EveryRow, TransitionTable, ::testing::ValuesIn(kRows));

// An exit added later gets its row above too.
TEST(PageManager, EveryExitHasARowInTheTransitionTest)
{
    std::set<int> named{int(StartClose)};
    for (const Row& r : kRows)
        EXPECT_TRUE(named.insert(int(r.exit)).second) << int(r.exit) << " twice";
    EXPECT_EQ(named.size(), size_t(kPageExitCount));
}

// An exit that belongs to another page is a late request, and a number that is no exit is
// nothing: neither changes anything.
TEST(PageManager, ExitsOfOtherPagesAndNumbersThatAreNoExitChangeNothing)
{
    Rig rig;
    rig.GoTo(PageSettings);
    for (PageExit exit : {StartToLock, FlawBack, PageExit(-1), PageExit(kPageExitCount)}) {
        rig.pm.OnSwitchPage(exit);
        EXPECT_EQ(rig.pm.PageMode(), PageSettings) << int(exit);
        EXPECT_TRUE(rig.log.calls.empty()) << int(exit);
    }
}

TEST(PageManager, CloseOnTheStartPageEndsTheProgramWithResult1)
{
    Rig rig;
    rig.pm.OnSwitchPage(PageExit::StartClose);
    EXPECT_TRUE(rig.pm.Ended());
    EXPECT_EQ(rig.log.calls, (std::vector<std::string>{"destroy", "leave notice", "end 1"}));
    rig.log.calls.clear();
    rig.pm.OnSwitchPage(PageExit::StartToSettings); // late request after the end
    rig.pm.OnBackToMenu(rig.pm.PageSerial());
    EXPECT_TRUE(rig.log.calls.empty());
}

TEST(PageManager, SavingRowsDestroyThenSaveThenClose)
{
    Rig rig;
    rig.GoTo(PageThicknessMeas);
    rig.pm.OnSwitchPage(PageExit::ThicknessMeasBack);
    const CallLog& l = rig.log;
    EXPECT_LT(l.IndexOf("destroy"), l.IndexOf("write KMSEL20.ini"));
    EXPECT_LT(l.IndexOf("write KMSEL20.ini"), l.IndexOf("delete model"));
    EXPECT_LT(l.IndexOf("delete model"), l.IndexOf("tof 0"));
    EXPECT_LT(l.IndexOf("tof 0"), l.IndexOf("close"));
    EXPECT_EQ(rig.instrument.files["KMSEL20.ini"], std::vector<uint8_t>(890, 1));
}

TEST(PageManager, EnteringAFamilySetsTheScreenFieldsAfterTimeOfFlightIsOn)
{
    Rig rig;
    rig.GoTo(PageCorrosionMenu);
    rig.pm.OnSwitchPage(PageExit::CorrosionMenuToMeasurement);
    EXPECT_EQ(rig.host.fields.screenPageMode, 14);
    EXPECT_EQ(rig.host.fields.screenFamily, MeasuringFamily::Corrosion);
    EXPECT_EQ(rig.host.fields.screenStage, 1);
    EXPECT_EQ(rig.model.family, 2);
    EXPECT_LT(rig.log.IndexOf("tof 1"), rig.log.IndexOf("model 2"));
}

TEST(PageManager, ClassicPanelFollowsTorvoClassicBothWays)
{
    Rig rig;
    rig.flags.torvoClassic = true;
    rig.pm.OnSwitchPage(PageExit::StartToFlaw);
    EXPECT_EQ(rig.pm.PageMode(), PageClassic);
    EXPECT_TRUE(rig.model.classicLayout);
    rig.pm.OnSwitchPage(PageExit::ClassicToStandard); // to the standard screen
    EXPECT_EQ(rig.pm.PageMode(), PageFlaw);
    EXPECT_FALSE(rig.flags.torvoClassic);
    EXPECT_FALSE(rig.model.classicLayout);
    rig.pm.OnSwitchPage(PageExit::FlawToClassic); // and back to the classic panel
    EXPECT_EQ(rig.pm.PageMode(), PageClassic);
    EXPECT_TRUE(rig.flags.torvoClassic);
    EXPECT_TRUE(rig.model.classicLayout);
}

TEST(PageManager, MiscellaneousFilterFlagFollowsRoundedFilterParameter)
{
    for (auto [filter, flag] : {std::pair{5.0, 0}, {4.5, 0}, {4.49, 1}, {5.5, 1}, {0.0, 1}}) {
        Rig rig;
        rig.GoTo(PageFlaw);
        rig.model.filter = filter;
        rig.pm.OnSwitchPage(PageExit::FlawToMisc);
        EXPECT_EQ(rig.host.fields.miscFilterFlag, flag) << filter;
    }
}

TEST(PageManager, LateSwitchRequestFromAPageThatHasGoneIsIgnored)
{
    Rig rig;
    rig.GoTo(PageFlaw);
    rig.pm.OnSwitchPage(PageExit::FlawBack); // saves KMSEL10 and shows the start page
    rig.GoTo(PageThicknessCal);
    // A second FlawBack posted by the flaw screen before it went must not save the thickness
    // model into the flaw-detection file.
    rig.pm.OnSwitchPage(PageExit::FlawBack);
    EXPECT_TRUE(rig.log.calls.empty());
    EXPECT_EQ(rig.pm.PageMode(), PageThicknessCal);
    EXPECT_TRUE(rig.model.exists);
}

TEST(PageManager, BackToMenuDropsTheModelUnsavedAndClosesTheInstrument)
{
    for (int mode = 2; mode <= 20; ++mode) {
        Rig rig;
        rig.GoTo(mode);
        rig.pm.OnBackToMenu(rig.pm.PageSerial());
        EXPECT_EQ(rig.pm.PageMode(), PageStart) << mode;
        EXPECT_FALSE(rig.model.exists) << mode;
        EXPECT_EQ(rig.Saved(), "") << mode;
        EXPECT_TRUE(rig.Closed()) << mode;
        EXPECT_EQ(rig.Reports(), "") << mode;
        EXPECT_TRUE(rig.log.Has("restore")) << mode;
    }
}

// A lost screen's set-up comes back with its own instrument only: another firmware, variant or
// model (which may share the variant) waits for it, and so does an instrument of the same identity
// that no longer holds the family file the set-up was kept over (another of its kind, or its own
// with a set-up of its own since): it is neither stored over that file nor dropped.
TEST(PageManager, ALostScreensSetUpComesBackWithItsInstrumentOnly)
{
    const std::vector<uint8_t> stored(890, 0x55);
    enum Then { ComesBack, Waits, SetAside };
    const struct {
        int mode;
        const char* file;
        const char* meanwhile; // what changed before the screen is entered again
        Then then;
    } cases[] = {
        {PageFlaw, "KMSEL10.ini", "", ComesBack},
        {PageClassic, "KMSEL10.ini", "", ComesBack},
        {PageThicknessMeas, "KMSEL20.ini", "", ComesBack},
        {PageCorrosionCal, "KMSEL30.ini", "", ComesBack},
        {PageFlaw, "KMSEL10.ini", "other firmware", Waits},
        {PageFlaw, "KMSEL10.ini", "other variant", Waits},
        {PageFlaw, "KMSEL10.ini", "other model", Waits},
        {PageFlaw, "KMSEL10.ini", "other family file", Waits},
        {PageThicknessMeas, "KMSEL20.ini", "family file erased", Waits},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.meanwhile);
        torvo::test::TempDir dir;
        Rig rig;
        rig.pm.SetKeptSetupFolder(dir.Path().string());
        rig.instrument.files[c.file] = stored;
        rig.GoTo(c.mode);
        const std::vector<uint8_t> setup = rig.model.BuildSetupRecord();
        rig.pm.OnBackToMenu(rig.pm.PageSerial());
        EXPECT_EQ(rig.Saved(), "");
        EXPECT_TRUE(rig.log.Has("lost notice, set-up kept"));
        EXPECT_GT(rig.log.IndexOf("lost notice, set-up kept"), rig.log.IndexOf("create 1"));
        EXPECT_FALSE(rig.model.exists);

        const std::string meanwhile = c.meanwhile;
        if (meanwhile == "other firmware")
            rig.instrument.firmware = 330;
        else if (meanwhile == "other variant")
            rig.instrument.variant = 0;
        else if (meanwhile == "other model")
            rig.instrument.model = 60;
        else if (meanwhile == "other family file")
            rig.instrument.files[c.file] = std::vector<uint8_t>(890, 0x66);
        else if (meanwhile == "family file erased")
            rig.instrument.files.erase(c.file);
        const std::vector<uint8_t> fileNow = rig.instrument.files[c.file];
        rig.GoTo(c.mode);
        if (c.then == ComesBack || !fileNow.empty())
            EXPECT_EQ(rig.model.applied, c.then == ComesBack ? setup : fileNow);
        else
            EXPECT_NE(rig.model.applied, setup);
        const MeasuringFamily family = c.mode == PageThicknessMeas  ? MeasuringFamily::Thickness
                                       : c.mode == PageCorrosionCal ? MeasuringFamily::Corrosion
                                                                    : MeasuringFamily::FlawDetection;
        const std::string pcFile = (dir.Path() / (std::string(c.file) + ".kept")).string();
        // Kept until its own instrument is back, then used once; or set aside, said once.
        EXPECT_EQ(rig.pm.HasKeptSetup(family), c.then == Waits);
        EXPECT_EQ(std::filesystem::exists(pcFile), c.then == Waits);
        EXPECT_EQ(rig.host.setAsideTold, c.then == SetAside ? 1 : 0);
        if (c.then == SetAside) {
            EXPECT_EQ(rig.host.setAsideWhy, "set aside notice 0");
            EXPECT_EQ(rig.host.setAsideFolder, (dir.Path() / "set-aside").string());
            ASSERT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path() / "set-aside"),
                                    std::filesystem::directory_iterator{}),
                      1);
            rig.pm.OnBackToMenu(rig.pm.PageSerial());
            rig.log.calls.clear();
            rig.pm.OnCloseCommand();
            EXPECT_FALSE(rig.log.Has("kept on the PC notice")) << "promised after it was set aside";
            EXPECT_EQ(rig.host.setAsideTold, 1) << "told twice";
        }
        if (c.then == ComesBack) {
            // The instrument took it when the screen opened: lost again, it is the same set-up.
            EXPECT_EQ(rig.instrument.files[c.file], setup);
            rig.pm.OnBackToMenu(rig.pm.PageSerial());
            rig.GoTo(c.mode);
            EXPECT_EQ(rig.model.applied, setup);
            EXPECT_FALSE(rig.pm.HasKeptSetup(family));
        }
    }
}

// Without a folder on the PC, what its instrument does not take at the end is dropped, and named.
TEST(PageManager, AtTheEndAKeptSetUpGoesToItsInstrumentIfItIsBack)
{
    const struct {
        const char* what;
        int devices;
        int firmware;
        bool stored;
    } cases[] = {{"back", 1, 320, true}, {"not back", 0, 320, false}, {"another instrument", 1, 330, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.instrument.files["KMSEL20.ini"] = std::vector<uint8_t>(890, 0x55);
        rig.GoTo(PageThicknessCal);
        const std::vector<uint8_t> setup = rig.model.BuildSetupRecord();
        rig.pm.OnBackToMenu(rig.pm.PageSerial());
        rig.instrument.devices = c.devices;
        rig.instrument.firmware = c.firmware;
        rig.log.calls.clear();
        rig.pm.OnCloseCommand();
        EXPECT_EQ(rig.Saved(), c.stored ? "KMSEL20.ini" : "");
        EXPECT_EQ(rig.instrument.files["KMSEL20.ini"] == setup, c.stored);
        EXPECT_FALSE(rig.pm.HasKeptSetup(MeasuringFamily::Thickness));
        EXPECT_EQ(rig.log.Has("dropped notice"), !c.stored);
        EXPECT_EQ(rig.log.Count("open 0"), rig.log.Count("close"));
    }
}

TEST(PageManager, EveryEndStoresAKeptSetUpOnItsInstrumentOrKeepsItOnThePcUntilItIsBack)
{
    torvo::test::TempDir dir;
    const struct {
        const char* what;
        void (*end)(CPageManager&);
        bool operatorTold;
    } endings[] = {
        {"close box", [](CPageManager& pm) { pm.OnCloseCommand(); }, true},
        {"start page's Close", [](CPageManager& pm) { pm.OnSwitchPage(PageExit::StartClose); }, true},
        {"signal", [](CPageManager& pm) { pm.OnCloseCommand(false); }, false},
        {"remote exit", [](CPageManager& pm) { pm.OnRemoteExit(); }, false},
    };
    const std::vector<uint8_t> before(890, 0x55);
    int run = 0;
    for (const auto& e : endings) {
        for (const bool back : {true, false}) {
            // Only the operator can say that the instrument back is the one it was kept for.
            const bool stored = back && e.operatorTold;
            SCOPED_TRACE(std::string(e.what) + (back ? ", instrument back" : ", instrument absent"));
            const std::string folder = (dir.Path() / std::to_string(++run)).string();
            const std::string pcFile = folder + "/KMSEL20.ini.kept";
            std::vector<uint8_t> setup;
            {
                Rig rig;
                rig.pm.SetKeptSetupFolder(folder);
                rig.instrument.files["KMSEL20.ini"] = before;
                rig.GoTo(PageThicknessCal);
                setup = rig.model.BuildSetupRecord();
                rig.pm.OnBackToMenu(rig.pm.PageSerial());
                rig.instrument.devices = back ? 1 : 0;
                rig.log.calls.clear();
                e.end(rig.pm);
                EXPECT_TRUE(rig.pm.Ended());
                // Looked for again whatever the link's hold after the loss.
                EXPECT_GE(rig.log.IndexOf("look again"), 0);
                EXPECT_LT(rig.log.IndexOf("look again"), rig.log.IndexOf("enumerate"));
                EXPECT_EQ(rig.instrument.files["KMSEL20.ini"], stored ? setup : before);
                EXPECT_EQ(std::filesystem::exists(pcFile), !stored);
                EXPECT_EQ(rig.log.Has("kept on the PC notice"), !stored && e.operatorTold);
            }
            if (stored)
                continue;
            // The next runs: with the instrument still away nothing changes; once it is back, the
            // screen opens with the kept set-up, which goes to the instrument, and only then is the
            // copy on the PC removed.
            for (const char* next : {"absent", "write fails", "back"}) {
                SCOPED_TRACE(next);
                Rig rig;
                rig.pm.SetKeptSetupFolder(folder);
                rig.instrument.files["KMSEL20.ini"] = before;
                EXPECT_TRUE(rig.pm.HasKeptSetup(MeasuringFamily::Thickness));
                if (std::string(next) == "absent") {
                    rig.instrument.devices = 0;
                    rig.pm.OnSwitchPage(PageExit::StartClose);
                    EXPECT_TRUE(std::filesystem::exists(pcFile));
                    continue;
                }
                rig.instrument.writesFail = std::string(next) == "write fails";
                rig.GoTo(PageThicknessCal);
                EXPECT_EQ(rig.model.applied, setup);
                EXPECT_EQ(rig.instrument.files["KMSEL20.ini"], rig.instrument.writesFail ? before : setup);
                EXPECT_EQ(std::filesystem::exists(pcFile), rig.instrument.writesFail);
            }
        }
    }
}

// A screen's set-up that the instrument does not take when the screen is left (no full answer, or
// no room) is not dropped: the next page says so in one line, the set-up comes back when the
// screen opens again and goes to the instrument when it can; at the end it is written again, and
// what still does not arrive stays on the PC, in a folder the box names.
TEST(PageManager, ASetUpTheInstrumentDidNotTakeIsKeptToldAndStoredLater)
{
    const std::vector<uint8_t> stored(890, 0x55);
    const struct {
        int mode;
        PageExit leave;
        const char* file;
        int next;              // the page shown after leaving
        PageExit home = Count; // from there back to the start page
    } leaves[] = {
        {PageFlaw, FlawBack, "KMSEL10.ini", PageStart},
        {PageFlaw, FlawToMisc, "KMSEL10.ini", PageMisc, MiscBack},
        {PageFlaw, FlawToClassic, "KMSEL10.ini", PageClassic},
        {PageClassic, ClassicBack, "KMSEL10.ini", PageStart},
        {PageThicknessMeas, ThicknessMeasBack, "KMSEL20.ini", PageThicknessMenu, ThicknessMenuBack},
        {PageCorrosionCal, CorrosionCalBack, "KMSEL30.ini", PageCorrosionMenu, CorrosionMenuBack},
    };
    for (const auto& l : leaves) {
        for (const WriteFailure why :
             {WriteFailure::NoAnswer, WriteFailure::StorageFull, WriteFailure::None}) {
            SCOPED_TRACE(std::to_string(int(l.leave)) + " failure " + std::to_string(int(why)));
            const MeasuringFamily family = l.mode == PageThicknessMeas  ? MeasuringFamily::Thickness
                                           : l.mode == PageCorrosionCal ? MeasuringFamily::Corrosion
                                                                        : MeasuringFamily::FlawDetection;
            torvo::test::TempDir dir;
            Rig rig;
            rig.pm.SetKeptSetupFolder(dir.Path().string());
            rig.instrument.files[l.file] = stored;
            rig.GoTo(l.mode);
            const std::vector<uint8_t> setup = rig.model.BuildSetupRecord();
            rig.instrument.writesFail = true;
            rig.instrument.failWith = why; // None: a write that failed without saying why
            rig.pm.OnSwitchPage(l.leave);
            EXPECT_EQ(rig.pm.PageMode(), l.next);
            EXPECT_EQ(rig.instrument.files[l.file], stored);
            const std::string told =
                why == WriteFailure::StorageFull ? "not stored notice, storage full" : "not stored notice";
            ASSERT_EQ(rig.log.Count(told), 1) << ::testing::PrintToString(rig.log.calls);
            EXPECT_GT(rig.log.IndexOf(told), rig.log.IndexOf("create " + std::to_string(l.next)));
            if (l.next == PageClassic) {
                // Opened again at once: the classic panel runs on the set-up that was not stored.
                EXPECT_EQ(rig.model.applied, setup);
                continue;
            }
            EXPECT_TRUE(rig.pm.HasKeptSetup(family));

            // Still refused when the screen opens and when it is left again: kept all along.
            if (l.home != Count)
                rig.pm.OnSwitchPage(l.home);
            rig.GoTo(l.mode);
            EXPECT_EQ(rig.model.applied, setup);
            rig.pm.OnSwitchPage(l.leave);
            if (l.home != Count)
                rig.pm.OnSwitchPage(l.home);
            EXPECT_TRUE(rig.pm.HasKeptSetup(family));
            // At the end it is written once more and, still refused, stays on the PC.
            rig.log.calls.clear();
            rig.pm.OnCloseCommand();
            EXPECT_EQ(rig.Saved(), l.file);
            EXPECT_TRUE(rig.log.Has("kept on the PC notice"));
            EXPECT_EQ(rig.host.keptFolder, dir.Path().string());
            // The box names what is kept and for which instrument: this family's, nothing else.
            ASSERT_EQ(rig.host.keptOnPc.size(), 1u);
            EXPECT_EQ(rig.host.keptOnPc[0].family, family);
            EXPECT_EQ(rig.host.keptOnPc[0].model, rig.instrument.model);

            // The next run opens the screen with it and stores it once the instrument takes it.
            Rig next;
            next.pm.SetKeptSetupFolder(dir.Path().string());
            next.instrument.files[l.file] = stored;
            next.GoTo(l.mode);
            EXPECT_EQ(next.model.applied, setup);
            EXPECT_EQ(next.instrument.files[l.file], setup);
            EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
        }
    }
}

// A set-up kept on the PC that its instrument would not take when the screen opened goes from the
// PC once the screen's set-up is stored on leaving; a kept set-up whose write the instrument
// finished by itself (its journal was whole) is not stored again.
TEST(PageManager, AKeptSetUpIsForgottenOnceTheInstrumentHoldsIt)
{
    torvo::test::TempDir dir;
    const std::vector<uint8_t> stored(890, 0x55);
    {
        Rig rig;
        rig.pm.SetKeptSetupFolder(dir.Path().string());
        rig.instrument.files["KMSEL10.ini"] = stored;
        rig.GoTo(PageFlaw);
        rig.instrument.writesFail = true;
        rig.pm.OnSwitchPage(FlawBack);
        rig.pm.OnCloseCommand();
    }
    ASSERT_FALSE(std::filesystem::is_empty(dir.Path()));
    {
        Rig rig;
        rig.pm.SetKeptSetupFolder(dir.Path().string());
        rig.instrument.files["KMSEL10.ini"] = stored;
        rig.instrument.writesFail = true;
        rig.GoTo(PageFlaw);
        EXPECT_FALSE(std::filesystem::is_empty(dir.Path()));
        rig.instrument.writesFail = false;
        rig.pm.OnSwitchPage(FlawBack);
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
        EXPECT_FALSE(rig.log.Has("not stored notice"));
    }

    Rig rig;
    rig.instrument.files["KMSEL10.ini"] = stored;
    rig.GoTo(PageFlaw);
    const std::vector<uint8_t> setup = rig.model.BuildSetupRecord();
    rig.instrument.writesFail = true;
    rig.pm.OnSwitchPage(FlawBack);
    ASSERT_TRUE(rig.pm.HasKeptSetup(MeasuringFamily::FlawDetection));
    rig.instrument.writesFail = false;
    rig.instrument.files["KMSEL10.ini"] = setup; // finished at the next opening
    rig.log.calls.clear();
    rig.pm.OnCloseCommand();
    EXPECT_EQ(rig.Saved(), "");
    EXPECT_FALSE(rig.pm.HasKeptSetup(MeasuringFamily::FlawDetection));
    EXPECT_FALSE(rig.log.Has("kept on the PC notice"));
}

// Close asks about a kept set-up once a run at most: not about one kept from the instrument connected
// in this run (it is known to be its own), nor about one the operator answered for when its screen
// opened; only what came back after a loss, unanswered, is asked about.
TEST(PageManager, CloseAsksAboutAKeptSetUpOnlyWhereNobodyAnsweredInThisRun)
{
    const struct {
        const char* what;
        bool lost;                  // kept for a lost instrument, else a store it refused
        std::optional<bool> atOpen; // the answer as the screen opened again (its store refused)
        int askedAtClose;
        bool storedAtClose;
    } cases[] = {
        {"kept from the instrument connected", false, std::nullopt, 0, true},
        {"kept for a lost instrument, Yes as its screen opened", true, true, 0, true},
        {"kept for a lost instrument, No as its screen opened", true, false, 0, false},
        {"kept for a lost instrument, not opened again", true, std::nullopt, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        torvo::test::TempDir dir;
        Rig rig;
        rig.pm.SetKeptSetupFolder(dir.Path().string());
        rig.instrument.files["KMSEL10.ini"] = std::vector<uint8_t>(890, 0x55);
        rig.GoTo(PageFlaw);
        const std::vector<uint8_t> setup = rig.model.BuildSetupRecord();
        rig.instrument.writesFail = true;
        if (c.lost)
            rig.pm.OnBackToMenu(rig.pm.PageSerial());
        else
            rig.pm.OnSwitchPage(FlawBack);
        ASSERT_TRUE(rig.pm.HasKeptSetup(MeasuringFamily::FlawDetection));
        if (c.atOpen) {
            // Yes: its store is refused again. No: the screen stores a set-up of its own there.
            rig.host.storeKept = *c.atOpen;
            if (!*c.atOpen) {
                rig.instrument.writesFail = false;
                rig.model.record = std::vector<uint8_t>(890, 0x66);
            }
            rig.pm.OnSwitchPage(PageExit::StartToFlaw);
            rig.pm.OnSwitchPage(FlawBack);
            ASSERT_EQ(rig.host.asked.size(), 1u);
        }
        const size_t askedBefore = rig.host.asked.size();
        rig.host.storeKept = true;
        rig.instrument.writesFail = false;
        rig.pm.OnCloseCommand();
        EXPECT_EQ(rig.host.asked.size() - askedBefore, size_t(c.askedAtClose));
        EXPECT_EQ(rig.instrument.files["KMSEL10.ini"] == setup, c.storedAtClose);
        EXPECT_EQ(rig.pm.HasKeptSetup(MeasuringFamily::FlawDetection), !c.storedAtClose);
    }
}

// Without a folder on the PC nothing is told as kept: a store the instrument refused is told as
// neither stored nor kept, a lost instrument's box promises nothing, and Close names in a box each
// set-up it drops (it still came back to its screen within the run).
TEST(PageManager, WithNoKeptFolderNothingIsToldAsKeptAndCloseNamesWhatItDrops)
{
    const std::vector<uint8_t> stored(890, 0x55);
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "instrument lost" : "store refused");
        Rig rig;
        rig.instrument.files["KMSEL10.ini"] = stored;
        rig.GoTo(PageFlaw);
        const std::vector<uint8_t> setup = rig.model.BuildSetupRecord();
        rig.instrument.writesFail = true;
        if (lost) {
            rig.pm.OnBackToMenu(rig.pm.PageSerial());
            EXPECT_TRUE(rig.log.Has("lost notice"));
            EXPECT_FALSE(rig.log.Has("lost notice, set-up kept"));
        } else {
            rig.pm.OnSwitchPage(FlawBack);
            EXPECT_EQ(rig.log.Count("not stored notice, not kept"), 1)
                << ::testing::PrintToString(rig.log.calls);
        }
        rig.GoTo(PageFlaw);
        EXPECT_EQ(rig.model.applied, setup) << "not back within the run";
        // Whatever came back after a loss may be another of its kind: the question says that No keeps
        // it only for this run. A store the instrument open now refused is known to be its own.
        ASSERT_EQ(rig.host.asked.size(), lost ? 1u : 0u);
        if (lost) {
            EXPECT_FALSE(rig.host.asked[0].onPc);
        }
        rig.log.calls.clear();
        rig.pm.OnCloseCommand();
        EXPECT_EQ(rig.host.asked.size(), lost ? 1u : 0u) << "asked again at Close";
        EXPECT_FALSE(rig.log.Has("kept on the PC notice"));
        EXPECT_EQ(rig.log.Count("dropped notice"), 1);
        ASSERT_EQ(rig.host.dropped.size(), 1u);
        EXPECT_EQ(rig.host.dropped[0].family, MeasuringFamily::FlawDetection);
        EXPECT_EQ(rig.host.dropped[0].model, rig.instrument.model);
        EXPECT_EQ(rig.host.dropped[0].firmware, rig.instrument.firmware);
    }
}

// A set-up kept for an instrument that then stored a set-up of its own, over which this PC stored a
// newer one, is older than both. Kept from the instrument open now in this run, the run knows it is
// its own: it is set aside unasked. Kept for a lost instrument, what came back may be another of its
// kind: the next page asks whether this is its instrument. Set aside, it is told once, and Close no
// longer promises it.
TEST(PageManager, AKeptSetUpOlderThanWhatItsInstrumentAndThisPcStoredSinceIsSetAsideOnceAsked)
{
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "kept for a lost instrument" : "kept from the instrument open now");
        torvo::test::TempDir dir;
        Rig rig;
        rig.pm.SetKeptSetupFolder(dir.Path().string());
        rig.instrument.files["KMSEL10.ini"] = std::vector<uint8_t>(890, 0x55);
        rig.GoTo(PageFlaw);
        rig.instrument.writesFail = true;
        if (lost)
            rig.pm.OnBackToMenu(rig.pm.PageSerial());
        else
            rig.pm.OnSwitchPage(FlawBack);
        ASSERT_TRUE(rig.pm.HasKeptSetup(MeasuringFamily::FlawDetection));

        // The instrument alone stores a set-up of its own; the screen opens with it and is left.
        rig.instrument.writesFail = false;
        rig.instrument.files["KMSEL10.ini"] = std::vector<uint8_t>(890, 0x66);
        rig.GoTo(PageFlaw);
        EXPECT_TRUE(rig.host.asked.empty()) << "asked where the instrument shows it is not the one";
        rig.pm.OnSwitchPage(FlawBack);
        ASSERT_EQ(rig.host.askedOlder.size(), lost ? 1u : 0u);
        if (lost) {
            EXPECT_EQ(rig.host.askedOlder[0].family, MeasuringFamily::FlawDetection);
        }
        EXPECT_FALSE(rig.pm.HasKeptSetup(MeasuringFamily::FlawDetection));
        EXPECT_EQ(rig.host.setAsideTold, 1);
        EXPECT_EQ(rig.host.setAsideWhy, "set aside notice " + std::to_string(int(KeptSetAside::Superseded)));
        EXPECT_FALSE(std::filesystem::is_empty(dir.Path() / "set-aside"));
        rig.GoTo(PageFlaw);
        rig.pm.OnSwitchPage(FlawBack);
        rig.log.calls.clear();
        rig.pm.OnCloseCommand();
        EXPECT_EQ(rig.host.setAsideTold, 1) << "told again";
        EXPECT_EQ(rig.host.askedOlder.size(), lost ? 1u : 0u) << "asked again";
        EXPECT_FALSE(rig.log.Has("kept on the PC notice"));
    }
}

// The moment a set-up is kept (lost instrument, or a store the instrument did not take) it is on
// the PC: a crash or a power cut of the PC right after the operator was told loses nothing.
TEST(PageManager, AKeptSetUpIsOnThePcTheMomentItIsKept)
{
    for (const bool lost : {true, false}) {
        SCOPED_TRACE(lost ? "instrument lost" : "store refused");
        torvo::test::TempDir dir;
        const std::string pcFile = (dir.Path() / "KMSEL10.ini.kept").string();
        {
            Rig rig;
            rig.pm.SetKeptSetupFolder(dir.Path().string());
            rig.instrument.files["KMSEL10.ini"] = std::vector<uint8_t>(890, 0x55);
            rig.GoTo(PageFlaw);
            rig.instrument.writesFail = true;
            if (lost)
                rig.pm.OnBackToMenu(rig.pm.PageSerial());
            else
                rig.pm.OnSwitchPage(FlawBack);
            EXPECT_TRUE(rig.log.Has(lost ? "lost notice, set-up kept" : "not stored notice"));
            EXPECT_TRUE(std::filesystem::exists(pcFile));
        } // no end: the program dies here
        Rig next;
        next.pm.SetKeptSetupFolder(dir.Path().string());
        next.instrument.files["KMSEL10.ini"] = std::vector<uint8_t>(890, 0x55);
        EXPECT_TRUE(next.pm.HasKeptSetup(MeasuringFamily::FlawDetection));
        next.GoTo(PageFlaw);
        EXPECT_EQ(next.instrument.files["KMSEL10.ini"], next.model.BuildSetupRecord());
        EXPECT_FALSE(std::filesystem::exists(pcFile));
    }
}

// Every way out of every page, with a flaw-detection set-up kept and the instrument refusing
// every store: the kept set-up is still there afterwards, on the PC too. The geometry and X-value
// pages load it into their model; leaving them without storing must not take it away.
TEST(PageManager, NoWayOutOfAnyPageDropsAKeptSetUp)
{
    const auto keptRig = [](Rig& rig, const torvo::test::TempDir& dir) {
        rig.pm.SetKeptSetupFolder(dir.Path().string());
        rig.instrument.files["KMSEL10.ini"] = std::vector<uint8_t>(890, 0x55);
        rig.GoTo(PageFlaw);
        rig.instrument.writesFail = true;
        rig.pm.OnSwitchPage(FlawBack);
        ASSERT_TRUE(rig.pm.HasKeptSetup(MeasuringFamily::FlawDetection));
    };
    const auto stillKept = [](Rig& rig, const torvo::test::TempDir& dir) {
        EXPECT_TRUE(rig.pm.HasKeptSetup(MeasuringFamily::FlawDetection));
        EXPECT_TRUE(std::filesystem::exists(dir.Path() / "KMSEL10.ini.kept"));
        EXPECT_EQ(rig.instrument.files["KMSEL10.ini"], std::vector<uint8_t>(890, 0x55));
    };
    for (const Row& r : kRows) {
        // These say the page stored the set-up: the next test.
        if (r.exit == GeometryStored || r.exit == XValueStored)
            continue;
        SCOPED_TRACE(::testing::PrintToString(r));
        torvo::test::TempDir dir;
        Rig rig;
        keptRig(rig, dir);
        rig.GoTo(r.group);
        rig.pm.OnSwitchPage(r.exit);
        stillKept(rig, dir);
    }
    for (int mode = PageStart; mode <= PageLock; ++mode) {
        for (int code = 0; code <= 5; ++code) {
            SCOPED_TRACE("remote switch to " + std::to_string(code) + " from " + std::to_string(mode));
            torvo::test::TempDir dir;
            Rig rig;
            keptRig(rig, dir);
            rig.GoTo(mode);
            rig.pm.RemoteSwitchMode(code);
            stillKept(rig, dir);
        }
        const struct {
            const char* what;
            void (*leave)(CPageManager&);
        } others[] = {
            {"lost", [](CPageManager& pm) { pm.OnBackToMenu(pm.PageSerial()); }},
            {"close box", [](CPageManager& pm) { pm.OnCloseCommand(); }},
            {"signal", [](CPageManager& pm) { pm.OnCloseCommand(false); }},
            {"remote exit", [](CPageManager& pm) { pm.OnRemoteExit(); }},
        };
        for (const auto& o : others) {
            SCOPED_TRACE(std::string(o.what) + " from " + std::to_string(mode));
            torvo::test::TempDir dir;
            Rig rig;
            keptRig(rig, dir);
            rig.GoTo(mode);
            o.leave(rig.pm);
            stillKept(rig, dir);
        }
    }
}

// The geometry and X-value pages open with a kept set-up the instrument would not take; once their
// Save stores it, it is no longer kept, and Cancel leaves it kept.
TEST(PageManager, AKeptSetUpGoesOnlyWhenTheGeometryOrXValuePageStoresIt)
{
    const struct {
        int mode;
        PageExit exit;
        bool stored;
    } cases[] = {{PageGeometry, GeometryStored, true},
                 {PageGeometry, GeometryBack, false},
                 {PageXValue, XValueStored, true},
                 {PageXValue, XValueBack, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.exit));
        torvo::test::TempDir dir;
        Rig rig;
        rig.pm.SetKeptSetupFolder(dir.Path().string());
        rig.instrument.files["KMSEL10.ini"] = std::vector<uint8_t>(890, 0x55);
        rig.GoTo(PageFlaw);
        const std::vector<uint8_t> setup = rig.model.BuildSetupRecord();
        rig.instrument.writesFail = true;
        rig.pm.OnSwitchPage(FlawToMisc);
        rig.pm.OnSwitchPage(c.mode == PageGeometry ? MiscToGeometry : MiscToXValue);
        EXPECT_EQ(rig.model.applied, setup) << "the page edits the kept set-up";
        if (c.stored) // what the page's Save did
            rig.instrument.files["KMSEL10.ini"] = setup;
        rig.pm.OnSwitchPage(c.exit);
        EXPECT_EQ(rig.pm.HasKeptSetup(MeasuringFamily::FlawDetection), !c.stored);
        EXPECT_EQ(std::filesystem::exists(dir.Path() / "KMSEL10.ini.kept"), !c.stored);
        rig.log.calls.clear();
        rig.pm.OnCloseCommand();
        EXPECT_EQ(rig.log.Has("kept on the PC notice"), !c.stored);
        EXPECT_EQ(rig.host.setAsideTold, 0);
    }
}

// A kept set-up in the place of one kept for another instrument: the other is set aside, said once.
TEST(PageManager, AKeptSetUpForAnotherInstrumentIsSetAsideRatherThanOverwritten)
{
    torvo::test::TempDir dir;
    Rig rig;
    rig.pm.SetKeptSetupFolder(dir.Path().string());
    rig.instrument.files["KMSEL10.ini"] = std::vector<uint8_t>(890, 0x55);
    rig.GoTo(PageFlaw);
    rig.instrument.writesFail = true;
    rig.pm.OnSwitchPage(FlawBack);
    rig.instrument.model = 60; // another instrument, whose store fails as well
    rig.GoTo(PageFlaw);
    rig.pm.OnSwitchPage(FlawBack);
    EXPECT_EQ(rig.host.setAsideTold, 1);
    EXPECT_EQ(rig.host.setAsideWhy, "set aside notice 2");
    EXPECT_TRUE(rig.pm.HasKeptSetup(MeasuringFamily::FlawDetection));
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "KMSEL10.ini.kept"));
    EXPECT_FALSE(std::filesystem::is_empty(dir.Path() / "set-aside"));
}

// Where the set-up kept for another instrument cannot be set aside (a file where the set-aside
// folder goes, or no kept folder at all), it stays whole and waits for its instrument; the second
// screen's set-up is told as not kept, whether its store failed or its instrument was lost.
TEST(PageManager, AKeptSetUpThatCannotBeSetAsideStaysAndTheNewOneIsToldAsNotKept)
{
    const struct {
        const char* what;
        bool folder;
        bool lost; // the second instrument is lost rather than refusing the store
    } cases[] = {
        {"set-aside is a file, store fails", true, false},
        {"set-aside is a file, instrument lost", true, true},
        {"no folder, store fails", false, false},
        {"no folder, instrument lost", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        torvo::test::TempDir dir;
        std::ofstream(dir.Path() / "set-aside") << "a file, not a folder";
        Rig rig;
        if (c.folder)
            rig.pm.SetKeptSetupFolder(dir.Path().string());
        rig.instrument.files["KMSEL10.ini"] = std::vector<uint8_t>(890, 0x55);
        rig.GoTo(PageFlaw);
        const std::vector<uint8_t> first = rig.model.BuildSetupRecord();
        rig.instrument.writesFail = true;
        rig.pm.OnSwitchPage(FlawBack);
        ASSERT_TRUE(rig.pm.HasKeptSetup(MeasuringFamily::FlawDetection));
        const std::string firstOnPc = torvo::test::TempDir::Read(dir.Path() / "KMSEL10.ini.kept");
        EXPECT_EQ(firstOnPc.empty(), !c.folder);

        rig.instrument.model = 60; // another instrument, whose store fails as well
        rig.instrument.writesFail = false;
        rig.GoTo(PageFlaw);
        rig.log.calls.clear();
        rig.instrument.writesFail = true;
        if (c.lost)
            rig.pm.OnBackToMenu(rig.pm.PageSerial());
        else
            rig.pm.OnSwitchPage(FlawBack);
        EXPECT_TRUE(rig.log.Has("not kept notice"));
        // What is in the way, for the box to name: the kept file and why it could not be moved.
        ASSERT_TRUE(rig.host.notKept);
        EXPECT_EQ(rig.host.notKept->holds, NotKeptBlock::Holds::KeptForAnother);
        EXPECT_EQ(rig.host.notKept->file, c.folder ? (dir.Path() / "KMSEL10.ini.kept").string() : "");
        if (c.folder) {
            EXPECT_EQ(rig.host.notKept->error, (dir.Path() / "set-aside").string() + ": not a folder");
        }
        EXPECT_FALSE(rig.log.Has("not stored notice")) << "told as kept for later";
        EXPECT_FALSE(rig.log.Has("lost notice, set-up kept"));
        EXPECT_EQ(rig.host.setAsideTold, 0);
        EXPECT_EQ(torvo::test::TempDir::Read(dir.Path() / "KMSEL10.ini.kept"), firstOnPc);

        // Its own instrument back: the first set-up comes back and is stored.
        rig.instrument.model = 50;
        rig.instrument.writesFail = false;
        rig.GoTo(PageFlaw);
        EXPECT_EQ(rig.model.applied, first);
        EXPECT_EQ(rig.instrument.files["KMSEL10.ini"], first);
        EXPECT_FALSE(rig.pm.HasKeptSetup(MeasuringFamily::FlawDetection));
    }
}

// A kept set-up file of the earlier form does not name the instrument's model: it goes to no
// instrument, lies in the set-aside folder, and the operator is told on the next page.
TEST(PageManager, AKeptSetUpFileOfTheEarlierFormIsSetAsideAndTold)
{
    torvo::test::TempDir dir;
    const std::vector<uint8_t> stored(890, 0x55);
    std::string earlier = std::string("TVKS\x01\x00", 6);
    const auto u32 = [&earlier](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            earlier.push_back(char(v >> (8 * i)));
    };
    u32(320);
    earlier.push_back(0x02); // variant 1
    u32(890);
    earlier += std::string(890, 0x55);
    u32(890);
    earlier += std::string(890, 0x77);
    std::ofstream(dir.Path() / "KMSEL10.ini.kept", std::ios::binary) << earlier;
    Rig rig;
    rig.pm.SetKeptSetupFolder(dir.Path().string());
    rig.instrument.files["KMSEL10.ini"] = stored;
    EXPECT_FALSE(rig.pm.HasKeptSetup(MeasuringFamily::FlawDetection));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "KMSEL10.ini.kept"));
    std::filesystem::directory_iterator aside(dir.Path() / "set-aside");
    ASSERT_NE(aside, std::filesystem::directory_iterator{});
    std::ostringstream moved;
    moved << std::ifstream(aside->path(), std::ios::binary).rdbuf();
    EXPECT_EQ(moved.str(), earlier);
    rig.GoTo(PageFlaw);
    EXPECT_EQ(rig.host.setAsideTold, 1);
    EXPECT_EQ(rig.host.setAsideWhy, "set aside notice 1");
    EXPECT_EQ(rig.model.applied, stored);
}

TEST(PageManager, AKeptSetUpFileThatIsNotOneIsLeftAlone)
{
    torvo::test::TempDir dir;
    const std::string pcFile = (dir.Path() / "KMSEL10.ini.kept").string();
    for (const std::string& bytes :
         {std::string("TVKS"), std::string("TVKS\x01\x00") + std::string(200, 'x')}) {
        {
            std::ofstream out(pcFile, std::ios::binary);
            out << bytes;
        }
        Rig rig;
        rig.pm.SetKeptSetupFolder(dir.Path().string());
        EXPECT_FALSE(rig.pm.HasKeptSetup(MeasuringFamily::FlawDetection));
        rig.pm.OnSwitchPage(PageExit::StartClose);
        EXPECT_TRUE(std::filesystem::exists(pcFile));
    }
}

TEST(PageManager, ALostInstrumentIsToldWhereverItWasLost)
{
    for (int mode : {PageGeometry, PageDataLogger, PageUnit}) {
        Rig rig;
        rig.GoTo(mode);
        rig.pm.OnBackToMenu(rig.pm.PageSerial());
        EXPECT_TRUE(rig.log.Has("lost notice")) << mode;
        EXPECT_FALSE(rig.pm.HasKeptSetup(MeasuringFamily::FlawDetection)) << mode;
    }
}

TEST(PageManager, BackToMenuOnTheStartPageOrFromAGonePageOnlyRestores)
{
    Rig rig;
    rig.pm.OnBackToMenu(rig.pm.PageSerial());
    EXPECT_EQ(rig.log.calls, std::vector<std::string>{"restore"});

    rig.GoTo(PageFlaw);
    const uint32_t flawSerial = rig.pm.PageSerial();
    rig.pm.OnSwitchPage(PageExit::FlawToMisc); // to the miscellaneous page
    rig.pm.OnSwitchPage(PageExit::MiscToFlaw); // and back to a new flaw screen
    rig.log.calls.clear();
    rig.pm.OnBackToMenu(flawSerial); // from the screen that has gone
    EXPECT_EQ(rig.log.calls, std::vector<std::string>{"restore"});
    EXPECT_EQ(rig.pm.PageMode(), PageFlaw);
    EXPECT_TRUE(rig.model.exists);
}

// How each page is left by the close box, the remote exit and the remote switch alike.
struct Leave {
    int mode;
    bool snapshot;
    const char* saved;
    bool closed;
    const char* tof;
};

const Leave kLeave[] = {
    {1, false, "", false, ""},
    {2, false, "", false, ""},
    {3, false, "", true, ""},
    {4, true, "KMSEL10.ini", true, ""},
    {5, false, "", false, ""},
    {6, true, "KMSEL10.ini", true, ""},
    {7, false, "", true, ""},
    {8, false, "", true, ""},
    {9, false, "", false, ""},
    {10, true, "KMSEL20.ini", true, "0"},
    {11, true, "KMSEL20.ini", true, "0"},
    {12, false, "", false, ""},
    {13, true, "KMSEL30.ini", true, "0"},
    {14, true, "KMSEL30.ini", true, "0"},
    {15, false, "", true, ""},
    {16, false, "", false, ""},
    {17, false, "", true, ""},
    {18, false, "", true, ""},
    {19, false, "", true, ""},
    {20, false, "", false, ""},
};

void ExpectLeft(const Rig& rig, const Leave& l, const std::string& how)
{
    SCOPED_TRACE(how + " from page " + std::to_string(l.mode));
    EXPECT_EQ(rig.log.Has("snapshot"), l.snapshot);
    EXPECT_EQ(rig.Saved(), l.saved);
    EXPECT_EQ(rig.Closed(), l.closed);
    EXPECT_EQ(rig.Tof(), l.tof);
    EXPECT_FALSE(rig.model.exists);
    EXPECT_TRUE(rig.log.Has("leave notice"));
    if (l.snapshot) {
        EXPECT_LT(rig.log.IndexOf("snapshot"), rig.log.IndexOf("write " + std::string(l.saved)));
    }
}

TEST(PageManager, CloseBoxLeavesEveryPageCleanly)
{
    for (const Leave& l : kLeave) {
        Rig rig;
        rig.GoTo(l.mode);
        rig.pm.OnCloseCommand();
        ExpectLeft(rig, l, "close box");
        EXPECT_TRUE(rig.pm.Ended());
        EXPECT_EQ(rig.Reports(), "");
    }
}

TEST(PageManager, RemoteExitLeavesEveryPageCleanlyAndEndsWithResult2)
{
    for (const Leave& l : kLeave) {
        Rig rig;
        rig.GoTo(l.mode);
        rig.pm.OnRemoteExit();
        ExpectLeft(rig, l, "remote exit");
        EXPECT_EQ(rig.log.calls.back(), "end 2");
    }
}

TEST(PageManager, RemoteSwitchToTheStartPageFromEveryPage)
{
    for (const Leave& l : kLeave) {
        Rig rig;
        rig.GoTo(l.mode);
        rig.pm.RemoteSwitchMode(5);
        if (l.mode == PageStart) {
            EXPECT_TRUE(rig.log.calls.empty()); // already there
            continue;
        }
        ExpectLeft(rig, l, "remote switch 5");
        EXPECT_EQ(rig.pm.PageMode(), PageStart);
        EXPECT_EQ(rig.Reports(), "5");
        EXPECT_FALSE(rig.log.Has("enumerate"));
    }
}

TEST(PageManager, RemoteSwitchToThicknessCalibrationFromEveryPage)
{
    for (const Leave& l : kLeave) {
        Rig rig;
        rig.GoTo(l.mode);
        rig.pm.RemoteSwitchMode(1);
        if (l.mode == PageThicknessCal) {
            EXPECT_TRUE(rig.log.calls.empty());
            continue;
        }
        SCOPED_TRACE("from page " + std::to_string(l.mode));
        EXPECT_EQ(rig.Saved(), l.saved);
        EXPECT_EQ(rig.pm.PageMode(), PageThicknessCal);
        EXPECT_TRUE(rig.model.exists);
        EXPECT_EQ(rig.model.family, 1);
        // The page left is closed before the instrument is found and opened again.
        if (l.closed) {
            EXPECT_LT(rig.log.IndexOf("close"), rig.log.IndexOf("enumerate"));
        }
        EXPECT_LT(rig.log.IndexOf("open 0"), rig.log.IndexOf("tof 1"));
        EXPECT_EQ(rig.Reports(), "1"); // reported once
    }
}

TEST(PageManager, RemoteSwitchCases)
{
    struct Case {
        const char* name;
        int from, code, variant, devices;
        bool opens;
        int expectMode;
        const char* reports;
    };
    const Case cases[] = {
        {"flaw from the start page", 1, 0, 1, 1, true, 6, "0"},
        {"corrosion measurement", 1, 4, 1, 1, true, 14, "4"},
        {"thickness with no instrument shows the start page", 6, 1, 1, 0, true, 1, "5"},
        {"thickness when the instrument will not open", 2, 2, 1, 1, false, 1, "5"},
        {"corrosion on variant 2 is ignored", 6, 3, 2, 1, true, 6, ""},
        {"corrosion measurement on variant 3 is ignored", 1, 4, 3, 1, true, 1, ""},
        {"the same mode changes nothing", 6, 0, 1, 1, true, 6, ""},
        {"classic panel counts as flaw detection", 4, 0, 1, 1, true, 4, ""},
        {"negative code refused", 6, -1, 1, 1, true, 6, ""},
        {"code 6 refused", 6, 6, 1, 1, true, 6, ""},
        {"code 0xFFFF refused", 10, 0xFFFF, 1, 1, true, 10, ""},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.GoTo(c.from);
        rig.instrument.variant = c.variant;
        rig.instrument.devices = c.devices;
        rig.instrument.opens = c.opens;
        rig.pm.RemoteSwitchMode(c.code);
        EXPECT_EQ(rig.pm.PageMode(), c.expectMode) << c.name;
        EXPECT_EQ(rig.Reports(), c.reports) << c.name;
        if (c.expectMode == c.from) {
            EXPECT_FALSE(rig.log.Has("destroy")) << c.name;
        }
    }
}

// The remote peer is no operator at the screen: a switch it asks for never waits for the question
// about a kept set-up the instrument may or may not be the one of. The screen runs on what the
// instrument holds, the kept set-up stays, and the mode is reported at once. The operator is asked at
// the next screen they open: whether it goes there (the screen left as it was), or, where the remote
// screen's set-up was stored over what it was kept over, whether this is its instrument.
TEST(PageManager, ARemoteSwitchNeverWaitsForTheKeptSetUpsQuestion)
{
    for (const bool storedOver : {false, true}) {
        SCOPED_TRACE(storedOver ? "the remote screen's set-up stored over its mark" : "left as it was");
        const std::vector<uint8_t> mark(890, 0x55);
        torvo::test::TempDir dir;
        Rig rig;
        rig.pm.SetKeptSetupFolder(dir.Path().string());
        rig.instrument.files["KMSEL10.ini"] = mark;
        rig.GoTo(PageFlaw);
        // Lost: what comes back may be another of its kind.
        rig.instrument.writesFail = true;
        rig.pm.OnBackToMenu(rig.pm.PageSerial());
        rig.instrument.writesFail = false;
        ASSERT_TRUE(rig.pm.HasKeptSetup(MeasuringFamily::FlawDetection));
        rig.model.applied.clear();

        rig.pm.RemoteSwitchMode(0);
        EXPECT_EQ(rig.pm.PageMode(), PageFlaw);
        EXPECT_EQ(rig.Reports(), "0");
        EXPECT_EQ(rig.model.applied, mark) << "the screen runs on what the instrument holds";
        // The remote peer changes the screen's set-up, or leaves it as it is.
        rig.model.record = storedOver ? std::vector<uint8_t>(890, 0x77) : mark;
        rig.pm.RemoteSwitchMode(5);
        EXPECT_EQ(rig.Reports(), "0,5");
        EXPECT_TRUE(rig.host.asked.empty());
        EXPECT_TRUE(rig.host.askedOlder.empty());
        ASSERT_TRUE(rig.pm.HasKeptSetup(MeasuringFamily::FlawDetection));
        EXPECT_EQ(rig.instrument.files["KMSEL10.ini"] == mark, !storedOver);

        rig.host.storeKept = false;
        rig.host.keptIsOlder = false;
        rig.pm.OnSwitchPage(PageExit::StartToFlaw);
        EXPECT_EQ(rig.host.asked.size(), storedOver ? 0u : 1u);
        EXPECT_EQ(rig.host.askedOlder.size(), storedOver ? 1u : 0u);
        EXPECT_TRUE(rig.pm.HasKeptSetup(MeasuringFamily::FlawDetection)) << "No keeps it";
        rig.pm.OnSwitchPage(PageExit::FlawBack);
        rig.pm.OnCloseCommand();
        EXPECT_EQ(rig.host.asked.size() + rig.host.askedOlder.size(), 1u) << "asked again";
    }
}

TEST(PageManager, ReportsOnlyWhileAPeerIsConnected)
{
    Rig rig;
    rig.remote.connected = false;
    rig.pm.OnSwitchPage(PageExit::StartToFlaw);
    EXPECT_EQ(rig.Reports(), "");
    rig.remote.connected = true;
    rig.pm.ReportModeToRemote();
    EXPECT_EQ(rig.Reports(), "0");
}

TEST(PageManager, AFamilySetUpLoadsWithItsUnitsAndStoredSetup)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> init;   // Init.ini, absent when empty
        std::vector<uint8_t> family; // KMSEL10.ini, absent when empty
        int units;
        bool applied;
    };
    std::vector<uint8_t> metricRecord(890, 0), imperialRecord(890, 0);
    imperialRecord[2] = 1;
    const Case cases[] = {
        {"nothing stored: metric defaults pushed", {}, {}, 0, false},
        {"Init.ini imperial", {1, 0}, {}, 1, false},
        {"Init.ini negative counts as imperial", {0x00, 0x80}, {}, 1, false},
        {"Init.ini too short", {1}, {}, 0, false},
        {"family file imperial wins over metric Init.ini", {0, 0}, imperialRecord, 1, true},
        {"metric family file keeps Init.ini imperial", {1, 0}, metricRecord, 1, true},
    };
    for (const Case& c : cases) {
        Rig rig;
        if (!c.init.empty())
            rig.instrument.files["Init.ini"] = c.init;
        if (!c.family.empty())
            rig.instrument.files["KMSEL10.ini"] = c.family;
        CFamilySetups setups(rig.host, rig.instrument, &rig.instrument, rig.model);
        setups.Load(MeasuringFamily::FlawDetection);
        EXPECT_EQ(rig.model.units, c.units) << c.name;
        EXPECT_TRUE(rig.log.Has("defaults")) << c.name;
        EXPECT_FALSE(rig.model.loading) << c.name;
        EXPECT_EQ(rig.log.Has("apply"), c.applied) << c.name;
        EXPECT_EQ(rig.log.Has("push"), !c.applied) << c.name;
        if (c.applied) {
            EXPECT_EQ(rig.model.applied, c.family) << c.name;
        }
    }
}

// A family file the instrument did not give when the screen began is not replaced by the defaults
// the screen ran on, neither at the leaving nor by the set-up kept when the instrument was lost.
TEST(PageManager, AFamilySetUpThatCouldNotBeReadIsNotReplacedByTheDefaults)
{
    const std::vector<uint8_t> stored(890, 7);
    const struct {
        const char* name;
        int unanswered;
        PageExit leave;
        bool saved;
    } cases[] = {
        {"one read unanswered, asked again", 1, PageExit::FlawBack, true},
        {"unanswered twice, left on the back key", 2, PageExit::FlawBack, false},
        {"unanswered twice, left for the menu", 2, PageExit::FlawToMisc, false},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.instrument.files["KMSEL10.ini"] = stored;
        rig.instrument.unanswered["KMSEL10.ini"] = c.unanswered;
        rig.pm.OnSwitchPage(PageExit::StartToFlaw);
        EXPECT_EQ(rig.log.Has("apply"), c.unanswered == 1) << c.name;
        // The operator is told at once that the screen's changes will not be stored.
        EXPECT_EQ(rig.log.Has("unread notice"), !c.saved) << c.name;
        EXPECT_FALSE(rig.log.Has("damaged notice")) << c.name;
        rig.pm.OnSwitchPage(c.leave);
        EXPECT_EQ(rig.log.Has("write KMSEL10.ini"), c.saved) << c.name;
        if (!c.saved) {
            EXPECT_EQ(rig.instrument.files["KMSEL10.ini"], stored) << c.name;
        }
    }
    // Lost on that screen: nothing is kept to go over the file later.
    Rig rig;
    rig.instrument.files["KMSEL10.ini"] = stored;
    rig.instrument.unanswered["KMSEL10.ini"] = 2;
    rig.pm.OnSwitchPage(PageExit::StartToFlaw);
    rig.pm.OnBackToMenu(rig.pm.PageSerial());
    rig.pm.OnCloseCommand(true);
    EXPECT_EQ(rig.instrument.files["KMSEL10.ini"], stored);
}

TEST(PageManager, ADamagedFamilySetUpIsToldOnTheScreenItOpens)
{
    struct Case {
        const char* name;
        std::optional<std::vector<uint8_t>> family; // KMSEL10.ini; none: absent
        bool told;
    };
    const Case cases[] = {
        {"never stored", std::nullopt, false},
        {"intact", std::vector<uint8_t>(890, 0), false},
        {"cut off mid-write", std::vector<uint8_t>(150, 0), true},
        {"emptied and never written", std::vector<uint8_t>{}, true},
    };
    for (const Case& c : cases) {
        Rig rig;
        if (c.family)
            rig.instrument.files["KMSEL10.ini"] = *c.family;
        rig.pm.OnSwitchPage(PageExit::StartToFlaw); // flaw detection
        ASSERT_EQ(rig.pm.PageMode(), PageFlaw) << c.name;
        EXPECT_EQ(rig.log.Has("damaged notice"), c.told) << c.name;
        if (c.told) {
            EXPECT_LT(rig.log.IndexOf("create " + std::to_string(PageFlaw)),
                      rig.log.IndexOf("damaged notice"))
                << c.name << ": told before the screen was there";
            EXPECT_TRUE(rig.log.Has("push")) << c.name << ": the defaults did not reach the instrument";
        }
    }
}

} // namespace
