// The review window's logger archives: opening a layout-4 archive with every one of its 1,280,000
// cells used (a data file of 2 GB) and one with 10,000, time and peak memory; reading one point's
// record from the large one; and a workbook of 256,000 rows. The archives are written once per
// run by the export's own writer.
#include "link/DataLoggerLayout.h"
#include "link/LoggerArchive.h"
#include "plugin/CDataLoggerFile.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// A private folder for the run's archives, removed when the program ends.
struct ScratchDir {
    fs::path path;
    ScratchDir()
    {
        std::string tmpl = (fs::temp_directory_path() / "torvo-bench-archive-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~ScratchDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& Scratch()
{
    static const ScratchDir dir;
    return dir.path;
}

// A thickness archive of `layout` whose first `used` cells (spread evenly) hold a record each.
std::string Archive(int layout, uint32_t used)
{
    static std::map<std::pair<int, uint32_t>, std::string> made;
    const auto key = std::make_pair(layout, used);
    if (auto it = made.find(key); it != made.end())
        return it->second;
    const fs::path folder = Scratch() / ("l" + std::to_string(layout) + "-" + std::to_string(used));
    fs::create_directories(folder);
    const uint32_t cells = uint32_t(DataLogger::Geometry(layout)->cells);
    std::vector<uint8_t> index(size_t(DataLogger::IndexFileSize(layout)), 0);
    index[0] = uint8_t(layout);
    std::FILE* data = std::fopen((folder / DataLogger::DataFileName(0)).c_str(), "wb");
    const uint8_t header[2] = {uint8_t(layout), 0};
    std::fwrite(header, 1, 2, data);
    std::vector<uint8_t> record(DataLogger::kRecordSize, 0);
    const float velocity = 5920;
    std::memcpy(&record[117], &velocity, 4);
    uint32_t offset = 2;
    for (uint32_t n = 0; n < used; ++n) {
        const uint32_t cell = uint32_t(uint64_t(n) * cells / used);
        const int32_t count = int32_t(10000 + n % 50000);
        std::memcpy(&record[1548], &count, 4);
        for (size_t i = 890; i < 1530; ++i) // an A-scan that changes from point to point
            record[i] = uint8_t((i * 7 + n) >> 3);
        std::fwrite(record.data(), 1, record.size(), data);
        std::memcpy(&index[1 + 4 * size_t(cell)], &offset, 4);
        offset += DataLogger::kRecordSize;
    }
    std::fclose(data);
    std::FILE* out = std::fopen((folder / DataLogger::IndexFileName(0)).c_str(), "wb");
    std::fwrite(index.data(), 1, index.size(), out);
    std::fclose(out);
    const std::string archive = (folder / "archive.tdl").string();
    std::string error;
    if (LoggerArchive::Write(archive,
                             {(folder / DataLogger::IndexFileName(0)).string(),
                              (folder / DataLogger::DataFileName(0)).string()},
                             LoggerArchive::DefaultPassword(0), &error) != 1)
        std::fprintf(stderr, "cannot write the archive: %s\n", error.c_str());
    fs::remove(folder / DataLogger::IndexFileName(0));
    fs::remove(folder / DataLogger::DataFileName(0));
    return made[key] = archive;
}

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_OpenLayout4Archive(benchmark::State& state)
{
    const std::string archive = Archive(4, uint32_t(state.range(0)));
    const fs::path work = Scratch() / "work";
    fs::create_directories(work);
    const double before = PeakMegabytes();
    size_t points = 0;
    for (auto _ : state) {
        CDataLoggerFile file;
        std::string error;
        if (file.LoadArchive(archive, work.string(), CDataLoggerFile::kThickness,
                             LoggerArchive::DefaultPassword(0), {}, &error) != 1)
            state.SkipWithError(error.c_str());
        points = file.PointCount();
    }
    state.counters["points"] = double(points);
    state.counters["peak_MB"] = PeakMegabytes();
    state.counters["peak_MB_before"] = before;
}
BENCHMARK(BM_OpenLayout4Archive)->Arg(10000)->Arg(1280000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Opens the thickness archive of `layout` with `cells` used, working in Scratch()/`workName`; false
// (the benchmark skipped with the reason) when it does not open.
bool OpenForBenchmark(CDataLoggerFile& file, int layout, uint32_t cells, const char* workName,
                      benchmark::State& state)
{
    const std::string archive = Archive(layout, cells);
    const fs::path work = Scratch() / workName;
    fs::create_directories(work);
    std::string error;
    if (file.LoadArchive(archive, work.string(), CDataLoggerFile::kThickness,
                         LoggerArchive::DefaultPassword(0), {}, &error) != 1) {
        state.SkipWithError(error.c_str());
        return false;
    }
    return true;
}

// Choosing a point: its record read from the archive, from the restart point before it. The
// points are taken across the whole data file, so the reads start anywhere between two points.
void BM_ReadPointRecord(benchmark::State& state)
{
    CDataLoggerFile file;
    if (!OpenForBenchmark(file, 4, 1280000, "work-read", state))
        return;
    size_t i = 0;
    for (auto _ : state) {
        i = (i + 7919 * 13) % file.PointCount();
        if (file.ReadPointRecord(i).empty())
            state.SkipWithError("a record did not read");
    }
}
BENCHMARK(BM_ReadPointRecord)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_ExportWorkbook(benchmark::State& state)
{
    CDataLoggerFile file;
    if (!OpenForBenchmark(file, 3, 256000, "work-export", state))
        return;
    std::string error;
    const std::string book = (Scratch() / "points.xlsx").string();
    for (auto _ : state) {
        if (file.ExportToExcel(book, &error) != 1)
            state.SkipWithError(error.c_str());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(file.PointCount()));
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_ExportWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
