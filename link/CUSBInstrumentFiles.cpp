// File operations of CUSBInstrument on the instrument's own file system (command 0xA0).
#include "link/CRecordCatalog.h"
#include "link/CUSBInstrument.h"
#include "link/InstrumentNameCodec.h"

#include <algorithm>
#include <cstring>

namespace
{
// The file-system command byte, which is the first byte of every request in this file.
constexpr uint8_t kFileCommand = static_cast<uint8_t>(InstrumentCommand::FileSystem);

uint8_t Sub(FileSubCommand s)
{
    return static_cast<uint8_t>(s);
}

// Assembles four reply bytes, lowest first: 0x00 0x01 0x00 0x00 gives 256.
int32_t ReadInt32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Byte index of v, counting from the lowest: Byte(0x00012345, 1) is 0x23.
uint8_t Byte(uint32_t v, int index)
{
    return static_cast<uint8_t>((v >> (8 * index)) & 0xFF);
}
} // namespace

// The request is laid out as command, length, subcommand, encoded name and a closing zero. The
// length counts all of them, so a five-byte name gives 9.
int CUSBInstrument::SendNamed(FileSubCommand sub, std::string_view name, uint32_t replyLength)
{
    const std::string bytes = InstrumentNameCodec::Encode(name);
    // A name that does not fit the request, or would be cut short by a zero byte, is refused here.
    if (bytes.size() > InstrumentPacket::kMaxNameBytes || bytes.find('\0') != std::string::npos)
        return 0;
    // Both buffers are cleared first, so bytes left over from the last exchange cannot be read as
    // part of this one.
    m_request.fill(0);
    m_reply.fill(0);
    m_request[0] = kFileCommand;
    m_request[1] = static_cast<uint8_t>(bytes.size() + 4);
    m_request[2] = Sub(sub);
    std::memcpy(m_request.data() + 3, bytes.data(), bytes.size());
    m_request[3 + bytes.size()] = 0;
    m_requestLength = static_cast<uint32_t>(bytes.size() + 4);
    m_replyLength = replyLength;
    return Transact();
}

// Called by WriteWhole and DeleteInstrumentFile before they change any file on the instrument.
void CUSBInstrument::QuietPulser()
{
    SetPulseWidth(0);
    SetPrf(0);
    SetFiringLevel(1);
}

// Reads count bytes, at most one chunk per exchange. Each reply holds the data after a two-byte
// header. At the first failed exchange it returns false, and dest then holds only the chunks read
// so far.
bool CUSBInstrument::ReadChunks(uint8_t* dest, int32_t count)
{
    for (int32_t received = 0; received < count;) {
        const auto m = static_cast<uint8_t>(std::min<int32_t>(InstrumentPacket::kChunk, count - received));
        if (Exchange({kFileCommand, 0, Sub(FileSubCommand::Read), m}, m + 2u) != 1)
            return false;
        std::memcpy(dest + received, m_reply.data() + 2, m);
        received += m;
    }
    return true;
}

// Each request is command, length (chunk plus 3), Write subcommand and the data. A count of 0
// sends nothing and returns true, so WriteWhole can create an empty file.
bool CUSBInstrument::WriteChunks(const uint8_t* data, int32_t count)
{
    for (int32_t sent = 0; sent < count;) {
        const auto m = static_cast<uint32_t>(std::min<int32_t>(InstrumentPacket::kChunk, count - sent));
        m_request[0] = kFileCommand;
        m_request[1] = static_cast<uint8_t>(m + 3);
        m_request[2] = Sub(FileSubCommand::Write);
        std::memcpy(m_request.data() + 3, data + sent, m);
        m_requestLength = m + 3;
        m_replyLength = InstrumentPacket::kShortReply;
        if (Transact() != 1)
            return false;
        sent += static_cast<int32_t>(m);
    }
    return true;
}

