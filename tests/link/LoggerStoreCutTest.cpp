// A reading stored in an empty logger cell, cut off at every exchange of the store by one fault of
// the simulated instrument, the program then going as after a kill: after the next connection,
// and after the next store, the data file holds exactly the records its cells point at, no filled
// cell's bytes changed, and the cell holds what the store reported.
#include "DataLoggerFixture.h"
#include "LinkFixture.h"

#include "link/CDLCellAccess.h"
#include "link/Checksum.h"
#include "link/DataLoggerLayout.h"
#include "link/LoggerFileEditor.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <map>
#include <optional>

namespace
{

using torvo::sim::SimFault;
using torvo::sim::SimFaultKind;
using Bytes = std::vector<uint8_t>;

Bytes Filled(size_t n, uint8_t seed)
{
    Bytes v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 13);
    return v;
}

constexpr int32_t kRecord = DataLogger::kRecordSize;

// A logger of each family with three readings, as the screen would have stored them.
struct Logger {
    MeasuringFamily kind;
    uint8_t layout;
    int32_t filled[3]; // its cells that hold a reading, in the order stored
    int32_t fresh;     // the empty cell the store under test goes to
    int32_t next;      // the empty cell the next store goes to
};
constexpr Logger kLoggers[] = {
    {MeasuringFamily::Thickness, 1, {0, 1, 2}, 3, 4},
    {MeasuringFamily::Corrosion, 2, {5, 200, 17}, 401, 3},
};

// The cursor of `cell` in the layout: its four coordinates.
void Coordinates(const Logger& l, int32_t cell, int32_t (&at)[4])
{
    const DataLoggerGeometry* g = DataLogger::Geometry(l.layout);
    for (int i = 3; i >= 0; --i) {
        at[i] = cell % g->dims[i];
        cell /= g->dims[i];
    }
}

