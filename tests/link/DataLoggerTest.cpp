// Data-logger storage against the simulated instrument: formatting, the cell cursor, the download
// to the PC, and refusal of logger files that cannot be a logger.
#include "DataLoggerFixture.h"

#include "link/CDLCellAccess.h"
#include "link/DataLoggerFiles.h"
#include "link/DataLoggerLayout.h"
#include "link/InitIniFile.h"
#include "link/TransferPump.h"
#include "shell/TransferMessages.h"
#include "shell/WindowMessages.h"

#include <fstream>
#include <iterator>
#include <optional>

using torvo::sim::SimFaultKind;

namespace
{

// One record of `DataLogger::kRecordSize` bytes (1,556, as the size checks below show) with a
// pattern set by `seed`, so records written with different seeds can be told apart.
std::vector<uint8_t> Record(uint8_t seed)
{
    std::vector<uint8_t> r(DataLogger::kRecordSize);
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<uint8_t>(seed + i * 13);
    return r;
}

// The whole PC-side file as bytes; a file that cannot be opened yields an empty vector.
std::vector<uint8_t> ReadPcFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pumps, with how many 50-byte write chunks had gone out when each one ran.
struct PumpRecorder {
    // Installs `pump` as the transfer pump for the recorder's lifetime and restores the previous
    // pump on destruction, so no test's pump outlives it.
    PumpRecorder(torvo::CUSBInstrument& link, std::function<void()> pump) : loggers(link.Loggers())
    {
        previous = loggers.SetTransferPump(std::move(pump));
    }
    ~PumpRecorder() { loggers.SetTransferPump(std::move(previous)); }
    DataLoggerTransfer& loggers;
    torvo::TransferPump previous;
};

class DataLoggerTest : public DataLoggerSim
{
  protected:
    // Formats through a throwaway window and asserts success, for tests that only need a freshly
    // formatted logger.
    void Format(MeasuringFamily logger, int layout)
    {
        RecordingWindow w;
        ASSERT_EQ(link->Loggers().FormatDataLogger(logger, layout, torvo::PostTransferMessages(&w)), 1);
    }
    // An index is one layout byte followed by one 4-byte little-endian data offset per cell, so
    // cell 5 sits at bytes 21 to 24; the top byte is widened to unsigned before the 24-bit shift
    // so a byte of 0x80 or more does not overflow a signed int.
    int32_t IndexEntry(const std::string& index, int32_t cell)
    {
        const std::vector<uint8_t> bytes = File(index);
        const size_t at = 1 + 4 * size_t(cell);
        return int32_t(bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 |
                       uint32_t(bytes.at(at + 3)) << 24);
    }
};

TEST_F(DataLoggerTest, FormatWritesAnEmptyLoggerOfEachLayout)
{
    const struct {
        MeasuringFamily logger;
        int layout;
    } cases[] = {{MeasuringFamily::Thickness, 1},
                 {MeasuringFamily::Corrosion, 2},
                 {MeasuringFamily::Thickness, 3},
                 {MeasuringFamily::Corrosion, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "logger " << FamilyNumber(c.logger) << " layout " << c.layout);
        // Leave something of an older logger behind: the format must replace it all.
        Put(DataLogger::IndexFileName(c.logger), std::vector<uint8_t>(50, 7));
        Put(DataLogger::DataFileName(c.logger), std::vector<uint8_t>(3000, 9));
        RecordingWindow w;
        EXPECT_EQ(link->Loggers().FormatDataLogger(c.logger, c.layout, torvo::PostTransferMessages(&w)), 1);
        // A formatted logger is an index of its layout's size that is all zero except the leading
        // layout byte, plus a data file of just the header: the layout byte and a zero.
        std::vector<uint8_t> expected(size_t(DataLogger::IndexFileSize(c.layout)), 0);
        expected[0] = uint8_t(c.layout);
        EXPECT_EQ(File(DataLogger::IndexFileName(c.logger)), expected);
        EXPECT_EQ(File(DataLogger::DataFileName(c.logger)), (std::vector<uint8_t>{uint8_t(c.layout), 0}));
        // A successful format posts exactly one done message, at 100 percent with the complete
        // code, and it is the last message posted.
        ASSERT_EQ(w.Of(WM_TRANSFER_DONE).size(), 1u);
        EXPECT_EQ(w.Of(WM_TRANSFER_DONE)[0].wParam, 100u);
        EXPECT_EQ(w.Of(WM_TRANSFER_DONE)[0].lParam, DataLogger::kTransferComplete);
        EXPECT_EQ(w.posted.back().code, WM_TRANSFER_DONE);
    }
    // After the last thickness format (layout 3), cell 0's entry is zero, meaning the cell holds
    // no record.
    EXPECT_EQ(IndexEntry("ThIndex.DL", 0), 0);
}

TEST_F(DataLoggerTest, FormatReportsProgressAndPumpsAtItsSteps)
{
    std::vector<std::string> events;
    // Each pump records how many write chunks had been sent, so pumps and progress messages can be
    // ordered against the transfer.
    PumpRecorder pumps(*link, [&] { events.push_back("pump " + std::to_string(Count("a0 35 a5"))); });
    // Record each progress message with the chunk count at which it was posted.
    struct Window : RecordingWindow {
        std::function<void(uintptr_t)> onProgress;
        bool PostMessage(uint32_t code, uintptr_t wParam, intptr_t lParam) override
        {
            if (code == WM_TRANSFER_PROGRESS)
                onProgress(wParam);
            return RecordingWindow::PostMessage(code, wParam, lParam);
        }
    } window;
    window.onProgress = [&](uintptr_t p) {
        events.push_back("progress " + std::to_string(p) + " at " + std::to_string(Count("a0 35 a5")));
    };
    ASSERT_EQ(
        link->Loggers().FormatDataLogger(MeasuringFamily::Thickness, 1, torvo::PostTransferMessages(&window)),
        1);
    // 16,000 zero bytes in 320 chunks, step 3: progress after chunks 3, 6, 9 ..., pumps after 1, 4, 7 ...
    ASSERT_GE(events.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 6),
              (std::vector<std::string>{"pump 1", "progress 1 at 3", "pump 4", "progress 2 at 6", "pump 7",
                                        "progress 3 at 9"}));
    // 320 chunks give floor(320 / 3) = 106 progress reports, at chunks 3 to 318; the last is at
    // 318 × 50 = 15,900 bytes, which is 99.4 percent and is posted as 99.
    EXPECT_EQ(window.Of(WM_TRANSFER_PROGRESS).size(), 106u);
    EXPECT_EQ(window.Of(WM_TRANSFER_PROGRESS).back().wParam, 99u); // 15,900 of 16,000
    // Pumps come at chunks 1, 4, 7 ..., so the last is at 1 + 3 × 106 = 319.
    EXPECT_EQ(events.back(), "pump 319");
}

