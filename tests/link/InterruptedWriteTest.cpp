// Every writer of a file that holds data, cut off at every exchange of its write by one fault of the
// simulated instrument: afterwards, and after the next connection has looked at the journal, each
// file holds its old or its new content whole, and a write reported done holds the new one.
#include "DataLoggerFixture.h"
#include "LinkFixture.h"

#include "link/CDLCellAccess.h"
#include "link/CRecordCatalog.h"
#include "link/Checksum.h"
#include "link/InitIniFile.h"
#include "link/InstrumentNameCodec.h"
#include "link/LogIniFile.h"
#include "link/MultiFileChange.h"
#include "link/RealTimeLog.h"
#include "platform/LittleEndian.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

namespace
{

using torvo::sim::SimFault;
using torvo::sim::SimFaultKind;
using Bytes = std::vector<uint8_t>;

// One unanswered file request: the `after`-th (from 0) of sub-command `sub`.
SimFault NoReplyToFileRequest(int sub, uint32_t after)
{
    SimFault f;
    f.kind = SimFaultKind::NoReply;
    f.command = 0xA0;
    f.sub = sub;
    f.after = after;
    return f;
}

Bytes Filled(size_t n, uint8_t seed)
{
    Bytes v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 13);
    return v;
}

std::string RecordName(int number)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", number % 10000);
    return std::string("TFD_") + digits + ".TFD";
}

Bytes CatalogueOf(int records)
{
    Bytes out;
    for (int i = 1; i <= records; ++i) {
        const std::string name = RecordName(i);
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0x0A);
    }
    return out;
}

// One file a writer touches: its content before (none: absent) and the content it should get.
struct Checked {
    std::string name;
    std::optional<Bytes> before;
    std::optional<Bytes> after;
};

// A cell of the thickness data logger: its record before (none: empty) and the record it should get.
struct CheckedCell {
    int32_t cell;
    std::optional<Bytes> before;
    std::optional<Bytes> after;
};

struct Writer {
    const char* name;
    std::vector<Checked> files;
    // Runs the write on an open link; 1 reported done, 0 reported failed, -1 nothing reported.
    std::function<int(torvo::CUSBInstrument&)> write;
    std::vector<CheckedCell> cells = {};
};

// A layout-1 thickness logger whose cell 5 holds `record` at offset 2.
std::vector<std::pair<std::string, Bytes>> LoggerHolding(const Bytes& record)
{
    Bytes index(16001, 0);
    index[0] = 1;
    index[1 + 4 * 5] = 2;
    Bytes data{1, 0};
    data.insert(data.end(), record.begin(), record.end());
    return {{"ThIndex.DL", index}, {"ThData.dl", data}};
}

// The record of `cell` as a cursor reads it, none when the cell is empty.
std::optional<Bytes> CellRecord(torvo::CUSBInstrument& link, int32_t cell)
{
    CDLCellAccess access(&link.Files());
    access.Open(MeasuringFamily::Thickness);
    int32_t a = cell, b = 0, c = 0, d = 0;
    Bytes out;
    if (access.SeekCell(a, b, c, d) != 1 || access.ReadRecord(out) != 1)
        return std::nullopt;
    return out;
}

int WriteCell(torvo::CUSBInstrument& link, int32_t cell, const Bytes& record)
{
    CDLCellAccess access(&link.Files());
    access.Open(MeasuringFamily::Thickness);
    int32_t a = cell, b = 0, c = 0, d = 0;
    access.SeekCell(a, b, c, d);
    return access.WriteRecord(record.data(), int32_t(record.size()));
}

std::vector<Writer> Writers()
{
    const Bytes setupA = Filled(1556, 3), setupB = Filled(890, 5);
    const Bytes record = Filled(1578, 7);
    Bytes init = Filled(24, 9);
    Bytes initMetric = init;
    std::fill(initMetric.begin(), initMetric.begin() + 18, uint8_t(0));
    initMetric[0] = 1;
    initMetric[18] = initMetric[19] = 1;
    RTLogEntry entry;
    entry.number = 4;
    entry.uniqueId = 77;
    entry.description = u"pipe run";
    const Bytes table0 = RealTimeLog::BuildTable({entry});
    RTLogEntry second = entry;
    second.number = 1; // the lowest number free
    second.uniqueId = 78;
    const Bytes table1 = RealTimeLog::BuildTable({entry, second});
    const Bytes cellOld = Filled(1556, 11), cellNew = Filled(1556, 12);
    auto replace = [](const char* name, Bytes bytes) {
        return [name, bytes](torvo::CUSBInstrument& link) {
            return link.Files().ReplaceInstrumentFile(name, bytes.data(), int32_t(bytes.size()));
        };
    };
    return {
        {"family set-up, shorter", {{"KMSEL10.ini", setupA, setupB}}, replace("KMSEL10.ini", setupB)},
        {"family set-up, longer", {{"KMSEL20.ini", setupB, setupA}}, replace("KMSEL20.ini", setupA)},
        {"lock file", {{"lckdt.ini", Filled(40, 1), Filled(36, 2)}}, replace("lckdt.ini", Filled(36, 2))},
        {"record and its catalogue",
         {{"TFD_0006.TFD", std::nullopt, record},
          {"TFD_LIST.IND", CatalogueOf(5), CatalogueOf(6)},
          {"TFD.AFN", Bytes{6, 0}, Bytes{7, 0}}},
         replace("TFD_0006.TFD", record)},
        {"listed record saved over",
         {{"TFD_0003.TFD", Filled(1578, 3), record}, {"TFD_LIST.IND", CatalogueOf(5), CatalogueOf(5)}},
         replace("TFD_0003.TFD", record)},
        {"setup.ini at the close",
         {{"setup.ini", Bytes{1, 0, 1, 0, 10}, Bytes{1, 0, 1, 0, 30}}},
         [](torvo::CUSBInstrument& link) {
             link.SetSleepTime(30);
             link.CloseDevice();
             return -1;
         }},
        {"setup.ini through an unchanged session",
         {{"setup.ini", Bytes{1, 0, 1, 0, 10}, Bytes{1, 0, 1, 0, 10}}},
         [](torvo::CUSBInstrument& link) {
             link.CloseDevice();
             if (link.EnumerateDevices() == 1 && link.OpenDevice(0) == 1)
                 link.CloseDevice();
             return -1;
         }},
        {"Init.ini unit change",
         {{"Init.ini", init, initMetric}},
         [](torvo::CUSBInstrument& link) {
             return InitIniFile::ChangeUnit(link.Files(), UnitSystem::Imperial);
         }},
        {"Log.ini",
         {{"Log.ini", Bytes{0, 0}, Bytes{1, 5}}},
         [](torvo::CUSBInstrument& link) { return LogIniFile::Write(link.Files(), 1, 5); }},
        {"real-time log table",
         {{"RTLOGS0.TBL", table0, table0},
          {"RTLOGS1.TBL", std::nullopt, table1},
          {"RTL.TMP", Bytes{0, 0}, Bytes{1, 0}}},
         [second](torvo::CUSBInstrument& link) {
             RTLogTable table;
             if (table.ReadLogTable(link.Files()) != RTLogTable::kRead)
                 return 0;
             table.AddLog(second.description, second.uniqueId, second.startTime);
             return table.WriteLogTable(link.Files(), false);
         }},
        {"data-logger cell that holds a record",
         {},
         [cellNew](torvo::CUSBInstrument& link) { return WriteCell(link, 5, cellNew); },
         {{5, cellOld, cellNew}}},
        {"empty data-logger cell",
         {},
         [cellNew](torvo::CUSBInstrument& link) { return WriteCell(link, 6, cellNew); },
         {{5, cellOld, cellOld}, {6, std::nullopt, cellNew}}},
    };
}

