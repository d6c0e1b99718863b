// The changes that span several instrument files (the measurement unit; the data loggers' layouts),
// cut off at every exchange by one fault of the simulated instrument, or by the program going away:
// after the next connection the instrument holds the old state or the new one whole, never a
// mixture such as Init.ini naming a layout its logger is not in.
#include "DataLoggerFixture.h"

#include "link/DataLoggerFiles.h"
#include "link/DataLoggerLayout.h"
#include "link/InitIniFile.h"
#include "link/MultiFileChange.h"
#include "platform/LittleEndian.h"

#include <map>

namespace
{

using torvo::sim::SimFault;
using torvo::sim::SimFaultKind;
using Bytes = std::vector<uint8_t>;
using Files = std::map<std::string, std::optional<Bytes>>;

Bytes Filled(size_t n, uint8_t seed)
{
    Bytes v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 13);
    return v;
}

// A logger of `layout` whose cell 5 holds `record` (none: an empty logger).
void Logger(Files& files, MeasuringFamily kind, uint8_t layout, const std::optional<Bytes>& record)
{
    Bytes index(size_t(DataLogger::IndexFileSize(layout)), 0);
    index[0] = layout;
    Bytes data{layout, 0};
    if (record) {
        index[1 + 4 * 5] = 2;
        data.insert(data.end(), record->begin(), record->end());
    }
    files[DataLogger::IndexFileName(kind)] = index;
    files[DataLogger::DataFileName(kind)] = data;
}

// Init.ini: unit flag, the two cursors, the two layouts and four bytes beyond.
Bytes Init(uint8_t unit, uint8_t cursor, uint8_t thickness, uint8_t corrosion)
{
    Bytes init(24, 0);
    init[0] = unit;
    init[2] = init[10] = cursor;
    init[18] = thickness;
    init[19] = corrosion;
    init[20] = 0x5A;
    return init;
}

struct Change {
    const char* name;
    MultiFileChange::Plan plan;
    Files before, after;
};

std::vector<Change> Changes()
{
    std::vector<Change> out;
    {
        // Metric to imperial with a thickness logger in layout 2 and readings in both.
        Change c{"unit change", MultiFileChange::Plan::UnitChange(UnitSystem::Imperial, true), {}, {}};
        c.before["Init.ini"] = Init(0, 7, 2, 1);
        Logger(c.before, MeasuringFamily::Thickness, 2, Filled(1556, 3));
        Logger(c.before, MeasuringFamily::Corrosion, 1, Filled(1556, 4));
        for (const char* name : MultiFileChange::kUnitFiles)
            c.before[name] = Filled(890, 5);
        Bytes init = Init(1, 0, 1, 1);
        c.after["Init.ini"] = init;
        Logger(c.after, MeasuringFamily::Thickness, 1, std::nullopt);
        Logger(c.after, MeasuringFamily::Corrosion, 1, std::nullopt);
        for (const char* name : MultiFileChange::kUnitFiles)
            c.after[name] = std::nullopt;
        out.push_back(c);
    }
    {
        // The thickness logger from layout 2 to 1; the corrosion logger keeps its readings.
        Change c{"logger layouts", MultiFileChange::Plan::LoggerLayouts(1, 0), {}, {}};
        c.before["Init.ini"] = Init(0, 7, 2, 1);
        Logger(c.before, MeasuringFamily::Thickness, 2, Filled(1556, 3));
        Logger(c.before, MeasuringFamily::Corrosion, 1, Filled(1556, 4));
        c.after = c.before;
        c.after["Init.ini"] = Init(0, 7, 1, 1);
        Logger(c.after, MeasuringFamily::Thickness, 1, std::nullopt);
        out.push_back(c);
    }
    return out;
}

constexpr MeasuringFamily kLoggerKinds[2] = {MeasuringFamily::Thickness, MeasuringFamily::Corrosion};

const struct {
    const char* name;
    SimFaultKind kind;
    uint32_t value;
} kFaults[] = {{"noreply", SimFaultKind::NoReply, 0},
               {"short", SimFaultKind::ShortReply, 1},
               {"unplug", SimFaultKind::Unplug, 0}};

