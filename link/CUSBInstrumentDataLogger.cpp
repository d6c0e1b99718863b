// The two long transfers of the data loggers: formatting a logger on the instrument and copying
// its files to the PC. Both run on the user-interface thread and let window messages through
// between chunks.
#include "link/CUSBInstrument.h"
#include "link/DataLoggerLayout.h"
#include "link/TransferMessages.h"
#include "link/TransferPump.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <utility>

namespace
{
// The file-system command byte that opens every request these transfers send.
constexpr uint8_t kFileCommand = static_cast<uint8_t>(InstrumentCommand::FileSystem);
// Progress is reported about this many times per transfer, whatever its size.
constexpr int64_t kProgressReports = 5000;

// Assembles four bytes, lowest first, into a signed 32-bit value: 0x10 0x27 0x00 0x00 gives 10000.
int32_t Int32At(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// A null window is allowed: the transfer then runs without reporting progress or its end.
void Post(torvo::IMessageTarget* window, uint32_t code, uintptr_t wParam, intptr_t lParam)
{
    if (window)
        window->PostMessage(code, wParam, lParam);
}

// Whole percent, halves away from zero (std::lround), as every count of the program is rounded.
uintptr_t Percent(int64_t done, int64_t total)
{
    // With a zero or negative total the result is 0. Otherwise, for example, 333 of 1000 gives 33
    // and 5 of 1000 gives 1.
    return total > 0 ? static_cast<uintptr_t>(std::lround(double(done) * 100.0 / double(total))) : 0;
}
} // namespace

// m_pumping stays true while window messages are handled, so the two transfers refuse to start
// from inside one of those messages. The earlier value is restored rather than cleared, so a pump
// nested in another pump leaves the outer one still marked.
void CUSBInstrument::PumpDuringTransfer()
{
    const bool was = std::exchange(m_pumping, true);
    torvo::PumpTransferMessages();
    m_pumping = was;
}

int CUSBInstrument::FormatDataLogger(int logger, int layout, torvo::IMessageTarget* window)
{
    const DataLoggerGeometry* geometry = DataLogger::Geometry(layout);
    // Each refusal still posts a failed end, so a window waiting for WM_TRANSFER_DONE is not left
    // waiting.
    if (!geometry || (logger != DataLogger::kThickness && logger != DataLogger::kCorrosion) || m_pumping) {
        Post(window, WM_TRANSFER_DONE, 0, DataLogger::kTransferFailed);
        return 0;
    }
    const char* index = DataLogger::IndexFileName(logger);
    const char* data = DataLogger::DataFileName(logger);
    // An existing index file of this logger is deleted before the new one is created.
    if (FileExists(index))
        DeleteInstrumentFile(index);

    // Here capacity counts only the zero bytes that follow the layout byte. Progress is then
    // measured against it: 250000 cells give 1,000,000 bytes and a step of 200.
    const int64_t capacity = 4 * int64_t(geometry->cells);
    const int64_t step = std::max<int64_t>(1, capacity / kProgressReports);
    const uint8_t layoutByte = geometry->layout;
    int64_t written = 0;
    bool indexDone = false;
    if (SendNamed(FileSubCommand::Create, index, InstrumentPacket::kCreateReply) == 1) {
        static const uint8_t zeros[InstrumentPacket::kChunk] = {};
        bool ok = WriteChunks(&layoutByte, 1);
        for (int64_t count = 0; ok && written < capacity;) {
            if (!WriteChunks(zeros, InstrumentPacket::kChunk)) {
                ok = false;
                break;
            }
            written += InstrumentPacket::kChunk;
            ++count;
            // Every step-th chunk posts progress, and the chunk after each of those pumps
            // messages. With a step of 1 every chunk posts and no pump runs.
            if (count % step == 0)
                Post(window, WM_TRANSFER_PROGRESS, Percent(written, capacity), 0);
            else if ((count - 1) % step == 0)
                PumpDuringTransfer();
        }
        // Close is sent even after a failed write, so the instrument does not keep the file open.
        const bool closed = Exchange({kFileCommand, 0, static_cast<uint8_t>(FileSubCommand::Close)},
                                     InstrumentPacket::kShortReply) == 1;
        // The index counts as done only when no chunk failed, the close answered and written
        // equals capacity.
        indexDone = ok && closed && written == capacity;
    }
    bool dataDone = false;
    if (SendNamed(FileSubCommand::Create, data, InstrumentPacket::kCreateReply) == 1) {
        // The header's first byte is the layout and the remaining bytes are zero.
        const uint8_t head[DataLogger::kDataHeaderSize] = {layoutByte, 0};
        const bool ok = WriteChunks(head, DataLogger::kDataHeaderSize);
        const bool closed = Exchange({kFileCommand, 0, static_cast<uint8_t>(FileSubCommand::Close)},
                                     InstrumentPacket::kShortReply) == 1;
        dataDone = ok && closed;
    }
    const bool complete = indexDone && dataDone;
    // The final report carries the share of the index that was written, even on failure.
    Post(window, WM_TRANSFER_DONE, Percent(written, capacity),
         complete ? DataLogger::kTransferComplete : DataLogger::kTransferFailed);
    return complete ? 1 : 0;
}

bool CUSBInstrument::CopyToPcFile(std::string_view name, const std::string& path, int64_t size, int64_t step,
                                  int64_t& chunks, int64_t& copied, int64_t total,
                                  torvo::IMessageTarget* window, std::vector<uint8_t>* head)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    if (SendNamed(FileSubCommand::OpenRead, name, InstrumentPacket::kOpenReply) != 1)
        return false;
    // The file must still be the one measured before the copy began.
    bool ok = Int32At(m_reply.data() + 2) == size;
    for (int64_t received = 0; ok && received < size;) {
        // Each read asks for at most one chunk. The reply is those bytes after a two-byte header.
        const auto m = static_cast<uint8_t>(std::min<int64_t>(InstrumentPacket::kChunk, size - received));
        if (Exchange({kFileCommand, 0, static_cast<uint8_t>(FileSubCommand::Read), m}, m + 2u) != 1) {
            ok = false;
            break;
        }
        const auto* bytes = reinterpret_cast<const char*>(m_reply.data() + 2);
        out.write(bytes, m);
        // Only the first chunk fills head, which the caller then checks for the layout byte.
        if (head && head->empty())
            head->assign(m_reply.data() + 2, m_reply.data() + 2 + m);
        received += m;
        // chunks and copied run on across both files, so progress goes from 0 to 100 over the
        // whole download.
        copied += m;
        ++chunks;
        if (chunks % step == 0)
            Post(window, WM_TRANSFER_PROGRESS, Percent(copied, total), 0);
        else if ((chunks - 1) % step == 0)
            PumpDuringTransfer();
    }
    // Close is sent whether the copy succeeded or not, once the open has answered.
    Exchange({kFileCommand, 0, static_cast<uint8_t>(FileSubCommand::Close)}, InstrumentPacket::kShortReply);
    out.close();
    return ok && !out.fail();
}

