#include "link/InstrumentFileService.h"

#include "link/CRecordCatalog.h"
#include "link/DataLoggerLayout.h"
#include "link/InstrumentNameCodec.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace
{
constexpr uint8_t kFileCommand = static_cast<uint8_t>(InstrumentCommand::FileSystem);

uint8_t Sub(FileSubCommand s)
{
    return static_cast<uint8_t>(s);
}

bool Fits(const std::string& bytes, size_t limit)
{
    // A name that does not fit the request, or would be cut short by a zero byte, is refused.
    return bytes.size() <= limit && bytes.find('\0') == std::string::npos;
}

constexpr ReplyResult kFull = ReplyResult::Full;

uint32_t Crc32(const uint8_t* data, size_t size)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The journal of a write: which file it replaces and what the staging copy must hold, sealed by a
// checksum of its own so that a journal cut short is never taken for one that is whole.
//   "TJNL", version 1, name length n, n bytes of the name (UTF-8), content size, content CRC-32,
//   CRC-32 of everything before; all numbers 32-bit little-endian.
struct JournalRecord {
    std::string target;
    uint32_t size = 0;
    uint32_t crc = 0;

    static constexpr uint8_t kMagic[4] = {'T', 'J', 'N', 'L'};

    static std::vector<uint8_t> Build(std::string_view name, const uint8_t* data, int32_t size)
    {
        std::vector<uint8_t> out(std::begin(kMagic), std::end(kMagic));
        out.push_back(1);
        out.push_back(static_cast<uint8_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        le::AppendU32(out, static_cast<uint32_t>(size));
        le::AppendU32(out, Crc32(data, static_cast<size_t>(size)));
        le::AppendU32(out, Crc32(out.data(), out.size()));
        return out;
    }

    static std::optional<JournalRecord> Parse(const std::vector<uint8_t>& bytes)
    {
        if (bytes.size() < 6 + 12 || !std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin()) ||
            bytes[4] != 1)
            return std::nullopt;
        const size_t n = bytes[5];
        if (n == 0 || bytes.size() != 6 + n + 12)
            return std::nullopt;
        const uint8_t* tail = bytes.data() + 6 + n;
        if (le::ReadU32(tail + 8) != Crc32(bytes.data(), 6 + n + 8))
            return std::nullopt;
        JournalRecord r;
        r.target.assign(reinterpret_cast<const char*>(bytes.data() + 6), n);
        r.size = le::ReadU32(tail);
        r.crc = le::ReadU32(tail + 4);
        return r;
    }

    bool Matches(const std::vector<uint8_t>& staged) const
    {
        return staged.size() == size && Crc32(staged.data(), staged.size()) == crc;
    }
};
} // namespace

ReplyResult InstrumentFileService::SendNamed(FileSubCommand sub, std::string_view name, uint32_t replyLength)
{
    return Settled(name) ? Send(sub, name, replyLength) : ReplyResult::Failed;
}

ReplyResult InstrumentFileService::Send(FileSubCommand sub, std::string_view name, uint32_t replyLength)
{
    const std::string bytes = InstrumentNameCodec::Encode(name);
    if (!Fits(bytes, InstrumentPacket::kMaxNameBytes))
        return ReplyResult::Failed;
    m_transport.ClearBuffers();
    uint8_t* request = m_transport.Request();
    request[0] = kFileCommand;
    request[1] = static_cast<uint8_t>(bytes.size() + 4);
    request[2] = Sub(sub);
    std::memcpy(request + 3, bytes.data(), bytes.size());
    request[3 + bytes.size()] = 0;
    m_transport.SetRequestLength(static_cast<uint32_t>(bytes.size() + 4));
    return m_transport.Transact(replyLength);
}

ReplyResult InstrumentFileService::CloseFile()
{
    return m_transport.Exchange({kFileCommand, 0, Sub(FileSubCommand::Close)}, InstrumentPacket::kShortReply);
}

void InstrumentFileService::QuietPulser()
{
    m_registers.Set(RegisterGroup::PulseWidth, 0);
    m_registers.Set(RegisterGroup::Prf, 0);
    m_registers.Set(RegisterGroup::FiringLevel, 1);
}