class MultiFileChangeTest : public ::testing::Test, protected RecordedInstrument
{
  protected:
    void TearDown() override
    {
        link.reset();
        torvo::sim::InProcessUsbReset();
    }
    void Prepare(const Change& c)
    {
        link.reset();
        torvo::sim::InProcessUsbReset();
        StartRecorded(dir.Path(), {});
        for (const auto& [name, bytes] : c.before)
            if (bytes)
                Put(name, *bytes);
        link = OpenInProcessLink();
        ASSERT_TRUE(link);
        log.clear();
    }
    // The program goes as after a kill, and connects again; how the connection settled a change
    // left on the instrument goes to `told`.
    void Reconnect()
    {
        link.reset();
        sim->ClearFaults();
        sim->Plug();
        told.clear();
        // Waits on the instrument's virtual clock: a lost reply costs no wall time, and a loaded
        // machine no reply.
        torvo::CUSBInstrument::Options options;
        options.clock = [instrument = sim] { return instrument->Clock().NowMs(); };
        link = std::make_unique<torvo::CUSBInstrument>(InProcessUsbEntryPoints(), options);
        Listen();
        ASSERT_GE(link->EnumerateDevices(), 1);
        ASSERT_EQ(link->OpenDevice(0), 1);
    }
    // The instrument plugged in again in the same run: the same link opens it again.
    void ReconnectInTheSameRun()
    {
        link->CloseDevice();
        sim->ClearFaults();
        sim->Plug();
        told.clear();
        Listen();
        ASSERT_GE(link->EnumerateDevices(), 1);
        ASSERT_EQ(link->OpenDevice(0), 1);
    }
    // What the connection tells: a change settled, and every write it settled or left undone.
    void Listen()
    {
        notices.clear();
        link->Changes().OnSettled([this](const MultiFileChange::Settlement& s) { told.push_back(s); });
        link->Files().OnSettled([this](const InstrumentFileService::SettledWrite& w) {
            notices.push_back(w.file + (w.stored ? " stored" : " not stored"));
        });
        link->Files().OnKeptWrite([this](const KeptWrite& w) { notices.push_back(w.target + " kept over"); });
    }
    bool Holds(const Files& files) const
    {
        for (const auto& [name, bytes] : files)
            if (sim->Files().ReadAll(name) != bytes && !(bytes == std::nullopt && File(name).empty()))
                return false;
        return true;
    }

    torvo::test::TempDir dir;
    std::unique_ptr<torvo::CUSBInstrument> link;
    std::vector<MultiFileChange::Settlement> told;
    std::vector<std::string> notices;
};

} // namespace

TEST_F(MultiFileChangeTest, EveryChangeLeavesTheOldStateOrTheNewOneUnderOneFault)
{
    for (const Change& c : Changes()) {
        Prepare(c);
        ASSERT_EQ(link->Changes().Run(c.plan), MultiFileChange::Outcome::Done) << c.name;
        ASSERT_TRUE(Holds(c.after)) << c.name;
        const std::vector<std::string> undisturbed = log;
        // How often each outcome was reported: the cuts fall before the decision and after it.
        std::map<MultiFileChange::Outcome, int> outcomes;

        for (const auto& kind : kFaults) {
            for (uint32_t at = 0; at < undisturbed.size(); ++at) {
                // Inside a run of like chunks (the zeros of a format) every 16th is cut: the
                // chunks between are cut the same way.
                const bool inRun = at > 0 && at + 1 < undisturbed.size() &&
                                   undisturbed[at] == undisturbed[at - 1] &&
                                   undisturbed[at] == undisturbed[at + 1];
                if (inRun && at % 16 != 0)
                    continue;
                SCOPED_TRACE(testing::Message() << c.name << ", " << kind.name << " at exchange " << at
                                                << " of " << undisturbed.size() << ": " << undisturbed[at]);
                Prepare(c);
                SimFault f;
                f.kind = kind.kind;
                f.after = at;
                f.value = kind.value;
                sim->AddFault(f);
                const MultiFileChange::Outcome outcome = link->Changes().Run(c.plan);
                ++outcomes[outcome];
                if (outcome == MultiFileChange::Outcome::Done) {
                    EXPECT_TRUE(Holds(c.after)) << "reported done";
                }
                if (outcome == MultiFileChange::Outcome::NotStarted) {
                    EXPECT_TRUE(Holds(c.before)) << "reported not started";
                }
                Reconnect();
                const bool old = Holds(c.before), fresh = Holds(c.after);
                EXPECT_TRUE(old || fresh) << "a mixture after the next connection";
                if (outcome == MultiFileChange::Outcome::Pending) {
                    EXPECT_TRUE(fresh) << "decided, then completed at the next connection";
                }
                // Nothing of the change's plan, nor of the journals of its writes, is left: not even
                // an empty file that a cut right after a create left.
                for (const char* name : {MultiFileChange::kPlanFile, JournaledWrite::kJournalFile,
                                         JournaledWrite::kStagingFile, LoggerFileEditor::kAppendJournal})
                    EXPECT_FALSE(sim->Files().ReadAll(name)) << name << " left";
                // Whatever Init.ini names, its loggers are of that layout: nothing to offer formatting.
                InitIniFile ini;
                ASSERT_TRUE(ini.Read(link->Files()));
                for (const MeasuringFamily logger : {MeasuringFamily::Thickness, MeasuringFamily::Corrosion})
                    EXPECT_EQ(DataLogger::CheckFiles(link->Files(), logger, ini.Layout(logger)),
                              DataLogger::FilesState::kSound);
            }
        }
        EXPECT_GT(
            outcomes[MultiFileChange::Outcome::NotStarted] + outcomes[MultiFileChange::Outcome::Unknown], 0)
            << c.name;
        EXPECT_GT(outcomes[MultiFileChange::Outcome::Pending], 0) << c.name;
        EXPECT_GT(outcomes[MultiFileChange::Outcome::Done], 0) << c.name;
    }
}

