// The real-time logs against the simulated instrument: the table files and the switch between
// them, the CSV conversion with its interruptions, and the download database.
#include "DataLoggerFixture.h"
#include "LinkFixture.h"

#include "link/LogIniFile.h"
#include "link/RTLogDatabase.h"
#include "link/RTLogDownload.h"
#include "link/RealTimeLog.h"
#include "link/RealTimeLogExport.h"
#include "shell/TransferMessages.h"
#include "shell/WindowMessages.h"
#include "support/FileModesHold.h"

#include <sqlite3.h>

#include <clocale>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;
using torvo::sim::SimFaultKind;

constexpr std::time_t kNow = 1'800'000'000;

std::vector<uint8_t> Sample(int32_t number, float first, float second)
{
    std::vector<uint8_t> b(12);
    std::memcpy(b.data(), &number, 4);
    std::memcpy(b.data() + 4, &first, 4);
    std::memcpy(b.data() + 8, &second, 4);
    return b;
}

// A log of `count` samples whose readings vary, with a no-signal reading every seventh sample.
std::vector<uint8_t> LogOf(int count)
{
    std::vector<uint8_t> bytes;
    for (int i = 1; i <= count; ++i) {
        const auto s = Sample(i, i % 7 == 0 ? 0.0f : 25.0f + 0.013f * float(i), 80.0f - 0.5f * float(i % 9));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    return bytes;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

RTLogEntry Entry(int number, const std::u16string& description, uint32_t uid, int64_t start)
{
    RTLogEntry e;
    e.number = uint8_t(number);
    e.uniqueId = uid;
    e.description = description;
    e.startTime = start;
    return e;
}

class RealTimeLogTest : public DataLoggerSim
{
  protected:
    void SetUp() override
    {
        DataLoggerSim::SetUp();
        folder = (dir / "RTL").string();
    }
    // Log files on the instrument and a table (in RTLOGS<index>.TBL) listing them.
    void PutLogs(const std::vector<int>& numbers, int index = 0)
    {
        std::vector<RTLogEntry> entries;
        for (int n : numbers) {
            entries.push_back(
                Entry(n, u"log " + std::u16string(1, char16_t('0' + n % 10)), 1000u + n, 100 * n));
            Put(RealTimeLog::SampleFileName(n), LogOf(2));
        }
        Put(RealTimeLog::TableFileName(index), RealTimeLog::BuildTable(entries));
        Put(RealTimeLog::kSwitchFile, {uint8_t(index), 0});
    }
    std::vector<int> Numbers(const RTLogTable& table) const
    {
        std::vector<int> n;
        for (int slot : table.SlotsByStartTime())
            n.push_back(table.Slots()[size_t(slot)].number);
        return n;
    }
    // The link again after the instrument was pulled out and plugged back in.
    void Replug()
    {
        link.reset();
        sim->ClearFaults();
        sim->Plug();
        link = std::make_unique<torvo::CUSBInstrument>(InProcessUsbEntryPoints());
        ASSERT_EQ(link->EnumerateDevices(), 1);
        ASSERT_EQ(link->OpenDevice(0), 1);
    }
    // The CSV an uninterrupted export of `samples` samples gives.
    std::string Reference(int samples)
    {
        Put("RTLOG09.dat", LogOf(samples));
        const std::string path = (dir / "reference.csv").string();
        int32_t total = 0, done = 0;
        EXPECT_EQ(RealTimeLog::ExportRealTimeLog(link->Loggers(), link->Files(), "RTLOG09.dat", path, {},
                                                 total, done),
                  1);
        return ReadText(path);
    }
    RTLogDownloadResult Download(RTLogDatabase& db, const RTLogEntry& row, RecordingWindow* window = nullptr)
    {
        return DownloadRealTimeLog(link->Loggers(), link->Files(), db, row,
                                   window ? torvo::PostTransferMessages(window) : TransferCallback{}, kNow);
    }
    std::string folder;
};

TEST(RealTimeLogFormat, EntryIsByteExactAndTablesThatCannotBeOursAreRefused)
{
    RTLogEntry e = Entry(7, u"Kessel \u00fcber 3", 0xA1B2C3D4u, -2);
    uint8_t bytes[RealTimeLog::kEntrySize];
    RealTimeLog::EncodeEntry(e, bytes);
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(bytes[1], 0xD4);
    EXPECT_EQ(bytes[4], 0xA1);
    EXPECT_EQ(bytes[5], 'K');
    EXPECT_EQ(bytes[6], 0);
    EXPECT_EQ(bytes[5 + 2 * 7], 0xFC); // u-umlaut, UTF-16LE
    EXPECT_EQ(bytes[5 + 2 * 13], 0);   // terminator
    EXPECT_EQ(bytes[207], 0xFE);       // -2 as low and high words
    for (int i = 208; i < 215; ++i)
        EXPECT_EQ(bytes[i], 0xFF) << i;
    const RTLogEntry back = RealTimeLog::DecodeEntry(bytes);
    EXPECT_EQ(back.description, e.description);
    EXPECT_EQ(back.startTime, -2);
    EXPECT_EQ(back.uniqueId, e.uniqueId);

    // A description of 100 characters fills the field; the 101st unit stays the terminator.
    e.description = std::u16string(120, u'x');
    RealTimeLog::EncodeEntry(e, bytes);
    EXPECT_EQ(RealTimeLog::DecodeEntry(bytes).description.size(), 100u);
    EXPECT_EQ(bytes[205], 0);

    auto table = RealTimeLog::BuildTable({Entry(1, u"a", 1, 1), RTLogEntry{}, Entry(4, u"b", 2, 2)});
    ASSERT_EQ(table.size(), 1 + 2 * RealTimeLog::kEntrySize);
    EXPECT_EQ(table[0], 2);
    ASSERT_TRUE(RealTimeLog::ParseTable(table));

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto shortened = table;
    shortened.pop_back();
    auto overCount = table;
    overCount[0] = 3;
    auto zeroNumber = table;
    zeroNumber[1] = 0;
    auto duplicate = table;
    duplicate[1 + RealTimeLog::kEntrySize] = 1;
    auto beyond = table;
    beyond[1] = 31;
    std::vector<uint8_t> thirtyOne(1 + 31 * RealTimeLog::kEntrySize, 0);
    thirtyOne[0] = 31;
    for (const Case& c : {Case{"empty", {}}, Case{"short", shortened}, Case{"count above entries", overCount},
                          Case{"number 0", zeroNumber}, Case{"repeated number", duplicate},
                          Case{"number 31", beyond}, Case{"31 entries", thirtyOne}})
        EXPECT_FALSE(RealTimeLog::ParseTable(c.bytes)) << c.what;
}

TEST(RealTimeLogFormat, CsvLinesUseTheDotAndRoundHalvesAwayWhateverTheLocale)
{
    struct Case {
        float first;
        float second;
        const char* line;
    };
    const Case cases[] = {
        {0.0f, 12.5f, "7,No Signal,12.50\r\n"},
        {0.125f, -0.125f, "7,0.13,-0.13\r\n"},   // exact halves go away from zero
        {2.675f, 1.005f, "7,2.67,1.00\r\n"},     // just below the half as floats
        {-0.0f, 0.001f, "7,No Signal,0.00\r\n"}, // -0.0 is 0.0
        {1e20f, -3.5e16f, "7,100000002004087734272.00,-34999999880232960.00\r\n"},
        {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), "7, nan, inf\r\n"},
        {-std::numeric_limits<float>::infinity(), 1234.5f, "7,-inf,1234.50\r\n"},
        {-0.004f, -99.995f, "7,0.00,-100.00\r\n"}, // no sign on a rounded zero; a carry into the units
    };
    auto lines = [&] {
        std::string all;
        for (const Case& c : cases)
            all += RealTimeLog::CsvLine({7, c.first, c.second});
        return all;
    };
    std::string expected;
    for (const Case& c : cases) {
        expected += c.line;
        EXPECT_EQ(RealTimeLog::CsvLine({7, c.first, c.second}), c.line);
    }
    const std::string before = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale here (scripts/install-deps builds it)";
    const std::string german = lines();
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(german, expected);
}

// A block of records writes what the records' lines say one by one, through runs of numbers that
// carry or cross zero and readings that repeat, short or long.
TEST(RealTimeLogFormat, BlocksOfRecordsWriteTheLinesOfTheirRecords)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float readings[] = {nan,   nan,  25.01f, 25.01f,    0.0f,      0.0f,
                              -0.0f, 1e9f, 1e9f,   99999.99f, 99999.99f, -7.5f};
    const int32_t runs[][2] = {
        {0, 3},
        {7, 105},
        {-3, 2},
        {9998, 10001},
        {99999997, 100000002},
        {std::numeric_limits<int32_t>::max() - 1, std::numeric_limits<int32_t>::max()},
        {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min() + 1}};
    std::vector<uint8_t> bytes;
    std::string expected;
    size_t i = 0;
    for (const auto& run : runs) {
        for (int64_t n = run[0]; n <= run[1]; ++n, ++i) {
            const RTLogSample sample{int32_t(n), readings[i % std::size(readings)],
                                     readings[(i / 3) % std::size(readings)]};
            uint8_t record[RealTimeLog::kSampleSize];
            std::memcpy(record, &sample.number, 4);
            std::memcpy(record + 4, &sample.first, 4);
            std::memcpy(record + 8, &sample.second, 4);
            bytes.insert(bytes.end(), record, record + sizeof record);
            expected += RealTimeLog::CsvLine(sample);
        }
    }
    std::string lines;
    RealTimeLog::AppendCsvLines(bytes.data(), bytes.size(), lines);
    EXPECT_EQ(lines, expected);
}