class LoggerStoreCutTest : public ::testing::Test, protected RecordedInstrument
{
  protected:
    void TearDown() override
    {
        link.reset();
        torvo::sim::InProcessUsbReset();
    }
    // The link measures its waits on the instrument's virtual clock, so that a lost reply costs no
    // wall time.
    std::unique_ptr<torvo::CUSBInstrument> Connect()
    {
        torvo::CUSBInstrument::Options options;
        options.clock = [instrument = sim] { return instrument->Clock().NowMs(); };
        return ::OpenInProcessLink(InProcessUsbEntryPoints(), options);
    }
    // A fresh instrument whose logger `l` holds its three readings, and a link open to it.
    void Prepare(const Logger& l)
    {
        link.reset();
        torvo::sim::InProcessUsbReset();
        StartRecorded(dir.Path(), {});
        Bytes index(size_t(DataLogger::IndexFileSize(l.layout)), 0);
        index[0] = l.layout;
        Bytes data{l.layout, 0};
        for (int i = 0; i < 3; ++i) {
            le::WriteU32(index.data() + 1 + 4 * l.filled[i], uint32_t(data.size()));
            const Bytes reading = Filled(size_t(kRecord), uint8_t(20 + i));
            data.insert(data.end(), reading.begin(), reading.end());
        }
        Put(DataLogger::IndexFileName(l.kind), index);
        Put(DataLogger::DataFileName(l.kind), data);
        link = Connect();
        ASSERT_TRUE(link);
    }
    // The program goes as after a kill (no close), and the next run connects, hearing what its
    // opening settled: as the operator is told (`settled`), and every way a look at the logger's
    // journal came out (`settlements`).
    void Reconnect()
    {
        link.reset();
        sim->ClearFaults();
        sim->Plug();
        settled.clear();
        torvo::CUSBInstrument::Options options;
        options.clock = [instrument = sim] { return instrument->Clock().NowMs(); };
        link = std::make_unique<torvo::CUSBInstrument>(InProcessUsbEntryPoints(), options);
        settlements.clear();
        link->Files().OnSettled(
            [this](const InstrumentFileService::SettledWrite& write) { settled.push_back(write); });
        link->Files().OnLoggerSettled(
            [this](const LoggerFileEditor::Settlement& s) { settlements.push_back(s); });
        ASSERT_GE(link->EnumerateDevices(), 1);
        ASSERT_EQ(link->OpenDevice(0), 1);
    }
    // Stores `reading` in `cell` as the screen does: a cursor opened on the logger, moved there.
    int Store(const Logger& l, int32_t cell, const Bytes& reading, WriteFailure* why = nullptr,
              const std::optional<SimFault>& fault = std::nullopt)
    {
        CDLCellAccess cells(&link->Files());
        cells.Open(l.kind);
        int32_t at[4];
        Coordinates(l, cell, at);
        cells.SeekCell(at[0], at[1], at[2], at[3]);
        if (fault)
            sim->AddFault(*fault);
        log.clear();
        const int stored = cells.WriteRecord(reading.data(), kRecord);
        if (why)
            *why = cells.LastWriteFailure();
        return stored;
    }
    // The logger's cells that point at a record, with the record each points at.
    std::map<int32_t, Bytes> Cells(const Logger& l) const
    {
        const Bytes index = File(DataLogger::IndexFileName(l.kind));
        const Bytes data = File(DataLogger::DataFileName(l.kind));
        std::map<int32_t, Bytes> out;
        for (int32_t cell = 0; 1 + 4 * size_t(cell) + 4 <= index.size(); ++cell) {
            const int32_t offset = le::ReadI32(index.data() + 1 + 4 * cell);
            if (offset == 0)
                continue;
            Bytes record;
            if (offset >= 2 && size_t(offset) + kRecord <= data.size())
                record.assign(data.begin() + offset, data.begin() + offset + kRecord);
            out[cell] = record;
        }
        return out;
    }
    // The data file holds exactly the records its cells point at, and each filled cell of
    // `before` still holds its bytes.
    void ExpectSound(const Logger& l, const std::map<int32_t, Bytes>& before)
    {
        const std::map<int32_t, Bytes> now = Cells(l);
        EXPECT_EQ(File(DataLogger::DataFileName(l.kind)).size(), 2 + size_t(kRecord) * now.size())
            << now.size() << " cells filled";
        for (const auto& [cell, record] : before) {
            EXPECT_TRUE(now.count(cell) && now.at(cell) == record)
                << "the reading of cell " << cell << " changed";
        }
        // Nothing of the store's journals is left on the instrument.
        for (const char* name :
             {LoggerFileEditor::kAppendJournal, JournaledWrite::kJournalFile, JournaledWrite::kStagingFile})
            EXPECT_FALSE(sim->Files().ReadAll(name)) << name << " left";
    }

    torvo::test::TempDir dir;
    std::unique_ptr<torvo::CUSBInstrument> link;
    std::vector<InstrumentFileService::SettledWrite> settled;
    std::vector<LoggerFileEditor::Settlement> settlements;
};

// Every exchange of the store cut by one fault: a lost reply (the request carried out), a reply one
// byte short, and the instrument pulled out before it answers; with the program going without a
// close after each, the last stands for a kill before that exchange.
const struct {
    const char* name;
    SimFaultKind kind;
    uint32_t value;
} kFaults[] = {{"noreply", SimFaultKind::NoReply, 0},
               {"short", SimFaultKind::ShortReply, 1},
               {"unplug", SimFaultKind::Unplug, 0}};

} // namespace