// While the instrument does not answer well enough to complete a decided change at the connection,
// nothing reads the files it is changing; the next connection completes it.
TEST_F(MultiFileChangeTest, AChangeLeftUndoneKeepsTheFilesOffUntilItIsCompleted)
{
    const Change c = Changes()[0];
    Prepare(c);
    // The plan is whole on the instrument, and the program goes.
    ASSERT_EQ(link->Changes().Begin(c.plan), MultiFileChange::Outcome::Done);
    ASSERT_TRUE(Holds(c.before));
    // Every write chunk of the next connection goes unanswered.
    SimFault f;
    f.kind = SimFaultKind::ShortReply;
    f.command = 0xA0;
    f.sub = 0xA5;
    f.count = 0;
    f.value = 1;
    sim->AddFault(f);
    link.reset();
    link = OpenInProcessLink();
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->Changes().Waiting());
    Bytes init;
    EXPECT_LT(link->Files().ReadInstrumentFileStrict("Init.ini", init), 0) << "kept off";
    EXPECT_TRUE(sim->Files().Exists(MultiFileChange::kPlanFile)) << "the fault was meant to stop the change";

    Reconnect();
    EXPECT_FALSE(link->Changes().Waiting());
    EXPECT_TRUE(Holds(c.after));
    EXPECT_GT(link->Files().ReadInstrumentFileStrict("Init.ini", init), 0);
}

// What the inspector does on the instrument alone after a change was cut.
enum class Alone { StoresAReading, StoresASetup, ChangesInitIni };

