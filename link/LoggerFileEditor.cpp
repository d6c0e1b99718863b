#include "link/LoggerFileEditor.h"

#include "link/Checksum.h"
#include "link/DataLoggerLayout.h"
#include "link/InstrumentNameCodec.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <iterator>

namespace
{
constexpr ReplyResult kFull = ReplyResult::Full;

// The journal of an append:
//   "TDLA", version 1, logger (its family number), then cell, the cell's index entry before, the
//   record's place, its size and its CRC-32, and a CRC-32 of everything before; all numbers 32-bit
//   little-endian.
constexpr uint8_t kAppendMagic[4] = {'T', 'D', 'L', 'A'};
constexpr uint8_t kAppendVersion = 1;
constexpr size_t kAppendJournalSize = 4 + 2 + 5 * 4 + 4;

bool IsLoggerFile(std::string_view name)
{
    for (const MeasuringFamily logger : {MeasuringFamily::Thickness, MeasuringFamily::Corrosion})
        if (InstrumentNameCodec::EqualsNoCaseAscii(name, DataLogger::IndexFileName(logger)) ||
            InstrumentNameCodec::EqualsNoCaseAscii(name, DataLogger::DataFileName(logger)))
            return true;
    return false;
}

int32_t EntryOffset(int32_t cell)
{
    return 1 + 4 * cell;
}
} // namespace

std::vector<uint8_t> LoggerFileEditor::EncodeAppend(const Append& append)
{
    std::vector<uint8_t> out(std::begin(kAppendMagic), std::end(kAppendMagic));
    out.push_back(kAppendVersion);
    out.push_back(uint8_t(FamilyNumber(append.logger)));
    for (const uint32_t v :
         {uint32_t(append.cell), uint32_t(append.oldEntry), uint32_t(append.at), append.size, append.crc})
        le::AppendU32(out, v);
    le::AppendU32(out, Crc32(out.data(), out.size()));
    return out;
}

std::optional<LoggerFileEditor::Append> LoggerFileEditor::DecodeAppend(const std::vector<uint8_t>& bytes,
                                                                       bool* misread)
{
    const bool sealed = bytes.size() == kAppendJournalSize &&
                        std::equal(std::begin(kAppendMagic), std::end(kAppendMagic), bytes.begin()) &&
                        bytes[4] == kAppendVersion &&
                        le::ReadU32(bytes.data() + 26) == Crc32(bytes.data(), 26);
    if (misread)
        *misread = !sealed && bytes.size() >= kAppendJournalSize;
    if (!sealed)
        return std::nullopt;
    Append a;
    const std::optional<MeasuringFamily> logger = FamilyFromNumber(bytes[5]);
    a.cell = le::ReadI32(bytes.data() + 6);
    a.oldEntry = le::ReadI32(bytes.data() + 10);
    a.at = le::ReadI32(bytes.data() + 14);
    a.size = le::ReadU32(bytes.data() + 18);
    a.crc = le::ReadU32(bytes.data() + 22);
    // Sealed, yet naming no append this link makes: none, and nothing to settle.
    if (!logger || !HasLogger(*logger) || a.cell < 0 || a.cell > (INT32_MAX - 1) / 4 ||
        a.at < DataLogger::kDataHeaderSize || a.size == 0 ||
        a.size > uint32_t(FileRequests::kMaxWholeFileSize) || int64_t(a.at) + a.size > INT32_MAX)
        return std::nullopt;
    a.logger = *logger;
    return a;
}

int32_t LoggerFileEditor::Open(std::string_view name)
{
    m_open = false;
    if (!m_journal.Settled(name) || !Settled(name) ||
        m_requests.Send(FileSubCommand::OpenUpdate, name, InstrumentPacket::kOpenReply) != ReplyResult::Full)
        return -1;
    const int32_t size = le::ReadI32(m_requests.Transport().Reply() + 2);
    if (size < 0) {
        m_requests.CloseFile();
        return -1;
    }
    m_open = true;
    m_size = size;
    return size;
}

