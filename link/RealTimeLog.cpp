#include "link/RealTimeLog.h"

#include "link/InstrumentFileService.h"
#include "link/LogIniFile.h"
#include "platform/LittleEndian.h"

#include <algorithm>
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

// Appends "%4.2f" of the reading, or "No Signal". Built by hand: the download formats two readings
// per sample, and this is most of its work.
void AppendReading(std::string& out, float reading)
{
    if (reading == 0.0f) {
        out += "No Signal";
        return;
    }
    const double value = reading;
    if (std::isnan(value)) {
        out += " nan"; // "%4.2f" pads to four characters; these are the only shorter ones
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : " inf";
        return;
    }
    char buf[64];
    char* end = buf;
    if (std::fabs(value) < 1e15) {
        // A float times 100 is exact in a double (24 + 7 bits), so rounding it rounds the exact
        // value; no locale changes the point.
        const auto n = static_cast<uint64_t>(std::round(std::fabs(value) * 100.0));
        if (value < 0 && n != 0)
            *end++ = '-';
        end = std::to_chars(end, buf + sizeof buf, n / 100).ptr;
        *end++ = '.';
        *end++ = static_cast<char>('0' + n % 100 / 10);
        *end++ = static_cast<char>('0' + n % 10);
    } else {
        // Floats this large are whole numbers, which are written exactly.
        end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 0).ptr;
        for (const char c : {'.', '0', '0'})
            *end++ = c;
    }
    out.append(buf, end);
}

void AppendCsvLine(std::string& out, const RTLogSample& sample)
{
    char number[16];
    out.append(number, std::to_chars(number, number + sizeof number, sample.number).ptr);
    out += ',';
    AppendReading(out, sample.first);
    out += ',';
    AppendReading(out, sample.second);
    out += "\r\n";
}

} // namespace

std::string FormatReading(float reading)
{
    std::string text;
    AppendReading(text, reading);
    return text;
}

std::string CsvLine(const RTLogSample& sample)
{
    std::string line;
    AppendCsvLine(line, sample);
    return line;
}

void AppendCsvLines(const uint8_t* bytes, size_t size, std::string& out)
{
    // Most lines are "n,dd.dd,dd.dd\r\n" or a little longer.
    out.reserve(out.size() + size / kSampleSize * 24);
    for (size_t at = 0; at + kSampleSize <= size; at += kSampleSize)
        AppendCsvLine(out, DecodeSample(bytes + at));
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
    if (files.ReplaceInstrumentFile(kSwitchFile, sw, 2) != 1)
        return 0;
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
    if (WriteLogTable(files, false) != 1)
        return 0;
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
