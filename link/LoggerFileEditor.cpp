#include "link/LoggerFileEditor.h"

#include "link/Checksum.h"
#include "link/DataLoggerLayout.h"
#include "link/InstrumentNameCodec.h"
#include "link/JournaledFiles.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>

namespace
{
constexpr ReplyResult kFull = ReplyResult::Full;

// The journal of an append:
//   "TDLA", version, logger (its family number), then cell, the cell's index entry before, the
//   record's place, its size and its CRC-32, and a CRC-32 of everything before; all numbers 32-bit
//   little-endian. From version 2 on, the cell's new entry (the record's place) follows once the
//   cell points at the record: copied onto the journal's end, it arrives whole or not at all.
//   Version 1 never has it, and is read as a journal whose entry's copy may not have arrived.
constexpr uint8_t kAppendMagic[4] = {'T', 'D', 'L', 'A'};
constexpr uint8_t kAppendVersion = 2;
constexpr uint8_t kAppendVersionWithoutMark = 1;
constexpr size_t kAppendJournalSize = 4 + 2 + 5 * 4 + 4;
constexpr size_t kEntryMarkSize = 4;

bool IsLoggerFile(std::string_view name)
{
    for (const MeasuringFamily logger : {MeasuringFamily::Thickness, MeasuringFamily::Corrosion})
        if (InstrumentNameCodec::EqualsNoCaseAscii(name, DataLogger::IndexFileName(logger)) ||
            InstrumentNameCodec::EqualsNoCaseAscii(name, DataLogger::DataFileName(logger)))
            return true;
    return false;
}

// While set, the outcome of an append goes back to its caller, who reports it.
struct Reporting {
    bool& flag;
    explicit Reporting(bool& f) : flag(f) { flag = true; }
    ~Reporting() { flag = false; }
    Reporting(const Reporting&) = delete;
    Reporting& operator=(const Reporting&) = delete;
};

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
    const bool sealed = bytes.size() >= kAppendJournalSize &&
                        std::equal(std::begin(kAppendMagic), std::end(kAppendMagic), bytes.begin()) &&
                        (bytes[4] == kAppendVersion || bytes[4] == kAppendVersionWithoutMark) &&
                        le::ReadU32(bytes.data() + 26) == Crc32(bytes.data(), 26);
    // Behind the sealed part only the mark of the new entry, and only in the version that has it.
    const bool marked = sealed && bytes[4] == kAppendVersion &&
                        bytes.size() == kAppendJournalSize + kEntryMarkSize &&
                        le::ReadI32(bytes.data() + kAppendJournalSize) == le::ReadI32(bytes.data() + 14);
    const bool whole = sealed && (bytes.size() == kAppendJournalSize || marked);
    if (misread)
        *misread = !whole && bytes.size() >= kAppendJournalSize;
    if (!whole)
        return std::nullopt;
    Append a;
    const std::optional<MeasuringFamily> logger = FamilyFromNumber(bytes[5]);
    a.cell = le::ReadI32(bytes.data() + 6);
    a.oldEntry = le::ReadI32(bytes.data() + 10);
    a.at = le::ReadI32(bytes.data() + 14);
    a.size = le::ReadU32(bytes.data() + 18);
    a.crc = le::ReadU32(bytes.data() + 22);
    a.entryWritten = marked;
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
    // An append an earlier connection left, settled by the look first, is told as any look's.
    if (!m_requests.Transport().IsOpen() || !HasLogger(logger) || cell < 0 ||
        at < DataLogger::kDataHeaderSize || size <= 0 || !record || !m_journal.Settled(index) ||
        !m_journal.Settled(data) || !Settled(index))
        return AppendOutcome::Failed;
    const Reporting reporting(m_reporting);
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
    if (!PointCell(index, append)) {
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

bool LoggerFileEditor::PointCell(const char* index, const Append& append)
{
    m_requests.QuietPulser();
    uint8_t entry[4];
    le::WriteU32(entry, uint32_t(append.at));
    if (!WriteScratch(entry, 4) || m_requests.Patch(index, EntryOffset(append.cell)) != kFull)
        return false;
    // The scratch file still holds the entry: copied onto the journal's end, it says the cell was
    // pointed at the record, so that a cell the instrument clears later is not pointed at it again.
    // Unanswered, the journal goes without it just the same.
    m_requests.Patch(kAppendJournal, int32_t(kAppendJournalSize));
    return true;
}

LoggerFileEditor::AppendOutcome LoggerFileEditor::SettleAppend()
{
    if (!m_waiting)
        return AppendOutcome::Failed;
    const Reporting reporting(m_reporting);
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
    LookAtAppend();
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
        LookAtAppend();
}

LoggerFileEditor::Look LoggerFileEditor::LookAtAppend()
{
    const Look look = ReadAndSettle();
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
        // Bytes that read the same twice are what the instrument holds: a journal no append of
        // ours left whole, which must not keep the loggers off for good. Read otherwise, they are
        // read again at the next look.
        if (misread && !JournaledFiles::ReadsTheSame(bytes, [this](std::vector<uint8_t>& again) {
                return m_requests.ReadWhole(kAppendJournal, again, true) >= 0;
            })) {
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
    return Settle(*append);
}

bool LoggerFileEditor::LookAtPlaces(const Append& append, JournaledFiles::Look& look)
{
    using namespace JournaledFiles;
    int32_t entry = 0;
    bool exists = false;
    if (!ReadEntry(DataLogger::IndexFileName(append.logger), append.cell, entry, exists))
        return false;
    const std::optional<Content> place = RecordPlace(DataLogger::DataFileName(append.logger), append);
    if (!place)
        return false;
    // The append's two places as every journal's files are described: the cell's entry, which only
    // ever goes forward (an append never takes a cell back), and the record's place, empty before.
    // Once the journal says the cell was pointed at the record, its old entry is no longer the
    // append's: one found there again was written by the instrument.
    const auto bytesOf = [](int32_t v) {
        std::vector<uint8_t> b(4);
        le::WriteU32(b.data(), uint32_t(v));
        return b;
    };
    Entry cellEntry;
    cellEntry.name = DataLogger::IndexFileName(append.logger);
    cellEntry.before = Content::Of(bytesOf(append.oldEntry));
    cellEntry.after = Content::Of(bytesOf(append.at));
    cellEntry.start = uint32_t(EntryOffset(append.cell));
    if (append.entryWritten)
        cellEntry.before = cellEntry.after;
    Entry placeEntry;
    placeEntry.name = DataLogger::DataFileName(append.logger);
    placeEntry.after = {append.size, append.crc};
    placeEntry.start = uint32_t(append.at);
    // The cell's new entry is right only with the record whole at its place; the place's old
    // content, nothing behind the last record, needs nothing written to come back.
    look = {};
    look.files = {File{cellEntry, *place == placeEntry.after, false}, File{placeEntry, false, true}};
    look.now = {{exists ? Content::Of(bytesOf(entry)) : Content{}, {}}, {*place, {}}};
    return true;
}

namespace
{
// An append's cell and record place, settled by the one rule of every journal: a cell or place the
// instrument wrote since stays (read so twice); the cell is pointed at a record that arrived whole;
// a record that never arrived leaves all as it was. Only the cell is ever written.
class AppendPlaces : public JournaledFiles::IJournalFiles
{
  public:
    AppendPlaces(std::function<bool(JournaledFiles::Look&)> look, std::function<bool()> pointCell)
        : m_look(std::move(look)), m_pointCell(std::move(pointCell))
    {
    }
    bool LookAt(JournaledFiles::Look& look) override { return m_look(look); }
    bool Forward(size_t i, const JournaledFiles::HeldNow&) override
    {
        if (i != 0)
            return false;
        pointFailed = !m_pointCell();
        return !pointFailed;
    }
    // Bytes behind the last record that no cell points at are never read: the place needs nothing.
    bool Back(size_t i, const JournaledFiles::HeldNow&) override { return i == 1; }

    bool pointFailed = false;

  private:
    std::function<bool(JournaledFiles::Look&)> m_look;
    std::function<bool()> m_pointCell;
};
} // namespace

LoggerFileEditor::Look LoggerFileEditor::Settle(const Append& append)
{
    using namespace JournaledFiles;
    AppendPlaces places(
        [this, &append](JournaledFiles::Look& look) { return LookAtPlaces(append, look); },
        [this, &append] { return PointCell(DataLogger::IndexFileName(append.logger), append); });
    const std::optional<JournaledFiles::Settlement> s = SettleFiles(places);
    // The record is in, the cell not confirmed yet: the next look points it.
    if (!s)
        return places.pointFailed ? Look::Decided : Look::Waits;
    if (!s->kept.empty() || s->settle == JournaledFiles::Settle::Leave)
        return Kept(append);
    const bool finished = s->settle == JournaledFiles::Settle::Forward;
    if (!RemoveJournal()) {
        // The next look finds the append settled, and removes the journal then.
        if (finished)
            return Look::Finished;
        return Look::Waits;
    }
    m_append = {AppendState::Kind::Clear, {}};
    Tell(finished ? Settlement::Kind::Stored : Settlement::Kind::NotStored, append);
    return finished ? Look::Finished : Look::RolledBack;
}

LoggerFileEditor::Look LoggerFileEditor::Kept(const Append& append)
{
    // The instrument's own: nothing of the logger is written, the journal goes and the operator
    // is told once, by the look that removes it.
    if (!RemoveJournal())
        return Look::Waits;
    m_append = {AppendState::Kind::Clear, {}};
    Tell(Settlement::Kind::Kept, append);
    return Look::RolledBack;
}

void LoggerFileEditor::Tell(Settlement::Kind kind, const Append& append) const
{
    if (!m_reporting && m_told)
        m_told({kind, append});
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

std::optional<JournaledFiles::Content> LoggerFileEditor::RecordPlace(const char* data, const Append& append)
{
    if (m_requests.Send(FileSubCommand::OpenRead, data, InstrumentPacket::kOpenReply) != kFull)
        return std::nullopt;
    const int32_t size = le::ReadI32(m_requests.Transport().Reply() + 2);
    // Nothing behind the place: as before the append. A file that ends before it was made afresh
    // since, and holds nothing of the append's (a size no record of it has).
    std::optional<JournaledFiles::Content> place;
    if (size == append.at)
        place = JournaledFiles::Content{};
    else if (size >= 0 && size < append.at)
        place = JournaledFiles::Content{append.size + 1, 0};
    else if (size > append.at) {
        // What the place holds, up to the record's size.
        const int32_t count = int32_t(std::min<int64_t>(append.size, int64_t(size) - append.at));
        std::vector<uint8_t> bytes(static_cast<size_t>(count));
        if (m_requests.Seek(append.at) == kFull && m_requests.ReadChunks(bytes.data(), count))
            place = JournaledFiles::Content::Of(bytes);
    }
    m_requests.CloseFile(true);
    return place;
}