int CUSBInstrument::DownloadDataLogger(int logger, std::string_view folder, torvo::IMessageTarget* window)
{
    if ((logger != DataLogger::kThickness && logger != DataLogger::kCorrosion) || m_pumping || folder.empty())
        return 0;
    std::string base(folder);
    // folder was checked to be non-empty, so back() is valid here.
    if (base.back() != '/')
        base += '/';
    const char* index = DataLogger::IndexFileName(logger);
    const char* data = DataLogger::DataFileName(logger);
    if (!FileExists(index) || !FileExists(data))
        return 0;

    // Each size is taken by opening for reading and closing at once. A file that cannot be opened
    // stops the download.
    const int32_t indexSize = OpenInstrumentFile(index, 0);
    if (indexSize >= 0)
        CloseInstrumentFile();
    const int32_t dataSize = OpenInstrumentFile(data, 0);
    if (dataSize >= 0)
        CloseInstrumentFile();
    if (indexSize < 0 || dataSize < 0)
        return 0;
    // Only a pair that can be a logger is copied: an index of one of the four sizes and a data
    // file that holds at least its header.
    const int layout = DataLogger::LayoutOfIndexSize(indexSize);
    if (layout == 0 || dataSize < DataLogger::kDataHeaderSize)
        return 0;

    const int64_t total = int64_t(indexSize) + dataSize;
    // The step here is computed from bytes, yet it is compared with a count of chunks in
    // CopyToPcFile. For example, a total of 1,000,100 bytes gives a step of 200.
    const int64_t step = total > kProgressReports ? total / kProgressReports : 1;
    int64_t chunks = 0;
    int64_t copied = 0;
    std::vector<uint8_t> indexHead;
    std::vector<uint8_t> dataHead;
    if (!CopyToPcFile(index, base + index, indexSize, step, chunks, copied, total, window, &indexHead))
        return 0;
    // The index's first byte must name the same layout that its size implies.
    if (indexHead.empty() || indexHead[0] != layout)
        return 0;
    if (!CopyToPcFile(data, base + data, dataSize, step, chunks, copied, total, window, &dataHead))
        return 0;
    // Success also needs the data file's first byte to name a known geometry.
    return !dataHead.empty() && DataLogger::Geometry(dataHead[0]) ? 1 : 0;
}