bool InstrumentFileService::ReadChunks(uint8_t* dest, int32_t count)
{
    for (int32_t received = 0; received < count;) {
        const auto m = static_cast<uint8_t>(std::min<int32_t>(InstrumentPacket::kChunk, count - received));
        if (m_transport.Exchange({kFileCommand, 0, Sub(FileSubCommand::Read), m}, m + 2u) != kFull)
            return false;
        std::memcpy(dest + received, m_transport.Reply() + 2, m);
        received += m;
    }
    return true;
}

bool InstrumentFileService::WriteChunks(const uint8_t* data, int32_t count)
{
    for (int32_t sent = 0; sent < count;) {
        const auto m = static_cast<uint32_t>(std::min<int32_t>(InstrumentPacket::kChunk, count - sent));
        uint8_t* request = m_transport.Request();
        request[0] = kFileCommand;
        request[1] = static_cast<uint8_t>(m + 3);
        request[2] = Sub(FileSubCommand::Write);
        std::memcpy(request + 3, data + sent, m);
        m_transport.SetRequestLength(m + 3);
        if (m_transport.Transact(InstrumentPacket::kShortReply) != kFull)
            return false;
        sent += static_cast<int32_t>(m);
    }
    return true;
}

int InstrumentFileService::ListInstrumentFiles(std::vector<std::string>& names, std::string_view pattern)
{
    names.clear();
    if (!m_transport.IsOpen() || !Settled({}))
        return -1;
    const std::string p = pattern.empty() ? std::string("*.*") : InstrumentNameCodec::FirstChars(pattern, 12);
    bool ok = Send(FileSubCommand::StartListing, p, InstrumentPacket::kListStartReply) == kFull;
    std::string list;
    if (ok) {
        const uint8_t* reply = m_transport.Reply();
        const uint32_t total = le::ReadU16(reply + 2);
        list.reserve(total);
        while (list.size() < total) {
            const auto m =
                static_cast<uint32_t>(std::min<size_t>(InstrumentPacket::kChunk, total - list.size()));
            if (m_transport.Exchange({kFileCommand, 0, Sub(FileSubCommand::NextListPiece)}, m + 2) != kFull) {
                ok = false;
                break;
            }
            list.append(reinterpret_cast<const char*>(m_transport.Reply() + 2), m);
        }
    }
    CloseFile();
    if (!ok)
        return -1;
    // Names end with a line feed; empty pieces are not names, and a zero byte ends a name.
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        std::string_view piece(list.data() + start, end - start);
        piece = piece.substr(0, piece.find('\0'));
        if (!piece.empty())
            names.push_back(InstrumentNameCodec::Decode(piece));
        start = end + 1;
    }
    return 1;
}

int InstrumentFileService::FileExists(std::string_view name)
{
    if (!m_transport.IsOpen() || !Settled(name))
        return 0;
    if (m_options.existenceByWholeRead) {
        // A file whose contents cannot be read then counts as absent.
        std::vector<uint8_t> whole;
        return ReadWhole(name, whole, false) > 0 ? 1 : 0;
    }
    return StoredSize(name) > 0 ? 1 : 0;
}

