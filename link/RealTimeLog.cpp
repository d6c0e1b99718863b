#include "link/RealTimeLog.h"

#include "link/InstrumentFileService.h"
#include "link/LogIniFile.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace
{

bool ValidNumber(int number)
{
    return number >= 1 && number <= RealTimeLog::kMaxLogs;
}

// The switch file is [index 0/1, unconfirmed 0/1]; anything else cannot be ours.
bool ValidSwitch(const std::vector<uint8_t>& bytes)
{
    return bytes.size() == 2 && bytes[0] <= 1 && bytes[1] <= 1;
}

// Log.ini shows an armed or running log only as [1, 1..30].
bool ShowsArmedLog(const std::vector<uint8_t>& bytes)
{
    return bytes.size() == 2 && bytes[0] == 1 && ValidNumber(bytes[1]);
}

} // namespace

namespace RealTimeLog
{

std::string TableFileName(int index)
{
    return "RTLOGS" + std::to_string(index == 1 ? 1 : 0) + ".TBL";
}

std::string SampleFileName(int number)
{
    char name[16];
    std::snprintf(name, sizeof name, "RTLOG%02d.dat", std::clamp(number, 0, 99));
    return name;
}

void EncodeEntry(const RTLogEntry& entry, uint8_t* out)
{
    std::memset(out, 0, kEntrySize);
    out[0] = entry.number;
    le::WriteU32(out + 1, entry.uniqueId);
    const size_t units = std::min(entry.description.size(), kMaxDescription);
    for (size_t i = 0; i < units; ++i)
        le::WriteU16(out + 5 + 2 * i, entry.description[i]);
    const auto time = static_cast<uint64_t>(entry.startTime);
    le::WriteU32(out + 207, static_cast<uint32_t>(time));
    le::WriteU32(out + 211, static_cast<uint32_t>(time >> 32));
}

RTLogEntry DecodeEntry(const uint8_t* in)
{
    RTLogEntry entry;
    entry.number = in[0];
    entry.uniqueId = le::ReadU32(in + 1);
    for (size_t i = 0; i < kMaxDescription; ++i) {
        const auto unit = static_cast<char16_t>(le::ReadU16(in + 5 + 2 * i));
        if (unit == 0)
            break;
        entry.description.push_back(unit);
    }
    entry.startTime = static_cast<int64_t>(static_cast<uint64_t>(le::ReadU32(in + 207)) |
                                           (static_cast<uint64_t>(le::ReadU32(in + 211)) << 32));
    return entry;
}

std::optional<std::vector<RTLogEntry>> ParseTable(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty() || bytes[0] > kMaxLogs || bytes.size() != 1 + kEntrySize * bytes[0])
        return std::nullopt;
    std::vector<RTLogEntry> entries;
    bool used[kMaxLogs + 1] = {};
    for (size_t i = 0; i < bytes[0]; ++i) {
        RTLogEntry e = DecodeEntry(bytes.data() + 1 + kEntrySize * i);
        if (!ValidNumber(e.number) || used[e.number])
            return std::nullopt;
        used[e.number] = true;
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<uint8_t> BuildTable(const std::vector<RTLogEntry>& slots)
{
    std::vector<uint8_t> bytes(1, 0);
    for (const RTLogEntry& e : slots) {
        if (e.number == 0)
            continue;
        const size_t at = bytes.size();
        bytes.resize(at + kEntrySize);
        EncodeEntry(e, bytes.data() + at);
        ++bytes[0];
    }
    return bytes;
}

RTLogSample DecodeSample(const uint8_t* in)
{
    RTLogSample s;
    s.number = le::ReadI32(in);
    s.first = le::ReadF32(in + 4);
    s.second = le::ReadF32(in + 8);
    return s;
}

namespace
{

// The longest reading: a sign, the largest float's 39 digits and ".00".
constexpr size_t kMaxReading = 1 + 39 + 3;

template <size_t N> char* Put(char* at, const char (&text)[N])
{
    std::memcpy(at, text, N - 1);
    return at + N - 1;
}

// "00" to "99", two characters each.
constexpr auto kPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[size_t(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[size_t(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The helpers of a line are inlined into it: a call costs as much as the digits it writes.
#define TORVO_INLINE [[gnu::always_inline]] inline

TORVO_INLINE char* PutPair(char* at, uint32_t twoDigits)
{
    std::memcpy(at, &kPairs[2 * twoDigits], 2);
    return at + 2;
}

// Exactly four digits of `v` < 10000, leading zeros included.
TORVO_INLINE char* PutFour(char* at, uint32_t v)
{
    const uint32_t high = v / 100;
    PutPair(at, high);
    return PutPair(at + 2, v - high * 100);
}

// The one to four digits of `v` < 10000.
TORVO_INLINE char* PutUpToFour(char* at, uint32_t v)
{
    if (v < 100) {
        if (v >= 10)
            return PutPair(at, v);
        *at = static_cast<char>('0' + v);
        return at + 1;
    }
    const uint32_t high = v / 100;
    if (high >= 10)
        at = PutPair(at, high);
    else
        *at++ = static_cast<char>('0' + high);
    return PutPair(at, v - high * 100);
}

// The decimal digits of `v`, in groups of four without a loop: the sample numbers run to six
// digits and are a good part of a line's work.
TORVO_INLINE char* PutUnsigned(char* at, uint32_t v)
{
    if (v < 10000)
        return PutUpToFour(at, v);
    if (v < 100000000) {
        const uint32_t high = v / 10000;
        return PutFour(PutUpToFour(at, high), v - high * 10000);
    }
    const uint32_t top = v / 100000000;
    const uint32_t rest = v - top * 100000000;
    const uint32_t middle = rest / 10000;
    return PutFour(PutFour(PutUpToFour(at, top), middle), rest - middle * 10000);
}

// The readings that are not a plain number below 20 million: "No Signal" for 0.0, larger numbers,
// NaN and infinities.
[[gnu::noinline]] char* WriteOtherReading(char* at, float reading)
{
    if (reading == 0.0f)
        return Put(at, "No Signal");
    const double value = reading;
    if (std::isnan(value))
        return Put(at, " nan"); // "%4.2f" pads to four characters; these are the only shorter ones
    if (std::isinf(value))
        return value < 0 ? Put(at, "-inf") : Put(at, " inf");
    const double magnitude = std::fabs(value);
    if (magnitude < 1e15) {
        // As below, in 64 bits.
        const double hundredths = magnitude * 100.0;
        auto n = static_cast<uint64_t>(hundredths);
        if (hundredths - static_cast<double>(n) >= 0.5)
            ++n;
        if (value < 0)
            *at++ = '-';
        at = std::to_chars(at, at + 20, n / 100).ptr;
        *at++ = '.';
        return PutPair(at, static_cast<uint32_t>(n % 100));
    }
    // Floats this large are whole numbers, which are written exactly.
    at = std::to_chars(at, at + kMaxReading, value, std::chars_format::fixed, 0).ptr;
    return Put(at, ".00");
}

// The bits of 2e7f, below which a reading is written here, not by WriteOtherReading.
constexpr uint32_t kPlainLimitBits = 0x4b989680;
static_assert(std::bit_cast<uint32_t>(2e7f) == kPlainLimitBits);

// Writes "%4.2f" of the reading with these bits, or "No Signal", at `at`; returns the end. Written
// by hand into the line: the download formats two readings per sample, and this is most of its work.
TORVO_INLINE char* WriteReading(char* at, uint32_t bits)
{
    // One unsigned compare sends zeros of either sign (wrapping below 1), NaN, infinities and
    // magnitudes from 20 million elsewhere.
    const uint32_t magnitudeBits = bits & 0x7fffffffu;
    if (magnitudeBits - 1 >= kPlainLimitBits - 1)
        return WriteOtherReading(at, std::bit_cast<float>(bits));
    // A float times 100 is exact in a double (24 + 7 bits), and so are its whole part and the rest:
    // the rounding is of the exact value, halves away from zero. Below 20 million the hundredths fit
    // in 31 bits. No locale changes the point.
    const double hundredths = static_cast<double>(std::bit_cast<float>(magnitudeBits)) * 100.0;
    const auto whole = static_cast<int32_t>(hundredths);
    const auto n = static_cast<uint32_t>(whole) + (hundredths - whole >= 0.5 ? 1u : 0u);
    if (bits != magnitudeBits && n != 0)
        *at++ = '-';
    const uint32_t units = n / 100;
    at = PutUnsigned(at, units);
    *at = '.';
    return PutPair(at + 1, n - units * 100);
}

TORVO_INLINE char* WriteNumber(char* at, uint32_t number)
{
    if (number >> 31) {
        *at++ = '-';
        return PutUnsigned(at, 0u - number);
    }
    return PutUnsigned(at, number);
}

// The line of the 12-byte record at `in`.
TORVO_INLINE char* WriteCsvLine(char* at, const uint8_t* in)
{
    at = WriteNumber(at, le::ReadU32(in));
    *at++ = ',';
    at = WriteReading(at, le::ReadU32(in + 4));
    *at++ = ',';
    at = WriteReading(at, le::ReadU32(in + 8));
    return Put(at, "\r\n");
}

// The text of the last field written in a column, kept when it is at most 8 characters long (as
// numbers below 100 million and readings below 100,000 are): a log's sample numbers count up one
// by one and its readings often hold from one sample to the next, and copying the text is cheaper
// than writing it again. Writes 8 bytes at `at` wherever the text is shorter; a line has room.
struct RecentField {
    uint32_t key;
    uint32_t length;
    char text[8];

    TORVO_INLINE char* Copy(char* at) const
    {
        std::memcpy(at, text, sizeof text);
        return at + length;
    }
    // Keeps the field `key` just written from `from` to `to`, when it fits.
    TORVO_INLINE void Keep(uint32_t written, const char* from, const char* to)
    {
        if (to - from > static_cast<ptrdiff_t>(sizeof text))
            return; // the text kept still belongs to its own key
        key = written;
        length = static_cast<uint32_t>(to - from);
        std::memcpy(text, from, sizeof text);
    }
};

// ",reading", from `recent` when it holds these bits.
TORVO_INLINE char* WriteRecentReading(char* at, uint32_t bits, RecentField& recent)
{
    *at++ = ',';
    if (bits == recent.key)
        return recent.Copy(at);
    char* const start = at;
    at = WriteReading(at, bits);
    recent.Keep(bits, start, at);
    return at;
}

#undef TORVO_INLINE

} // namespace

std::string FormatReading(float reading)
{
    char text[kMaxReading];
    return std::string(text, WriteReading(text, std::bit_cast<uint32_t>(reading)));
}

std::string CsvLine(const RTLogSample& sample)
{
    uint8_t record[kSampleSize];
    le::WriteU32(record, static_cast<uint32_t>(sample.number));
    le::WriteU32(record + 4, std::bit_cast<uint32_t>(sample.first));
    le::WriteU32(record + 8, std::bit_cast<uint32_t>(sample.second));
    char line[kMaxCsvLine];
    return std::string(line, WriteCsvLine(line, record));
}

size_t WriteCsvLines(const uint8_t* bytes, size_t size, char* out)
{
    // Each starts with a key and its true text: sample number 0, and a NaN reading.
    RecentField number{0, 1, {'0'}};
    RecentField first{0x7fc00000, 4, {' ', 'n', 'a', 'n'}};
    RecentField second = first;
    char* at = out;
    const uint8_t* const end = bytes + size / kSampleSize * kSampleSize;
    for (; bytes != end; bytes += kSampleSize) {
        const uint32_t n = le::ReadU32(bytes);
        // The next number of the one kept, unless its last digit carries (or it is negative).
        if (n == number.key + 1 && number.text[number.length - 1] != '9' && !(n >> 31)) {
            ++number.text[number.length - 1];
            number.key = n;
            at = number.Copy(at);
        } else {
            char* const start = at;
            at = WriteNumber(at, n);
            if (!(n >> 31))
                number.Keep(n, start, at);
        }
        at = WriteRecentReading(at, le::ReadU32(bytes + 4), first);
        at = WriteRecentReading(at, le::ReadU32(bytes + 8), second);
        at = Put(at, "\r\n");
    }
    return static_cast<size_t>(at - out);
}

void AppendCsvLines(const uint8_t* bytes, size_t size, std::string& out)
{
    const size_t start = out.size();
    out.resize(start + size / kSampleSize * kMaxCsvLine);
    out.resize(start + WriteCsvLines(bytes, size, out.data() + start));
}

uint32_t NewUniqueId()
{
    // Seeded once for the process, so that ids drawn one after the other differ.
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<uint32_t> pick(1, UINT32_MAX);
    return pick(generator);
}

} // namespace RealTimeLog

int RTLogTable::ReadLogTable(InstrumentFileService& files)
{
    using namespace RealTimeLog;
    std::vector<uint8_t> bytes;
    const int32_t switchSize = files.ReadInstrumentFileStrict(kSwitchFile, bytes);
    if (switchSize < 0)
        return kLinkLost;
    // A switch file that cannot be ours reads as absent.
    int index = 0;
    if (switchSize > 0 && ValidSwitch(bytes)) {
        index = bytes[0];
        if (bytes[1] == 1) {
            // An unconfirmed switch stands only while the instrument is armed or recording.
            std::vector<uint8_t> arm;
            const int32_t armSize = files.ReadInstrumentFileStrict(kArmFile, arm);
            if (armSize < 0)
                return kLinkLost;
            if (armSize > 0 && !ShowsArmedLog(arm))
                index = 1 - index;
        }
    }

    std::optional<std::vector<RTLogEntry>> entries;
    bool corrupt = false;
    for (int attempt = 0; attempt < 2 && !entries; ++attempt) {
        const int candidate = attempt == 0 ? index : 1 - index;
        const int32_t size = files.ReadInstrumentFileStrict(TableFileName(candidate), bytes);
        if (size < 0)
            return kLinkLost;
        if (size == 0)
            continue;
        entries = ParseTable(bytes);
        if (entries)
            index = candidate;
        else
            corrupt = true;
    }
    if (!entries)
        return corrupt ? kCorrupt : kNoTable;

    std::vector<RTLogEntry> slots = std::move(*entries);
    for (RTLogEntry& e : slots) {
        std::vector<std::string> names;
        if (files.ListInstrumentFiles(names, SampleFileName(e.number)) < 0)
            return kLinkLost;
        if (names.empty())
            e = RTLogEntry{}; // its samples are gone
    }
    m_slots = std::move(slots);
    m_current = index;
    return kRead;
}

int RTLogTable::WriteLogTable(InstrumentFileService& files, bool unconfirmed)
{
    using namespace RealTimeLog;
    const int next = 1 - m_current;
    // The new table goes out before the switch names it, so the switch never points at a table
    // that is not (yet) there.
    const std::vector<uint8_t> table = BuildTable(m_slots);
    if (files.ReplaceInstrumentFile(TableFileName(next), table.data(), int32_t(table.size())) != 1)
        return 0;
    const uint8_t sw[2] = {static_cast<uint8_t>(next), static_cast<uint8_t>(unconfirmed ? 1 : 0)};
    if (files.ReplaceInstrumentFile(kSwitchFile, sw, 2) != 1) {
        // A decided switch names the new table once the instrument answers again: it is current.
        if (files.LastWriteFailure() != WriteFailure::Decided)
            return 0;
        m_current = next;
        return 2;
    }
    m_current = next;
    return 1;
}

int RTLogTable::CreateEmptyLogTable(InstrumentFileService& files)
{
    m_slots.clear();
    const uint8_t empty = 0;
    return files.ReplaceInstrumentFile(RealTimeLog::TableFileName(m_current), &empty, 1) == 1 ? 1 : 0;
}

int RTLogTable::StartLogging(InstrumentFileService& files, int number)
{
    if (!ValidNumber(number))
        return 0;
    return LogIniFile::Write(files, 1, static_cast<uint8_t>(number));
}

int RTLogTable::DeleteLogData(InstrumentFileService& files, int number)
{
    if (const int written = WriteLogTable(files, false); written != 1)
        return written;
    files.DeleteInstrumentFile(RealTimeLog::SampleFileName(number));
    return 1;
}

int RTLogTable::LogCount() const
{
    return int(
        std::count_if(m_slots.begin(), m_slots.end(), [](const RTLogEntry& e) { return e.number != 0; }));
}

std::vector<int> RTLogTable::SlotsByStartTime() const
{
    std::vector<int> order;
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].number != 0)
            order.push_back(int(i));
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return m_slots[size_t(a)].startTime < m_slots[size_t(b)].startTime;
    });
    return order;
}

int RTLogTable::NextFreeNumber() const
{
    bool used[RealTimeLog::kMaxLogs + 1] = {};
    for (const RTLogEntry& e : m_slots)
        if (ValidNumber(e.number))
            used[e.number] = true;
    for (int n = 1; n <= RealTimeLog::kMaxLogs; ++n)
        if (!used[n])
            return n;
    return 0;
}

int RTLogTable::AddLog(const std::u16string& description, uint32_t uniqueId, int64_t startTime)
{
    const int number = NextFreeNumber();
    if (number == 0)
        return -1;
    RTLogEntry e;
    e.number = static_cast<uint8_t>(number);
    e.uniqueId = uniqueId;
    e.description = description.substr(0, RealTimeLog::kMaxDescription);
    e.startTime = startTime;
    auto free =
        std::find_if(m_slots.begin(), m_slots.end(), [](const RTLogEntry& s) { return s.number == 0; });
    if (free == m_slots.end())
        free = m_slots.insert(m_slots.end(), RTLogEntry{});
    *free = std::move(e);
    return int(free - m_slots.begin());
}

void RTLogTable::RestartLog(int slot, uint32_t uniqueId, int64_t startTime)
{
    if (slot < 0 || size_t(slot) >= m_slots.size())
        return;
    m_slots[size_t(slot)].uniqueId = uniqueId;
    m_slots[size_t(slot)].startTime = startTime;
}

void RTLogTable::ClearSlot(int slot)
{
    if (slot >= 0 && size_t(slot) < m_slots.size())
        m_slots[size_t(slot)] = RTLogEntry{};
}
