// Data-logger archives (tdl, cdl) as a disk or another writer might hand them to the review window:
// any bytes as the archive, opened from memory as either kind (the same reader as from a file).
// No input may crash the reader, nothing may be written, and what it accepts must hold together:
// every point that is not damaged reads its record back from the archive, through the restart
// points where the data file has them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "fuzz/FuzzTempFolder.h"
#include "link/DataLoggerLayout.h"
#include "link/LoggerArchive.h"
#include "model/ITextSource.h"
#include "plugin/CDataLoggerFile.h"

namespace
{

namespace fs = std::filesystem;

class NoTexts final : public ITextSource
{
  public:
    const std::u16string& GetText(int) const override { return empty; }
    std::u16string empty;
};

// Entries in `folder` besides "." and "..", read into a buffer on the stack: a directory
// stream's buffer would be a large allocation on every run.
size_t FilesIn(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        std::abort();
    size_t n = 0;
    alignas(dirent64) char buffer[1024];
    for (ssize_t got; (got = ::getdents64(fd, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                ++n;
            at += entry->d_reclen;
        }
    ::close(fd);
    return n;
}

} // namespace

// Input: a kind byte (its low bit), then the archive's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string& dir = FuzzTempFolder("torvo-fuzz-archive");
    static const bool made = fs::create_directories(dir + "/work");
    static_cast<void>(made);
    const MeasuringFamily kind = (data[0] & 1) != 0 ? MeasuringFamily::Corrosion : MeasuringFamily::Thickness;
    const std::string work = dir + "/work";

    // Restart points every few kilobytes: reads from them need no data member of megabytes.
    CDataLoggerFile file(8192);
    std::string error;
    const int loaded =
        file.LoadArchive(data + 1, size - 1, work, kind, LoggerArchive::DefaultPassword(kind), {}, &error);
    if (!loaded) {
        if (error.empty() || file.PointCount() != 0 || FilesIn(work) != 0)
            std::abort();
        return 0;
    }
    if (FilesIn(work) != 0 || FilesIn(dir) != 1)
        std::abort();
    const DataLoggerGeometry* g = DataLogger::Geometry(file.Layout());
    if (!g)
        std::abort();
    NoTexts texts;
    for (size_t i = 0; i < file.PointCount(); ++i) {
        const LoggerPoint& p = file.Point(i);
        const std::array<int32_t, 4> coordinates = file.Coordinates(i);
        for (int a = 0; a < 4; ++a)
            if (coordinates[size_t(a)] < 0 || coordinates[size_t(a)] >= (a < file.Layout() ? g->dims[a] : 1))
                std::abort();
        if (p.cellIndex >= uint32_t(g->cells) || (i > 0 && p.cellIndex <= file.Point(i - 1).cellIndex))
            std::abort();
        if (file.ReadPointRecord(i).empty() != p.damaged)
            std::abort();
        if (file.PointLabel(i, texts).empty() || file.PointFileName(i).empty())
            std::abort();
    }
    file.Close();
    if (FilesIn(work) != 0)
        std::abort();
    return 0;
}