TEST_F(LoggerStoreCutTest, AStoreCutAnywhereLeavesNoStrayBytesAndTheCellAsTold)
{
    const Bytes reading = Filled(size_t(kRecord), 77), later = Filled(size_t(kRecord), 99);
    for (const Logger& l : kLoggers) {
        Prepare(l);
        const std::map<int32_t, Bytes> before = Cells(l);
        ASSERT_EQ(before.size(), 3u);
        ASSERT_EQ(Store(l, l.fresh, reading), 1);
        const uint32_t exchanges = uint32_t(log.size());
        std::map<WriteFailure, int> told;

        for (const auto& kind : kFaults) {
            for (uint32_t at = 0; at < exchanges; ++at) {
                SCOPED_TRACE(testing::Message() << DataLogger::DataFileName(l.kind) << ", " << kind.name
                                                << " at exchange " << at << " of " << exchanges);
                Prepare(l);
                SimFault f;
                f.kind = kind.kind;
                f.after = at;
                f.value = kind.value;
                WriteFailure why = WriteFailure::None;
                const int stored = Store(l, l.fresh, reading, &why, f);
                ++told[why];
                EXPECT_EQ(stored == 1, why == WriteFailure::None);
                // What the link says at the end of the run of a store that waits (the line at Close):
                // completed, or stored only if it arrived whole.
                const bool saysCompleted =
                    link->Files().DecidedWriteWaits() && link->Files().WaitingWriteIsCompleted();
                const bool saysMayFail = link->Files().WaitingWriteMayComeToNothing();

                Reconnect();
                // The next connection: the cell holds the reading when it was told stored (now or
                // once the instrument answers), is empty when told not stored, and either when the
                // store could not be confirmed.
                CDLCellAccess cells(&link->Files());
                cells.Open(l.kind);
                const std::map<int32_t, Bytes> now = Cells(l);
                const bool holds = now.count(l.fresh) && now.at(l.fresh) == reading;
                if (why == WriteFailure::None || why == WriteFailure::Decided) {
                    EXPECT_TRUE(holds) << "told stored";
                } else if (why != WriteFailure::Unsettled) {
                    EXPECT_FALSE(now.count(l.fresh)) << "told not stored";
                }
                if (saysCompleted) {
                    EXPECT_TRUE(holds) << "said completed at the next connection";
                }
                if (why == WriteFailure::Unsettled && !holds) {
                    EXPECT_TRUE(saysMayFail) << "not stored, though said completed";
                }
                // What the opening settled is told as it came out, once; a reading the operator
                // could not be told of is always among it.
                const bool waited = why == WriteFailure::Decided || why == WriteFailure::Unsettled;
                EXPECT_LE(settled.size(), 1u);
                EXPECT_EQ(settled.size(), waited ? 1u : settled.size());
                for (const InstrumentFileService::SettledWrite& write : settled) {
                    ASSERT_TRUE(write.reading);
                    EXPECT_EQ(write.reading->logger, l.kind);
                    EXPECT_EQ(write.reading->cell, l.fresh);
                    EXPECT_EQ(write.stored, holds);
                }
                ExpectSound(l, before);

                // The next store goes behind the last reading, and overwrites none.
                const std::map<int32_t, Bytes> kept = Cells(l);
                ASSERT_EQ(Store(l, l.next, later), 1);
                ExpectSound(l, kept);
                EXPECT_EQ(Cells(l).size(), kept.size() + 1);
                Reconnect();
                EXPECT_TRUE(settled.empty()) << "told again";
            }
        }
        // The cuts fall before the record's copy and after it.
        EXPECT_GT(told[WriteFailure::NoAnswer], 0);
        EXPECT_GT(told[WriteFailure::Decided], 0);
        EXPECT_GT(told[WriteFailure::Unsettled], 0);
    }
}

// The record's copy reached the data file, the cell's entry did not: the journal points the cell
// at it at the next connection, and nothing else is read or written before.
TEST_F(LoggerStoreCutTest, ACopyThatArrivedIsPointedAtByTheNextConnection)
{
    const Logger& l = kLoggers[0];
    const Bytes reading = Filled(size_t(kRecord), 77);
    Prepare(l);
    const std::map<int32_t, Bytes> before = Cells(l);
    // The instrument goes at the second copy: the cell's entry.
    SimFault f;
    f.kind = SimFaultKind::Unplug;
    f.command = 0xA0;
    f.sub = 0xB7;
    f.after = 1;
    WriteFailure why = WriteFailure::None;
    EXPECT_EQ(Store(l, l.fresh, reading, &why, f), 0);
    EXPECT_EQ(why, WriteFailure::Decided);
    EXPECT_EQ(File(DataLogger::DataFileName(l.kind)).size(), 2 + 4 * size_t(kRecord)) << "the copy arrived";
    EXPECT_EQ(Cells(l).size(), 3u);

    Reconnect();
    EXPECT_EQ(Cells(l).count(l.fresh), 1u);
    ExpectSound(l, before);
}

