// Data-logger archives (tdl, cdl) as a disk or another writer might hand them to the review window:
// any bytes as the archive file, opened as either kind. No input may crash the reader, nothing may
// be written, and what it accepts must hold together: every point that is not damaged reads its
// record back from the archive, through the restart points where the data file has them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "link/DataLoggerLayout.h"
#include "model/ITextSource.h"
#include "plugin/CDataLoggerFile.h"

namespace
{

namespace fs = std::filesystem;

std::string g_dir;

const std::string& Folder()
{
    static const bool made = [] {
        std::string tmpl = (fs::temp_directory_path() / "torvo-fuzz-archive-XXXXXX").string();
        g_dir = ::mkdtemp(tmpl.data());
        fs::create_directory(g_dir + "/work");
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(g_dir, ec);
        });
        return true;
    }();
    static_cast<void>(made);
    return g_dir;
}

class NoTexts final : public ITextSource
{
  public:
    const std::u16string& GetText(int) const override { return empty; }
    std::u16string empty;
};

size_t FilesIn(const std::string& folder)
{
    size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        ++n;
    return n;
}

} // namespace

// Input: a kind byte (its low bit), then the archive's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string& dir = Folder();
    const int kind = data[0] & 1;
    const std::string archive = dir + "/input.tdl";
    std::ofstream(archive, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    const std::string work = dir + "/work";

    CDataLoggerFile file;
    std::string error;
    const int loaded = file.LoadArchive(archive, work, kind, kind ? "mrx4972" : "kpv5830", {}, &error);
    if (!loaded) {
        if (error.empty() || file.PointCount() != 0 || FilesIn(work) != 0)
            std::abort();
        return 0;
    }
    if (FilesIn(work) != 0 || FilesIn(dir) != 2)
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