TEST_F(RealTimeLogTest, TheSwitchFileAndLogIniDecideWhichTableIsCurrent)
{
    // Table 0 lists log 1, table 1 lists log 2.
    Put(RealTimeLog::TableFileName(0), RealTimeLog::BuildTable({Entry(1, u"zero", 1, 1)}));
    Put(RealTimeLog::TableFileName(1), RealTimeLog::BuildTable({Entry(2, u"one", 2, 2)}));
    Put("RTLOG01.dat", LogOf(1));
    Put("RTLOG02.dat", LogOf(1));
    struct Case {
        const char* what;
        std::vector<uint8_t> switchFile; // empty: absent
        std::vector<uint8_t> logIni;     // empty: absent
        int current;
    };
    const Case cases[] = {
        {"no switch file", {}, {}, 0},
        {"confirmed switch to 1", {1, 0}, {0, 0}, 1},
        {"unconfirmed, instrument idle", {1, 1}, {0, 0}, 0},
        {"unconfirmed, log 5 armed", {1, 1}, {1, 5}, 1},
        {"unconfirmed, no Log.ini", {1, 1}, {}, 1},
        {"unconfirmed, Log.ini not ours", {1, 1}, {1, 77}, 0},
        {"switch file not ours", {1, 9}, {1, 5}, 0},
    };
    for (const Case& c : cases) {
        sim->Files().Remove(RealTimeLog::kSwitchFile);
        sim->Files().Remove("Log.ini");
        if (!c.switchFile.empty())
            Put(RealTimeLog::kSwitchFile, c.switchFile);
        if (!c.logIni.empty())
            Put("Log.ini", c.logIni);
        RTLogTable table;
        EXPECT_EQ(table.ReadLogTable(link->Files()), RTLogTable::kRead) << c.what;
        EXPECT_EQ(table.CurrentIndex(), c.current) << c.what;
        EXPECT_EQ(Numbers(table), std::vector<int>{c.current == 0 ? 1 : 2}) << c.what;
    }
}