// A store reads the scratch file's old size nowhere: what it held is of no use, and deleting it
// unseen costs one exchange where a look and the delete cost three.
TEST_F(LoggerStoreCutTest, AStoreDoesNotLookAtTheScratchFileItReplaces)
{
    const Logger& l = kLoggers[0];
    Prepare(l);
    Put(DataLogger::kStagingFile, Filled(4, 1));
    ASSERT_EQ(Store(l, l.fresh, Filled(size_t(kRecord), 5)), 1);
    const std::string look = Named(0xA3, DataLogger::kStagingFile);
    EXPECT_EQ(std::count(log.begin(), log.end(), look), 0);
    EXPECT_EQ(Count(Named(0xA7, DataLogger::kStagingFile)), 2u);
    // The in-place replacement of a reading alike.
    ASSERT_EQ(Store(l, l.fresh, Filled(size_t(kRecord), 6)), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), look), 0);
}

// What the inspector does on the instrument alone between a cut store and the next connection.
enum class Alone { Nothing, ClearsTheCell, FillsTheCell };

// A store cut anywhere, then the logger used on its own: the next connection carries the store
// forward or back only while the cell and the record's place hold what the store found or wrote.
// A cell the instrument cleared stays clear, one it filled keeps the instrument's reading, the
// operator is told once when the instrument's logger was kept over the store, and the next
// store goes through.
TEST_F(LoggerStoreCutTest, TheNextConnectionNeverUndoesWhatTheInstrumentDidToTheCell)
{
    const Logger& l = kLoggers[0];
    const char* index = DataLogger::IndexFileName(l.kind);
    const char* data = DataLogger::DataFileName(l.kind);
    const Bytes reading = Filled(size_t(kRecord), 77), own = Filled(size_t(kRecord), 55),
                later = Filled(size_t(kRecord), 99);
    Prepare(l);
    ASSERT_EQ(Store(l, l.fresh, reading), 1);
    const uint32_t exchanges = uint32_t(log.size());
    const auto entryOf = [&](int32_t cell) { return le::ReadI32(File(index).data() + 1 + 4 * cell); };
    int kept = 0, cleared = 0;

    for (const Alone alone : {Alone::Nothing, Alone::ClearsTheCell, Alone::FillsTheCell}) {
        for (const auto& kind : {kFaults[0], kFaults[2]}) {
            for (uint32_t at = 0; at < exchanges; ++at) {
                SCOPED_TRACE(testing::Message() << "alone " << int(alone) << ", " << kind.name
                                                << " at exchange " << at << " of " << exchanges);
                Prepare(l);
                const std::map<int32_t, Bytes> before = Cells(l);
                SimFault f;
                f.kind = kind.kind;
                f.after = at;
                Store(l, l.fresh, reading, nullptr, f);
                link.reset();

                // The instrument alone: what the cell held when the inspector came to it.
                // An empty journal (cut right after its create) reads as none.
                std::optional<Bytes> journal = sim->Files().ReadAll(LoggerFileEditor::kAppendJournal);
                if (journal && journal->empty())
                    journal.reset();
                const int32_t found = entryOf(l.fresh);
                int32_t ownAt = 0;
                if (alone == Alone::ClearsTheCell && found != 0) {
                    Bytes ix = File(index);
                    le::WriteU32(ix.data() + 1 + 4 * l.fresh, 0);
                    Put(index, ix);
                    ++cleared;
                } else if (alone == Alone::FillsTheCell) {
                    Bytes d = File(data), ix = File(index);
                    ownAt = int32_t(d.size());
                    d.insert(d.end(), own.begin(), own.end());
                    le::WriteU32(ix.data() + 1 + 4 * l.fresh, uint32_t(ownAt));
                    Put(data, d);
                    Put(index, ix);
                }
                const bool changed =
                    (alone == Alone::ClearsTheCell && found != 0) || alone == Alone::FillsTheCell;
                Reconnect();
                CDLCellAccess cells(&link->Files());
                cells.Open(l.kind);
                const std::map<int32_t, Bytes> now = Cells(l);

                for (const auto& [cell, record] : before)
                    EXPECT_TRUE(now.count(cell) && now.at(cell) == record) << "the reading of cell " << cell;
                EXPECT_FALSE(sim->Files().ReadAll(LoggerFileEditor::kAppendJournal)) << "journal left";
                const size_t kepts =
                    size_t(std::count_if(settlements.begin(), settlements.end(), [](const auto& s) {
                        return s.kind == LoggerFileEditor::Settlement::Kind::Kept;
                    }));
                EXPECT_LE(settlements.size(), 1u) << "told once";
                // A reading kept over is told as kept alone, never as stored or not stored as well.
                EXPECT_EQ(settled.size() + kepts, settlements.size());
                if (alone == Alone::FillsTheCell) {
                    EXPECT_TRUE(now.count(l.fresh) && now.at(l.fresh) == own) << "the instrument's reading";
                    EXPECT_EQ(kepts, journal ? 1u : 0u);
                } else if (alone == Alone::ClearsTheCell && found != 0) {
                    // Only a journal that cannot say whether the cell was pointed at the record
                    // (cut between the entry's copy and its mark) lets the record come back.
                    const bool marked = journal && journal->size() > 30;
                    if (!journal || marked) {
                        EXPECT_FALSE(now.count(l.fresh)) << "the cleared cell came back";
                        EXPECT_EQ(kepts, journal ? 1u : 0u);
                    }
                } else {
                    EXPECT_EQ(kepts, 0u) << "nothing of the instrument's was in the way";
                }
                kept += int(kepts);
                if (!changed) {
                    EXPECT_EQ(File(data).size(), 2 + size_t(kRecord) * now.size()) << "stray bytes";
                }

                // Later stores go through.
                const std::map<int32_t, Bytes> held = Cells(l);
                ASSERT_EQ(Store(l, l.next, later), 1);
                EXPECT_EQ(Cells(l).size(), held.size() + 1);
                EXPECT_EQ(Cells(l).at(l.next), later);
            }
        }
    }
    EXPECT_GT(cleared, 0);
    EXPECT_GT(kept, 0);
}

