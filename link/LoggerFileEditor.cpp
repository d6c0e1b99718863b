#include "link/LoggerFileEditor.h"

#include "link/DataLoggerLayout.h"
#include "platform/LittleEndian.h"

int32_t LoggerFileEditor::Open(std::string_view name)
{
    m_open = false;
    if (!m_journal.Settled(name) ||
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

int LoggerFileEditor::Patch(std::string_view name, int32_t offset, const uint8_t* data, int32_t size)
{
    m_patchRefused = false;
    if (!m_requests.Transport().IsOpen() || size < 0 || (size > 0 && !data) ||
        !FileRequests::NameFits(name, InstrumentPacket::kMaxPatchNameBytes))
        return 0;
    m_requests.QuietPulser();
    // The scratch file is the one file written without the journal: the instrument only copies
    // from it, so a cut write of it loses nothing but this patch, which then fails.
    if (!m_requests.WriteFresh(DataLogger::kStagingFile, data, size)) {
        m_patchRefused = m_requests.LastChunkRefused();
        return 0;
    }
    if (!m_journal.Settled(name))
        return 0;
    const ReplyResult copied = m_requests.Patch(name, offset);
    if (copied == ReplyResult::Full)
        return 1;
    const InstrumentTransport& t = m_requests.Transport();
    if (copied == ReplyResult::OtherLength && t.ReplyLength() == 1 &&
        t.Reply()[0] == static_cast<uint8_t>(InstrumentCommand::FileSystem)) {
        // A refusal and a reply cut to one byte on the way look alike: only a copy whose end the
        // file does not reach was refused. One the file reaches is a fault of the transport, and
        // the copy, made again at the same place, is tried again like any other.
        const int32_t held = m_requests.StoredSize(name);
        m_patchRefused = held >= 0 && int64_t(held) < int64_t(offset) + size;
    }
    return 0;
}

bool LoggerFileEditor::Create(std::string_view name, const uint8_t* head, int32_t headSize, int64_t zeroBytes,
                              const std::function<void(int64_t)>& afterChunk, int64_t& zerosWritten)
{
    zerosWritten = 0;
    if (!m_journal.Settled(name) ||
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
