#pragma once
// The instrument's real-time logs: the table of logs kept in two alternating table files, the
// switch file that names the current one, the sample files, and their conversion to CSV lines.
// Everything reaches the instrument through the link's whole-file, delete and listing operations.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class InstrumentFileService;

namespace RealTimeLog
{
constexpr int kMaxLogs = 30;
constexpr size_t kEntrySize = 215;
constexpr size_t kSampleSize = 12;
constexpr size_t kDescriptionUnits = 101; // 100 characters and the terminating zero
constexpr size_t kMaxDescription = 100;
constexpr const char* kSwitchFile = "RTL.TMP";
// The logger page reads the arming file under this spelling; names match without regard to case.
constexpr const char* kArmFile = "LOG.INI";

// "RTLOGS0.TBL" / "RTLOGS1.TBL".
std::string TableFileName(int index);
// "RTLOG01.dat" .. "RTLOG30.dat".
std::string SampleFileName(int number);
} // namespace RealTimeLog

// One log of the table. A number of 0 marks a free slot, which is never written.
struct RTLogEntry {
    uint8_t number = 0;
    uint32_t uniqueId = 0;
    std::u16string description; // at most 100 UTF-16 units
    int64_t startTime = 0;      // seconds since 1970-01-01 UTC
};

// One sample of a log file. A reading of exactly 0.0 means there was no signal.
struct RTLogSample {
    int32_t number = 0;
    float first = 0;
    float second = 0;
};

namespace RealTimeLog
{
// 215 bytes, little-endian: number, unique id, 101 UTF-16LE units, start time low and high words.
void EncodeEntry(const RTLogEntry& entry, uint8_t* out);
RTLogEntry DecodeEntry(const uint8_t* in);
// A table file's entries; nothing when its length disagrees with its count, the count exceeds 30,
// or an entry's number is outside 1..30 or repeats.
std::optional<std::vector<RTLogEntry>> ParseTable(const std::vector<uint8_t>& bytes);
// The count byte and every entry whose number is not 0, in order.
std::vector<uint8_t> BuildTable(const std::vector<RTLogEntry>& slots);

RTLogSample DecodeSample(const uint8_t* in);
// "%4.2f" of the reading with '.' as the decimal point whatever the locale, halves away from
// zero on the exact value; "No Signal" for 0.0.
std::string FormatReading(float reading);
// "number,first,second\r\n".
std::string CsvLine(const RTLogSample& sample);
// Appends the lines of the whole 12-byte records in `bytes` (a trailing partial record is dropped).
void AppendCsvLines(const uint8_t* bytes, size_t size, std::string& out);
// The longest line: an int32 number and two readings of the largest float magnitude, a sign each.
constexpr size_t kMaxCsvLine = 11 + 1 + 43 + 1 + 43 + 2;
// As AppendCsvLines, into `out`, which has room for kMaxCsvLine bytes per record; returns the bytes
// written.
size_t WriteCsvLines(const uint8_t* bytes, size_t size, char* out);

// A unique id for a new or restarted log: a nonzero random 32-bit number.
uint32_t NewUniqueId();
} // namespace RealTimeLog

// The page's in-memory copy of the instrument's log table and the operations that keep the
// instrument's files in step with it.
class RTLogTable
{
  public:
    enum ReadResult {
        kCorrupt = -2,  // a table file is there but cannot be a table; nothing was changed
        kLinkLost = -1, // the instrument did not answer
        kNoTable = 0,   // neither table file exists
        kRead = 1,
    };

    // Decides which table is current, reads it and drops the logs whose sample file is gone.
    int ReadLogTable(InstrumentFileService& files);
    // Writes the other table file, then points the switch file at it; the current index follows
    // only once both are on the instrument. 1 success, 0 failure (the switch names the old table),
    // 2 when the switch's write is decided: it names the new table once the instrument answers.
    int WriteLogTable(InstrumentFileService& files, bool unconfirmed);
    // A table with no entries under the current index. 1 success, 0 failure.
    int CreateEmptyLogTable(InstrumentFileService& files);
    // Arms log `number`: Log.ini = [1, number]. Non-zero when written.
    static int StartLogging(InstrumentFileService& files, int number);
    // Writes the table (still listing the log), then deletes the log's sample file. 0 when the
    // table could not be written, 2 when that is decided (WriteLogTable); the sample file is then
    // left alone.
    int DeleteLogData(InstrumentFileService& files, int number);

    const std::vector<RTLogEntry>& Slots() const { return m_slots; }
    int LogCount() const;
    int CurrentIndex() const { return m_current; }
    // Slot indices of the logs, oldest start first.
    std::vector<int> SlotsByStartTime() const;
    // The lowest log number no slot uses; 0 when all 30 are taken.
    int NextFreeNumber() const;
    // Fills a free slot with a new log; its slot index, or -1 when the table is full.
    int AddLog(const std::u16string& description, uint32_t uniqueId, int64_t startTime);
    // Gives the log in `slot` a new unique id and start time, keeping number and description.
    void RestartLog(int slot, uint32_t uniqueId, int64_t startTime);
    void ClearSlot(int slot);
    void Free() { m_slots.clear(); }

  private:
    std::vector<RTLogEntry> m_slots;
    int m_current = 0;
};