TEST_F(RealTimeLogTest, MissingAndDamagedTablesAndLogsWithoutSamples)
{
    RTLogTable table;
    EXPECT_EQ(table.ReadLogTable(link->Files()), RTLogTable::kNoTable);
    EXPECT_EQ(table.CreateEmptyLogTable(link->Files()), 1);
    EXPECT_EQ(File("RTLOGS0.TBL"), std::vector<uint8_t>{0});
    EXPECT_EQ(table.ReadLogTable(link->Files()), RTLogTable::kRead);
    EXPECT_EQ(table.LogCount(), 0);

    // The current table is gone: the other one is read and becomes current.
    sim->Files().Remove("RTLOGS0.TBL");
    PutLogs({1, 2, 3}, 1);
    Put(RealTimeLog::kSwitchFile, {0, 0});
    sim->Files().Remove("RTLOG02.dat");
    EXPECT_EQ(table.ReadLogTable(link->Files()), RTLogTable::kRead);
    EXPECT_EQ(table.CurrentIndex(), 1);
    EXPECT_EQ(Numbers(table), (std::vector<int>{1, 3})); // log 2 lost its samples
    EXPECT_EQ(table.LogCount(), 2);

    // A damaged table is never taken for an absent one, and nothing is written over it.
    Put("RTLOGS1.TBL", {2, 1, 2, 3});
    RTLogTable other;
    EXPECT_EQ(other.ReadLogTable(link->Files()), RTLogTable::kCorrupt);
    EXPECT_EQ(File("RTLOGS1.TBL"), (std::vector<uint8_t>{2, 1, 2, 3}));

    // No answer at all is a lost link.
    sim->AddFault(Fault(SimFaultKind::Unplug, 0xA0, -1));
    EXPECT_EQ(other.ReadLogTable(link->Files()), RTLogTable::kLinkLost);
}