TEST_F(DataLoggerTest, NothingReachesTheLinkWhileATransferPumps)
{
    int tried = 0;
    size_t exchangesInPump = 0;
    // Inside a pump, every re-entrant call must be refused at once: reading a file and starting a
    // second format both return 0, and neither adds a request to the exchange log.
    PumpRecorder pumps(*link, [&] {
        const size_t before = log.size();
        std::vector<uint8_t> data;
        EXPECT_TRUE(link->Loggers().InTransferPump());
        EXPECT_EQ(link->Files().ReadInstrumentFile("Init.ini", data), 0);
        EXPECT_EQ(link->Loggers().FormatDataLogger(MeasuringFamily::Corrosion, 1, {}), 0);
        exchangesInPump += log.size() - before;
        ++tried;
    });
    Format(MeasuringFamily::Thickness, 1);
    EXPECT_GT(tried, 0);
    EXPECT_EQ(exchangesInPump, 0u);
    EXPECT_FALSE(link->Loggers().InTransferPump());
    // The outer format still completes, leaving an index of the layout-1 size of 1 + 4 × 4,000 =
    // 16,001 bytes.
    EXPECT_EQ(File("ThIndex.DL").size(), 16001u);
}

TEST_F(DataLoggerTest, AFormatThatFallsShortReportsFailure)
{
    struct Case {
        const char* what;
        torvo::sim::SimFault fault;
    };
    // The fault arguments are command, sub-command, value and `after`: each create or close fault
    // with `after` 1 skips the first matching exchange, so it hits the data file's create or close
    // rather than the index file's.
    const Case cases[] = {
        {"zero chunk", Fault(SimFaultKind::FailChunk, 0xA0, -1, 100)},
        {"index create", Fault(SimFaultKind::NoReply, 0xA0, 0xA2)},
        {"data create", Fault(SimFaultKind::NoReply, 0xA0, 0xA2, 1, 1)},
        {"index close", Fault(SimFaultKind::ShortReply, 0xA0, 0xA4, 1, 1)},
    };
    // The faults count exchanges of a format that finds no logger to delete first.
    const auto startWithoutLogger = [&] {
        Start();
        link->Files().DeleteInstrumentFile(DataLogger::IndexFileName(MeasuringFamily::Thickness));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startWithoutLogger();
        sim->AddFault(c.fault);
        RecordingWindow w;
        EXPECT_EQ(
            link->Loggers().FormatDataLogger(MeasuringFamily::Thickness, 1, torvo::PostTransferMessages(&w)),
            0);
        // A failed format still posts exactly one done message, with the failure code.
        ASSERT_EQ(w.Of(WM_TRANSFER_DONE).size(), 1u);
        EXPECT_EQ(w.Of(WM_TRANSFER_DONE)[0].lParam, DataLogger::kTransferFailed);
    }
    // Failing at chunk 100 (the layout byte is chunk 1) stops at 98 zero chunks: 4,900 bytes, 31 %.
    startWithoutLogger();
    sim->AddFault(Fault(SimFaultKind::FailChunk, 0xA0, -1, 100));
    RecordingWindow w;
    link->Loggers().FormatDataLogger(MeasuringFamily::Thickness, 1, torvo::PostTransferMessages(&w));
    EXPECT_EQ(w.Of(WM_TRANSFER_DONE)[0].wParam, 31u);
}

