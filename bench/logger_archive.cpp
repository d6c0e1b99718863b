// The review window's logger archives: opening a layout-4 archive with every one of its 1,280,000
// cells used (a data file of 2 GB) and one with 10,000, time and peak memory; the viewer opening
// the large one in the plug-in's review window, peak memory; reading one point's record from the
// large one; and a workbook of 256,000 rows. The archives are written once per run by the
// export's own writer.
#include "bench/BenchApp.h"
#include "link/DataLoggerLayout.h"
#include "link/LoggerArchive.h"
#include "plugin/CDataLoggerFile.h"
#include "viewer/PlugInHost.h"

#include <QCoreApplication>
#include <QString>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
    std::FILE* data =
        std::fopen((folder / DataLogger::DataFileName(MeasuringFamily::Thickness)).c_str(), "wb");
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
        // an A-scan that changes from point to point
        for (size_t i = SetupRecord::kSamplesOffset; i < SetupRecord::kSampleCountOffset; ++i)
            record[i] = uint8_t((i * 7 + n) >> 3);
        std::fwrite(record.data(), 1, record.size(), data);
        std::memcpy(&index[1 + 4 * size_t(cell)], &offset, 4);
        offset += DataLogger::kRecordSize;
    }
    std::fclose(data);
    std::FILE* out =
        std::fopen((folder / DataLogger::IndexFileName(MeasuringFamily::Thickness)).c_str(), "wb");
    std::fwrite(index.data(), 1, index.size(), out);
    std::fclose(out);
    const std::string archive = (folder / "archive.tdl").string();
    std::string error;
    if (LoggerArchive::Write(archive,
                             {(folder / DataLogger::IndexFileName(MeasuringFamily::Thickness)).string(),
                              (folder / DataLogger::DataFileName(MeasuringFamily::Thickness)).string()},
                             LoggerArchive::DefaultPassword(MeasuringFamily::Thickness), &error) != 1)
        std::fprintf(stderr, "cannot write the archive: %s\n", error.c_str());
    fs::remove(folder / DataLogger::IndexFileName(MeasuringFamily::Thickness));
    fs::remove(folder / DataLogger::DataFileName(MeasuringFamily::Thickness));
    return made[key] = archive;
}

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM").
double StatusMegabytes(const char* field)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    double kib = 0;
    const size_t length = std::strlen(field);
    while (f && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            kib = std::atof(line + length + 1);
    if (f)
        std::fclose(f);
    return kib / 1024.0;
}