TEST_F(RealTimeLogTest, NewOverwriteAndDeleteKeepTheInstrumentsFilesInStep)
{
    PutLogs({1, 2, 4});
    RTLogTable table;
    ASSERT_EQ(table.ReadLogTable(link->Files()), RTLogTable::kRead);

    // New: the lowest free number, written with the switch confirmed, then armed.
    const int slot = table.AddLog(u"Boiler east", 77, 5000);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(table.Slots()[size_t(slot)].number, 3);
    log.clear();
    EXPECT_EQ(table.WriteLogTable(link->Files(), false), 1);
    EXPECT_EQ(RTLogTable::StartLogging(link->Files(), 3), 1);
    EXPECT_EQ(File("Log.ini"), (std::vector<uint8_t>{1, 3}));
    EXPECT_EQ(File("RTL.TMP"), (std::vector<uint8_t>{1, 0}));
    // The new table is on the instrument before the switch names it.
    const auto created = [&](const std::string& name) {
        return std::find_if(log.begin(), log.end(),
                            [&](const std::string& l) { return l.rfind(Named(0xA2, name), 0) == 0; }) -
               log.begin();
    };
    EXPECT_LT(created("RTLOGS1.TBL"), created("RTL.TMP"));
    RTLogTable reread;
    ASSERT_EQ(reread.ReadLogTable(link->Files()), RTLogTable::kRead);
    EXPECT_EQ(Numbers(reread), (std::vector<int>{1, 2, 4})); // log 3 has no samples yet

    // Overwrite: number and description kept, new id and time, the switch unconfirmed.
    ASSERT_EQ(table.ReadLogTable(link->Files()), RTLogTable::kRead);
    const int two = table.SlotsByStartTime()[1];
    const RTLogEntry before = table.Slots()[size_t(two)];
    table.RestartLog(two, 4242, 9000);
    EXPECT_EQ(table.WriteLogTable(link->Files(), true), 1);
    EXPECT_EQ(RTLogTable::StartLogging(link->Files(), before.number), 1);
    EXPECT_EQ(File("RTL.TMP"), (std::vector<uint8_t>{0, 1}));
    ASSERT_EQ(reread.ReadLogTable(link->Files()), RTLogTable::kRead); // Log.ini armed: the switch stands
    const auto& restarted = reread.Slots()[size_t(reread.SlotsByStartTime().back())];
    EXPECT_EQ(restarted.number, before.number);
    EXPECT_EQ(restarted.description, before.description);
    EXPECT_EQ(restarted.uniqueId, 4242u);
    EXPECT_EQ(restarted.startTime, 9000);
    LogIniFile::Write(link->Files(), 0, 0); // stopped before recording: the previous table comes back
    ASSERT_EQ(reread.ReadLogTable(link->Files()), RTLogTable::kRead);
    EXPECT_EQ(reread.Slots()[size_t(reread.SlotsByStartTime()[1])].uniqueId, before.uniqueId);

    // Delete: the samples go, and the entry with the next table write.
    ASSERT_EQ(table.ReadLogTable(link->Files()), RTLogTable::kRead);
    EXPECT_EQ(table.DeleteLogData(link->Files(), 4), 1);
    EXPECT_TRUE(File("RTLOG04.dat").empty());
    EXPECT_FALSE(sim->Files().ReadAll("RTLOG04.dat"));
    table.ClearSlot(table.SlotsByStartTime().back());
    EXPECT_EQ(table.WriteLogTable(link->Files(), false), 1);
    const auto written = RealTimeLog::ParseTable(File(RealTimeLog::TableFileName(table.CurrentIndex())));
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), 2u);
    EXPECT_EQ((*written)[0].number, 1);
    EXPECT_EQ((*written)[1].number, 2);
}

TEST_F(RealTimeLogTest, ThirtyLogsLeaveNoNumberAndAFailedWriteKeepsTheCurrentTable)
{
    std::vector<int> all;
    for (int n = 1; n <= 30; ++n)
        all.push_back(n);
    PutLogs(all);
    RTLogTable table;
    ASSERT_EQ(table.ReadLogTable(link->Files()), RTLogTable::kRead);
    EXPECT_EQ(table.LogCount(), 30);
    EXPECT_EQ(table.NextFreeNumber(), 0);
    EXPECT_EQ(table.AddLog(u"x", 1, 1), -1);

    // The table file write fails, also when it is tried once more: the switch file is not touched
    // and the current table stays.
    torvo::sim::SimFault chunks = Fault(SimFaultKind::NoReply, 0xA0, 0xA5);
    chunks.count = 0;
    sim->AddFault(chunks);
    EXPECT_EQ(table.WriteLogTable(link->Files(), false), 0);
    EXPECT_EQ(table.CurrentIndex(), 0);
    EXPECT_EQ(File("RTL.TMP"), (std::vector<uint8_t>{0, 0}));
}