int LoggerFileEditor::WriteAt(int32_t offset, const uint8_t* data, int32_t count)
{
    if (!m_open || offset < 0 || offset > m_size || count <= 0 || !data)
        return 0;
    if (m_requests.Seek(offset) != ReplyResult::Full)
        return 0;
    return m_requests.WriteChunks(data, count) ? 1 : 0;
}

int LoggerFileEditor::Close()
{
    m_open = false;
    return static_cast<int>(m_requests.CloseFile(true));
}

bool LoggerFileEditor::WriteScratch(const uint8_t* data, int32_t size)
{
    // The scratch file is the one file written without a journal: the instrument only copies
    // from it, so a cut write of it loses nothing but the copy that then fails. What it held is of
    // no use, so it is deleted unseen.
    return m_requests.WriteFresh(DataLogger::kStagingFile, data, size, FileRequests::kDeleteUnseen);
}

bool LoggerFileEditor::CopyRefused(std::string_view name, int32_t offset, int32_t size)
{
    // A refusal and a reply cut to one byte on the way look alike: only a copy whose end the file
    // does not reach was refused. One the file reaches is a fault of the transport.
    const InstrumentTransport& t = m_requests.Transport();
    if (t.ReplyLength() != 1 || t.Reply()[0] != static_cast<uint8_t>(InstrumentCommand::FileSystem))
        return false;
    const int32_t held = m_requests.StoredSize(name);
    return held >= 0 && int64_t(held) < int64_t(offset) + size;
}

int LoggerFileEditor::Patch(std::string_view name, int32_t offset, const uint8_t* data, int32_t size)
{
    m_patchRefused = false;
    if (!m_requests.Transport().IsOpen() || size < 0 || (size > 0 && !data) ||
        !FileRequests::NameFits(name, InstrumentPacket::kMaxPatchNameBytes))
        return 0;
    m_requests.QuietPulser();
    if (!WriteScratch(data, size)) {
        m_patchRefused = m_requests.LastChunkRefused();
        return 0;
    }
    if (!m_journal.Settled(name) || !Settled(name))
        return 0;
    const ReplyResult copied = m_requests.Patch(name, offset);
    if (copied == ReplyResult::Full)
        return 1;
    // A copy the file reaches, its reply cut short, is made again at the same place like any other.
    m_patchRefused = copied == ReplyResult::OtherLength && CopyRefused(name, offset, size);
    return 0;
}

bool LoggerFileEditor::Create(std::string_view name, const uint8_t* head, int32_t headSize, int64_t zeroBytes,
                              const std::function<void(int64_t)>& afterChunk, int64_t& zerosWritten)
{
    zerosWritten = 0;
    if (!m_journal.Settled(name) || !Settled(name) ||
        m_requests.Send(FileSubCommand::Create, name, InstrumentPacket::kCreateReply) != ReplyResult::Full)
        return false;
    static const uint8_t zeros[InstrumentPacket::kChunk] = {};
    bool ok = m_requests.WriteChunks(head, headSize);
    while (ok && zerosWritten < zeroBytes) {
        if (!m_requests.WriteChunks(zeros, InstrumentPacket::kChunk)) {
            ok = false;
            break;
        }
        zerosWritten += InstrumentPacket::kChunk;
        if (afterChunk)
            afterChunk(zerosWritten);
    }
    const bool closed = m_requests.CloseFile() == ReplyResult::Full;
    return ok && closed && zerosWritten >= zeroBytes;
}