int32_t InstrumentFileService::ReadWhole(std::string_view name, std::vector<uint8_t>& out, bool strict)
{
    out.clear();
    if (Send(FileSubCommand::OpenRead, name, InstrumentPacket::kOpenReply) != kFull)
        return strict ? -1 : 0;
    const int32_t size = le::ReadI32(m_transport.Reply() + 2);
    if (size == 0 && !m_options.closeEmptyFile)
        return 0;
    if (size <= 0 || size > kMaxWholeFileSize) {
        CloseFile();
        return (size == 0 || !strict) ? 0 : size > 0 ? kFileTooLarge : -1;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    const bool ok = ReadChunks(buffer.data(), size);
    CloseFile();
    if (!ok)
        return strict ? -1 : 0;
    out = std::move(buffer);
    return size;
}

int32_t InstrumentFileService::ReadInstrumentFile(std::string_view name, std::vector<uint8_t>& out)
{
    out.clear();
    return Settled(name) ? ReadWhole(name, out, false) : 0;
}

int32_t InstrumentFileService::ReadInstrumentFileStrict(std::string_view name, std::vector<uint8_t>& out)
{
    out.clear();
    return Settled(name) ? ReadWhole(name, out, true) : -1;
}

bool InstrumentFileService::WriteUnprotected(std::string_view name, const uint8_t* data, int32_t size)
{
    // Whether the instrument empties a file on create is its own affair: a file that holds
    // anything is deleted first, and a check that went unanswered stops the write.
    const int32_t old = StoredSize(name);
    if (old < 0)
        return false;
    if (old > 0 && Send(FileSubCommand::Delete, name, InstrumentPacket::kShortReply) != kFull)
        return false;
    if (Send(FileSubCommand::Create, name, InstrumentPacket::kCreateReply) != kFull)
        return false;
    const bool written = WriteChunks(data, size);
    const bool closed = CloseFile() == kFull;
    return written && closed;
}

int InstrumentFileService::WriteInstrumentFileStrict(std::string_view name, const uint8_t* data, int32_t size)
{
    if (!m_transport.IsOpen() || size < 0 || (size > 0 && !data))
        return 0;
    if (!Fits(InstrumentNameCodec::Encode(name), InstrumentPacket::kMaxNameBytes))
        return 0;
    QuietPulser();
    // The data logger's staging file is scratch that the patch copies from.
    if (InstrumentNameCodec::EqualsNoCaseAscii(name, DataLogger::kStagingFile))
        return WriteUnprotected(name, data, size) ? 1 : 0;
    if (!m_journalClear && !FinishInterruptedWrite())
        return 0;
    const std::vector<uint8_t> journal = JournalOf(name, data, size);
    if (!WriteUnprotected(kJournalStagingFile, data, size))
        return 0; // the target was not touched; the staging file is written afresh next time
    m_journalClear = false;
    if (WriteUnprotected(kJournalFile, journal.data(), int32_t(journal.size())) &&
        WriteUnprotected(name, data, size)) {
        // The target is whole: clearing up may fail, the next look at the journal repeats it.
        if (Send(FileSubCommand::Delete, kJournalFile, InstrumentPacket::kShortReply) == kFull) {
            Send(FileSubCommand::Delete, kJournalStagingFile, InstrumentPacket::kShortReply);
            m_journalClear = true;
        }
        return 1;
    }
    // Interrupted: finished at once from the staging copy when the journal is whole, else rolled
    // back; when the instrument does not answer, the next opening does it.
    std::string finished;
    return RecoverJournal(&finished) == Journal::Finished && finished == name ? 1 : 0;
}

std::vector<uint8_t> InstrumentFileService::JournalOf(std::string_view name, const uint8_t* data,
                                                      int32_t size)
{
    return JournalRecord::Build(name, data, size);
}

InstrumentFileService::Journal InstrumentFileService::RecoverJournal(std::string* target)
{
    std::vector<uint8_t> bytes;
    const int32_t size = ReadWhole(kJournalFile, bytes, true);
    if (size < 0)
        return Journal::Pending;
    if (size == 0) {
        m_journalClear = true;
        return Journal::Clear;
    }
    const std::optional<JournalRecord> record = JournalRecord::Parse(bytes);
    std::vector<uint8_t> staged;
    int32_t stagedSize = 0;
    if (record) {
        m_pendingTarget = record->target;
        stagedSize = ReadWhole(kJournalStagingFile, staged, true);
        if (stagedSize < 0)
            return Journal::Pending;
    }
    if (!record || (stagedSize == 0 && record->size != 0)) {
        // A journal cut short: its write never reached the target. Rolled back.
        if (Send(FileSubCommand::Delete, kJournalFile, InstrumentPacket::kShortReply) != kFull)
            return Journal::Pending;
        m_journalClear = true;
        m_pendingTarget.reset();
        return Journal::Clear;
    }
    // The staging file was whole before the journal was written; a copy that does not match was
    // misread, so it is read again next time rather than given up.
    if (!record->Matches(staged))
        return Journal::Pending;
    if (!WriteUnprotected(record->target, staged.data(), stagedSize))
        return Journal::Pending;
    if (Send(FileSubCommand::Delete, kJournalFile, InstrumentPacket::kShortReply) != kFull)
        return Journal::Pending;
    Send(FileSubCommand::Delete, kJournalStagingFile, InstrumentPacket::kShortReply);
    m_journalClear = true;
    m_pendingTarget.reset();
    if (target)
        *target = record->target;
    return Journal::Finished;
}

bool InstrumentFileService::FinishInterruptedWrite()
{
    if (!m_transport.IsOpen())
        return false;
    std::string target;
    switch (RecoverJournal(&target)) {
    case Journal::Pending:
        return false;
    case Journal::Finished:
        // A record finished here missed its catalogue entry in the interrupted write.
        RegisterRecord(target);
        return true;
    case Journal::Clear:
        break;
    }
    return true;
}

bool InstrumentFileService::Settled(std::string_view name)
{
    if (m_journalClear)
        return true;
    if (!m_transport.IsOpen())
        return false;
    if (m_options.finishInterruptedWrites) {
        if (FinishInterruptedWrite())
            return true;
        // Still pending: once the journal was read, every file but the one it names is whole.
        return m_pendingTarget &&
               (name.empty() || !InstrumentNameCodec::EqualsNoCaseAscii(*m_pendingTarget, name));
    }
    // Only looked at: the file a whole journal names may be half written, every other one is not.
    std::vector<uint8_t> bytes;
    const int32_t size = ReadWhole(kJournalFile, bytes, true);
    if (size < 0)
        return false;
    if (size == 0) {
        m_journalClear = true;
        return true;
    }
    const std::optional<JournalRecord> record = JournalRecord::Parse(bytes);
    return !record || name.empty() || !InstrumentNameCodec::EqualsNoCaseAscii(record->target, name);
}

int InstrumentFileService::DeleteInstrumentFile(std::string_view name)
{
    if (!m_transport.IsOpen() || !Settled(name))
        return 0;
    QuietPulser();
    if (!FileExists(name))
        return 0;
    return Send(FileSubCommand::Delete, name, InstrumentPacket::kShortReply) == kFull ? 1 : 0;
}

int32_t InstrumentFileService::GetInstrumentFileSizeStrict(std::string_view name)
{
    return Settled(name) ? StoredSize(name) : -1;
}

int32_t InstrumentFileService::StoredSize(std::string_view name)
{
    if (Send(FileSubCommand::OpenRead, name, InstrumentPacket::kOpenReply) != kFull)
        return -1;
    const int32_t size = le::ReadI32(m_transport.Reply() + 2);
    CloseFile();
    return size < 0 ? -1 : size;
}

int32_t InstrumentFileService::GetInstrumentFileSize(std::string_view name)
{
    if (!Settled(name) || Send(FileSubCommand::OpenRead, name, InstrumentPacket::kOpenReply) != kFull)
        return 0;
    const int32_t size = le::ReadI32(m_transport.Reply() + 2);
    CloseFile();
    return size < 0 ? 0 : size;
}

int32_t InstrumentFileService::OpenInstrumentFile(std::string_view name, int mode)
{
    m_fileOpen = false;
    if (mode != 0 && mode != 1)
        return -1;
    const FileSubCommand sub = mode == 0 ? FileSubCommand::OpenRead : FileSubCommand::OpenUpdate;
    if (!Settled(name) || Send(sub, name, InstrumentPacket::kOpenReply) != kFull)
        return -1;
    const int32_t size = le::ReadI32(m_transport.Reply() + 2);
    if (size < 0) {
        CloseFile();
        return -1;
    }
    m_fileOpen = true;
    m_openFileSize = size;
    m_openFileMode = mode;
    return size;
}

int32_t InstrumentFileService::ReadInstrumentFileAt(int32_t offset, int32_t count, std::vector<uint8_t>& out)
{
    out.clear();
    if (!m_fileOpen || m_openFileMode != 0 || offset < 0 || offset >= m_openFileSize || count <= 0)
        return 0;
    count = std::min(count, m_openFileSize - offset);
    const auto off = static_cast<uint32_t>(offset);
    if (m_transport.Exchange({kFileCommand, 0, Sub(FileSubCommand::Seek), le::Byte(off, 0), le::Byte(off, 1),
                              le::Byte(off, 2), le::Byte(off, 3)},
                             InstrumentPacket::kSeekReply, true) != kFull)
        return 0;
    std::vector<uint8_t> buffer(static_cast<size_t>(count));
    if (!ReadChunks(buffer.data(), count))
        return 0;
    out = std::move(buffer);
    return count;
}

int InstrumentFileService::WriteInstrumentFileAt(int32_t offset, const uint8_t* data, int32_t count)
{
    if (!m_fileOpen || m_openFileMode != 1 || offset < 0 || offset > m_openFileSize || count <= 0 || !data)
        return 0;
    const auto off = static_cast<uint32_t>(offset);
    if (m_transport.Exchange({kFileCommand, 0, Sub(FileSubCommand::Seek), le::Byte(off, 0), le::Byte(off, 1),
                              le::Byte(off, 2), le::Byte(off, 3)},
                             InstrumentPacket::kSeekReply, true) != kFull)
        return 0;
    return WriteChunks(data, count) ? 1 : 0;
}

int InstrumentFileService::CloseInstrumentFile()
{
    m_fileOpen = false;
    return static_cast<int>(m_transport.Exchange({kFileCommand, 0, Sub(FileSubCommand::Close)},
                                                 InstrumentPacket::kShortReply, true));
}

int InstrumentFileService::PatchInstrumentFile(std::string_view name, int32_t offset)
{
    const std::string bytes = InstrumentNameCodec::Encode(name);
    if (!Fits(bytes, InstrumentPacket::kMaxPatchNameBytes) || !Settled(name))
        return 0;
    m_transport.ClearBuffers();
    uint8_t* request = m_transport.Request();
    request[0] = kFileCommand;
    request[1] = static_cast<uint8_t>(InstrumentPacket::kPatchRequestLength);
    request[2] = Sub(FileSubCommand::Patch);
    std::memcpy(request + 3, bytes.data(), bytes.size());
    const auto off = static_cast<uint32_t>(offset);
    for (int i = 0; i < 4; ++i)
        request[17 + static_cast<size_t>(i)] = le::Byte(off, i);
    m_transport.SetRequestLength(InstrumentPacket::kPatchRequestLength);
    return static_cast<int>(m_transport.Transact(InstrumentPacket::kShortReply));
}

InstrumentFileService::InstrumentFileService(InstrumentTransport& transport, RegisterWriter& registers,
                                             const InstrumentModel& model, InstrumentFileOptions options)
    : m_transport(transport), m_registers(registers), m_model(model), m_options(options)
{
}

InstrumentFileService::~InstrumentFileService() = default;

void InstrumentFileService::Opened()
{
    m_catalog = std::make_unique<CRecordCatalog>(this, m_model.firmwareVersion);
    m_journalClear = false;
    m_pendingTarget.reset();
    if (m_options.finishInterruptedWrites)
        FinishInterruptedWrite();
    else
        Settled({}); // only looked at
}

void InstrumentFileService::Forget()
{
    m_fileOpen = false;
    m_journalClear = false;
    m_pendingTarget.reset();
    m_catalog.reset();
}

bool InstrumentFileService::RegisterRecord(std::string_view name)
{
    if (m_model.firmwareVersion < kFirmwareCatalog || !m_catalog || name.size() < 3 ||
        !CRecordCatalog::IsKnownType(name.substr(name.size() - 3)))
        return true;
    int code = m_catalog->AddToCatalog(name);
    // One unanswered exchange is not worth a failed save: the list is read again once.
    if (code == CRecordCatalog::kNoLink && m_transport.IsOpen() && !m_transport.IsLost()) {
        code = m_catalog->AddToCatalog(name);
        // Listed by the first attempt, which then missed the number.
        if (code == CRecordCatalog::kAlreadyListed)
            code = m_catalog->UpdateNextFileNumber(name.substr(name.size() - 3));
    }
    return code == CRecordCatalog::kOk || code == CRecordCatalog::kAlreadyListed;
}

int InstrumentFileService::WriteInstrumentFile(std::string_view name, const uint8_t* data, int32_t size)
{
    // Only a record that is on the instrument in full goes into its catalogue; a record the Open
    // list does not show is a failed save.
    if (WriteInstrumentFileStrict(name, data, size) != 1)
        return 0;
    return RegisterRecord(name) ? 1 : 0;
}

int InstrumentFileService::ReplaceInstrumentFile(std::string_view name, const uint8_t* data, int32_t size)
{
    return WriteInstrumentFile(name, data, size);
}

int InstrumentFileService::ListFilesOfType(std::string_view type, std::vector<std::string>& names)
{
    names.clear();
    if (m_model.firmwareVersion >= kFirmwareCatalog) {
        if (!m_catalog)
            return -1;
        return m_catalog->ReadCatalog(type, names);
    }
    return ListInstrumentFiles(names, "." + std::string(type));
}

int InstrumentFileService::GetNextFileNumber(std::string_view type)
{
    if (!m_catalog)
        return CRecordCatalog::kNoLink;
    return m_catalog->NextFileNumber(type);
}
