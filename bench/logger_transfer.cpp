// Wall time of the data-logger transfers against the simulated instrument in-process: a format of
// each layout and a download of a layout-1 logger with one record.
#include "bench/SimLinkRig.h"
#include "link/CDLCellAccess.h"
#include "link/CUSBInstrument.h"
#include "link/DataLoggerLayout.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

namespace
{

// Each benchmark function builds its own Rig outside the timed loop, so its set-up does not count
// in the measured time.
struct Rig : SimLinkRig {
    Rig() : SimLinkRig("logger") {}
};

void BM_FormatDataLogger(benchmark::State& state)
{
    Rig rig;
    const int layout = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            rig.link->Loggers().FormatDataLogger(MeasuringFamily::Thickness, layout, {}));
    // Throughput is the chosen layout's index file size per format; Arg 1, 2 and 3 pick the layout
    // passed to FormatDataLogger.
    state.SetBytesProcessed(state.iterations() * int64_t(DataLogger::IndexFileSize(layout)));
}
BENCHMARK(BM_FormatDataLogger)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_DownloadDataLogger(benchmark::State& state)
{
    Rig rig;
    // Set-up outside the timed loop: format layout 1, open the cells and write one record of
    // kRecordSize bytes, each 0x5A; only the download into scratch/pc is timed, repeated on every
    // iteration.
    rig.link->Loggers().FormatDataLogger(MeasuringFamily::Thickness, 1, {});
    CDLCellAccess cells(&rig.link->Files());
    cells.Open(MeasuringFamily::Thickness);
    std::vector<uint8_t> record(DataLogger::kRecordSize, 0x5A);
    cells.WriteRecord(record.data(), DataLogger::kRecordSize);
    const std::string folder = (rig.scratch / "pc").string();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            rig.link->Loggers().DownloadDataLogger(MeasuringFamily::Thickness, folder, {}));
}
BENCHMARK(BM_DownloadDataLogger)->Unit(benchmark::kMillisecond);

} // namespace