class InterruptedWriteTest : public ::testing::Test, protected RecordedInstrument
{
  protected:
    void TearDown() override
    {
        link.reset();
        torvo::sim::InProcessUsbReset();
    }
    // Hides the free function of the same name for every test here: the link measures its waits on
    // the instrument's virtual clock, the clock a late reply is due by. On the wall clock a loaded
    // machine would add time-outs of its own to the one fault a cell plans.
    std::unique_ptr<torvo::CUSBInstrument> OpenInProcessLink()
    {
        torvo::CUSBInstrument::Options options;
        options.clock = [instrument = sim] { return instrument->Clock().NowMs(); };
        return ::OpenInProcessLink(InProcessUsbEntryPoints(), options);
    }
    // A fresh instrument holding every writer's files as they were before, and a link open to it.
    void Prepare(const Writer& w)
    {
        Stock(w);
        link = OpenInProcessLink();
        ASSERT_TRUE(link);
    }
    // The same instrument, with no link open yet.
    void Stock(const Writer& w)
    {
        link.reset();
        torvo::sim::InProcessUsbReset();
        StartRecorded(dir.Path(), {});
        Put("TFD_LIST.IND", CatalogueOf(5));
        Put("TFD.AFN", {6, 0});
        for (const Checked& c : w.files)
            if (c.before)
                Put(c.name, *c.before);
        for (int i = 1; i <= 5; ++i)
            Put(RecordName(i), Filled(1578, uint8_t(i)));
        Put("RTLOG04.dat", Filled(24, 1));
        Put("RTLOG01.dat", Filled(24, 2));
        for (const auto& [name, bytes] : LoggerHolding(Filled(1556, 11)))
            Put(name, bytes);
    }
    // What an earlier connection leaves when it is cut off while rewriting `target`, which held
    // what it holds now: staging copy and journal whole, the target holding the first `half` bytes
    // of `fresh`.
    void LeaveHalfWritten(const std::string& target, const Bytes& fresh, size_t half)
    {
        Put(JournaledWrite::kStagingFile, fresh);
        const Bytes old = Stored(target).value_or(Bytes{});
        Put(JournaledWrite::kJournalFile,
            JournaledWrite::JournalOf(target, old.empty() ? Filled(10, 99) : old, fresh.data(),
                                      int32_t(fresh.size())));
        Put(target, Bytes(fresh.begin(), fresh.begin() + std::ptrdiff_t(half)));
    }
    std::optional<Bytes> Stored(const std::string& name) const { return sim->Files().ReadAll(name); }
    // Settled, nothing of a write's journal or staging copy is left, not even an empty file.
    void ExpectNoJournalLeft() const
    {
        for (const char* name : {JournaledWrite::kJournalFile, JournaledWrite::kStagingFile,
                                 LoggerFileEditor::kAppendJournal, MultiFileChange::kPlanFile})
            EXPECT_FALSE(Stored(name)) << name << " left";
    }

    torvo::test::TempDir dir;
    std::unique_ptr<torvo::CUSBInstrument> link;
};

// The faults each exchange is cut off with: a dropped, a short and a late reply, and the instrument
// pulled out.
const struct {
    const char* name;
    SimFaultKind kind;
    uint32_t value;
} kFaults[] = {{"noreply", SimFaultKind::NoReply, 0},
               {"short", SimFaultKind::ShortReply, 1},
               {"delay", SimFaultKind::Delay, 600},
               {"unplug", SimFaultKind::Unplug, 0}};

// One fault of `kind` at the `at`-th (from 0) file request.
SimFault AtFileRequest(SimFaultKind kind, uint32_t value, uint32_t at)
{
    SimFault f;
    f.kind = kind;
    f.command = 0xA0;
    f.after = at;
    f.value = value;
    return f;
}

} // namespace

TEST_F(InterruptedWriteTest, EveryWriterKeepsOldOrNewContentWholeUnderOneFault)
{
    for (const Writer& w : Writers()) {
        // Undisturbed, the writer reports done and leaves the new content.
        Prepare(w);
        const uint64_t start = sim->Exchanges();
        EXPECT_NE(w.write(*link), 0) << w.name;
        const uint64_t exchanges = sim->Exchanges() - start;
        for (const Checked& c : w.files)
            EXPECT_EQ(Stored(c.name), c.after) << w.name << ": " << c.name;
        for (const CheckedCell& c : w.cells)
            EXPECT_EQ(CellRecord(*link, c.cell), c.after) << w.name << ": cell " << c.cell;

        for (const auto& kind : kFaults) {
            for (uint32_t at = 0; at < exchanges; ++at) {
                SCOPED_TRACE(testing::Message()
                             << w.name << ", " << kind.name << " at exchange " << at << " of " << exchanges);
                Prepare(w);
                SimFault f;
                f.kind = kind.kind;
                f.after = at;
                f.value = kind.value;
                sim->AddFault(f);
                const int reported = w.write(*link);
                if (reported == 1) {
                    // The number file is only the next proposal: a record reported saved (and
                    // listed) may leave it to the next connection.
                    for (const Checked& c : w.files) {
                        if (c.name != "TFD.AFN") {
                            EXPECT_EQ(Stored(c.name), c.after) << c.name << ": reported done";
                        }
                    }
                }
                // The program goes (as after a kill) and the next connection finds the instrument.
                link.reset();
                sim->ClearFaults();
                sim->Plug();
                link = OpenInProcessLink();
                ASSERT_TRUE(link);
                for (const Checked& c : w.files) {
                    const auto now = Stored(c.name);
                    EXPECT_TRUE(now == c.before || now == c.after)
                        << c.name << " holds " << (now ? std::to_string(now->size()) + " bytes" : "nothing");
                }
                for (const CheckedCell& c : w.cells) {
                    const auto now = CellRecord(*link, c.cell);
                    EXPECT_TRUE(reported == 1 ? now == c.after : now == c.before || now == c.after)
                        << "cell " << c.cell << (reported == 1 ? ": reported done" : "");
                }
                // The journal was finished or rolled back: nothing of it is left, not even an empty
                // file a create cut off after it left.
                ExpectNoJournalLeft();
                // The records already listed stay listed.
                std::vector<std::string> names;
                EXPECT_EQ(link->Files().ListFilesOfType("tfd", names), 0);
                EXPECT_GE(names.size(), 5u);
            }
        }
    }
}