TEST(RealTimeLogIds, UniqueIdsAreNonzeroAndVary)
{
    std::set<uint32_t> ids;
    for (int i = 0; i < 64; ++i) {
        const uint32_t id = RealTimeLog::NewUniqueId();
        EXPECT_NE(id, 0u);
        ids.insert(id);
    }
    EXPECT_GT(ids.size(), 60u);
}

// A link put under the CSV's name is never followed, neither for a new export nor for one that
// goes on, nor for the cut of a partial last line: the file it names keeps what it held. A hard
// link counts as well: the CSV written must be a file of its own.
TEST_F(RealTimeLogTest, ExportFollowsNoLinkUnderTheCsvName)
{
    Put("RTLOG05.dat", LogOf(8));
    for (const bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "a hard link" : "a symbolic link");
        const std::string target = (dir / "elsewhere.conf").string();
        std::ofstream(target) << "kept\npartial";
        const std::string csv = (dir / "planted.csv").string();
        ::unlink(csv.c_str());
        ASSERT_EQ(hard ? ::link(target.c_str(), csv.c_str()) : ::symlink(target.c_str(), csv.c_str()), 0);
        int32_t total = -1, done = -1;
        EXPECT_NE(RealTimeLog::ExportRealTimeLog(link->Loggers(), link->Files(), "RTLOG05.dat", csv, {},
                                                 total, done),
                  1);
        EXPECT_NE(RealTimeLog::ResumeRealTimeLogExport(link->Loggers(), link->Files(), "RTLOG05.dat", csv, {},
                                                       0, total, done),
                  1);
        EXPECT_EQ(RealTimeLog::CsvResumeOffset(csv, 96), -1);
        EXPECT_EQ(ReadText(target), "kept\npartial");
    }
}

TEST_F(RealTimeLogTest, ExportWritesOneLinePerWholeRecordAndReportsProgress)
{
    auto bytes = LogOf(8);
    bytes.insert(bytes.end(), {1, 2, 3, 4}); // 100 bytes: the trailing partial record is dropped
    Put("RTLOG05.dat", bytes);
    auto seven = Sample(7, 0.0f, 12.5f);
    std::copy(seven.begin(), seven.end(), bytes.begin() + 6 * 12);
    Put("RTLOG05.dat", bytes);
    RecordingWindow window;
    const std::string csv = (dir / "out.csv").string();
    int32_t total = -1, done = -1;
    EXPECT_EQ(RealTimeLog::ExportRealTimeLog(link->Loggers(), link->Files(), "RTLOG05.dat", csv,
                                             torvo::PostTransferMessages(&window), total, done),
              1);
    EXPECT_EQ(total, 100);
    EXPECT_EQ(done, 100);
    const std::string text = ReadText(csv);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
    EXPECT_NE(text.find("\r\n7,No Signal,12.50\r\n"), std::string::npos);
    EXPECT_EQ(text.rfind("1,25.01,79.50\r\n", 0), 0u);
    std::vector<uintptr_t> percents;
    for (const auto& m : window.Of(WM_TRANSFER_PROGRESS))
        percents.push_back(m.wParam);
    EXPECT_EQ(percents, (std::vector<uintptr_t>{48, 96, 100}));
    EXPECT_EQ(Count(Hex({0xA0, 4, 0xA6, 48})), 2u);

    // A log of 12,000 bytes: one report for every two chunks.
    Put("RTLOG06.dat", LogOf(1000));
    window.posted.clear();
    EXPECT_EQ(RealTimeLog::ExportRealTimeLog(link->Loggers(), link->Files(), "RTLOG06.dat", csv,
                                             torvo::PostTransferMessages(&window), total, done),
              1);
    EXPECT_EQ(window.Of(WM_TRANSFER_PROGRESS).size(), 125u);

    // Absent and empty logs, and a CSV file that cannot be made.
    EXPECT_EQ(
        RealTimeLog::ExportRealTimeLog(link->Loggers(), link->Files(), "RTLOG07.dat", csv, {}, total, done),
        0);
    EXPECT_EQ(total, 0);
    Put("RTLOG07.dat", {});
    EXPECT_EQ(
        RealTimeLog::ExportRealTimeLog(link->Loggers(), link->Files(), "RTLOG07.dat", csv, {}, total, done),
        0);
    EXPECT_EQ(RealTimeLog::ExportRealTimeLog(link->Loggers(), link->Files(), "RTLOG05.dat",
                                             (dir / "no/such/x.csv").string(), {}, total, done),
              0);
}