LoggerFileEditor::AppendOutcome LoggerFileEditor::AppendRecord(MeasuringFamily logger, int32_t cell,
                                                               int32_t oldEntry, int32_t at,
                                                               const uint8_t* record, int32_t size)
{
    m_patchRefused = false;
    const char* index = DataLogger::IndexFileName(logger);
    const char* data = DataLogger::DataFileName(logger);
    if (!m_requests.Transport().IsOpen() || !HasLogger(logger) || cell < 0 ||
        at < DataLogger::kDataHeaderSize || size <= 0 || !record || !m_journal.Settled(index) ||
        !m_journal.Settled(data) || !Settled(index))
        return AppendOutcome::Failed;
    m_requests.QuietPulser();
    if (!WriteScratch(record, size))
        return m_requests.LastChunkRefused() ? AppendOutcome::Refused : AppendOutcome::Failed;

    // The journal goes before the record's copy: from the copy on, the append is the journal's.
    const Append append{logger, cell, oldEntry, at, uint32_t(size), Crc32(record, size_t(size))};
    const std::vector<uint8_t> journal = EncodeAppend(append);
    const bool journalAbsent = m_append.kind == AppendState::Kind::Clear;
    m_append = {};
    if (!m_requests.WriteFresh(kAppendJournal, journal.data(), int32_t(journal.size()),
                               journalAbsent ? 0 : FileRequests::kLookFirst)) {
        // Whole or not, no copy followed it: a look removes it.
        const bool refused = m_requests.LastChunkRefused();
        LookAtAppend();
        return refused ? AppendOutcome::Refused : AppendOutcome::Failed;
    }
    m_append = {AppendState::Kind::Pending, append};

    const ReplyResult copied = m_requests.Patch(data, at);
    if (copied != kFull) {
        const bool refused = copied == ReplyResult::OtherLength && CopyRefused(data, at, size);
        switch (LookAtAppend()) {
        case Look::Finished:
            return AppendOutcome::Stored;
        case Look::Clear:
        case Look::RolledBack:
            m_patchRefused = refused;
            return refused ? AppendOutcome::Refused : AppendOutcome::Failed;
        case Look::Decided:
            m_waiting = AppendOutcome::Decided;
            return AppendOutcome::Decided;
        case Look::Waits:
            break;
        }
        m_waiting = AppendOutcome::Unsettled;
        return AppendOutcome::Unsettled;
    }
    uint8_t entry[4];
    le::WriteU32(entry, uint32_t(at));
    if (!WriteScratch(entry, 4) || m_requests.Patch(index, EntryOffset(cell)) != kFull) {
        // The record is in: the look that points the cell at it may come now or later.
        const Look look = LookAtAppend();
        if (look == Look::Waits || look == Look::Decided) {
            m_waiting = AppendOutcome::Decided;
            return AppendOutcome::Decided;
        }
        return look == Look::Finished ? AppendOutcome::Stored : AppendOutcome::Failed;
    }
    // Stored; a journal that stays is found done by the next look.
    m_append = {};
    if (RemoveJournal())
        m_append.kind = AppendState::Kind::Clear;
    return AppendOutcome::Stored;
}

LoggerFileEditor::AppendOutcome LoggerFileEditor::SettleAppend()
{
    if (!m_waiting)
        return AppendOutcome::Failed;
    const AppendOutcome waiting = *m_waiting;
    if (!m_requests.Transport().IsOpen())
        return waiting;
    switch (LookAtAppend()) {
    case Look::Finished:
        return AppendOutcome::Stored;
    case Look::Clear:
    case Look::RolledBack:
        return AppendOutcome::Failed;
    case Look::Decided:
        m_waiting = AppendOutcome::Decided;
        return AppendOutcome::Decided;
    case Look::Waits:
        break;
    }
    return waiting;
}

bool LoggerFileEditor::Settled(std::string_view name)
{
    if (!m_finishAppends || m_append.kind == AppendState::Kind::Clear || !IsLoggerFile(name))
        return true;
    if (!m_requests.Transport().IsOpen())
        return false;
    LookAtAppend(true);
    return m_append.kind == AppendState::Kind::Clear;
}

bool LoggerFileEditor::RemoveJournal()
{
    return m_requests.Send(FileSubCommand::Delete, kAppendJournal, InstrumentPacket::kShortReply) == kFull;
}

void LoggerFileEditor::Opened()
{
    Forget();
    if (m_finishAppends && m_requests.Transport().IsOpen())
        LookAtAppend(true);
}

LoggerFileEditor::Look LoggerFileEditor::LookAtAppend(bool tell)
{
    m_looked.reset();
    const Look look = ReadAndSettle();
    if (tell && m_settled && m_looked && m_looked != m_told &&
        (look == Look::Finished || look == Look::RolledBack)) {
        m_told = m_looked;
        m_settled(*m_looked, look == Look::Finished);
    }
    // An append of this link that waited is settled by a look that gets this far.
    if (look != Look::Waits && look != Look::Decided)
        m_waiting.reset();
    return look;
}