// A change cut anywhere, then the instrument used on its own: the next connection carries the
// change out whole while every file it names holds what it held, the new state or a cut part of
// the change. What the instrument wrote since stays, yet no logger the change formatted is left
// cut: each ends whole in the layout Init.ini names. The plan goes, the operator is told once and
// truly whether the instrument holds the change, and later writes go through.
TEST_F(MultiFileChangeTest, TheNextConnectionNeverFormatsOrRemovesWhatTheInstrumentWroteSince)
{
    const Bytes reading = Filled(1556, 91), setup = Filled(700, 92);
    const char* index = DataLogger::IndexFileName(MeasuringFamily::Thickness);
    const char* data = DataLogger::DataFileName(MeasuringFamily::Thickness);
    // How often a change was told made, and not made, beside the instrument's own write.
    std::map<bool, int> settledBesideOwn;
    for (const Change& c : Changes()) {
        Prepare(c);
        ASSERT_EQ(link->Changes().Run(c.plan), MultiFileChange::Outcome::Done);
        const std::vector<std::string> undisturbed = log;
        for (const Alone alone : {Alone::StoresAReading, Alone::StoresASetup, Alone::ChangesInitIni}) {
            // Every exchange but those inside a run of like chunks (of which every 32nd), with the
            // instrument pulled out before it answers and the program gone.
            for (uint32_t at = 0; at < undisturbed.size(); ++at) {
                const bool inRun = at > 0 && at + 1 < undisturbed.size() &&
                                   undisturbed[at] == undisturbed[at - 1] &&
                                   undisturbed[at] == undisturbed[at + 1];
                if (inRun && at % 32 != 0)
                    continue;
                SCOPED_TRACE(testing::Message() << c.name << ", alone " << int(alone) << ", cut at exchange "
                                                << at << ": " << undisturbed[at]);
                Prepare(c);
                SimFault f;
                f.kind = SimFaultKind::Unplug;
                f.after = at;
                sim->AddFault(f);
                link->Changes().Run(c.plan);
                link.reset();

                const bool planLeft = sim->Files().Exists(MultiFileChange::kPlanFile) &&
                                      MultiFileChange::Decode(File(MultiFileChange::kPlanFile)).has_value();
                // The plan's own write cut: its journal may still bring it whole.
                const bool planMayFollow = !planLeft && !File(JournaledWrite::kJournalFile).empty();
                // The instrument's own write, where it can make it.
                std::optional<std::pair<std::string, Bytes>> wrote;
                if (alone == Alone::StoresAReading) {
                    Bytes ix = File(index), d = File(data);
                    if (ix.size() >= 1 + 4 * 8 && DataLogger::LayoutOfIndexSize(int64_t(ix.size())) != 0 &&
                        d.size() >= 2) {
                        le::WriteU32(ix.data() + 1 + 4 * 7, uint32_t(d.size()));
                        d.insert(d.end(), reading.begin(), reading.end());
                        Put(data, d);
                        Put(index, ix);
                        wrote.emplace(index, ix);
                    }
                } else if (alone == Alone::StoresASetup) {
                    Put(MultiFileChange::kUnitFiles[0], setup);
                    wrote.emplace(MultiFileChange::kUnitFiles[0], setup);
                } else if (File("Init.ini").size() >= 24 &&
                           !sim->Files().Exists(JournaledWrite::kJournalFile)) {
                    Bytes init = File("Init.ini");
                    init[21] ^= 0x33;
                    Put("Init.ini", init);
                    wrote.emplace("Init.ini", init);
                }
                const Files before = {{std::string(index), File(index)}, {std::string(data), File(data)}};
                Reconnect();

                for (const char* name : {MultiFileChange::kPlanFile, JournaledWrite::kJournalFile})
                    EXPECT_FALSE(sim->Files().ReadAll(name)) << name << " left";
                if (wrote) {
                    EXPECT_EQ(File(wrote->first), wrote->second) << wrote->first << " undone";
                    if (alone == Alone::StoresAReading) {
                        EXPECT_TRUE(Holds(before)) << "the logger formatted over the instrument's reading";
                    }
                }
                // Told once, by the connection that found the plan, and truly: made exactly when
                // Init.ini holds the change's unit and layouts.
                InitIniFile ini;
                ASSERT_TRUE(ini.Read(link->Files()));
                bool holdsChange =
                    c.plan.kind != MultiFileChange::Plan::Kind::Unit || ini.Units() == c.plan.units;
                for (size_t i = 0; i < 2; ++i)
                    if (c.plan.layouts[i] != 0 && ini.Layout(kLoggerKinds[i]) != c.plan.layouts[i])
                        holdsChange = false;
                if (planLeft) {
                    ASSERT_EQ(told.size(), 1u);
                    EXPECT_EQ(told[0].changed, holdsChange);
                    if (wrote)
                        ++settledBesideOwn[told[0].changed];
                } else {
                    EXPECT_LE(told.size(), planMayFollow ? 1u : 0u);
                }
                // No logger cut: each the instrument did not store in is whole in Init.ini's layout,
                // and one told emptied holds no reading.
                for (size_t i = 0; i < 2; ++i) {
                    const bool own = alone == Alone::StoresAReading && wrote && i == 0;
                    if (!own) {
                        EXPECT_EQ(DataLogger::CheckFiles(link->Files(), kLoggerKinds[i],
                                                         ini.Layout(kLoggerKinds[i])),
                                  DataLogger::FilesState::kSound)
                            << "logger " << i;
                    }
                    if (!told.empty() && told[0].emptied[i]) {
                        EXPECT_EQ(File(DataLogger::DataFileName(kLoggerKinds[i])).size(),
                                  size_t(DataLogger::kDataHeaderSize))
                            << "logger " << i << " told empty";
                    }
                }
                EXPECT_FALSE(link->Changes().Waiting());
                const Bytes later = Filled(300, 93);
                EXPECT_EQ(
                    link->Files().ReplaceInstrumentFile("KMSEL20.ini", later.data(), int32_t(later.size())),
                    1);
            }
        }
    }
    EXPECT_GT(settledBesideOwn[false], 0);
    EXPECT_GT(settledBesideOwn[true], 0);
}

