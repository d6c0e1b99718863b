// Downloading a real-time log of 100,000 samples against the simulated instrument in-process, in
// bytes per second, beside reading the same file whole through the same link: what the CSV
// conversion and the download bookkeeping cost on top of the transfer itself.
#include "bench/SimLinkRig.h"
#include "link/CUSBInstrument.h"
#include "link/RTLogDatabase.h"
#include "link/RTLogDownload.h"
#include "link/RealTimeLog.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace
{

constexpr int kSamples = 100000;
constexpr int64_t kLogBytes = int64_t(kSamples) * 12;

// The rig with a log of kSamples samples, a no-signal reading every fiftieth.
struct Rig : SimLinkRig {
    Rig() : SimLinkRig("rtlog")
    {
        std::vector<uint8_t> samples(static_cast<size_t>(kLogBytes));
        for (int i = 0; i < kSamples; ++i) {
            const int32_t number = i + 1;
            const float first = i % 50 == 0 ? 0.0f : 25.0f + 0.01f * float(i % 3);
            const float second = 80.0f;
            std::memcpy(&samples[size_t(i) * 12], &number, 4);
            std::memcpy(&samples[size_t(i) * 12 + 4], &first, 4);
            std::memcpy(&samples[size_t(i) * 12 + 8], &second, 4);
        }
        sim->Files().WriteAll("RTLOG01.dat", samples);
    }
};

void BM_DownloadRealTimeLog(benchmark::State& state)
{
    Rig rig;
    RTLogDatabase db;
    if (!db.Open((rig.scratch / "RTL").string(), 0, nullptr)) {
        state.SkipWithError("no database");
        return;
    }
    RTLogEntry log;
    log.number = 1;
    log.uniqueId = 1;
    for (auto _ : state) {
        const RTLogDownloadResult r =
            DownloadRealTimeLog(rig.link->Loggers(), rig.link->Files(), db, log, {}, 0);
        if (r.outcome != RTLogDownloadResult::kComplete) {
            state.SkipWithError("download failed");
            break;
        }
        std::filesystem::remove(r.csvPath);
    }
    state.SetBytesProcessed(state.iterations() * kLogBytes);
}
BENCHMARK(BM_DownloadRealTimeLog)->Unit(benchmark::kMillisecond);

void BM_RawFileRead(benchmark::State& state)
{
    Rig rig;
    std::vector<uint8_t> bytes;
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.link->Files().ReadInstrumentFile("RTLOG01.dat", bytes));
    state.SetBytesProcessed(state.iterations() * kLogBytes);
}
BENCHMARK(BM_RawFileRead)->Unit(benchmark::kMillisecond);

} // namespace