// A failed look at the record list is a failed save, never an empty list.
TEST_F(InterruptedWriteTest, UnreadableRecordListFailsTheSaveAndKeepsTheList)
{
    const Writer w = Writers()[3];
    const struct {
        const char* name;
        int sub;
        uint32_t after;
    } cases[] = {{"open of the list", 0xA3, 0}, {"chunk of the list", 0xA6, 0}, {"second chunk", 0xA6, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare(w);
        // The record itself is on the instrument already; the faults hit the read of its list.
        const Bytes record = Filled(1578, 7);
        Put("TFD_0006.TFD", record);
        sim->AddFault(NoReplyToFileRequest(c.sub, c.after));
        EXPECT_EQ(link->Files().Catalog()->AddToCatalog("TFD_0006.TFD"), CRecordCatalog::kNoLink);
        EXPECT_EQ(Stored("TFD_LIST.IND"), CatalogueOf(5));
        EXPECT_EQ(Stored("TFD.AFN"), (Bytes{6, 0}));
    }
}

// The reported case: during a save of a record, one reply dropped on the record list's open or on a
// chunk of its read. The list is read again and the save completes with every record listed.
TEST_F(InterruptedWriteTest, OneDroppedReplyOnTheRecordListStillListsEveryRecord)
{
    const Writer w = Writers()[3];
    const Bytes record = Filled(1578, 7);
    // Where the list is read in an undisturbed save, counted among the exchanges of each kind.
    Prepare(w);
    log.clear();
    ASSERT_EQ(link->Files().ReplaceInstrumentFile("TFD_0006.TFD", record.data(), 1578), 1);
    const std::string listOpen = Named(0xA3, "TFD_LIST.IND");
    const auto at = std::find(log.begin(), log.end(), listOpen);
    ASSERT_NE(at, log.end());
    // File requests of sub-command `sub` ("a3") before `end`.
    auto ordinal = [&](const char* sub, std::vector<std::string>::const_iterator end) {
        return uint32_t(std::count_if(log.cbegin(), end, [&](const std::string& l) {
            return l.rfind("a0 ", 0) == 0 && l.size() > 8 && l.substr(6, 2) == sub;
        }));
    };
    const struct {
        const char* name;
        int sub;
        uint32_t after;
    } cases[] = {{"open of the list", 0xA3, ordinal("a3", at)},
                 {"chunk of the list", 0xA6, ordinal("a6", at)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare(w);
        sim->AddFault(NoReplyToFileRequest(c.sub, c.after));
        EXPECT_EQ(link->Files().ReplaceInstrumentFile("TFD_0006.TFD", record.data(), 1578), 1);
        EXPECT_EQ(sim->Settings().faults.front().hits, 1u) << "the fault hit nothing";
        EXPECT_EQ(Stored("TFD_LIST.IND"), CatalogueOf(6));
        EXPECT_EQ(Stored("TFD.AFN"), (Bytes{7, 0}));
    }
}

// The finish of a half-done write is itself cut off at the connection (each fault at each of its
// exchanges), and then something reads before any write has finished it: every reader sees the
// new content whole or is refused, and nothing is saved from a half-written file.
TEST_F(InterruptedWriteTest, NothingReadsAHalfWrittenFileWhoseFinishWasCutOff)
{
    const Bytes record = Filled(1578, 7), setupOld = Filled(1556, 3), setupNew = Filled(890, 5);
    const Bytes setupIni{1, 0, 1, 0, 30};
    RTLogEntry first;
    first.number = 4;
    first.uniqueId = 77;
    RTLogEntry second = first;
    second.number = 1;
    second.uniqueId = 78;
    const Bytes table0 = RealTimeLog::BuildTable({first}), table1 = RealTimeLog::BuildTable({first, second});
    Bytes init(24, 0);
    init[0] = 1;
    init[18] = init[19] = 1;
    // What a reader leaves in a target it saves: the new content, or, while the instrument stays
    // away, the part of it written so far (or nothing) with the journal still there to finish it.
    auto FreshOrPending = [this](const std::optional<Bytes>& now, const Bytes& fresh) {
        if (now == fresh)
            return true;
        const bool part =
            !now || (now->size() < fresh.size() && std::equal(now->begin(), now->end(), fresh.begin()));
        return part && !Stored(JournaledWrite::kJournalFile).value_or(Bytes{}).empty();
    };

    const struct {
        const char* name;
        std::vector<Checked> stock; // files as they were before the interrupted write
        std::string target;
        Bytes fresh;
        size_t half;
        // What else the reader may leave in the target on purpose (none: absent).
        std::vector<std::optional<Bytes>> orAfter;
        // Runs the reader on the link; checks what it saw and what it saved.
        std::function<void(torvo::CUSBInstrument&)> read;
    } cases[] = {
        {"record list, then a record entered in it",
         {{"TFD_0006.TFD", std::nullopt, record}, {"TFD_0007.TFD", std::nullopt, record}},
         "TFD_LIST.IND",
         CatalogueOf(6),
         50,
         {CatalogueOf(7)},
         [&](torvo::CUSBInstrument& l) {
             std::vector<std::string> names;
             if (l.Files().ListFilesOfType("tfd", names) == CRecordCatalog::kOk) {
                 EXPECT_EQ(names.size(), 6u) << "the record list as read";
             }
             l.Files().Catalog()->AddToCatalog("TFD_0007.TFD");
             const auto list = Stored("TFD_LIST.IND");
             EXPECT_TRUE(list == CatalogueOf(7) || FreshOrPending(list, CatalogueOf(6)))
                 << "the record list as saved";
         }},
        {"record",
         {},
         "TFD_0006.TFD",
         record,
         100,
         {},
         [&](torvo::CUSBInstrument& l) {
             Bytes got;
             const int32_t size = l.Files().ReadInstrumentFileStrict("TFD_0006.TFD", got);
             EXPECT_TRUE(size < 0 || got == record) << "read " << size << " bytes";
         }},
        {"setup.ini, read at the opening and kept at the close",
         {{"setup.ini", Bytes{1, 0, 1, 0, 10}, std::nullopt}},
         "setup.ini",
         setupIni,
         0,
         {},
         [&](torvo::CUSBInstrument& l) {
             l.CloseDevice();
             EXPECT_TRUE(FreshOrPending(Stored("setup.ini"), setupIni)) << "setup.ini as saved";
         }},
        {"family set-up",
         {{"KMSEL10.ini", setupOld, std::nullopt}},
         "KMSEL10.ini",
         setupNew,
         100,
         {},
         [&](torvo::CUSBInstrument& l) {
             Bytes got;
             if (l.Files().FileExists("KMSEL10.ini") != 1)
                 return;
             const int32_t size = l.Files().ReadInstrumentFileStrict("KMSEL10.ini", got);
             EXPECT_TRUE(size < 0 || got == setupNew) << "read " << size << " bytes";
         }},
        {"real-time log tables",
         {{"RTLOGS0.TBL", table0, std::nullopt}, {"RTLOGS1.TBL", table1, std::nullopt}},
         "RTL.TMP",
         Bytes{1, 0},
         0,
         {},
         [&](torvo::CUSBInstrument& l) {
             RTLogTable table;
             const int read = table.ReadLogTable(l.Files());
             EXPECT_TRUE(read == RTLogTable::kLinkLost ||
                         (read == RTLogTable::kRead && table.LogCount() == 2))
                 << "read " << read << ", " << table.LogCount() << " logs";
         }},
        {"the unit page's clearing of the set-ups",
         {{"KMSEL10.ini", setupOld, std::nullopt}, {"Init.ini", init, std::nullopt}},
         "KMSEL10.ini",
         setupNew,
         100,
         {std::nullopt},
         [&](torvo::CUSBInstrument& l) {
             InitIniFile check;
             if (!check.Read(l.Files()))
                 return;
             l.Files().DeleteInstrumentFile("KMSEL10.ini");
             // A set-up of the old unit must not come back once the unit has changed.
             if (InitIniFile::ChangeUnit(l.Files(), UnitSystem::Metric) == 1) {
                 EXPECT_FALSE(Stored("KMSEL10.ini")) << "the cleared set-up came back";
             }
         }},
    };
    for (const auto& c : cases) {
        auto stock = [&] {
            Stock(Writer{c.name, c.stock, {}});
            for (const Checked& f : c.stock)
                if (f.before)
                    Put(f.name, *f.before);
            LeaveHalfWritten(c.target, c.fresh, c.half);
        };
        // The file requests of an undisturbed finish at the opening.
        stock();
        log.clear();
        link = OpenInProcessLink();
        ASSERT_TRUE(link) << c.name;
        ASSERT_EQ(Stored(c.target), c.fresh) << c.name;
        const auto end = std::find(log.begin(), log.end(), Named(0xA7, JournaledWrite::kStagingFile));
        ASSERT_NE(end, log.end()) << c.name;
        const auto finish = uint32_t(
            std::count_if(log.begin(), end + 1, [](const std::string& l) { return l.rfind("a0 ", 0) == 0; }));

        for (const auto& kind : kFaults) {
            for (uint32_t at = 0; at < finish; ++at) {
                SCOPED_TRACE(testing::Message() << c.name << ", " << kind.name << " at file request " << at
                                                << " of the finish's " << finish);
                stock();
                sim->AddFault(AtFileRequest(kind.kind, kind.value, at));
                link = OpenInProcessLink();
                sim->ClearFaults();
                sim->Plug();
                if (!link)
                    link = OpenInProcessLink();
                ASSERT_TRUE(link);
                c.read(*link);
                // Whatever the reader did, the next connection finds the write finished.
                link.reset();
                link = OpenInProcessLink();
                ASSERT_TRUE(link);
                const auto now = Stored(c.target);
                EXPECT_TRUE(now == c.fresh ||
                            std::find(c.orAfter.begin(), c.orAfter.end(), now) != c.orAfter.end())
                    << c.target << " holds " << (now ? std::to_string(now->size()) + " bytes" : "nothing");
                ExpectNoJournalLeft();
            }
        }
    }
}

// A staging copy that does not read back as its journal says (twice alike) cannot finish the write,
// and what its target holds is no longer known to be the PC's: the target stays as it is, the
// journal and copy go, the operator is told once, and the file takes a later write.
TEST_F(InterruptedWriteTest, AStagingCopyThatDoesNotMatchLeavesItsTargetAndKeepsNothingOff)
{
    const Bytes fresh = Filled(890, 5);
    Stock(Writer{"", {}, {}});
    Put("KMSEL10.ini", Filled(1556, 3));
    LeaveHalfWritten("KMSEL10.ini", fresh, 100);
    Put(JournaledWrite::kStagingFile, Filled(890, 6));
    link = OpenInProcessLink();
    ASSERT_TRUE(link);
    ExpectNoJournalLeft();
    EXPECT_EQ(Stored("KMSEL10.ini"), Bytes(fresh.begin(), fresh.begin() + 100));
    const auto told = link->Files().TakeKeptWrites();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].target, "KMSEL10.ini");
    const Bytes later = Filled(890, 9);
    EXPECT_EQ(link->Files().ReplaceInstrumentFile("KMSEL10.ini", later.data(), 890), 1);
    EXPECT_EQ(Stored("KMSEL10.ini"), later);
}