// A unit change cut inside the thickness logger's format (7,201 of its 16,001 index bytes written),
// or carried out but for the plan's delete; then the instrument alone. The instrument's own change
// stays: a set-up it stored is kept while the change is made; an Init.ini it changed keeps the unit,
// and the logger the change cut is formatted afresh in the layout Init.ini names, never left cut,
// while the other logger keeps its reading. The operator is told once whether the unit changed and
// which logger the change emptied.
TEST_F(MultiFileChangeTest, ACutLoggerIsNeverLeftCutBesideTheInstrumentsOwnChange)
{
    const Change c = Changes()[0];
    const Bytes ownSetup = Filled(700, 92);
    const char* thIndex = DataLogger::IndexFileName(MeasuringFamily::Thickness);
    enum class Cut { InTheFormat, OnlyThePlanLeft };
    const struct {
        const char* name;
        Cut cut;
        std::optional<Alone> alone;
        bool changed;
        std::array<bool, 2> emptied;
    } kCases[] = {
        {"nothing done alone", Cut::InTheFormat, std::nullopt, true, {true, true}},
        {"a set-up stored alone", Cut::InTheFormat, Alone::StoresASetup, true, {true, true}},
        {"Init.ini changed alone", Cut::InTheFormat, Alone::ChangesInitIni, false, {true, false}},
        {"made, then a set-up stored alone", Cut::OnlyThePlanLeft, Alone::StoresASetup, true, {true, true}},
        {"made, then Init.ini changed alone",
         Cut::OnlyThePlanLeft,
         Alone::ChangesInitIni,
         true,
         {true, true}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        Prepare(c);
        ASSERT_EQ(link->Changes().Begin(c.plan), MultiFileChange::Outcome::Done);
        if (k.cut == Cut::InTheFormat) {
            // Where a cut format leaves the index: deleted, made again, part of its zeros written.
            Bytes part(7201, 0);
            part[0] = 1;
            Put(thIndex, part);
        } else {
            const Bytes plan = File(MultiFileChange::kPlanFile);
            ASSERT_EQ(link->Changes().Finish(), MultiFileChange::Outcome::Done);
            Put(MultiFileChange::kPlanFile, plan);
        }
        link.reset();
        Files own;
        if (k.alone == Alone::StoresASetup)
            own["KMSEL20.ini"] = ownSetup;
        if (k.alone == Alone::ChangesInitIni) {
            Bytes init = File("Init.ini");
            init[21] ^= 0x33;
            own["Init.ini"] = init;
        }
        for (const auto& [name, bytes] : own)
            Put(name, *bytes);
        const Bytes initBefore = File("Init.ini");

        Reconnect();
        EXPECT_TRUE(Holds(own)) << "the instrument's own change undone";
        EXPECT_FALSE(sim->Files().ReadAll(MultiFileChange::kPlanFile));
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0],
                  (MultiFileChange::Settlement{MultiFileChange::Plan::Kind::Unit, k.changed, k.emptied}));
        InitIniFile ini;
        ASSERT_TRUE(ini.Read(link->Files()));
        EXPECT_EQ(ini.Units(), k.changed ? UnitSystem::Imperial : UnitSystem::Metric);
        if (!k.changed) {
            EXPECT_EQ(ini.Bytes(), initBefore) << "Init.ini is the instrument's";
        }
        for (size_t i = 0; i < 2; ++i) {
            const MeasuringFamily logger = kLoggerKinds[i];
            EXPECT_EQ(DataLogger::CheckFiles(link->Files(), logger, ini.Layout(logger)),
                      DataLogger::FilesState::kSound)
                << "logger " << i;
            // Emptied, or whole as it was with its reading.
            if (k.emptied[i]) {
                EXPECT_EQ(File(DataLogger::DataFileName(logger)), Bytes({ini.Layout(logger), 0}));
            } else {
                EXPECT_EQ(File(DataLogger::DataFileName(logger)),
                          *c.before.at(DataLogger::DataFileName(logger)));
                EXPECT_EQ(File(DataLogger::IndexFileName(logger)),
                          *c.before.at(DataLogger::IndexFileName(logger)));
            }
        }
        // The set-ups of the old unit go with a change made; without one they stay but the one the
        // instrument replaced.
        for (const char* name : MultiFileChange::kUnitFiles) {
            if (own.count(name))
                continue;
            EXPECT_EQ(sim->Files().Exists(name), !k.changed) << name;
        }
    }
}