TEST_F(RealTimeLogTest, AFailedChunkOrCsvWriteGivesTheOffsetTheCsvHolds)
{
    const std::string reference = Reference(80);
    Put("RTLOG08.dat", LogOf(80)); // 960 bytes
    const std::string csv = (dir / "part.csv").string();
    sim->AddFault(Fault(SimFaultKind::FailChunk, 0xA0, 0xA6, 11));
    int32_t total = 0, done = 0;
    EXPECT_EQ(
        RealTimeLog::ExportRealTimeLog(link->Loggers(), link->Files(), "RTLOG08.dat", csv, {}, total, done),
        -2);
    EXPECT_EQ(total, 960);
    EXPECT_EQ(done, 480);
    EXPECT_EQ(ReadText(csv), reference.substr(0, reference.find("41,")));
    EXPECT_EQ(RealTimeLog::CsvResumeOffset(csv, 960), 480);
    EXPECT_EQ(RealTimeLog::ResumeRealTimeLogExport(link->Loggers(), link->Files(), "RTLOG08.dat", csv, {},
                                                   480, total, done),
              1);
    EXPECT_EQ(done, 960);
    EXPECT_EQ(ReadText(csv), reference);

    // A CSV that cannot take more: -2, never 1, with the offset the file really holds.
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(RealTimeLog::ExportRealTimeLog(link->Loggers(), link->Files(), "RTLOG08.dat", "/dev/full",
                                                 {}, total, done),
                  -2);
        EXPECT_EQ(done, 0);
    }
    // A seek that is not answered.
    sim->AddFault(Fault(SimFaultKind::NoReply, 0xA0, 0xB5));
    EXPECT_EQ(RealTimeLog::ResumeRealTimeLogExport(link->Loggers(), link->Files(), "RTLOG08.dat", csv, {},
                                                   480, total, done),
              -2);
    EXPECT_EQ(done, 480);
}

TEST_F(RealTimeLogTest, InterruptedDownloadsResumeToTheSameBytes)
{
    const int samples = 1000; // 12,000 bytes: two chunks a block
    const std::string reference = Reference(samples);
    Put("RTLOG03.dat", LogOf(samples));
    const RTLogEntry entry = Entry(3, u"x", 555, 1);
    RTLogDatabase db;
    std::string error;
    ASSERT_TRUE(db.Open(folder, kNow, &error)) << error;

    // 1. The instrument is pulled out half way.
    sim->AddFault(Fault(SimFaultKind::Unplug, 0xA0, 0xA6, 1, 130));
    RTLogDownloadResult r = Download(db, entry);
    EXPECT_EQ(r.outcome, RTLogDownloadResult::kFailed);
    auto rows = db.RowsOf(555);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fileSize, 12000);
    EXPECT_GT(rows[0].downloadedSize, 0);
    EXPECT_LT(rows[0].downloadedSize, 12000);
    Replug();
    r = Download(db, entry);
    ASSERT_EQ(r.outcome, RTLogDownloadResult::kComplete);
    EXPECT_EQ(ReadText(r.csvPath), reference);
    EXPECT_TRUE(db.RowsOf(555).empty());
    fs::remove(r.csvPath);

    // 2. Only the final close of the log is not answered.
    sim->AddFault(Fault(SimFaultKind::NoReply, 0xA0, 0xA4, 1, 2));
    r = Download(db, entry);
    EXPECT_EQ(r.outcome, RTLogDownloadResult::kLinkLost);
    ASSERT_EQ(db.RowsOf(555).size(), 1u);
    Replug();
    r = Download(db, entry);
    ASSERT_EQ(r.outcome, RTLogDownloadResult::kComplete);
    EXPECT_EQ(ReadText(r.csvPath), reference);
    fs::remove(r.csvPath);

    // 3. The program was killed in the middle of an append: half a line at the end of the file,
    // and a row that still says nothing was converted.
    const std::string partial = (fs::path(folder) / "rtl00042.csv").string();
    std::ofstream(partial, std::ios::binary) << reference.substr(0, reference.find("301,") + 7);
    RTLogDatabase::Row row;
    row.uniqueId = "555";
    row.startDownloadDate = RTLogDatabase::LocalTimeText(kNow);
    row.fileName = partial;
    row.fileSize = 12000;
    ASSERT_NE(db.AddRaw(row), 0);
    // A row of the same log from when it was shorter shares the id; it is left alone.
    row.fileSize = 600;
    row.fileName = (fs::path(folder) / "rtl00041.csv").string();
    ASSERT_NE(db.AddRaw(row), 0);
    r = Download(db, entry);
    ASSERT_EQ(r.outcome, RTLogDownloadResult::kComplete);
    EXPECT_EQ(r.csvPath, partial);
    EXPECT_EQ(ReadText(r.csvPath), reference);
    rows = db.RowsOf(555);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fileSize, 600);
}

