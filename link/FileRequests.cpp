#include "link/FileRequests.h"

#include "link/Checksum.h"
#include "link/InstrumentNameCodec.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
constexpr uint8_t kFileCommand = static_cast<uint8_t>(InstrumentCommand::FileSystem);
constexpr ReplyResult kFull = ReplyResult::Full;

uint8_t Sub(FileSubCommand s)
{
    return static_cast<uint8_t>(s);
}

bool Fits(const std::string& bytes, size_t limit)
{
    // A name that does not fit the request, or would be cut short by a zero byte, is refused.
    return bytes.size() <= limit && bytes.find('\0') == std::string::npos;
}
} // namespace

bool FileRequests::NameFits(std::string_view name, size_t limit)
{
    return Fits(InstrumentNameCodec::Encode(name), limit);
}

void FileRequests::Learn(std::string_view name, int32_t size)
{
    m_sizes[InstrumentNameCodec::ToUpperAscii(name)] = size;
}

void FileRequests::LearnContent(std::string_view name, const uint8_t* data, int32_t size)
{
    Learn(name, size);
    m_crcs[InstrumentNameCodec::ToUpperAscii(name)] = size > 0 ? Crc32(data, size_t(size)) : 0;
}

void FileRequests::Unlearn(std::string_view name)
{
    const std::string key = InstrumentNameCodec::ToUpperAscii(name);
    m_sizes.erase(key);
    m_crcs.erase(key);
}

bool FileRequests::KnownContent(std::string_view name, uint32_t& size, uint32_t& crc) const
{
    const std::string key = InstrumentNameCodec::ToUpperAscii(name);
    const auto s = m_sizes.find(key);
    const auto c = m_crcs.find(key);
    if (s == m_sizes.end() || c == m_crcs.end() || s->second < 0)
        return false;
    size = uint32_t(s->second);
    crc = c->second;
    return true;
}

int32_t FileRequests::Known(std::string_view name) const
{
    const auto it = m_sizes.find(InstrumentNameCodec::ToUpperAscii(name));
    return it == m_sizes.end() ? -1 : it->second;
}

