/*
 * Formats a logger on the instrument and copies its two files to a PC folder, reporting progress
 * through an optional callback. Long loops send a progress report about every step chunks. On the
 * chunk after each report they run the pump with the transport set to refuse, then restore its
 * earlier setting. A download shares one Copy counter across the index and data file, so its
 * percentages cover both files.
 */
#include "link/DataLoggerTransfer.h"

#include "link/DataLoggerLayout.h"
#include "link/TransferPump.h"
#include "platform/LittleEndian.h"
#include "platform/NumberFormat.h"

#include <algorithm>
#include <fstream>

namespace
{
constexpr uint8_t kFileCommand = static_cast<uint8_t>(InstrumentCommand::FileSystem);
// Progress is reported about this many times per transfer, whatever its size.
constexpr int64_t kProgressReports = 5000;

int Percent(int64_t done, int64_t total)
{
    // A zero or negative total reports 0 %.
    return total > 0 ? torvo::RoundToInt32(double(done) * 100.0 / double(total)) : 0;
}

void Report(const TransferCallback& report, TransferEvent::Kind kind, int percent, bool complete = false)
{
    if (report)
        report({kind, percent, complete});
}
} // namespace

void DataLoggerTransfer::PumpDuringTransfer()
{
    // A copy, so that a pump replaced while it runs stays alive until it returns.
    const torvo::TransferPump pump = m_pump;
    if (!pump)
        return;
    // The earlier refusing state comes back from SetRefusing and is restored after the pump, so a
    // call made while refusing was already on leaves it on.
    const bool was = m_transport.SetRefusing(true);
    pump();
    m_transport.SetRefusing(was);
}

int DataLoggerTransfer::FormatDataLogger(MeasuringFamily logger, int layout, const TransferCallback& report)
{
    const DataLoggerGeometry* geometry = DataLogger::Geometry(layout);
    if (!geometry || !HasLogger(logger) || InTransferPump()) {
        // A refused format still sends a Done event, with 0 % and not complete.
        Report(report, TransferEvent::Kind::Done, 0);
        return 0;
    }
    const char* index = DataLogger::IndexFileName(logger);
    const char* data = DataLogger::DataFileName(logger);
    // Any old index is deleted before the new one is created; the data file is not deleted here.
    if (m_files.FileExists(index))
        m_files.DeleteInstrumentFile(index);

    const int64_t capacity = 4 * int64_t(geometry->cells);
    // Example: layout 4 has 1280000 cells, so the capacity is 5120000 bytes and there are 1024
    // chunks between reports.
    const int64_t step = std::max<int64_t>(1, capacity / kProgressReports);
    const uint8_t layoutByte = geometry->layout;
    LoggerFileEditor& editor = m_files.LoggerFiles();
    int64_t written = 0;
    const bool indexDone = editor.Create(
        index, &layoutByte, 1, capacity,
        [&](int64_t zeros) {
            // The argument counts bytes of padding so far; counted in chunks, a report and a pump
            // fall one chunk apart.
            const int64_t count = zeros / InstrumentPacket::kChunk;
            if (count % step == 0)
                Report(report, TransferEvent::Kind::Progress, Percent(zeros, capacity));
            else if ((count - 1) % step == 0)
                PumpDuringTransfer();
        },
        written);
    const uint8_t head[DataLogger::kDataHeaderSize] = {layoutByte, 0};
    int64_t none = 0;
    // The data file is only its two-byte header, with no padding and no progress.
    const bool dataDone = editor.Create(data, head, DataLogger::kDataHeaderSize, 0, {}, none);
    const bool complete = indexDone && dataDone;
    // The final percent comes from the padding actually written, so a short index shows less than
    // 100.
    Report(report, TransferEvent::Kind::Done, Percent(written, capacity), complete);
    return complete ? 1 : 0;
}

bool DataLoggerTransfer::CopyToPcFile(std::string_view name, const std::string& path, int64_t size,
                                      Copy& copy, const TransferCallback& report, std::vector<uint8_t>* head)
{
    // The PC file is truncated before the instrument file is opened.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    // The file must still be the one measured before the copy began.
    const int32_t opened = m_files.OpenInstrumentFile(name);
    if (opened < 0)
        return false;
    // A size other than the one measured stops the copy before any byte is read, and the file is
    // still closed below.
    bool ok = opened == size;
    for (int64_t received = 0; ok && received < size;) {
        // Each request asks for at most kChunk bytes, the last one only for what remains; the
        // reply must be m + 2 bytes, with the data from offset 2.
        const auto m = static_cast<uint8_t>(std::min<int64_t>(InstrumentPacket::kChunk, size - received));
        if (m_transport.Exchange({kFileCommand, 0, static_cast<uint8_t>(FileSubCommand::Read), m}, m + 2u) !=
            ReplyResult::Full) {
            ok = false;
            break;
        }
        const uint8_t* bytes = m_transport.Reply() + 2;
        out.write(reinterpret_cast<const char*>(bytes), m);
        // Only the first chunk is kept as the head, which is enough to check the layout byte.
        if (head && head->empty())
            head->assign(bytes, bytes + m);
        received += m;
        copy.copied += m;
        ++copy.chunks;
        if (copy.chunks % copy.step == 0)
            Report(report, TransferEvent::Kind::Progress, Percent(copy.copied, copy.total));
        else if ((copy.chunks - 1) % copy.step == 0)
            PumpDuringTransfer();
    }
    m_files.CloseInstrumentFile();
    out.close();
    // Checking the stream after close also catches a write that failed on close.
    return ok && !out.fail();
}

int DataLoggerTransfer::DownloadDataLogger(MeasuringFamily logger, std::string_view folder,
                                           const TransferCallback& report)
{
    if (!HasLogger(logger) || InTransferPump() || folder.empty())
        return 0;
    std::string base(folder);
    // A trailing slash is added only when the folder lacks one.
    if (base.back() != '/')
        base += '/';
    const char* index = DataLogger::IndexFileName(logger);
    const char* data = DataLogger::DataFileName(logger);
    if (!m_files.FileExists(index) || !m_files.FileExists(data))
        return 0;

    // Opening gives the size; each file is closed right away when the open succeeded.
    const int32_t indexSize = m_files.OpenInstrumentFile(index);
    if (indexSize >= 0)
        m_files.CloseInstrumentFile();
    const int32_t dataSize = m_files.OpenInstrumentFile(data);
    if (dataSize >= 0)
        m_files.CloseInstrumentFile();
    if (indexSize < 0 || dataSize < 0)
        return 0;
    // Only a pair that can be a logger is copied: an index of one of the four sizes and a data
    // file that holds at least its header.
    const int layout = DataLogger::LayoutOfIndexSize(indexSize);
    if (layout == 0 || dataSize < DataLogger::kDataHeaderSize)
        return 0;

    const int64_t total = int64_t(indexSize) + dataSize;
    // The step is total / 5000 chunks, at least 1.
    Copy copy{total > kProgressReports ? total / kProgressReports : 1, total};
    std::vector<uint8_t> indexHead;
    std::vector<uint8_t> dataHead;
    if (!CopyToPcFile(index, base + index, indexSize, copy, report, &indexHead))
        return 0;
    // The index's first byte must name the same layout that its size implies.
    if (indexHead.empty() || indexHead[0] != layout)
        return 0;
    if (!CopyToPcFile(data, base + data, dataSize, copy, report, &dataHead))
        return 0;
    // The data file's first byte only needs to be some layout 1..4, not the index's.
    return !dataHead.empty() && DataLogger::Geometry(dataHead[0]) ? 1 : 0;
}
