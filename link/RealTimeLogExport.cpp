#include "link/RealTimeLogExport.h"

#include "link/InstrumentFileService.h"
#include "link/RealTimeLog.h"
#include "platform/NumberFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// A chunk of four records; progress is reported about every 1/105 of the log.
constexpr int32_t kChunkBytes = 48;
constexpr int32_t kStepDivisor = 5000;

struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Whether the CSV opened on `fd` is one this program may write: a regular file of this account's
// own with no other name (a hard link would make the write land in a file of someone else's), or
// a character device named as the output (only root makes those).
bool IsOwnPlainFile(int fd)
{
    struct stat st {
    };
    if (::fstat(fd, &st) != 0)
        return false;
    return S_ISCHR(st.st_mode) || (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1);
}

// The CSV file, never what a link put under its name leads to: a new one is made only where no
// file is (and for the user alone), an existing one is opened only as itself, and only when it
// is the user's own plain file is it emptied or added to.
File OpenCsv(const std::string& path, bool resume)
{
    constexpr int kFlags = O_NOFOLLOW | O_CLOEXEC;
    int fd = -1;
    bool existing = resume;
    if (resume) {
        fd = ::open(path.c_str(), O_RDWR | kFlags);
    } else {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | kFlags, 0600);
        if (fd < 0 && errno == EEXIST) {
            fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | kFlags);
            existing = true;
        }
    }
    if (fd < 0)
        return nullptr;
    struct stat st {
    };
    if (existing && (!IsOwnPlainFile(fd) || ::fstat(fd, &st) != 0 ||
                     (!resume && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) ||
                     ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
        ::close(fd);
        return nullptr;
    }
    File file(::fdopen(fd, resume ? "r+b" : "wb"));
    if (!file)
        ::close(fd);
    return file;
}

int Percent(int64_t done, int64_t total)
{
    return total > 0 ? torvo::RoundToInt32(double(done) * 100.0 / double(total)) : 0;
}

int Convert(DataLoggerTransfer& loggers, InstrumentFileService& files, std::string_view logFile,
            const std::string& csvPath, bool resume, const TransferCallback& report, int32_t offset,
            int32_t& total, int32_t& done)
{
    using namespace RealTimeLog;
    total = done = 0;
    if (loggers.InTransferPump())
        return kExportLinkLost;
    std::vector<std::string> names;
    if (files.ListInstrumentFiles(names, logFile) < 0)
        return kExportLinkLost;
    if (names.empty())
        return kExportNothing;

    File csv = OpenCsv(csvPath, resume);
    if (!csv || (resume && std::fseek(csv.get(), 0, SEEK_END) != 0))
        return kExportNothing;

    const int32_t size = files.OpenInstrumentFile(logFile);
    if (size < 0)
        return kExportLinkLost;
    if (size == 0) {
        files.CloseInstrumentFile();
        return kExportNothing;
    }
    if (offset < 0 || offset > size || offset % int32_t(kSampleSize) != 0) {
        files.CloseInstrumentFile();
        total = size;
        return kExportNothing;
    }

    // The log is read in blocks of `step` chunks: one progress report per block, and the window
    // messages let through before each block once the blocks are more than a chunk long.
    const int32_t step = size <= kStepDivisor ? 1 : size / kStepDivisor;
    const int32_t block = kChunkBytes * step;
    bool broken = false;
    int32_t m = offset;
    std::vector<uint8_t> bytes;
    // Room for the longest lines of a block, not cleared: the lines are written over it.
    const auto lines = std::make_unique_for_overwrite<char[]>(size_t(block) / kSampleSize * kMaxCsvLine);
    while (m < size) {
        if (step > 1)
            loggers.PumpDuringTransfer();
        const int32_t count = std::min(block, size - m);
        if (files.ReadInstrumentFileAt(m, count, bytes) != count) {
            broken = true;
            break;
        }
        const size_t length = WriteCsvLines(bytes.data(), bytes.size(), lines.get());
        // The CSV holds exactly what `done` says once the block is flushed.
        if (std::fwrite(lines.get(), 1, length, csv.get()) != length || std::fflush(csv.get()) != 0) {
            broken = true;
            break;
        }
        m += count;
        if (report)
            report({TransferEvent::Kind::Progress, Percent(m, size), false});
    }
    const bool closed = files.CloseInstrumentFile() != 0;
    const bool csvClosed = std::fclose(csv.release()) == 0;
    total = size;
    done = m;
    if (broken || !csvClosed)
        return kExportBroken;
    return closed ? kExportComplete : kExportLinkLost;
}

} // namespace

namespace RealTimeLog
{

int ExportRealTimeLog(DataLoggerTransfer& loggers, InstrumentFileService& files, std::string_view logFile,
                      const std::string& csvPath, const TransferCallback& report, int32_t& total,
                      int32_t& done)
{
    return Convert(loggers, files, logFile, csvPath, false, report, 0, total, done);
}

int ResumeRealTimeLogExport(DataLoggerTransfer& loggers, InstrumentFileService& files,
                            std::string_view logFile, const std::string& csvPath,
                            const TransferCallback& report, int32_t offset, int32_t& total, int32_t& done)
{
    return Convert(loggers, files, logFile, csvPath, true, report, offset, total, done);
}

int64_t CsvResumeOffset(const std::string& csvPath, int64_t logSize)
{
    // Opened for writing as well: a partial last line is cut off through this descriptor.
    const int fd = ::open(csvPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && !IsOwnPlainFile(fd)) {
        ::close(fd);
        return -1;
    }
    File csv(fd >= 0 ? ::fdopen(fd, "r+b") : nullptr);
    if (fd >= 0 && !csv)
        ::close(fd);
    if (!csv)
        return -1;
    int64_t lines = 0;
    int64_t length = 0;
    int64_t lastLineEnd = 0;
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, csv.get())) > 0;) {
        for (size_t i = 0; i < got; ++i) {
            if (buffer[i] == '\n') {
                ++lines;
                lastLineEnd = length + int64_t(i) + 1;
            }
        }
        length += int64_t(got);
    }
    if (std::ferror(csv.get()))
        return -1;
    const int64_t offset = lines * int64_t(kSampleSize);
    if (offset > logSize)
        return -1;
    if (lastLineEnd != length && ::ftruncate(::fileno(csv.get()), off_t(lastLineEnd)) != 0)
        return -1;
    return offset;
}

} // namespace RealTimeLog