ReplyResult FileRequests::Send(FileSubCommand sub, std::string_view name, uint32_t replyLength)
{
    const std::string bytes = InstrumentNameCodec::Encode(name);
    if (!Fits(bytes, InstrumentPacket::kMaxNameBytes))
        return ReplyResult::Failed;
    if (sub != FileSubCommand::OpenRead && sub != FileSubCommand::StartListing)
        Unlearn(name);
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

ReplyResult FileRequests::CloseFile(bool clearBuffers)
{
    return m_transport.Exchange({kFileCommand, 0, Sub(FileSubCommand::Close)}, InstrumentPacket::kShortReply,
                                clearBuffers);
}

ReplyResult FileRequests::Seek(int32_t offset)
{
    const auto off = static_cast<uint32_t>(offset);
    return m_transport.Exchange({kFileCommand, 0, Sub(FileSubCommand::Seek), le::Byte(off, 0),
                                 le::Byte(off, 1), le::Byte(off, 2), le::Byte(off, 3)},
                                InstrumentPacket::kSeekReply, true);
}

void FileRequests::QuietPulser()
{
    m_registers.QuietPulser();
}

bool FileRequests::ReadChunks(uint8_t* dest, int32_t count)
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

bool FileRequests::WriteChunks(const uint8_t* data, int32_t count)
{
    m_chunkRefused = false;
    for (int32_t sent = 0; sent < count;) {
        const auto m = static_cast<uint32_t>(std::min<int32_t>(InstrumentPacket::kChunk, count - sent));
        uint8_t* request = m_transport.Request();
        request[0] = kFileCommand;
        request[1] = static_cast<uint8_t>(m + 3);
        request[2] = Sub(FileSubCommand::Write);
        std::memcpy(request + 3, data + sent, m);
        m_transport.SetRequestLength(m + 3);
        const ReplyResult r = m_transport.Transact(InstrumentPacket::kShortReply);
        if (r != kFull) {
            // The form of a refusal; a reply cut short on the way looks the same, which only the file
            // itself tells apart (see WriteFresh).
            m_chunkRefused = r == ReplyResult::OtherLength && m_transport.ReplyLength() == 1 &&
                             m_transport.Reply()[0] == kFileCommand;
            m_failedChunkEnd = sent + static_cast<int32_t>(m);
            return false;
        }
        sent += static_cast<int32_t>(m);
    }
    return true;
}

int32_t FileRequests::StoredSize(std::string_view name)
{
    if (Send(FileSubCommand::OpenRead, name, InstrumentPacket::kOpenReply) != kFull)
        return -1;
    const int32_t size = le::ReadI32(m_transport.Reply() + 2);
    CloseFile();
    if (size < 0)
        return -1;
    if (size == 0)
        LearnContent(name, nullptr, 0);
    else
        Learn(name, size);
    return size;
}

int32_t FileRequests::ReadWhole(std::string_view name, std::vector<uint8_t>& out, bool strict,
                                bool closeEmpty)
{
    out.clear();
    if (Send(FileSubCommand::OpenRead, name, InstrumentPacket::kOpenReply) != kFull)
        return strict ? -1 : 0;
    const int32_t size = le::ReadI32(m_transport.Reply() + 2);
    if (size > 0)
        Learn(name, size);
    else if (size == 0)
        LearnContent(name, nullptr, 0);
    if (size == 0 && (!m_closeEmptyFile || !closeEmpty))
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
    LearnContent(name, buffer.data(), size);
    out = std::move(buffer);
    return size;
}

bool FileRequests::WriteFresh(std::string_view name, const uint8_t* data, int32_t size, int32_t held)
{
    m_chunkRefused = false;
    m_mayHoldAll = false;
    // Whether the instrument empties a file on create is its own affair: a file that holds
    // anything is deleted first, and a check that went unanswered stops the write.
    int32_t known = held >= 0 ? held : Known(name);
    if (known < 0 && held == kDeleteUnseen) {
        const ReplyResult removed = Send(FileSubCommand::Delete, name, InstrumentPacket::kShortReply);
        if (removed == ReplyResult::Failed)
            return false;
        // Any other answer may be a refusal to delete a file that is not there: a look tells.
        if (removed == kFull)
            known = 0;
    }
    const int32_t old = known >= 0 ? known : StoredSize(name);
    if (old < 0)
        return false;
    if (old > 0 && Send(FileSubCommand::Delete, name, InstrumentPacket::kShortReply) != kFull)
        return false;
    if (Send(FileSubCommand::Create, name, InstrumentPacket::kCreateReply) != kFull)
        return false;
    const bool written = WriteChunks(data, size);
    // A chunk whose reply went missing may be in the file: only one the instrument refused, or one
    // that was never sent, is surely not.
    m_mayHoldAll = written || m_failedChunkEnd >= size;
    const bool closed = CloseFile() == kFull;
    if (written && closed)
        LearnContent(name, data, size);
    if (!written && m_chunkRefused) {
        // A refused chunk leaves the file short of it; a chunk the instrument took, with its reply
        // cut short on the way, is in the file whole: that is a fault of the transport, tried again
        // like any other. A file that cannot be looked at says nothing of a refusal.
        const int32_t stored = StoredSize(name);
        m_chunkRefused = stored >= 0 && stored < m_failedChunkEnd;
        m_mayHoldAll = m_mayHoldAll && !m_chunkRefused;
    }
    return written && closed;
}

ReplyResult FileRequests::Patch(std::string_view name, int32_t offset)
{
    const std::string bytes = InstrumentNameCodec::Encode(name);
    if (!Fits(bytes, InstrumentPacket::kMaxPatchNameBytes))
        return ReplyResult::Failed;
    Unlearn(name);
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
    return m_transport.Transact(InstrumentPacket::kShortReply);
}