// A unit change cut at every exchange (its plan's write, the set-ups' deletes, the loggers' formats,
// Init.ini's protected write, the plan's delete), then, before the next connection, nothing done or
// the instrument used alone (a set-up stored; Init.ini changed, even while the PC's journal names
// it); the instrument back in the same run or in a later one. The operator reads one line, and a
// true one: none of Init.ini's or the plan's own write beside the change's line ("Settings not
// stored" over "unit changed"); "changed" exactly when Init.ini holds the new unit; "cut short
// before any of its files was changed" only when the instrument holds every file as it was. A
// change whose arrival was told ("not stored", or done) is not told again; one told "settled at the
// next connection" is told then, in the same run always.
TEST_F(MultiFileChangeTest, TheNextConnectionTellsOnceAndTrulyWhatTheChangeCameTo)
{
    const Change c = Changes()[0];
    Prepare(c);
    ASSERT_EQ(link->Changes().Run(c.plan), MultiFileChange::Outcome::Done);
    const std::vector<std::string> undisturbed = log;
    enum class Between { Nothing, StoresASetup, ChangesInitIni };
    // How often each kind of line was told: the cuts reach every one.
    std::map<std::string, int> lines;
    for (const Between between : {Between::Nothing, Between::StoresASetup, Between::ChangesInitIni}) {
        for (const bool sameRun : {false, true}) {
            for (uint32_t at = 0; at < undisturbed.size(); ++at) {
                const bool inRun = at > 0 && at + 1 < undisturbed.size() &&
                                   undisturbed[at] == undisturbed[at - 1] &&
                                   undisturbed[at] == undisturbed[at + 1];
                // the other tests cut inside the formats
                if (inRun && at % 256 != 0)
                    continue;
                SCOPED_TRACE(testing::Message() << "between " << int(between) << (sameRun ? ", same run" : "")
                                                << ", cut at exchange " << at << ": " << undisturbed[at]);
                Prepare(c);
                SimFault f;
                f.kind = SimFaultKind::Unplug;
                f.after = at;
                sim->AddFault(f);
                const MultiFileChange::Outcome outcome = link->Changes().Run(c.plan);
                Files own;
                if (between == Between::StoresASetup)
                    own["KMSEL20.ini"] = Filled(700, 92);
                if (between == Between::ChangesInitIni && File("Init.ini").size() >= 24) {
                    Bytes init = File("Init.ini");
                    init[21] ^= 0x33;
                    own["Init.ini"] = init;
                }
                for (const auto& [name, bytes] : own)
                    Put(name, *bytes);
                Files before = c.before;
                for (const auto& [name, bytes] : own)
                    before[name] = bytes;
                if (sameRun)
                    ReconnectInTheSameRun();
                else
                    Reconnect();

                for (const std::string& n : notices)
                    EXPECT_TRUE(n.rfind("Init.ini", 0) != 0 && n.rfind(MultiFileChange::kPlanFile, 0) != 0)
                        << "a step of the change told on its own: " << n;
                const bool toldThen = outcome == MultiFileChange::Outcome::Done ||
                                      outcome == MultiFileChange::Outcome::NotStarted;
                if (toldThen) {
                    EXPECT_TRUE(told.empty()) << "told again";
                    continue;
                }
                if (outcome == MultiFileChange::Outcome::Pending || sameRun) {
                    ASSERT_EQ(told.size(), 1u) << "settled at the next connection, and not told";
                }
                ASSERT_LE(told.size(), 1u);
                if (told.empty())
                    continue;
                InitIniFile ini;
                ASSERT_TRUE(ini.Read(link->Files()));
                EXPECT_EQ(told[0].changed, ini.Units() == c.plan.units);
                if (!told[0].decided) {
                    EXPECT_FALSE(told[0].changed);
                    EXPECT_EQ(told[0].kindKnown, sameRun);
                    EXPECT_TRUE(Holds(before)) << "told nothing was changed";
                }
                ++lines[!told[0].decided ? "not begun" : told[0].changed ? "changed" : "not changed"];
            }
        }
    }
    EXPECT_GT(lines["not begun"], 0);
    EXPECT_GT(lines["changed"], 0);
    EXPECT_GT(lines["not changed"], 0);
}