TEST_F(DataLoggerTest, FormatRefusesWhatIsNoLogger)
{
    // Layouts 0 and 5 are outside the four layouts, and the flaw-detection family has no logger;
    // each is refused before any request reaches the instrument.
    for (auto [logger, layout] : {std::pair{MeasuringFamily::Thickness, 0},
                                  {MeasuringFamily::Thickness, 5},
                                  {MeasuringFamily::FlawDetection, 1}}) {
        RecordingWindow w;
        EXPECT_EQ(link->Loggers().FormatDataLogger(logger, layout, torvo::PostTransferMessages(&w)), 0);
        // The refusal posts exactly one message, a failure.
        ASSERT_EQ(w.posted.size(), 1u);
        EXPECT_EQ(w.posted[0].lParam, DataLogger::kTransferFailed);
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(DataLoggerTest, AFreshInstrumentsLoggersAreFormattedAsItsInitIniSays)
{
    using DataLogger::FilesState;
    // On a fresh instrument, bytes 18 and 19 of Init.ini are both 1, and both loggers then check
    // as sound against layout 1.
    ASSERT_GE(File("Init.ini").size(), 20u);
    EXPECT_EQ(File("Init.ini")[18], 1);
    EXPECT_EQ(File("Init.ini")[19], 1);
    for (MeasuringFamily kind : {MeasuringFamily::Thickness, MeasuringFamily::Corrosion}) {
        EXPECT_EQ(DataLogger::CheckFiles(link->Files(), kind, 1), FilesState::kSound) << FamilyNumber(kind);
        // The cell cursor opens it and a cell stores at once.
        CDLCellAccess cells(&link->Files());
        cells.Open(kind);
        ASSERT_TRUE(cells.IsOpen()) << FamilyNumber(kind);
        const std::vector<uint8_t> record = Record(uint8_t(FamilyNumber(kind)));
        EXPECT_EQ(cells.WriteRecord(record.data(), int32_t(record.size())), 1) << FamilyNumber(kind);
    }

    const struct {
        const char* what;
        const char* file;
        std::optional<std::vector<uint8_t>> bytes; // none: removed
        int layout;                                // checked against
        FilesState state;
    } cases[] = {
        {"index removed", "ThIndex.DL", std::nullopt, 1, FilesState::kMissing},
        {"data removed", "ThData.dl", std::nullopt, 1, FilesState::kMissing},
        {"index emptied", "ThIndex.DL", std::vector<uint8_t>{}, 1, FilesState::kMissing},
        {"index of no layout's size", "ThIndex.DL", std::vector<uint8_t>(1000, 1), 1, FilesState::kDamaged},
        {"data of another layout", "ThData.dl", std::vector<uint8_t>{2, 0}, 1, FilesState::kDamaged},
        {"data without its header", "ThData.dl", std::vector<uint8_t>{1}, 1, FilesState::kDamaged},
        {"files of layout 1, Init.ini says 2", nullptr, std::nullopt, 2, FilesState::kDamaged},
        {"no layout at all", nullptr, std::nullopt, 0, FilesState::kDamaged},
    };
    // Each case starts from a fresh layout-1 thickness format, so damage from one case does not
    // carry into the next.
    for (const auto& c : cases) {
        Format(MeasuringFamily::Thickness, 1);
        // A case with bytes overwrites the file, a case with only a name removes it, and a case
        // with neither leaves the files intact and varies only the layout that `CheckFiles`
        // expects.
        if (c.file && c.bytes)
            Put(c.file, *c.bytes);
        else if (c.file)
            sim->Files().Remove(c.file);
        EXPECT_EQ(DataLogger::CheckFiles(link->Files(), MeasuringFamily::Thickness, c.layout), c.state)
            << c.what;
    }
    // With the instrument gone, the check reports a lost link instead of missing files.
    sim->Unplug();
    EXPECT_EQ(DataLogger::CheckFiles(link->Files(), MeasuringFamily::Corrosion, 1), FilesState::kNoLink);
}

TEST_F(DataLoggerTest, WritingACellAppendsThenReplacesInPlace)
{
    Format(MeasuringFamily::Thickness, 1);
    CDLCellAccess cells(&link->Files());
    cells.Open(MeasuringFamily::Thickness);
    ASSERT_TRUE(cells.IsOpen());
    int32_t a = 5, b = 0, c = 0, d = 0;
    // Seeking to a cell that holds no record returns 0, but the cursor still moves there, so the
    // next write targets cell 5.
    EXPECT_EQ(cells.SeekCell(a, b, c, d), 0);

    const std::vector<uint8_t> first = Record(1);
    // The first write appends the record right after the 2-byte header and points cell 5's entry
    // at offset 2.
    EXPECT_EQ(cells.WriteRecord(first.data(), int32_t(first.size())), 1);
    std::vector<uint8_t> data = File("ThData.dl");
    ASSERT_EQ(data.size(), 2u + 1556u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), data.begin() + 2));
    const std::vector<uint8_t> index = File("ThIndex.DL");
    EXPECT_EQ(std::vector<uint8_t>(index.begin() + 21, index.begin() + 25),
              (std::vector<uint8_t>{2, 0, 0, 0}));

    const std::vector<uint8_t> second = Record(99);
    // Writing the same cell again overwrites the record in place: the data file keeps one record's
    // size and now holds the second record.
    EXPECT_EQ(cells.WriteRecord(second.data(), int32_t(second.size())), 1);
    data = File("ThData.dl");
    ASSERT_EQ(data.size(), 2u + 1556u);
    EXPECT_TRUE(std::equal(second.begin(), second.end(), data.begin() + 2));

    // Another cell goes behind the first record; a fresh cursor reads both back.
    a = 6;
    EXPECT_EQ(cells.SeekCell(a, b, c, d), 0);
    EXPECT_EQ(cells.WriteRecord(first.data(), 1556), 1);
    // Cell 6's record is appended behind the first one, at offset 2 + 1,556 = 1,558.
    EXPECT_EQ(IndexEntry("ThIndex.DL", 6), 2 + 1556);
    CDLCellAccess again(&link->Files());
    again.Open(MeasuringFamily::Thickness);
    a = 5;
    ASSERT_EQ(again.SeekCell(a, b, c, d), 1);
    std::vector<uint8_t> read;
    EXPECT_EQ(again.ReadRecord(read), 1);
    EXPECT_EQ(read, second);
    a = 6;
    ASSERT_EQ(again.SeekCell(a, b, c, d), 1);
    EXPECT_EQ(again.ReadRecord(read), 1);
    EXPECT_EQ(read, first);
    a = 7;
    // Cell 7 was never written: the seek returns 0, and the read returns 0 and leaves the output
    // vector empty.
    EXPECT_EQ(again.SeekCell(a, b, c, d), 0);
    EXPECT_EQ(again.ReadRecord(read), 0);
    EXPECT_TRUE(read.empty());

    // The corrosion cursor works on its own pair of files.
    Format(MeasuringFamily::Corrosion, 2);
    CDLCellAccess corrosion(&link->Files());
    corrosion.Open(MeasuringFamily::Corrosion);
    a = 1, b = 2;
    corrosion.SeekCell(a, b, c, d);
    EXPECT_EQ(corrosion.WriteRecord(first.data(), 1556), 1);
    // In layout 2 the cell number is the first axis × 200 plus the second, so (1, 2) is cell 202;
    // its record is the corrosion data file's first, at offset 2.
    EXPECT_EQ(IndexEntry("CorIndex.dl", 1 * 200 + 2), 2);
    // The thickness data file still holds exactly its two records.
    EXPECT_EQ(File("ThData.dl").size(), 2u + 2 * 1556u);
}

