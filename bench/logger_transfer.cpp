// Wall time of the data-logger transfers against the simulated instrument in-process: a format of
// each layout and a download of a layout-1 logger with one record.
#include "link/CDLCellAccess.h"
#include "link/CUSBInstrument.h"
#include "link/DataLoggerLayout.h"
#include "sim/InProcessUsb.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

namespace
{

struct Rig {
    std::filesystem::path scratch;
    std::shared_ptr<torvo::sim::SimInstrument> sim;
    std::unique_ptr<CUSBInstrument> link;

    Rig()
    {
        using namespace torvo::sim;
        scratch = std::filesystem::temp_directory_path() / ("torvo-bench-logger-" + std::to_string(getpid()));
        std::filesystem::create_directories(scratch / "store");
        std::filesystem::create_directories(scratch / "pc");
        SimSettings s;
        s.storageDir = (scratch / "store").string();
        sim = std::make_shared<SimInstrument>(s);
        std::string error;
        sim->Start(&error);
        InProcessUsbRegister(sim);
        UsbEntryPoints e;
        e.getDllVersion = &InProcessGetDLLVersion;
        e.getDeviceCount = &InProcessGetDeviceCount;
        e.open = &InProcessOpen;
        e.write = &InProcessWrite;
        e.read = &InProcessRead;
        e.readInt = &InProcessReadInt;
        e.close = &InProcessClose;
        link = std::make_unique<CUSBInstrument>(e);
        link->EnumerateDevices();
        link->OpenDevice(0);
    }
    ~Rig()
    {
        link.reset();
        torvo::sim::InProcessUsbReset();
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }
};

void BM_FormatDataLogger(benchmark::State& state)
{
    Rig rig;
    const int layout = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.link->FormatDataLogger(0, layout, {}));
    state.SetBytesProcessed(state.iterations() * int64_t(DataLogger::IndexFileSize(layout)));
}
BENCHMARK(BM_FormatDataLogger)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_DownloadDataLogger(benchmark::State& state)
{
    Rig rig;
    rig.link->FormatDataLogger(0, 1, {});
    CDLCellAccess cells(rig.link.get());
    cells.Open(1);
    std::vector<uint8_t> record(DataLogger::kRecordSize, 0x5A);
    cells.WriteRecord(record.data(), DataLogger::kRecordSize);
    const std::string folder = (rig.scratch / "pc").string();
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.link->DownloadDataLogger(0, folder, {}));
}
BENCHMARK(BM_DownloadDataLogger)->Unit(benchmark::kMillisecond);

} // namespace