TEST_F(RealTimeLogTest, StaleRowsArePurgedWithTheirFilesAndNothingOutsideTheFolderIsTouched)
{
    fs::create_directories(folder);
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    auto touch = [](const fs::path& p) {
        std::ofstream(p) << "1,2.00,3.00\r\n";
        return p.string();
    };
    const std::string stale = touch(fs::path(folder) / "rtl00001.csv");
    const std::string fresh = touch(fs::path(folder) / "rtl00002.csv");
    const std::string victim = touch(outside / "rtl00003.csv");
    const std::string notOurs = touch(fs::path(folder) / "notes.csv");
    fs::create_symlink(victim, fs::path(folder) / "rtl00004.csv");
    {
        RTLogDatabase db;
        ASSERT_TRUE(db.Open(folder, kNow, nullptr));
        auto add = [&](const char* uid, std::time_t when, const std::string& file) {
            RTLogDatabase::Row r;
            r.uniqueId = uid;
            r.startDownloadDate = RTLogDatabase::LocalTimeText(when);
            r.fileName = file;
            ASSERT_NE(db.AddRaw(r), 0);
        };
        const std::time_t eightDays = kNow - 8 * 24 * 3600;
        add("1", eightDays, stale);
        add("2", kNow - 6 * 24 * 3600, fresh);
        add("3", eightDays, victim);
        add("4", eightDays, folder + "/../outside/rtl00003.csv");
        add("5", eightDays, (fs::path(folder) / "rtl00004.csv").string());
        add("6", eightDays, notOurs);
        add("' OR '1'='1", eightDays, "");
    }
    RTLogDatabase db;
    std::string error;
    ASSERT_TRUE(db.Open(folder, kNow, &error)) << error;
    const auto rows = db.AllRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].uniqueId, "2");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(fs::exists(notOurs));
    EXPECT_TRUE(fs::is_symlink(fs::path(folder) / "rtl00004.csv"));
}

TEST_F(RealTimeLogTest, ADamagedDatabaseIsKeptAsideAndReplacedALockedOneIsLeftAlone)
{
    const fs::path path = fs::path(folder) / RTLogDatabase::kFileName;
    // A database of a hundred rows, a few pages long, as the page would leave it.
    auto good = [&] {
        fs::remove_all(folder);
        RTLogDatabase db;
        EXPECT_EQ(db.Open(folder, kNow, nullptr), RTLogDatabase::kOpened);
        for (uint32_t i = 0; i < 100; ++i)
            db.Add(i, kNow, (fs::path(folder) / "rtl00001.csv").string() + std::string(100, 'x'), 12000, 480);
        db.Close();
        return ReadText(path);
    };
    const struct {
        const char* what;
        std::function<std::string(std::string)> damage;
    } cases[] = {
        {"not a database", [](std::string) { return std::string("not a database, but keep me"); }},
        {"cut short", [](std::string bytes) { return bytes.substr(0, bytes.size() / 2); }},
        {"cut inside its header", [](std::string bytes) { return bytes.substr(0, 60); }},
        {"a page overwritten",
         [](std::string bytes) { return bytes.replace(4096, 512, std::string(512, '\xA5')); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string damaged = c.damage(good());
        {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
        }
        // A journal left by a crash belongs to the damaged file: nothing of it reaches the new one.
        {
            std::ofstream(fs::path(folder) / "RTLDB.mdb-journal", std::ios::binary)
                << std::string(512, '\x01');
        }
        RTLogDatabase db;
        std::string error, keptAs;
        ASSERT_EQ(db.Open(folder, kNow, &error, &keptAs), RTLogDatabase::kStartedAfresh) << error;
        EXPECT_EQ(ReadText(keptAs), damaged);
        EXPECT_EQ(fs::path(keptAs).parent_path(), fs::path(folder));
        EXPECT_FALSE(fs::exists(fs::path(folder) / "RTLDB.mdb-journal"));
        EXPECT_TRUE(db.AllRows().empty());
        EXPECT_NE(db.Add(7, kNow, "x", 12, 0), 0);
        db.Close();
        EXPECT_EQ(db.Open(folder, kNow, nullptr), RTLogDatabase::kOpened);
        EXPECT_EQ(db.RowsOf(7).size(), 1u);
    }

    // Another program holds the database: it is named as locked and nothing is moved or changed.
    const std::string before = good();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    RTLogDatabase db;
    std::string error;
    EXPECT_EQ(db.Open(folder, kNow, &error), RTLogDatabase::kLocked);
    EXPECT_FALSE(db.IsOpen());
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(ReadText(path), before);
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".damaged-"), std::string::npos);
}