int CUSBInstrument::ListInstrumentFiles(std::vector<std::string>& names, std::string_view pattern)
{
    names.clear();
    if (!m_linkOpen)
        return -1;
    // An empty pattern lists every file. Any other pattern is cut to its first 12 characters.
    const std::string p = pattern.empty() ? std::string("*.*") : InstrumentNameCodec::FirstChars(pattern, 12);
    bool ok = SendNamed(FileSubCommand::StartListing, p, InstrumentPacket::kListStartReply) == 1;
    std::string list;
    if (ok) {
        // The start reply gives the list's total length in bytes, as a 16-bit value with its low
        // byte first.
        const uint32_t total = static_cast<uint32_t>(m_reply[2] | (m_reply[3] << 8));
        list.reserve(total);
        while (list.size() < total) {
            const auto m =
                static_cast<uint32_t>(std::min<size_t>(InstrumentPacket::kChunk, total - list.size()));
            if (Exchange({kFileCommand, 0, Sub(FileSubCommand::NextListPiece)}, m + 2) != 1) {
                ok = false;
                break;
            }
            list.append(reinterpret_cast<const char*>(m_reply.data() + 2), m);
        }
    }
    // Close is sent even when the start failed, before any result is returned.
    Exchange({kFileCommand, 0, Sub(FileSubCommand::Close)}, InstrumentPacket::kShortReply);
    if (!ok)
        return -1;
    // Names end with a line feed; empty pieces are not names, and a zero byte ends a name.
    size_t start = 0;
    // For example, "A.RDT\n\nB.RDT\n" gives two names. The empty piece is skipped, and the final
    // line feed ends the loop without adding an empty name.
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

int CUSBInstrument::ListFilesOfType(std::string_view type, std::vector<std::string>& names)
{
    names.clear();
    // From kFirmwareCatalog on, a type's names come from its catalogue file, and without a
    // catalogue the result is -1. Older firmware lists the files matching "." plus the type.
    if (m_firmwareVersion >= kFirmwareCatalog) {
        if (!m_catalog)
            return -1;
        return m_catalog->ReadCatalog(type, names);
    }
    return ListInstrumentFiles(names, "." + std::string(type));
}

int CUSBInstrument::FileExists(std::string_view name)
{
    if (!m_linkOpen)
        return 0;
    // Under both tests an empty file counts as absent: here ReadWhole returns 0 for it, and below
    // its size must exceed 0.
    if (m_options.existenceByWholeRead) {
        // A file whose contents cannot be read then counts as absent.
        std::vector<uint8_t> whole;
        return m_catalog && ReadWhole(name, whole, false) > 0 ? 1 : 0;
    }
    return GetInstrumentFileSize(name) > 0 ? 1 : 0;
}

int CUSBInstrument::GetNextFileNumber(std::string_view type)
{
    // Without a catalogue the result is the catalogue's kNoLink code.
    if (!m_catalog)
        return CRecordCatalog::kNoLink;
    return m_catalog->NextFileNumber(type);
}

int32_t CUSBInstrument::ReadWhole(std::string_view name, std::vector<uint8_t>& out, bool strict)
{
    out.clear();
    // A strict read gives -1 when the instrument did not answer and 0 for an absent or empty file.
    // ReadSetupIni relies on this to tell the two apart before it retries.
    if (SendNamed(FileSubCommand::OpenRead, name, InstrumentPacket::kOpenReply) != 1)
        return strict ? -1 : 0;
    const int32_t size = ReadInt32(m_reply.data() + 2);
    // With closeEmptyFile off, an empty file returns 0 at once, without the Close exchange.
    if (size == 0 && !m_options.closeEmptyFile)
        return 0;
    // A negative size, or one above kMaxWholeFileSize, is closed and reported like an unreadable
    // file.
    if (size <= 0 || size > kMaxWholeFileSize) {
        Exchange({kFileCommand, 0, Sub(FileSubCommand::Close)}, InstrumentPacket::kShortReply);
        return (size == 0 || !strict) ? 0 : -1;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    const bool ok = ReadChunks(buffer.data(), size);
    Exchange({kFileCommand, 0, Sub(FileSubCommand::Close)}, InstrumentPacket::kShortReply);
    if (!ok)
        return strict ? -1 : 0;
    out = std::move(buffer);
    return size;
}

int32_t CUSBInstrument::ReadInstrumentFile(std::string_view name, std::vector<uint8_t>& out)
{
    return ReadWhole(name, out, false);
}

int32_t CUSBInstrument::ReadInstrumentFileStrict(std::string_view name, std::vector<uint8_t>& out)
{
    return ReadWhole(name, out, true);
}

int CUSBInstrument::WriteWhole(std::string_view name, const uint8_t* data, int32_t size)
{
    if (!m_linkOpen || size < 0 || (size > 0 && !data))
        return 0;
    const std::string bytes = InstrumentNameCodec::Encode(name);
    // A name that SendNamed would refuse is turned away here, before the pulser is quieted or any
    // existing file is deleted.
    if (bytes.size() > InstrumentPacket::kMaxNameBytes || bytes.find('\0') != std::string::npos)
        return 0;
    QuietPulser();
    // The old file is deleted first, so Create starts from an empty file. The call returns 1 only
    // when every chunk was acknowledged and the close answered.
    if (FileExists(name))
        SendNamed(FileSubCommand::Delete, name, InstrumentPacket::kShortReply);
    if (SendNamed(FileSubCommand::Create, name, InstrumentPacket::kCreateReply) != 1)
        return 0;
    const bool written = WriteChunks(data, size);
    const bool closed =
        Exchange({kFileCommand, 0, Sub(FileSubCommand::Close)}, InstrumentPacket::kShortReply) == 1;
    return written && closed ? 1 : 0;
}

int CUSBInstrument::WriteInstrumentFile(std::string_view name, const uint8_t* data, int32_t size)
{
    const int result = WriteWhole(name, data, size);
    // Only a record that is on the instrument in full goes into its catalogue.
    if (result == 1 && m_firmwareVersion >= kFirmwareCatalog && m_catalog && name.size() >= 3 &&
        CRecordCatalog::IsKnownType(name.substr(name.size() - 3)))
        m_catalog->AddToCatalog(name);
    return result;
}

int CUSBInstrument::WriteInstrumentFileStrict(std::string_view name, const uint8_t* data, int32_t size)
{
    return WriteWhole(name, data, size);
}

int CUSBInstrument::DeleteInstrumentFile(std::string_view name)
{
    if (!m_linkOpen)
        return 0;
    QuietPulser();
    // An absent file, or an empty one (which FileExists reports as absent), gives 0 without any
    // delete being sent.
    if (!FileExists(name))
        return 0;
    return SendNamed(FileSubCommand::Delete, name, InstrumentPacket::kShortReply) == 1 ? 1 : 0;
}

int32_t CUSBInstrument::GetInstrumentFileSize(std::string_view name)
{
    if (SendNamed(FileSubCommand::OpenRead, name, InstrumentPacket::kOpenReply) != 1)
        return 0;
    const int32_t size = ReadInt32(m_reply.data() + 2);
    Exchange({kFileCommand, 0, Sub(FileSubCommand::Close)}, InstrumentPacket::kShortReply);
    // A failed open and a negative size both read as 0, the same result as an empty file.
    return size < 0 ? 0 : size;
}

// Leaves the file open for the ...At calls below, with mode 0 for reading and 1 for update.
// Nothing else can be opened until CloseInstrumentFile is called.
int32_t CUSBInstrument::OpenInstrumentFile(std::string_view name, int mode)
{
    m_fileOpen = false;
    if (mode != 0 && mode != 1)
        return -1;
    const FileSubCommand sub = mode == 0 ? FileSubCommand::OpenRead : FileSubCommand::OpenUpdate;
    if (SendNamed(sub, name, InstrumentPacket::kOpenReply) != 1)
        return -1;
    const int32_t size = ReadInt32(m_reply.data() + 2);
    if (size < 0) {
        Exchange({kFileCommand, 0, Sub(FileSubCommand::Close)}, InstrumentPacket::kShortReply);
        return -1;
    }
    m_fileOpen = true;
    m_openFileSize = size;
    m_openFileMode = mode;
    return size;
}

int32_t CUSBInstrument::ReadInstrumentFileAt(int32_t offset, int32_t count, std::vector<uint8_t>& out)
{
    out.clear();
    if (!m_fileOpen || m_openFileMode != 0 || offset < 0 || offset >= m_openFileSize || count <= 0)
        return 0;
    // The count is cut at the end of the file: with size 100, offset 90 and count 50, 10 bytes are
    // read.
    count = std::min(count, m_openFileSize - offset);
    const auto off = static_cast<uint32_t>(offset);
    if (Exchange({kFileCommand, 0, Sub(FileSubCommand::Seek), Byte(off, 0), Byte(off, 1), Byte(off, 2),
                  Byte(off, 3)},
                 InstrumentPacket::kSeekReply, true) != 1)
        return 0;
    std::vector<uint8_t> buffer(static_cast<size_t>(count));
    if (!ReadChunks(buffer.data(), count))
        return 0;
    out = std::move(buffer);
    return count;
}

int CUSBInstrument::WriteInstrumentFileAt(int32_t offset, const uint8_t* data, int32_t count)
{
    // An offset equal to the size is allowed, so writing can continue at the end of the file. The
    // count is not cut.
    if (!m_fileOpen || m_openFileMode != 1 || offset < 0 || offset > m_openFileSize || count <= 0 || !data)
        return 0;
    const auto off = static_cast<uint32_t>(offset);
    if (Exchange({kFileCommand, 0, Sub(FileSubCommand::Seek), Byte(off, 0), Byte(off, 1), Byte(off, 2),
                  Byte(off, 3)},
                 InstrumentPacket::kSeekReply, true) != 1)
        return 0;
    return WriteChunks(data, count) ? 1 : 0;
}

int CUSBInstrument::CloseInstrumentFile()
{
    // The open state is cleared before the exchange, so it stays cleared even when the instrument
    // does not answer.
    m_fileOpen = false;
    return Exchange({kFileCommand, 0, Sub(FileSubCommand::Close)}, InstrumentPacket::kShortReply, true);
}

int CUSBInstrument::PatchInstrumentFile(std::string_view name, int32_t offset)
{
    const std::string bytes = InstrumentNameCodec::Encode(name);
    if (bytes.size() > InstrumentPacket::kMaxPatchNameBytes || bytes.find('\0') != std::string::npos)
        return 0;
    // The request has a fixed length. Clearing it leaves zeros after the name, up to the offset,
    // which goes at bytes 17 to 20 with its lowest byte first.
    m_request.fill(0);
    m_reply.fill(0);
    m_request[0] = kFileCommand;
    m_request[1] = static_cast<uint8_t>(InstrumentPacket::kPatchRequestLength);
    m_request[2] = Sub(FileSubCommand::Patch);
    std::memcpy(m_request.data() + 3, bytes.data(), bytes.size());
    const auto off = static_cast<uint32_t>(offset);
    for (int i = 0; i < 4; ++i)
        m_request[17 + static_cast<size_t>(i)] = Byte(off, i);
    m_requestLength = InstrumentPacket::kPatchRequestLength;
    m_replyLength = InstrumentPacket::kShortReply;
    return Transact();
}
