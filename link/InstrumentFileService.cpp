#include "link/InstrumentFileService.h"

#include "link/CRecordCatalog.h"
#include "link/DataLoggerLayout.h"
#include "link/InstrumentNameCodec.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr uint8_t kFileCommand = static_cast<uint8_t>(InstrumentCommand::FileSystem);

uint8_t Sub(FileSubCommand s)
{
    return static_cast<uint8_t>(s);
}

uint8_t Byte(uint32_t v, int index)
{
    return static_cast<uint8_t>((v >> (8 * index)) & 0xFF);
}

bool Fits(const std::string& bytes, size_t limit)
{
    // A name that does not fit the request, or would be cut short by a zero byte, is refused.
    return bytes.size() <= limit && bytes.find('\0') == std::string::npos;
}

constexpr ReplyResult kFull = ReplyResult::Full;
} // namespace

ReplyResult InstrumentFileService::SendNamed(FileSubCommand sub, std::string_view name, uint32_t replyLength)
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
    if (!m_transport.IsOpen())
        return -1;
    const std::string p = pattern.empty() ? std::string("*.*") : InstrumentNameCodec::FirstChars(pattern, 12);
    bool ok = SendNamed(FileSubCommand::StartListing, p, InstrumentPacket::kListStartReply) == kFull;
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
    if (!m_transport.IsOpen())
        return 0;
    if (m_options.existenceByWholeRead) {
        // A file whose contents cannot be read then counts as absent.
        std::vector<uint8_t> whole;
        return ReadWhole(name, whole, false) > 0 ? 1 : 0;
    }
    return GetInstrumentFileSize(name) > 0 ? 1 : 0;
}

int32_t InstrumentFileService::ReadWhole(std::string_view name, std::vector<uint8_t>& out, bool strict)
{
    out.clear();
    if (SendNamed(FileSubCommand::OpenRead, name, InstrumentPacket::kOpenReply) != kFull)
        return strict ? -1 : 0;
    const int32_t size = le::ReadI32(m_transport.Reply() + 2);
    if (size == 0 && !m_options.closeEmptyFile)
        return 0;
    if (size <= 0 || size > kMaxWholeFileSize) {
        CloseFile();
        return (size == 0 || !strict) ? 0 : -1;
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
    return ReadWhole(name, out, false);
}

int32_t InstrumentFileService::ReadInstrumentFileStrict(std::string_view name, std::vector<uint8_t>& out)
{
    return ReadWhole(name, out, true);
}

int InstrumentFileService::WriteInstrumentFileStrict(std::string_view name, const uint8_t* data, int32_t size)
{
    if (!m_transport.IsOpen() || size < 0 || (size > 0 && !data))
        return 0;
    if (!Fits(InstrumentNameCodec::Encode(name), InstrumentPacket::kMaxNameBytes))
        return 0;
    QuietPulser();
    if (FileExists(name))
        SendNamed(FileSubCommand::Delete, name, InstrumentPacket::kShortReply);
    if (SendNamed(FileSubCommand::Create, name, InstrumentPacket::kCreateReply) != kFull)
        return 0;
    const bool written = WriteChunks(data, size);
    const bool closed = CloseFile() == kFull;
    return written && closed ? 1 : 0;
}

int InstrumentFileService::DeleteInstrumentFile(std::string_view name)
{
    if (!m_transport.IsOpen())
        return 0;
    QuietPulser();
    if (!FileExists(name))
        return 0;
    return SendNamed(FileSubCommand::Delete, name, InstrumentPacket::kShortReply) == kFull ? 1 : 0;
}

int32_t InstrumentFileService::GetInstrumentFileSize(std::string_view name)
{
    if (SendNamed(FileSubCommand::OpenRead, name, InstrumentPacket::kOpenReply) != kFull)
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
    if (SendNamed(sub, name, InstrumentPacket::kOpenReply) != kFull)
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
    if (m_transport.Exchange({kFileCommand, 0, Sub(FileSubCommand::Seek), Byte(off, 0), Byte(off, 1),
                              Byte(off, 2), Byte(off, 3)},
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
    if (m_transport.Exchange({kFileCommand, 0, Sub(FileSubCommand::Seek), Byte(off, 0), Byte(off, 1),
                              Byte(off, 2), Byte(off, 3)},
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
    if (!Fits(bytes, InstrumentPacket::kMaxPatchNameBytes))
        return 0;
    m_transport.ClearBuffers();
    uint8_t* request = m_transport.Request();
    request[0] = kFileCommand;
    request[1] = static_cast<uint8_t>(InstrumentPacket::kPatchRequestLength);
    request[2] = Sub(FileSubCommand::Patch);
    std::memcpy(request + 3, bytes.data(), bytes.size());
    const auto off = static_cast<uint32_t>(offset);
    for (int i = 0; i < 4; ++i)
        request[17 + static_cast<size_t>(i)] = Byte(off, i);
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
}

void InstrumentFileService::Forget()
{
    m_fileOpen = false;
    m_catalog.reset();
}

void InstrumentFileService::RegisterRecord(std::string_view name)
{
    if (m_model.firmwareVersion >= kFirmwareCatalog && m_catalog && name.size() >= 3 &&
        CRecordCatalog::IsKnownType(name.substr(name.size() - 3)))
        m_catalog->AddToCatalog(name);
}

int InstrumentFileService::WriteInstrumentFile(std::string_view name, const uint8_t* data, int32_t size)
{
    const int result = WriteInstrumentFileStrict(name, data, size);
    // Only a record that is on the instrument in full goes into its catalogue.
    if (result == 1)
        RegisterRecord(name);
    return result;
}

int InstrumentFileService::ReplaceInstrumentFile(std::string_view name, const uint8_t* data, int32_t size)
{
    // Written afresh, the old file is gone from the delete on: an interruption would leave it
    // missing or cut short. When it is already there and no longer than the new bytes, they go
    // to the staging file first and one patch exchange copies them over it (a patch grows a file
    // but never shortens it, so a shorter content is written afresh).
    const bool patchable =
        size > 0 && data && InstrumentNameCodec::Encode(name).size() <= InstrumentPacket::kMaxPatchNameBytes;
    const int32_t old = patchable ? GetInstrumentFileSize(name) : 0;
    if (old > 0 && old <= size) {
        if (WriteInstrumentFileStrict(DataLogger::kStagingFile, data, size) != 1)
            return 0;
        const int patched = PatchInstrumentFile(name, 0);
        DeleteInstrumentFile(DataLogger::kStagingFile);
        if (patched == 1)
            RegisterRecord(name);
        if (patched != 2)
            return patched; // copied, or no answer: the link failed and the old file stays
        // Refused: the file is written afresh after all.
    }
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