// The peak resident memory from here on starts at the present one (Linux resets the mark). The
// heap first gives back what earlier cases freed: pages that stayed resident would be reused
// without showing in the rise, and the figures would depend on the cases' order.
void ResetPeak()
{
    malloc_trim(0);
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

void BM_OpenLayout4Archive(benchmark::State& state)
{
    const std::string archive = Archive(4, uint32_t(state.range(0)));
    const fs::path work = Scratch() / "work";
    fs::create_directories(work);
    const double before = PeakMegabytes();
    size_t points = 0;
    double rise = 0;
    for (auto _ : state) {
        ResetPeak();
        const double resident = StatusMegabytes("VmRSS");
        CDataLoggerFile file;
        std::string error;
        if (file.LoadArchive(archive, work.string(), MeasuringFamily::Thickness,
                             LoggerArchive::DefaultPassword(MeasuringFamily::Thickness), {}, &error) != 1)
            state.SkipWithError(error.c_str());
        points = file.PointCount();
        rise = StatusMegabytes("VmHWM") - resident;
    }
    state.counters["points"] = double(points);
    state.counters["open_peak_MB"] = rise; // above what the process held before the open
    state.counters["peak_MB"] = PeakMegabytes();
    state.counters["peak_MB_before"] = before;
}
BENCHMARK(BM_OpenLayout4Archive)->Arg(10000)->Arg(1280000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor beside it: libzip decrypting and inflating the whole data member into one buffer.
void BM_OpenFloor(benchmark::State& state)
{
    const std::string archive = Archive(4, 1280000);
    const std::string password = LoggerArchive::DefaultPassword(MeasuringFamily::Thickness);
    double rise = 0;
    for (auto _ : state) {
        ResetPeak();
        const double resident = StatusMegabytes("VmRSS");
        int code = 0;
        zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &code);
        const zip_int64_t member =
            zip ? zip_name_locate(zip, DataLogger::DataFileName(MeasuringFamily::Thickness), ZIP_FL_NOCASE)
                : -1;
        zip_file_t* file =
            member >= 0 ? zip_fopen_index_encrypted(zip, zip_uint64_t(member), 0, password.c_str()) : nullptr;
        if (!file)
            state.SkipWithError("the member does not open");
        std::vector<uint8_t> buffer(size_t(1) << 20);
        while (file && zip_fread(file, buffer.data(), buffer.size()) > 0)
            benchmark::DoNotOptimize(buffer.data());
        if (file)
            zip_fclose(file);
        if (zip)
            zip_discard(zip);
        rise = StatusMegabytes("VmHWM") - resident;
    }
    state.counters["open_peak_MB"] = rise;
}
BENCHMARK(BM_OpenFloor)->Unit(benchmark::kMillisecond)->Iterations(1);

// The viewer opening the large archive: the real plug-in, loaded as the viewer loads it, makes
// its review window, which loads the archive and shows the first point. The peak above what the
// process held before, beside BM_OpenFloor's; the window is released outside the timing.
void BM_ViewerOpensLayout4Archive(benchmark::State& state)
{
    EnsureBenchApp();
    static torvo::viewer::PlugInTable* const plugIns = [] {
        auto* table = new torvo::viewer::PlugInTable;
        table->LoadPlugIn({TORVO_BENCH_BIN_DIR});
        return table;
    }();
    if (!plugIns->InUse(0)) {
        state.SkipWithError("the plug-in does not load");
        return;
    }
    const std::u16string archive = QString::fromStdString(Archive(4, 1280000)).toStdU16String();
    const TorvoPPHostWindow host{nullptr, [](void*, TorvoPPHandle, int) {}};
    double rise = 0;
    for (auto _ : state) {
        ResetPeak();
        const double resident = StatusMegabytes("VmRSS");
        torvo::viewer::ProcessFileReadyEvent ready;
        if (plugIns->OpenInPlugIn(archive, 0, host, u"Bench", ready) != 1 || !ready.IsSet())
            state.SkipWithError("the archive does not open in the review window");
        rise = StatusMegabytes("VmHWM") - resident;
        state.PauseTiming();
        plugIns->CloseAllPPWindows(0);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["open_peak_MB"] = rise; // above what the process held before the open
}
BENCHMARK(BM_ViewerOpensLayout4Archive)->Unit(benchmark::kMillisecond)->Iterations(1);

// Opens the thickness archive of `layout` with `cells` used, working in Scratch()/`workName`; false
// (the benchmark skipped with the reason) when it does not open.
bool OpenForBenchmark(CDataLoggerFile& file, int layout, uint32_t cells, const char* workName,
                      benchmark::State& state)
{
    const std::string archive = Archive(layout, cells);
    const fs::path work = Scratch() / workName;
    fs::create_directories(work);
    std::string error;
    if (file.LoadArchive(archive, work.string(), MeasuringFamily::Thickness,
                         LoggerArchive::DefaultPassword(MeasuringFamily::Thickness), {}, &error) != 1) {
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

// The floor beside it: libzip decrypting and inflating the data member's first half restart
// spacing (as far as a read goes on average), as a plain reader would.
void BM_InflateFloor(benchmark::State& state)
{
    const std::string archive = Archive(4, 1280000);
    int code = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &code);
    if (!zip) {
        state.SkipWithError("the archive does not open");
        return;
    }
    const zip_int64_t member =
        zip_name_locate(zip, DataLogger::DataFileName(MeasuringFamily::Thickness), ZIP_FL_NOCASE);
    const std::string password = LoggerArchive::DefaultPassword(MeasuringFamily::Thickness);
    // 2 MiB: half the restart spacing the reader first had, the floor the reads were set against.
    std::vector<uint8_t> out(size_t(2) << 20);
    for (auto _ : state) {
        zip_file_t* file = zip_fopen_index_encrypted(zip, zip_uint64_t(member), 0, password.c_str());
        if (!file || zip_fread(file, out.data(), out.size()) != zip_int64_t(out.size()))
            state.SkipWithError("the member does not read");
        if (file)
            zip_fclose(file);
    }
    zip_discard(zip);
}
BENCHMARK(BM_InflateFloor)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_ExportWorkbook(benchmark::State& state)
{
    CDataLoggerFile file;
    if (!OpenForBenchmark(file, 3, uint32_t(state.range(0)), "work-export", state))
        return;
    std::string error;
    const std::string book = (Scratch() / "points.xlsx").string();
    double rise = 0;
    for (auto _ : state) {
        ResetPeak();
        const double resident = StatusMegabytes("VmRSS");
        if (file.ExportToExcel(book, &error) != 1)
            state.SkipWithError(error.c_str());
        rise = std::max(rise, StatusMegabytes("VmHWM") - resident);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(file.PointCount()));
    state.counters["export_peak_MB"] = rise; // above what the process held with the archive open
}
BENCHMARK(BM_ExportWorkbook)
    ->Arg(64000)
    ->Arg(128000)
    ->Arg(256000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The floor beside it: libxlsxwriter alone writing as many rows of three whole numbers and one
// number with decimals, in its constant-memory mode.
void BM_WorkbookFloor(benchmark::State& state)
{
    const auto rows = uint32_t(state.range(0));
    const std::string book = (Scratch() / "floor.xlsx").string();
    double rise = 0;
    for (auto _ : state) {
        ResetPeak();
        const double resident = StatusMegabytes("VmRSS");
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* workbook = workbook_new_opt(book.c_str(), &options);
        lxw_format* whole = workbook_add_format(workbook);
        format_set_align(whole, LXW_ALIGN_CENTER);
        format_set_num_format(whole, "0");
        lxw_format* decimals = workbook_add_format(workbook);
        format_set_align(decimals, LXW_ALIGN_CENTER);
        format_set_num_format(decimals, "0.000");
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, "DataLogger");
        const char* names[4] = {"X", "Y", "Z", "D"};
        for (lxw_col_t c = 0; c < 4; ++c)
            worksheet_write_string(sheet, 0, c, names[c], whole);
        for (uint32_t r = 0; r < rows; ++r) {
            worksheet_write_number(sheet, r + 1, 0, r / 3200, whole);
            worksheet_write_number(sheet, r + 1, 1, r / 40 % 80, whole);
            worksheet_write_number(sheet, r + 1, 2, r % 40, whole);
            worksheet_write_number(sheet, r + 1, 3, 4.0 + (r % 50000) * 0.000123, decimals);
        }
        if (workbook_close(workbook) != LXW_NO_ERROR)
            state.SkipWithError("the workbook was not written");
        rise = std::max(rise, StatusMegabytes("VmHWM") - resident);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(rows));
    state.counters["export_peak_MB"] = rise;
}
BENCHMARK(BM_WorkbookFloor)
    ->Arg(64000)
    ->Arg(128000)
    ->Arg(256000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