// A listed record saved over, its journal whole, and the record found gone at the next connection:
// the PC's own cut (its delete went out) or the instrument's delete. Only the record's list tells
// them apart: the list still naming it, or one that is no list of whole entries, shows nothing of the
// instrument's, and the save is completed; a list without it, empty or gone, is the instrument's
// delete, and the record stays deleted, told once. A list whose reply is lost is no empty list.
TEST_F(InterruptedWriteTest, ARecordSavedOverAndFoundGoneIsTheInstrumentsDeleteOnlyWhereItsListSaysSo)
{
    const Bytes fresh = Filled(1578, 0x33);
    JournaledFiles::Entry target = JournaledFiles::Entry::Of(
        "TFD_0003.TFD", JournaledFiles::Content::Of(Filled(1578, 3)), fresh.data(), fresh.size(), 0);
    target.listed = true;
    const struct {
        const char* what;
        std::optional<Bytes> list;
        bool completed;
        bool replyLost = false;
    } cases[] = {
        {"still listed", CatalogueOf(5), true},
        {"a list of no whole entries", Bytes(20, 'x'), true},
        {"gone from its list", CatalogueOf(2), false},
        {"the list emptied", Bytes{}, false},
        {"no list", std::nullopt, false},
        {"still listed, the list's reply lost once", CatalogueOf(5), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto leave = [&] {
            Stock(Writer{"", {}, {}});
            sim->Files().Remove("TFD_0003.TFD");
            if (c.list)
                Put("TFD_LIST.IND", *c.list);
            else
                sim->Files().Remove("TFD_LIST.IND");
            Put(JournaledWrite::kStagingFile, fresh);
            Put(JournaledWrite::kJournalFile,
                JournaledWrite::JournalOf(JournaledWrite::Kind::Staged, {target}));
        };
        leave();
        if (c.replyLost) {
            // The list's open, by its place among the opens of an undisturbed opening.
            link = OpenInProcessLink();
            const auto open = std::find(log.begin(), log.end(), Named(0xA3, "TFD_LIST.IND"));
            ASSERT_NE(open, log.end());
            const auto at = uint32_t(std::count_if(log.begin(), open, [](const std::string& l) {
                return l.rfind("a0 ", 0) == 0 && l.size() > 7 && l.compare(6, 2, "a3") == 0;
            }));
            leave();
            log.clear();
            sim->AddFault(NoReplyToFileRequest(0xA3, at));
            link = OpenInProcessLink();
            ASSERT_TRUE(link);
            EXPECT_GE(Count(Named(0xA3, "TFD_LIST.IND")), 2u) << "the fault missed the list";
            EXPECT_TRUE(link->Files().IsSettled("TFD_0003.TFD"));
        } else {
            link = OpenInProcessLink();
            ASSERT_TRUE(link);
        }
        ExpectNoJournalLeft();
        EXPECT_EQ(Stored("TFD_0003.TFD"), c.completed ? std::optional<Bytes>(fresh) : std::nullopt);
        const auto told = link->Files().TakeKeptWrites();
        if (c.completed) {
            EXPECT_TRUE(told.empty());
        } else {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_TRUE(told[0].removed);
            EXPECT_EQ(told[0].kept, "TFD_0003.TFD");
        }
    }
}

namespace
{
// The file requests (0xA0) of `log` that touch the staging copy or the journal, each by its place
// among the file requests: the named ones and the chunks, seeks and closes of the file last opened.
std::vector<uint32_t> JournalRequests(const std::vector<std::string>& log)
{
    const std::string staging = Named(0xA3, JournaledWrite::kStagingFile).substr(9);
    const std::string journal = Named(0xA3, JournaledWrite::kJournalFile).substr(9);
    std::vector<uint32_t> out;
    uint32_t ordinal = 0;
    bool open = false;
    for (const std::string& l : log) {
        if (l.rfind("a0 ", 0) != 0 || l.size() < 8)
            continue;
        const std::string sub = l.substr(6, 2);
        const bool named = sub == "a3" || sub == "a2" || sub == "a7" || sub == "b4";
        const bool ours = named ? l.substr(9) == staging || l.substr(9) == journal : open;
        if (named && sub != "a7")
            open = ours;
        if (ours)
            out.push_back(ordinal);
        ++ordinal;
    }
    return out;
}
} // namespace

// One fault at any exchange of the staging copy or the journal: the link checks itself, tries the
// write once more, and the write arrives and reports done with nothing to tell.
TEST_F(InterruptedWriteTest, AFaultAtTheCopyOrTheJournalIsTriedOnceMoreAndArrives)
{
    for (const Writer& w : Writers()) {
        if (w.files.empty())
            continue;
        Prepare(w);
        log.clear();
        ASSERT_NE(w.write(*link), 0) << w.name;
        const std::vector<uint32_t> requests = JournalRequests(log);
        ASSERT_FALSE(requests.empty()) << w.name;
        for (const auto& kind : kFaults) {
            if (kind.kind != SimFaultKind::NoReply && kind.kind != SimFaultKind::ShortReply)
                continue;
            for (uint32_t at : requests) {
                SCOPED_TRACE(testing::Message() << w.name << ", " << kind.name << " at file request " << at);
                Prepare(w);
                sim->AddFault(AtFileRequest(kind.kind, kind.value, at));
                const int reported = w.write(*link);
                EXPECT_EQ(sim->Settings().faults.front().hits, 1u) << "the fault hit nothing";
                EXPECT_NE(reported, 0);
                EXPECT_EQ(link->Files().LastWriteFailure(), WriteFailure::None);
                for (const Checked& c : w.files)
                    EXPECT_EQ(Stored(c.name), c.after) << c.name;
            }
        }
    }
}

// A chunk the instrument refuses once, at each chunk of the protecting copy (or of a new record):
// tried once more, the write arrives.
TEST_F(InterruptedWriteTest, AChunkRefusedOnceIsTriedOnceMore)
{
    const std::vector<Writer> writers = Writers();
    for (const Writer& w : {writers[0], writers[2], writers[3]}) {
        const Checked& target = w.files.front();
        for (uint32_t n = 1; n <= (target.after->size() + 49) / 50; ++n) {
            SCOPED_TRACE(testing::Message() << w.name << ", chunk " << n << " refused");
            Prepare(w);
            SimFault f;
            f.kind = SimFaultKind::FailChunk;
            f.value = n;
            sim->AddFault(f);
            EXPECT_EQ(w.write(*link), 1);
            EXPECT_EQ(sim->Settings().faults.front().hits, 1u) << "the fault hit nothing";
            EXPECT_EQ(link->Files().LastWriteFailure(), WriteFailure::None);
            for (const Checked& c : w.files)
                EXPECT_EQ(Stored(c.name), c.after) << c.name;
        }
    }
}

// A write that fails again after the second try reports why; the old content stays whole, and the
// next connection leaves no copy behind.
TEST_F(InterruptedWriteTest, AWriteThatFailsTwiceSaysWhyAndKeepsTheOldContent)
{
    const std::vector<Writer> writers = Writers();
    auto every = [](SimFaultKind kind, int command, uint32_t value) {
        SimFault f;
        f.kind = kind;
        f.command = command;
        f.value = value;
        f.count = 0;
        return f;
    };
    const struct {
        const char* name;
        SimFault fault;
        WriteFailure failure;
    } cases[] = {
        {"a full instrument refuses every first chunk", every(SimFaultKind::FailChunk, -1, 1),
         WriteFailure::StorageFull},
        {"a full instrument refuses every third chunk", every(SimFaultKind::FailChunk, -1, 3),
         WriteFailure::StorageFull},
        {"no file request answered", every(SimFaultKind::NoReply, 0xA0, 0), WriteFailure::NoAnswer},
        {"every create answered short", every(SimFaultKind::ShortReply, 0xA0, 1), WriteFailure::NoAnswer},
        {"pulled out", every(SimFaultKind::Unplug, -1, 0), WriteFailure::NoAnswer},
    };
    for (const Writer& w : {writers[0], writers[2], writers[3]}) {
        for (const auto& c : cases) {
            if (c.fault.kind == SimFaultKind::FailChunk &&
                (w.files.front().after->size() + 49) / 50 < c.fault.value)
                continue; // no such chunk
            SCOPED_TRACE(testing::Message() << w.name << ", " << c.name);
            Prepare(w);
            // The save dialog has read the record list before, and the program what it replaces (a
            // full instrument refuses no read).
            std::vector<std::string> names;
            ASSERT_EQ(link->Files().ListFilesOfType("tfd", names), 0);
            Bytes held;
            for (const Checked& file : w.files)
                ASSERT_GE(link->Files().ReadInstrumentFileStrict(file.name, held), 0);
            SimFault f = c.fault;
            if (f.kind == SimFaultKind::ShortReply)
                f.sub = 0xA2;
            sim->AddFault(f);
            EXPECT_EQ(w.write(*link), 0);
            EXPECT_EQ(link->Files().LastWriteFailure(), c.failure);
            link.reset();
            sim->ClearFaults();
            sim->Plug();
            link = OpenInProcessLink();
            ASSERT_TRUE(link);
            for (const Checked& file : w.files)
                EXPECT_EQ(Stored(file.name), file.before) << file.name;
            ExpectNoJournalLeft();
        }
    }
}

// A new record replaces nothing: it is written directly, and only its list and number file get a
// protecting copy.
TEST_F(InterruptedWriteTest, ANewRecordIsWrittenWithoutACopyOfItself)
{
    const Writer w = Writers()[3];
    Prepare(w);
    // The save dialog proposes the number first, as the operator's save does.
    ASSERT_EQ(link->Files().GetNextFileNumber("tfd"), 6);
    log.clear();
    const uint64_t start = sim->Exchanges();
    ASSERT_EQ(w.write(*link), 1);
    const uint64_t exchanges = sim->Exchanges() - start;
    RecordProperty("record_save_exchanges", std::to_string(exchanges));
    EXPECT_EQ(Count(Named(0xA2, JournaledWrite::kStagingFile)), 1u) << "one copy of the list and the number";
    EXPECT_EQ(Count(Named(0xA2, "TFD_0006.TFD")), 1u);
    // Each exchange is one more chance to fail on a poor cable: the pulser is quieted once for the
    // record, its list and its number, the list is read once and not read back, and no file whose
    // size this connection knows (the list just read, the number just proposed, the journal and
    // staging copy found clear) is looked at before it is written.
    EXPECT_EQ(Count(RegWrite(14, 23)), 1u) << "the pulser quieted once";
    EXPECT_EQ(Count(Named(0xA3, "TFD_LIST.IND")), 1u);
    EXPECT_EQ(Count(Named(0xA3, "TFD.AFN")), 0u);
    EXPECT_EQ(Count(Named(0xA3, JournaledWrite::kStagingFile)), 0u);
    EXPECT_EQ(Count(Named(0xA3, JournaledWrite::kJournalFile)), 0u);
    EXPECT_LE(exchanges, 75u);

    // Saved over, a record is a file that holds data like any other.
    log.clear();
    const Bytes again = Filled(1578, 8);
    ASSERT_EQ(link->Files().ReplaceInstrumentFile("TFD_0006.TFD", again.data(), 1578), 1);
    EXPECT_EQ(Count(Named(0xA2, JournaledWrite::kStagingFile)), 1u);
    EXPECT_EQ(Stored("TFD_0006.TFD"), again);
}

// A staging copy cut off before its journal was whole names no write: the next connection
// removes it and leaves every other file alone.
TEST_F(InterruptedWriteTest, AStagingCopyWithoutAWholeJournalGoesAtTheNextConnection)
{
    const Bytes old = Filled(890, 4);
    const Bytes journal = JournaledWrite::JournalOf("KMSEL10.ini", Filled(890, 3), old.data(), 890);
    const struct {
        const char* name;
        size_t staged;
        std::optional<Bytes> journal;
    } cases[] = {
        {"one byte, no journal", 1, std::nullopt},
        {"whole, no journal", 890, std::nullopt},
        {"whole, journal cut short", 890, Bytes(journal.begin(), journal.begin() + 10)},
        // Cut right after their create: an empty file reads as none, and is not left either.
        {"empty, no journal", 0, std::nullopt},
        {"whole, journal empty", 890, Bytes{}},
        {"none, journal empty", SIZE_MAX, Bytes{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stock(Writer{"", {}, {}});
        Put("KMSEL10.ini", old);
        if (c.staged != SIZE_MAX)
            Put(JournaledWrite::kStagingFile, Filled(c.staged, 5));
        if (c.journal)
            Put(JournaledWrite::kJournalFile, *c.journal);
        link = OpenInProcessLink();
        ASSERT_TRUE(link);
        ExpectNoJournalLeft();
        EXPECT_EQ(Stored("KMSEL10.ini"), old);
    }
}

// What reads the same twice is what the instrument holds, never a misread kept for later: a journal
// that is not whole names a write that never reached its target, a staging copy that does not match
// its journal cannot finish one, and a new file that is neither its journal's content nor a cut copy
// of it (a cut falls between chunks) is the instrument's. Each time the journal goes, the files stay
// as they are, and a later write goes through.
TEST_F(InterruptedWriteTest, WhatReadsTheSameTwiceIsWhatTheInstrumentHolds)
{
    const Bytes old = Filled(890, 4), fresh = Filled(890, 6), record = Filled(1578, 7);
    const Bytes staged = JournaledWrite::JournalOf("KMSEL10.ini", old, fresh.data(), 890);
    const Bytes direct = JournaledWrite::JournalOf("TFD_0006.TFD", {}, record.data(), 1578);
    auto cut = [](Bytes b) {
        b.pop_back();
        return b;
    };
    auto changed = [](Bytes b, size_t at) {
        b[at] ^= 0x20;
        return b;
    };
    // A staged journal as the first version wrote it: name, then the new content's size and CRC.
    auto earlier = [&fresh](const std::string& name) {
        Bytes b{'T', 'J', 'N', 'L', 1, uint8_t(name.size())};
        b.insert(b.end(), name.begin(), name.end());
        le::AppendU32(b, uint32_t(fresh.size()));
        le::AppendU32(b, Crc32(fresh.data(), fresh.size()));
        le::AppendU32(b, Crc32(b.data(), b.size()));
        return b;
    };
    const struct {
        const char* name;
        std::string target;
        Bytes journal, copy; // the copy: the staging file, or for a new file the file itself
        bool kept;           // the operator is told the instrument's file was kept
    } cases[] = {
        {"journal a byte short", "KMSEL10.ini", cut(staged), fresh, false},
        {"journal of full length, a byte changed", "KMSEL10.ini", changed(staged, 8), fresh, false},
        {"staging copy a byte short", "KMSEL10.ini", staged, cut(fresh), false},
        {"staging copy of full length, a byte changed", "KMSEL10.ini", staged, changed(fresh, 889), false},
        {"new file a byte short", "TFD_0006.TFD", direct, cut(record), true},
        {"new file of full length, a byte changed", "TFD_0006.TFD", direct, changed(record, 0), true},
        // Sealed, but naming what can be no file of the instrument: no journal of the PC's.
        {"journal naming a control byte", "KMSEL10.ini",
         JournaledWrite::JournalOf("KMSEL\x03"
                                   "10.ini",
                                   old, fresh.data(), 890),
         fresh, false},
        {"journal naming a wildcard", "KMSEL10.ini",
         JournaledWrite::JournalOf("KMSEL1?.ini", old, fresh.data(), 890), fresh, false},
        {"earlier journal naming a zero byte", "KMSEL10.ini", earlier(std::string("KMSEL10.ini\0x", 13)),
         fresh, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stock(Writer{"", {}, {}});
        const bool isNew = c.target == "TFD_0006.TFD";
        if (!isNew)
            Put(c.target, old);
        Put(isNew ? c.target : JournaledWrite::kStagingFile, c.copy);
        Put(JournaledWrite::kJournalFile, c.journal);
        link = OpenInProcessLink();
        ASSERT_TRUE(link);
        ExpectNoJournalLeft();
        EXPECT_EQ(Stored(c.target), isNew ? c.copy : old);
        const auto told = link->Files().TakeKeptWrites();
        EXPECT_EQ(told.size(), c.kept ? 1u : 0u);
        EXPECT_TRUE(link->Files().TakeKeptWrites().empty()) << "told once";
        const Bytes later = Filled(890, 8);
        EXPECT_EQ(link->Files().ReplaceInstrumentFile("KMSEL20.ini", later.data(), 890), 1);
        EXPECT_EQ(Stored("KMSEL20.ini"), later);
    }
}

// Replies lost from the first chunk of the target on, once the journal that names it is whole: the
// write is decided. It is finished while the instrument answers, or said to be decided and finished
// by the close while the instrument answers, or by the next connection; never left as a failure.
TEST_F(InterruptedWriteTest, AWriteWhoseJournalIsWholeIsFinishedAndNeverToldAsFailed)
{
    const Bytes before = Filled(890, 4), after = Filled(890, 6);
    // Chunks of the staging copy and of the journal go first.
    const uint32_t targetChunk = (890 + 49) / 50 + 1;
    auto lostChunks = [&](uint32_t count) {
        SimFault f = NoReplyToFileRequest(0xA5, targetChunk);
        f.count = count;
        return f;
    };
    const struct {
        const char* name;
        uint32_t lost;        // chunk replies lost, 0: all from then on
        bool unplugged;       // pulled out at the target's first chunk instead
        int reported;         // what the write says
        bool finishedByClose; // the close (faults gone) finishes it
    } cases[] = {
        {"three replies lost", 3, false, 1, false},
        {"every reply lost", 0, false, 0, true},
        {"pulled out", 0, true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stock(Writer{"", {{"KMSEL10.ini", before, after}}, {}});
        link = OpenInProcessLink();
        ASSERT_TRUE(link);
        if (c.unplugged) {
            SimFault f = lostChunks(1);
            f.kind = SimFaultKind::Unplug;
            sim->AddFault(f);
        } else {
            sim->AddFault(lostChunks(c.lost));
        }
        EXPECT_EQ(link->Files().ReplaceInstrumentFile("KMSEL10.ini", after.data(), 890), c.reported);
        if (c.reported == 1) {
            EXPECT_EQ(Stored("KMSEL10.ini"), after);
            EXPECT_FALSE(link->Files().DecidedWriteWaits());
            continue;
        }
        EXPECT_EQ(link->Files().LastWriteFailure(), WriteFailure::Decided);
        EXPECT_TRUE(link->Files().DecidedWriteWaits());
        EXPECT_NE(Stored("KMSEL10.ini"), after);
        sim->ClearFaults();
        if (c.finishedByClose) {
            link->CloseDevice();
            EXPECT_EQ(Stored("KMSEL10.ini"), after) << "the close finishes what the instrument answers";
            EXPECT_FALSE(link->Files().DecidedWriteWaits());
            continue;
        }
        // Still away at the close: the link keeps the decided write until an opening finishes it.
        link->CloseDevice();
        EXPECT_TRUE(link->Files().DecidedWriteWaits());
        sim->Plug();
        ASSERT_EQ(link->EnumerateDevices(), 1);
        ASSERT_EQ(link->OpenDevice(0), 1);
        EXPECT_EQ(Stored("KMSEL10.ini"), after);
        EXPECT_FALSE(link->Files().DecidedWriteWaits());
        ExpectNoJournalLeft();
    }
}

// A reply one byte short has the form of the instrument's refusal of a chunk, but the chunk is in the
// file: it is a fault of the transport, tried again, and told as one when it repeats. Only a chunk
// the file does not hold is a full instrument.
TEST_F(InterruptedWriteTest, AReplyOneByteShortIsRetriedAndOnlyARefusalIsAFullInstrument)
{
    const Bytes before = Filled(890, 4), after = Filled(890, 6);
    auto at = [](SimFaultKind kind, uint32_t chunk, uint32_t count) {
        SimFault f = NoReplyToFileRequest(0xA5, chunk);
        f.kind = kind;
        f.value = 1;
        f.count = count;
        return f;
    };
    SimFault refused;
    refused.kind = SimFaultKind::FailChunk;
    refused.value = 2;
    refused.count = 0;
    const struct {
        const char* name;
        SimFault fault;
        int reported;
        WriteFailure why;
    } cases[] = {
        {"one short reply to a chunk of the copy", at(SimFaultKind::ShortReply, 3, 1), 1, WriteFailure::None},
        {"one short reply to the journal", at(SimFaultKind::ShortReply, 18, 1), 1, WriteFailure::None},
        {"one short reply to the target", at(SimFaultKind::ShortReply, 20, 1), 1, WriteFailure::None},
        {"every chunk answered short", at(SimFaultKind::ShortReply, 0, 0), 0, WriteFailure::NoAnswer},
        {"every second chunk refused", refused, 0, WriteFailure::StorageFull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stock(Writer{"", {{"KMSEL10.ini", before, after}}, {}});
        link = OpenInProcessLink();
        ASSERT_TRUE(link);
        Bytes held; // the program has read the set-up it replaces
        ASSERT_EQ(link->Files().ReadInstrumentFileStrict("KMSEL10.ini", held), int32_t(before.size()));
        sim->AddFault(c.fault);
        EXPECT_EQ(link->Files().ReplaceInstrumentFile("KMSEL10.ini", after.data(), 890), c.reported);
        EXPECT_EQ(link->Files().LastWriteFailure(), c.why);
        EXPECT_EQ(Stored("KMSEL10.ini"), c.reported == 1 ? after : before);
    }
}

// A record saved as the save dialog saves it (the list and the number read first), cut off by one
// fault at each file request from the look at the record to the number's last chunk, on firmware
// that keeps record lists and on firmware that does not: what the operator is told is what the next
// connection lists. Nothing listed is cut short, and no whole record goes unlisted.
TEST_F(InterruptedWriteTest, WhatARecordSaveIsToldIsWhatTheNextConnectionLists)
{
    const Bytes record = Filled(1578, 7);
    const std::string name = "TFD_0006.tfd";
    enum class Told { Stored, Later, Unsettled, NotStored };
    for (const uint16_t firmware : {uint16_t(320), uint16_t(300)}) {
        const bool lists = firmware >= InstrumentFileService::kFirmwareCatalog;
        auto stock = [&] {
            link.reset();
            torvo::sim::InProcessUsbReset();
            torvo::sim::SimSettings settings;
            settings.firmwareVersion = firmware;
            StartRecorded(dir.Path(), settings);
            if (lists) {
                Put("TFD_LIST.IND", CatalogueOf(5));
                Put("TFD.AFN", {6, 0});
            }
            for (int i = 1; i <= 5; ++i)
                Put(RecordName(i), Filled(1578, uint8_t(i)));
            link = OpenInProcessLink();
            ASSERT_TRUE(link);
            std::vector<std::string> names;
            link->Files().ListFilesOfType("tfd", names);
            if (lists)
                link->Files().GetNextFileNumber("tfd");
            log.clear();
        };
        auto listed = [&] {
            std::vector<std::string> names;
            const int got = link->Files().ListFilesOfType("tfd", names);
            EXPECT_EQ(got, lists ? 0 : 1);
            for (std::string& n : names)
                n = InstrumentNameCodec::ToUpperAscii(n);
            EXPECT_GE(names.size(), 5u);
            return std::find(names.begin(), names.end(), "TFD_0006.TFD") != names.end();
        };
        // Undisturbed: the file requests of the save.
        stock();
        const uint64_t start = sim->Exchanges();
        ASSERT_EQ(link->Files().ReplaceInstrumentFile(name, record.data(), 1578), 1);
        const uint64_t exchanges = sim->Exchanges() - start;
        const auto requests = uint32_t(Count("a0 "));
        RecordProperty(lists ? "record_save_exchanges_listed" : "record_save_exchanges", int(exchanges));
        std::printf("firmware %u: a record save takes %llu exchanges, %u file requests\n", firmware,
                    static_cast<unsigned long long>(exchanges), requests);
        if (lists) {
            EXPECT_LE(exchanges, 71u);
            EXPECT_EQ(Count(Named(0xA3, "TFD_LIST.IND")), 0u) << "the list the dialog read is not read again";
            EXPECT_EQ(Stored("TFD.AFN"), (Bytes{7, 0}));
        }
        EXPECT_TRUE(listed());

        std::map<Told, int> seen;
        for (const auto& kind : kFaults) {
            for (uint32_t at = 0; at < requests; ++at) {
                SCOPED_TRACE(testing::Message() << "firmware " << firmware << ", " << kind.name
                                                << " at file request " << at << " of " << requests);
                stock();
                sim->AddFault(AtFileRequest(kind.kind, kind.value, at));
                const int reported = link->Files().ReplaceInstrumentFile(name, record.data(), 1578);
                const WriteFailure why = link->Files().LastWriteFailure();
                const Told told = reported == 1                    ? Told::Stored
                                  : why == WriteFailure::Decided   ? Told::Later
                                  : why == WriteFailure::Unsettled ? Told::Unsettled
                                                                   : Told::NotStored;
                ++seen[told];
                // The program goes (as after a kill) and the next connection finds the instrument,
                // telling what its opening settled.
                link.reset();
                sim->ClearFaults();
                sim->Plug();
                std::vector<InstrumentFileService::SettledWrite> settled;
                link = std::make_unique<torvo::CUSBInstrument>(InProcessUsbEntryPoints());
                link->Files().OnSettled([&settled](const InstrumentFileService::SettledWrite& write) {
                    settled.push_back(write);
                });
                ASSERT_GE(link->EnumerateDevices(), 1);
                ASSERT_EQ(link->OpenDevice(0), 1);
                const bool named = listed();
                const Bytes held = Stored(name).value_or(Bytes{});
                // A record the operator could not be told of is told now, as it came out, once (the
                // number file's own write may be settled beside it).
                std::erase_if(settled, [&name](const InstrumentFileService::SettledWrite& write) {
                    return !InstrumentNameCodec::EqualsNoCaseAscii(write.file, name);
                });
                EXPECT_LE(settled.size(), 1u);
                if (told == Told::Unsettled || told == Told::Later) {
                    EXPECT_EQ(settled.size(), 1u);
                }
                for (const InstrumentFileService::SettledWrite& write : settled) {
                    EXPECT_EQ(write.stored, !held.empty());
                    EXPECT_FALSE(write.reading);
                }
                if (told == Told::Stored || told == Told::Later) {
                    EXPECT_TRUE(named) << "told stored, but not listed";
                }
                if (told == Told::NotStored) {
                    EXPECT_FALSE(named) << "told not stored, but listed";
                    EXPECT_TRUE(held.empty()) << "told not stored, but " << held.size() << " bytes are there";
                }
                EXPECT_TRUE(held.empty() || held == record) << "a record of " << held.size() << " bytes";
                EXPECT_EQ(named, !held.empty()) << "listed and held differ";
                for (int i = 1; i <= 5; ++i)
                    EXPECT_EQ(Stored(RecordName(i)), Filled(1578, uint8_t(i)));
                EXPECT_TRUE(Stored(JournaledWrite::kJournalFile).value_or(Bytes{}).empty());
                if (lists && named) {
                    // The number proposed next is never a listed record's.
                    const int next = link->Files().GetNextFileNumber("tfd");
                    EXPECT_TRUE(next == 7 || next == 6) << next;
                }
            }
        }
        // Every kind of line was met somewhere in the table.
        EXPECT_GT(seen[Told::Stored], 0);
        EXPECT_GT(seen[Told::NotStored], 0);
        EXPECT_GT(seen[Told::Unsettled], 0);
        if (lists) {
            EXPECT_GT(seen[Told::Later], 0);
        }
    }
}

// Each kind of the write journal (a set-up rewritten from its staging copy, a set-up that is a new
// file, a new record with its list and number) cut by a pulled cable at every file request, then the
// instrument used on its own (nothing; a record stored under the number it proposes, shorter, as
// long as or longer than the PC's, and listed; its own set-up stored), then a new connection: the
// instrument's files are as it left them, nothing of the journal is left, a later write goes
// through, and the operator is told exactly when the PC's write was left undone for the instrument.
TEST_F(InterruptedWriteTest, TheNextConnectionNeverUndoesWhatTheInstrumentDidOnItsOwn)
{
    const Bytes setupOld = Filled(1556, 3), setupNew = Filled(890, 5), record = Filled(1578, 7);
    const Bytes ownSetup = Filled(1556, 0x71);
    struct Kind {
        const char* name;
        std::string target;
        Bytes content;
        std::optional<Bytes> before; // none: the instrument holds no such file
    };
    const Kind kinds[] = {
        {"staged set-up", "KMSEL10.ini", setupNew, setupOld},
        {"new set-up", "KMSEL20.ini", setupNew, std::nullopt},
        {"record with list and number", "TFD_0006.TFD", record, std::nullopt},
        {"listed record overwritten", "TFD_0003.TFD", record, Filled(1578, 3)},
    };
    // What the instrument does on its own: the files it writes, by name (none: it deletes it).
    using Files = std::map<std::string, std::optional<Bytes>>;
    using Change = std::function<Files()>;
    const auto ownRecord = [this](size_t size) {
        return [this, size] {
            // Named from the number file, and listed, as the instrument names and lists its records.
            const Bytes afn = Stored("TFD.AFN").value_or(Bytes{6, 0});
            const int number = afn.size() == 2 ? afn[0] | afn[1] << 8 : 6;
            const std::string name = RecordName(number);
            // The instrument reads the whole entries of its list, and adds its record.
            Bytes list = Stored("TFD_LIST.IND").value_or(Bytes{});
            list.resize(list.size() / CRecordCatalog::kRecordBytes * CRecordCatalog::kRecordBytes);
            const std::string entry = name + "\n";
            if (std::search(list.begin(), list.end(), entry.begin(), entry.end()) == list.end())
                list.insert(list.end(), entry.begin(), entry.end());
            return Files{{name, Filled(size, 0x61)},
                         {"TFD_LIST.IND", list},
                         {"TFD.AFN", Bytes{uint8_t(number + 1), 0}}};
        };
    };
    // As the instrument deletes a record: its file and its list entry go.
    const std::string deleted = "TFD_0003.TFD";
    const auto listsDeleted = [&deleted](const std::optional<Bytes>& list) {
        const std::string entry = deleted + "\n";
        return list && std::search(list->begin(), list->end(), entry.begin(), entry.end()) != list->end();
    };
    const auto deleteRecord = [this, &deleted] {
        Bytes list = Stored("TFD_LIST.IND").value_or(Bytes{});
        const std::string entry = deleted + "\n";
        const auto at = std::search(list.begin(), list.end(), entry.begin(), entry.end());
        if (at != list.end())
            list.erase(at, at + std::ptrdiff_t(entry.size()));
        return Files{{deleted, std::nullopt}, {"TFD_LIST.IND", list}};
    };
    const std::vector<std::pair<const char*, Change>> changes = {
        {"nothing", [] { return Files{}; }},
        {"a shorter record", ownRecord(1200)},
        {"a record as long", ownRecord(1578)},
        {"a longer record", ownRecord(2000)},
        {"its own set-ups",
         [&] {
             return Files{{"KMSEL10.ini", ownSetup}, {"KMSEL20.ini", ownSetup}};
         }},
        {"deleted a listed record", deleteRecord},
    };
    for (const Kind& k : kinds) {
        const auto prepare = [&] {
            Stock(Writer{"", {}, {}});
            if (k.before)
                Put(k.target, *k.before);
            link = OpenInProcessLink();
            ASSERT_TRUE(link);
            // As the program does: the save dialog reads the list and the number, a screen its set-up.
            std::vector<std::string> names;
            ASSERT_EQ(link->Files().ListFilesOfType("tfd", names), 0);
            ASSERT_EQ(link->Files().GetNextFileNumber("tfd"), 6);
            Bytes held;
            ASSERT_GE(link->Files().ReadInstrumentFileStrict(k.target, held), 0);
            log.clear();
        };
        prepare();
        ASSERT_EQ(link->Files().ReplaceInstrumentFile(k.target, k.content.data(), int32_t(k.content.size())),
                  1);
        const auto requests = uint32_t(Count("a0 "));
        EXPECT_EQ(Count(Named(0xA3, "TFD_LIST.IND")), 0u)
            << k.name << ": the list its dialog read, read again";
        for (uint32_t at = 0; at < requests; ++at) {
            for (const auto& [changeName, change] : changes) {
                SCOPED_TRACE(testing::Message() << k.name << ", cut at file request " << at << " of "
                                                << requests << ", the instrument stored " << changeName);
                prepare();
                sim->AddFault(AtFileRequest(SimFaultKind::Unplug, 0, at));
                link->Files().ReplaceInstrumentFile(k.target, k.content.data(), int32_t(k.content.size()));
                link.reset();
                sim->ClearFaults();
                sim->Plug();
                // A journal is left whole (sealed by its own checksum) or names no write that began.
                const Bytes jnl = Stored(JournaledWrite::kJournalFile).value_or(Bytes{});
                const bool journalLeft = jnl.size() > 4 && le::ReadU32(jnl.data() + jnl.size() - 4) ==
                                                               Crc32(jnl.data(), jnl.size() - 4);
                const bool isRecord = k.target == "TFD_0006.TFD";
                Files named; // what the journal's files held
                for (const std::string& n :
                     isRecord ? std::vector<std::string>{k.target, "TFD_LIST.IND", "TFD.AFN"}
                              : std::vector<std::string>{k.target})
                    named[n] = Stored(n);
                const Files own = change();
                for (const auto& [name, bytes] : own) {
                    if (bytes)
                        Put(name, *bytes);
                    else
                        sim->Files().Remove(name);
                }

                link = OpenInProcessLink();
                ASSERT_TRUE(link);
                for (const auto& [name, bytes] : own) {
                    if (!bytes)
                        EXPECT_FALSE(Stored(name)) << name << " the instrument deleted came back";
                    else if (own.count(deleted) && name == "TFD_LIST.IND")
                        EXPECT_FALSE(listsDeleted(Stored(name))) << deleted << " listed again";
                    else
                        EXPECT_EQ(Stored(name), bytes) << name << " undone";
                }
                ExpectNoJournalLeft();
                // The PC's file is whole or absent, unless it is the instrument's; one that held
                // something is never left gone by the PC's own cut.
                const auto now = Stored(k.target);
                EXPECT_TRUE(!now || now == k.content || now == k.before || own.count(k.target))
                    << k.target << " holds " << now->size() << " bytes";
                if (k.before && !own.count(k.target)) {
                    EXPECT_TRUE(now) << k.target << " left gone by the PC's cut";
                }
                // Told when, and only when, the instrument wrote (or deleted) a file the journal
                // names while the PC's write was not through.
                bool touched = false;
                for (const auto& [name, bytes] : own)
                    touched = touched || (named.count(name) && (named[name] != bytes || !bytes));
                const auto told = link->Files().TakeKeptWrites();
                EXPECT_LE(told.size(), 1u);
                if (!told.empty()) {
                    EXPECT_TRUE(journalLeft && touched)
                        << "told, but nothing of the instrument's was in the way";
                    EXPECT_TRUE(own.count(told[0].kept)) << told[0].kept << " is not the instrument's";
                    EXPECT_EQ(told[0].target, k.target);
                    // Told deleted exactly when the instrument deleted it.
                    EXPECT_EQ(told[0].removed, own.count(told[0].kept) && !own.at(told[0].kept));
                }
                const bool through = now == k.content && (!isRecord || [&] {
                                         const Bytes list = Stored("TFD_LIST.IND").value_or(Bytes{});
                                         const std::string entry = "TFD_0006.TFD\n";
                                         return std::search(list.begin(), list.end(), entry.begin(),
                                                            entry.end()) != list.end();
                                     }());
                // A target the instrument left alone that went back to what it held is a write not
                // stored, told as such (not as one the instrument's files were kept over).
                const bool rolledBack = now == k.before && !own.count(k.target);
                if (journalLeft && touched && !through && !rolledBack) {
                    EXPECT_EQ(told.size(), 1u) << "the PC's write was left undone and nobody was told";
                }
                // Later writes go through.
                const Bytes later = Filled(890, 0x44);
                EXPECT_EQ(link->Files().ReplaceInstrumentFile("KMSEL30.ini", later.data(), 890), 1);
                EXPECT_EQ(Stored("KMSEL30.ini"), later);
                const Bytes laterRecord = Filled(1300, 0x45);
                EXPECT_EQ(link->Files().ReplaceInstrumentFile("TFD_0020.TFD", laterRecord.data(), 1300), 1);
                std::vector<std::string> names;
                EXPECT_EQ(link->Files().ListFilesOfType("tfd", names), 0);
                EXPECT_NE(std::find(names.begin(), names.end(), "TFD_0020.TFD"), names.end());
            }
        }
    }
}

// What a protected write costs beyond the writes themselves. The least a first record save can take
// is the plain write of every file it changes, as the instrument's file operations do it unprotected:
// each file looked at whole first (a new one: the open and the close), then created, its chunks,
// closed; on firmware with lists the list looked at again and read back for the number. Beside it
// the protection costs only the journal (its create, at most two chunks, its close and its delete),
// less the close of a look that found nothing: within a tenth on either firmware. Content the
// instrument is known to hold already costs nothing.
TEST_F(InterruptedWriteTest, ARecordSaveCostsLittleMoreThanItsFilesAndTheSameContentNothing)
{
    const Bytes record = Filled(1578, 7);
    for (const uint16_t firmware : {uint16_t(300), uint16_t(320)}) {
        SCOPED_TRACE(firmware);
        const bool lists = firmware >= InstrumentFileService::kFirmwareCatalog;
        link.reset();
        torvo::sim::InProcessUsbReset();
        torvo::sim::SimSettings settings;
        settings.firmwareVersion = firmware;
        StartRecorded(dir.Path(), settings);
        link = OpenInProcessLink();
        ASSERT_TRUE(link);
        // The save dialog's look at the list and the number, as the operator's save does.
        std::vector<std::string> names;
        link->Files().ListFilesOfType("tfd", names);
        if (lists)
            link->Files().GetNextFileNumber("tfd");
        log.clear();
        const uint64_t start = sim->Exchanges();
        ASSERT_EQ(link->Files().ReplaceInstrumentFile("TFD_0001.tfd", record.data(), int32_t(record.size())),
                  1);
        const uint64_t exchanges = sim->Exchanges() - start;
        const auto written = [](size_t size) { return 2 + (size + 49) / 50; };
        constexpr uint64_t kLook = 2, kReadBack = 3;
        uint64_t least = uint64_t(std::count_if(log.begin(), log.end(),
                                                [](const std::string& l) { return l.rfind("a0 ", 0) != 0; }));
        least += kLook + written(record.size());
        if (lists)
            least += 2 * kLook + written(13) + kReadBack + kLook + written(2);
        RecordProperty(lists ? "first_record_save_exchanges_listed" : "first_record_save_exchanges",
                       int(exchanges));
        std::printf("firmware %u: a first record save takes %llu exchanges, the plain write %llu\n", firmware,
                    static_cast<unsigned long long>(exchanges), static_cast<unsigned long long>(least));
        EXPECT_LE(exchanges, least + 3 + 2) << "more than the journal's own exchanges";
        EXPECT_LE(double(exchanges), 1.1 * double(least));
        EXPECT_EQ(Count(Named(0xA2, JournaledWrite::kStagingFile)), 0u) << "a copy of files that are new";
        if (lists) {
            EXPECT_EQ(Stored("TFD_LIST.IND"), CatalogueOf(1));
            EXPECT_EQ(Stored("TFD.AFN"), (Bytes{2, 0}));
        }

        // A family's set-up this connection wrote, stored again unchanged.
        const Bytes setup = Filled(1556, 3);
        ASSERT_EQ(link->Files().ReplaceInstrumentFile("KMSEL10.ini", setup.data(), int32_t(setup.size())), 1);
        const uint64_t before = sim->Exchanges();
        EXPECT_EQ(link->Files().ReplaceInstrumentFile("KMSEL10.ini", setup.data(), int32_t(setup.size())), 1);
        EXPECT_EQ(sim->Exchanges(), before) << "the same content written again";
        Bytes changed = setup;
        changed[100] ^= 1;
        EXPECT_EQ(link->Files().ReplaceInstrumentFile("KMSEL10.ini", changed.data(), int32_t(changed.size())),
                  1);
        EXPECT_EQ(Stored("KMSEL10.ini"), changed);
    }
}