// A database that may not be written is not damaged: it is left as it is, and the reason given is
// the one SQLite found, not the "not an error" a rollback leaves behind.
TEST_F(RealTimeLogTest, ADatabaseThatMayNotBeWrittenIsNamedWithItsReason)
{
    const fs::path path = fs::path(folder) / RTLogDatabase::kFileName;
    {
        RTLogDatabase db;
        ASSERT_EQ(db.Open(folder, kNow, nullptr), RTLogDatabase::kOpened);
        db.Add(7, kNow, "x", 12, 0);
    }
    const std::string before = ReadText(path);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    torvo::test::FileModesHold asUser;
    if (!asUser.Holds())
        GTEST_SKIP() << "running as root without the right to give up writing any file";
    RTLogDatabase db;
    std::string error;
    EXPECT_EQ(db.Open(folder, kNow, &error), RTLogDatabase::kFailed);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_NE(error.find(path.string() + ": attempt to write a readonly database"), std::string::npos)
        << error;
    EXPECT_EQ(ReadText(path), before);
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".damaged-"), std::string::npos);
}

// A valid database of another layout would fail every download later on: it is kept aside and a
// new one started, as a damaged one is. A folder under the name is left alone and named.
TEST_F(RealTimeLogTest, ADatabaseOfAnotherLayoutIsKeptAsideAndAFolderIsNamed)
{
    const fs::path path = fs::path(folder) / RTLogDatabase::kFileName;
    const struct {
        const char* what;
        const char* sql;
    } cases[] = {
        {"Downloads of another layout", "CREATE TABLE Downloads (UniqueID TEXT, Size INTEGER)"},
        {"Downloads with a column more",
         "CREATE TABLE Downloads (UniqueID TEXT, StartDownloadDate TEXT, FileName TEXT, FileSize INTEGER, "
         "DownloadedSize INTEGER, Extra TEXT)"},
        {"Downloads as a view", "CREATE TABLE t (a); CREATE VIEW Downloads AS SELECT a AS UniqueID FROM t"},
        {"Dates of another type", "CREATE TABLE Dates (Date INTEGER)"},
        {"another program's tables", "CREATE TABLE Customers (Name TEXT)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        const std::string before = ReadText(path);

        RTLogDatabase db;
        std::string error, keptAs;
        ASSERT_EQ(db.Open(folder, kNow, &error, &keptAs), RTLogDatabase::kStartedAfresh) << error;
        EXPECT_EQ(ReadText(keptAs), before);
        EXPECT_NE(error.find("another layout"), std::string::npos) << error;
        EXPECT_NE(db.Add(7, kNow, "x", 12, 0), 0);
        EXPECT_EQ(db.RowsOf(7).size(), 1u);
        db.Close();
        EXPECT_EQ(db.Open(folder, kNow, nullptr), RTLogDatabase::kOpened);
    }

    fs::remove_all(folder);
    fs::create_directories(path / "keep");
    RTLogDatabase db;
    std::string error;
    EXPECT_EQ(db.Open(folder, kNow, &error), RTLogDatabase::kFailed);
    EXPECT_EQ(db.LastProblem(), RTLogDatabase::kNotAFile);
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(path / "keep"));
}

TEST_F(RealTimeLogTest, TheSimulatedInstrumentRecordsAChosenNumberOfSamplesAtOnce)
{
    torvo::sim::SimSettings settings;
    settings.realTimeBurst = 250;
    Start(settings);
    EXPECT_EQ(RTLogTable::StartLogging(link->Files(), 2), 1);
    link->CloseDevice();
    link.reset(); // the host goes away: the instrument records
    link = std::make_unique<torvo::CUSBInstrument>(InProcessUsbEntryPoints());
    ASSERT_EQ(link->EnumerateDevices(), 1);
    ASSERT_EQ(link->OpenDevice(0), 1);
    link->CloseDevice(); // a later absence adds by the interval only
    ASSERT_EQ(link->OpenDevice(0), 1);
    const auto bytes = File("RTLOG02.dat");
    ASSERT_EQ(bytes.size(), 250u * 12);
    EXPECT_EQ(RealTimeLog::DecodeSample(bytes.data() + 249 * 12).number, 250);
}

} // namespace