LoggerFileEditor::Look LoggerFileEditor::ReadAndSettle()
{
    std::vector<uint8_t> bytes;
    const int32_t size = m_requests.ReadWhole(kAppendJournal, bytes, true);
    if (size < 0)
        return Look::Waits;
    if (size == 0) {
        // A journal cut off right after its create is empty, which reads as none at all: it is
        // not left behind. Any answer will do (there may have been none).
        RemoveJournal();
        m_append = {AppendState::Kind::Clear, {}};
        return Look::Clear;
    }
    bool misread = false;
    const std::optional<Append> append = DecodeAppend(bytes, &misread);
    if (!append) {
        // Read again next time, and every logger file kept off until then.
        if (misread) {
            m_append = {AppendState::Kind::Pending, {}};
            return Look::Waits;
        }
        // Cut short (or naming nothing): the record's copy, which follows a whole journal, never
        // went out.
        if (!RemoveJournal())
            return Look::Waits;
        m_append = {AppendState::Kind::Clear, {}};
        return Look::RolledBack;
    }
    m_append = {AppendState::Kind::Pending, append};
    m_looked = append;
    return Settle(*append);
}

LoggerFileEditor::Look LoggerFileEditor::Settle(const Append& append)
{
    const char* index = DataLogger::IndexFileName(append.logger);
    const char* data = DataLogger::DataFileName(append.logger);
    int32_t entry = 0;
    bool exists = false;
    if (!ReadEntry(index, append.cell, entry, exists))
        return Look::Waits;
    bool finished = exists && entry == append.at && entry != append.oldEntry;
    if (exists && entry == append.oldEntry) {
        // The cell as it was: pointed at the record when the record arrived whole at its place.
        const int holds = HoldsRecord(data, append);
        if (holds < 0)
            return Look::Waits;
        if (holds == 1) {
            m_requests.QuietPulser();
            uint8_t bytes[4];
            le::WriteU32(bytes, uint32_t(append.at));
            if (!WriteScratch(bytes, 4) || m_requests.Patch(index, EntryOffset(append.cell)) != kFull)
                return Look::Decided;
            finished = true;
        }
    }
    // Otherwise the cell was written since (by the instrument itself, or a format), and stays so.
    if (!RemoveJournal()) {
        // The next look finds the append settled, and removes the journal then.
        if (finished)
            return Look::Finished;
        return Look::Waits;
    }
    m_append = {AppendState::Kind::Clear, {}};
    return finished ? Look::Finished : Look::RolledBack;
}

bool LoggerFileEditor::ReadEntry(const char* index, int32_t cell, int32_t& entry, bool& exists)
{
    exists = false;
    if (m_requests.Send(FileSubCommand::OpenRead, index, InstrumentPacket::kOpenReply) != kFull)
        return false;
    const int32_t size = le::ReadI32(m_requests.Transport().Reply() + 2);
    bool ok = true;
    if (int64_t(EntryOffset(cell)) + 4 <= size) {
        uint8_t bytes[4];
        ok = m_requests.Seek(EntryOffset(cell)) == kFull && m_requests.ReadChunks(bytes, 4);
        if (ok) {
            entry = le::ReadI32(bytes);
            exists = true;
        }
    }
    m_requests.CloseFile(true);
    return ok && size >= 0;
}

int LoggerFileEditor::HoldsRecord(const char* data, const Append& append)
{
    if (m_requests.Send(FileSubCommand::OpenRead, data, InstrumentPacket::kOpenReply) != kFull)
        return -1;
    const int32_t size = le::ReadI32(m_requests.Transport().Reply() + 2);
    int holds = size < 0 ? -1 : 0;
    if (size >= 0 && int64_t(append.at) + append.size <= size) {
        std::vector<uint8_t> record(append.size);
        if (m_requests.Seek(append.at) == kFull &&
            m_requests.ReadChunks(record.data(), int32_t(record.size())))
            holds = Crc32(record.data(), record.size()) == append.crc ? 1 : 0;
        else
            holds = -1;
    }
    m_requests.CloseFile(true);
    return holds;
}