TEST_F(DataLoggerTest, SeekClampsAndOpenRestoresTheSavedCursor)
{
    Format(MeasuringFamily::Thickness, 1);
    Format(MeasuringFamily::Corrosion, 2);
    struct Case {
        MeasuringFamily kind;
        int32_t in[4];
        int32_t out[4];
    };
    // The first thickness case shows -1 clamping to the last cell, 3,999, like 4,000 does in the
    // second, and axes a layout does not use are forced to 0; in layout 2 each of the two axes is
    // clamped to 0 to 199.
    const Case cases[] = {
        {MeasuringFamily::Thickness, {-1, 0, 0, 0}, {3999, 0, 0, 0}},
        {MeasuringFamily::Thickness, {4000, 3, -7, 1}, {3999, 0, 0, 0}},
        {MeasuringFamily::Corrosion, {250, 7, 0, 0}, {199, 7, 0, 0}},
        {MeasuringFamily::Corrosion, {-1, -1, 5, 0}, {199, 199, 0, 0}},
    };
    for (const Case& c : cases) {
        CDLCellAccess cells(&link->Files());
        cells.Open(c.kind);
        int32_t v[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        cells.SeekCell(v[0], v[1], v[2], v[3]);
        EXPECT_EQ(std::vector<int32_t>(v, v + 4), std::vector<int32_t>(c.out, c.out + 4));
        int32_t g[4];
        // `GetCursor` reports the same clamped position that `SeekCell` wrote back into its
        // arguments.
        cells.GetCursor(g[0], g[1], g[2], g[3]);
        EXPECT_EQ(std::vector<int32_t>(g, g + 4), std::vector<int32_t>(c.out, c.out + 4));
    }

    // The cursor is kept in Init.ini; one that does not fit the layout opens at the first cell.
    CDLCellAccess cells(&link->Files());
    cells.Open(MeasuringFamily::Corrosion);
    int32_t a = 12, b = 34, c = 0, d = 0;
    cells.SeekCell(a, b, c, d);
    EXPECT_EQ(cells.SaveCursor(), 1);
    const std::vector<uint8_t> init = File("Init.ini");
    ASSERT_EQ(init.size(), 20u);
    // Bytes 2 to 17 of Init.ini hold 16-bit little-endian axis values: the thickness cursor in
    // bytes 2 to 9, the corrosion cursor in bytes 10 to 17, so the saved (12, 34) lands at bytes
    // 10 and 12.
    EXPECT_EQ(std::vector<uint8_t>(init.begin() + 2, init.begin() + 18),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 34, 0, 0, 0, 0, 0}));
    CDLCellAccess reopened(&link->Files());
    reopened.Open(MeasuringFamily::Corrosion);
    reopened.GetCursor(a, b, c, d);
    EXPECT_EQ(std::vector<int32_t>({a, b}), std::vector<int32_t>({12, 34}));
    // The first axis of layout 2 reports 3 digits, while an axis the layout does not use, and
    // index 4 (past the four axes), report 0.
    EXPECT_EQ(reopened.GetAxisDigits(0), 3);
    EXPECT_EQ(reopened.GetAxisDigits(2), 0);
    EXPECT_EQ(reopened.GetAxisDigits(4), 0);

    std::vector<uint8_t> stored = init;
    // 0x0FA0 is 4,000, one past thickness layout 1's last cell, so the stored cursor is rejected
    // and the cursor opens at cell 0.
    stored[2] = 0xA0, stored[3] = 0x0F; // 4000
    Put("Init.ini", stored);
    CDLCellAccess thickness(&link->Files());
    thickness.Open(MeasuringFamily::Thickness);
    thickness.GetCursor(a, b, c, d);
    EXPECT_EQ(a, 0);
}