// A journal that reads the same twice is what the instrument holds, even when it is of full length
// and no append of ours sealed it: it goes, and the next store goes through. The earlier version's
// journal (no mark of the entry) is settled as before.
TEST_F(LoggerStoreCutTest, AJournalThatReadsTheSameTwiceNeverKeepsTheLoggerOff)
{
    const Logger& l = kLoggers[0];
    Prepare(l);
    Bytes junk = Filled(40, 3);
    Put(LoggerFileEditor::kAppendJournal, junk);
    Reconnect();
    EXPECT_FALSE(sim->Files().ReadAll(LoggerFileEditor::kAppendJournal));
    EXPECT_EQ(Store(l, l.fresh, Filled(size_t(kRecord), 7)), 1);

    // Version 1: the record arrived, the cell did not point at it yet.
    Prepare(l);
    const Bytes reading = Filled(size_t(kRecord), 8);
    Bytes d = File(DataLogger::DataFileName(l.kind));
    const int32_t at = int32_t(d.size());
    d.insert(d.end(), reading.begin(), reading.end());
    Put(DataLogger::DataFileName(l.kind), d);
    Bytes v1 = LoggerFileEditor::EncodeAppend(
        {l.kind, l.fresh, 0, at, uint32_t(kRecord), Crc32(reading.data(), reading.size())});
    v1[4] = 1;
    le::WriteU32(v1.data() + 26, Crc32(v1.data(), 26));
    Put(LoggerFileEditor::kAppendJournal, v1);
    Reconnect();
    EXPECT_EQ(Cells(l).at(l.fresh), reading);
    ASSERT_EQ(settlements.size(), 1u);
    EXPECT_EQ(settlements[0].kind, LoggerFileEditor::Settlement::Kind::Stored);
    EXPECT_EQ(settlements[0].append.cell, l.fresh);
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_TRUE(settled[0].stored);
}