TEST_F(DataLoggerTest, WriteRecordOfAnotherSizeSendsNothing)
{
    Format(MeasuringFamily::Thickness, 1);
    CDLCellAccess cells(&link->Files());
    cells.Open(MeasuringFamily::Thickness);
    const std::vector<uint8_t> r = Record(3);
    log.clear();
    // A record one byte short of the record size is refused before any request is sent.
    EXPECT_EQ(cells.WriteRecord(r.data(), 1555), 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(DataLoggerTest, FilesThatCannotBeALoggerAreRefused)
{
    const std::vector<uint8_t> record = Record(5);
    auto index = [](uint8_t layout, size_t size) {
        std::vector<uint8_t> v(size, 0);
        v[0] = layout;
        return v;
    };
    // Index files that are no index: the cursor does not open and no cell operation runs.
    for (const std::vector<uint8_t>& bad :
         {index(0, 16001), index(5, 16001), index(1, 16000), index(2, 16001), std::vector<uint8_t>{}}) {
        Put("ThIndex.DL", bad);
        Put("ThData.dl", {1, 0});
        CDLCellAccess cells(&link->Files());
        cells.Open(MeasuringFamily::Thickness);
        EXPECT_FALSE(cells.IsOpen());
        int32_t a = 1, b = 0, c = 0, d = 0;
        EXPECT_EQ(cells.SeekCell(a, b, c, d), 0);
        EXPECT_EQ(cells.WriteRecord(record.data(), 1556), 0);
        EXPECT_EQ(cells.SaveCursor(), 0);
        // The data file still has only its 2-byte header: nothing was appended.
        EXPECT_EQ(File("ThData.dl").size(), 2u);
    }

    // Entries that point nowhere: negative, into the header, past the end. The cell reads as empty,
    // and a write appends and points the entry at the new record.
    for (int32_t entry : {-1556, 1, 2, 100000}) {
        SCOPED_TRACE(entry);
        Format(MeasuringFamily::Thickness, 1);
        std::vector<uint8_t> idx = File("ThIndex.DL");
        // Cell 0's entry is replaced with the raw little-endian test value; 2 is also pointing
        // nowhere here, because a freshly formatted data file ends at offset 2.
        const auto e = uint32_t(entry);
        idx[1] = uint8_t(e), idx[2] = uint8_t(e >> 8), idx[3] = uint8_t(e >> 16), idx[4] = uint8_t(e >> 24);
        Put("ThIndex.DL", idx);
        CDLCellAccess cells(&link->Files());
        cells.Open(MeasuringFamily::Thickness);
        int32_t a = 0, b = 0, c = 0, d = 0;
        EXPECT_EQ(cells.SeekCell(a, b, c, d), 0);
        std::vector<uint8_t> out;
        EXPECT_EQ(cells.ReadRecord(out), 0);
        EXPECT_EQ(cells.WriteRecord(record.data(), 1556), 1);
        // The appended record lands at offset 2, the end of the header-only data file, and cell
        // 0's entry is rewritten to point there.
        EXPECT_EQ(IndexEntry("ThIndex.DL", 0), 2);
    }

    // A data file without its header takes no record.
    Format(MeasuringFamily::Thickness, 1);
    Put("ThData.dl", {1});
    CDLCellAccess cells(&link->Files());
    cells.Open(MeasuringFamily::Thickness);
    // A one-byte data file lacks the 2-byte header, so the write is refused, and both the data
    // file and cell 0's entry stay unchanged.
    EXPECT_EQ(cells.WriteRecord(record.data(), 1556), 0);
    EXPECT_EQ(File("ThData.dl").size(), 1u);
    EXPECT_EQ(IndexEntry("ThIndex.DL", 0), 0);
}

// One fault in a cell's write is tried once more and arrives, and the data file holds no byte
// that no cell points at; a fault that comes at every try fails the write, says why (a refused copy:
// the instrument is full), and leaves both files as they were.
TEST_F(DataLoggerTest, ACellWriteIsTriedOnceMoreAndOneThatFailsLeavesNoStrayBytes)
{
    const std::vector<uint8_t> first = Record(8), other = Record(77);
    // The fixture's `Fault` fires once (count 1); a count of 0 makes the fault fire on every try,
    // which defeats the single retry.
    const auto everyTime = [](torvo::sim::SimFault f) {
        f.count = 0;
        return f;
    };
    struct Case {
        const char* what;
        torvo::sim::SimFault fault;
        bool replace; // the cell holds a record already
        WriteFailure why;
    };
    const Case cases[] = {
        {"scratch copy's chunk refused", Fault(SimFaultKind::FailChunk, -1, -1, 2), false,
         WriteFailure::None},
        {"record's copy unanswered", Fault(SimFaultKind::NoReply, 0xA0, 0xB7), false, WriteFailure::None},
        {"index patch unanswered", Fault(SimFaultKind::NoReply, 0xA0, 0xB7, 1, 1), false, WriteFailure::None},
        {"scratch copy's create unanswered", Fault(SimFaultKind::NoReply, 0xA0, 0xA2), false,
         WriteFailure::None},
        {"record's copy a byte short", Fault(SimFaultKind::ShortReply, 0xA0, 0xB7), true, WriteFailure::None},
        {"scratch copy refused every time", everyTime(Fault(SimFaultKind::FailChunk, -1, -1, 2)), false,
         WriteFailure::StorageFull},
        {"scratch copy refused every time, in place", everyTime(Fault(SimFaultKind::FailChunk, -1, -1, 2)),
         true, WriteFailure::StorageFull},
        {"scratch create unanswered every time", everyTime(Fault(SimFaultKind::NoReply, 0xA0, 0xA2)), false,
         WriteFailure::NoAnswer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh instrument, so neither files nor faults from an earlier case
        // remain.
        Start();
        Format(MeasuringFamily::Thickness, 1);
        CDLCellAccess cells(&link->Files());
        cells.Open(MeasuringFamily::Thickness);
        if (c.replace) {
            ASSERT_EQ(cells.WriteRecord(first.data(), 1556), 1);
        }
        // These snapshots are what a failed write must leave behind, byte for byte.
        const std::vector<uint8_t> index = File("ThIndex.DL"), data = File("ThData.dl");
        sim->AddFault(c.fault);
        const int written = cells.WriteRecord(other.data(), 1556);
        // If the fault never fired, the case would pass without testing the retry at all.
        EXPECT_GT(sim->Settings().faults.at(0).hits, 0u) << "the fault never came";
        EXPECT_EQ(cells.LastWriteFailure(), c.why);
        int32_t a, b, cc, d;
        if (c.why == WriteFailure::None) {
            EXPECT_EQ(written, 1);
            EXPECT_EQ(cells.GetCursor(a, b, cc, d), 1);
            EXPECT_EQ(IndexEntry("ThIndex.DL", 0), 2);
            std::vector<uint8_t> expected{1, 0};
            expected.insert(expected.end(), other.begin(), other.end());
            // Even after a failed first try, the data file is the header plus exactly one record;
            // in the replace case the new record overwrote the old one in place.
            EXPECT_EQ(File("ThData.dl"), expected);
        } else {
            EXPECT_EQ(written, 0);
            // `GetCursor`'s result follows whether the cell under the cursor holds a record, so
            // only the replace cases still report one after a failed write.
            EXPECT_EQ(cells.GetCursor(a, b, cc, d), c.replace ? 1 : 0);
            EXPECT_EQ(File("ThIndex.DL"), index);
            EXPECT_EQ(File("ThData.dl"), data);
        }
    }
}

TEST_F(DataLoggerTest, ACopyWhoseReplyIsCutShortEveryTimeIsNoFullInstrument)
{
    // A reply cut to one byte has the form of a refusal, but the copy reached the file: the
    // instrument has room, and the look at the store's journal finds both copies arrived.
    Start();
    Format(MeasuringFamily::Thickness, 1);
    CDLCellAccess cells(&link->Files());
    cells.Open(MeasuringFamily::Thickness);
    // Every copy reply is cut short, yet the write must succeed and report no failure, because the
    // copies reached the file.
    torvo::sim::SimFault shortEveryTime = Fault(SimFaultKind::ShortReply, 0xA0, 0xB7);
    shortEveryTime.count = 0;
    sim->AddFault(shortEveryTime);
    const std::vector<uint8_t> record = Record(5);
    EXPECT_EQ(cells.WriteRecord(record.data(), 1556), 1);
    EXPECT_EQ(cells.LastWriteFailure(), WriteFailure::None);
    EXPECT_EQ(IndexEntry("ThIndex.DL", 0), 2);
    EXPECT_EQ(File("ThData.dl").size(), 2u + 1556u);
}

TEST_F(DataLoggerTest, DownloadCopiesBothFilesWithProgress)
{
    Format(MeasuringFamily::Thickness, 1);
    CDLCellAccess cells(&link->Files());
    cells.Open(MeasuringFamily::Thickness);
    const std::vector<uint8_t> record = Record(4);
    ASSERT_EQ(cells.WriteRecord(record.data(), 1556), 1);

    const std::filesystem::path folder = dir / "pc";
    std::filesystem::create_directories(folder);
    RecordingWindow w;
    std::vector<size_t> pumpedAt;
    // Each pump records how many messages had been posted so far.
    PumpRecorder pumps(*link, [&] { pumpedAt.push_back(w.posted.size()); });
    ASSERT_EQ(link->Loggers().DownloadDataLogger(MeasuringFamily::Thickness, folder.string(),
                                                 torvo::PostTransferMessages(&w)),
              1);
    EXPECT_EQ(ReadPcFile(folder / "ThIndex.DL"), File("ThIndex.DL"));
    EXPECT_EQ(ReadPcFile(folder / "ThData.dl"), File("ThData.dl"));
    // 17,559 bytes in 353 chunks, step 3: 117 reports, rising to 100.
    const auto progress = w.Of(WM_TRANSFER_PROGRESS);
    // The index (16,001 bytes) and data file (2 + 1,556 bytes) total 17,559 bytes; at 50 bytes a
    // chunk that is 321 + 32 = 353 chunks and floor(353 / 3) = 117 reports; pumps at chunks 1, 4
    // ..., 352 make 118.
    EXPECT_EQ(progress.size(), 117u);
    EXPECT_EQ(pumpedAt.size(), 118u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end(),
                               [](const auto& x, const auto& y) { return x.wParam < y.wParam; }));
    EXPECT_EQ(progress.back().wParam, 100u);
    // A successful download posts no done message.
    EXPECT_TRUE(w.Of(WM_TRANSFER_DONE).empty());
}

TEST_F(DataLoggerTest, DownloadFailsOnMissingBrokenOrFailingFiles)
{
    const std::filesystem::path folder = dir / "pc";
    std::filesystem::create_directories(folder);
    RecordingWindow w;
    // With no corrosion index on the instrument, the download fails.
    sim->Files().Remove("CorIndex.dl");
    EXPECT_EQ(link->Loggers().DownloadDataLogger(MeasuringFamily::Corrosion, folder.string(),
                                                 torvo::PostTransferMessages(&w)),
              0); // no corrosion logger

    Format(MeasuringFamily::Corrosion, 1);
    // The failing chunk makes the first download fail; the fault fires only once, so the next
    // download succeeds, and a folder given with a trailing slash is accepted.
    sim->AddFault(Fault(SimFaultKind::FailChunk, 0xA0, -1, 40));
    EXPECT_EQ(link->Loggers().DownloadDataLogger(MeasuringFamily::Corrosion, folder.string(),
                                                 torvo::PostTransferMessages(&w)),
              0);
    EXPECT_EQ(link->Loggers().DownloadDataLogger(MeasuringFamily::Corrosion, folder.string() + "/",
                                                 torvo::PostTransferMessages(&w)),
              1);

    // 1,000 bytes is not the index size of any layout.
    Put("CorIndex.dl", std::vector<uint8_t>(1000, 1)); // no index size of any layout
    EXPECT_EQ(link->Loggers().DownloadDataLogger(MeasuringFamily::Corrosion, folder.string(),
                                                 torvo::PostTransferMessages(&w)),
              0);
    // 160,001 bytes is the layout-2 index size, 1 + 4 × 200 × 200, but its layout byte says 1, so
    // the index is refused.
    std::vector<uint8_t> wrongLayout(160001, 0);
    wrongLayout[0] = 1; // a layout-2 size with a layout-1 byte
    Put("CorIndex.dl", wrongLayout);
    EXPECT_EQ(link->Loggers().DownloadDataLogger(MeasuringFamily::Corrosion, folder.string(),
                                                 torvo::PostTransferMessages(&w)),
              0);
    // A destination folder that does not exist fails the download.
    EXPECT_EQ(link->Loggers().DownloadDataLogger(MeasuringFamily::Corrosion,
                                                 (dir / "missing" / "folder").string(),
                                                 torvo::PostTransferMessages(&w)),
              0);
}

} // namespace
