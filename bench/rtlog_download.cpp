// Downloading a real-time log of 100,000 samples against the simulated instrument in-process, in
// bytes per second, beside reading the same file whole through the same link: what the CSV
// conversion and the download bookkeeping cost on top of the transfer itself. DownloadBesideRawRead
// times both in each round and reports the medians and their ratio (goal: at most 1.2); for
// instruction counts, run it under callgrind with TORVO_BENCH_ROUNDS=1:
//   valgrind --tool=callgrind --toggle-collect='DownloadRealTimeLog*' build-rel/bench/bench_rtlog_download
//       --benchmark_filter=BesideRawRead   (and
//       --toggle-collect='InstrumentFileService::ReadInstrumentFile(*' for the raw read)
#include "bench/Median.h"
#include "bench/SimLinkRig.h"
#include "link/CUSBInstrument.h"
#include "link/RTLogDatabase.h"
#include "link/RTLogDownload.h"
#include "link/RealTimeLog.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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
        log.number = 1;
        log.uniqueId = 1;
    }
    // The download's database; false, with the benchmark told, when it cannot be opened.
    bool OpenDatabase(benchmark::State& state)
    {
        if (db.Open((scratch / "RTL").string(), 0, nullptr))
            return true;
        state.SkipWithError("no database");
        return false;
    }
    RTLogDownloadResult Download()
    {
        return DownloadRealTimeLog(link->Loggers(), link->Files(), db, log, {}, 0);
    }

    RTLogDatabase db;
    RTLogEntry log;
};

void BM_DownloadRealTimeLog(benchmark::State& state)
{
    Rig rig;
    if (!rig.OpenDatabase(state))
        return;
    for (auto _ : state) {
        const RTLogDownloadResult r = rig.Download();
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

void DownloadBesideRawRead(benchmark::State& state)
{
    Rig rig;
    if (!rig.OpenDatabase(state))
        return;
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::vector<double> download, raw;
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        auto start = Clock::now();
        const RTLogDownloadResult r = rig.Download();
        download.push_back(ms(Clock::now() - start));
        if (r.outcome != RTLogDownloadResult::kComplete) {
            state.SkipWithError("download failed");
            return;
        }
        std::filesystem::remove(r.csvPath);
        start = Clock::now();
        if (rig.link->Files().ReadInstrumentFile("RTLOG01.dat", bytes) != kLogBytes) {
            state.SkipWithError("read failed");
            return;
        }
        raw.push_back(ms(Clock::now() - start));
    }
    state.counters["download_ms"] = Median(download);
    state.counters["raw_read_ms"] = Median(raw);
    state.counters["ratio"] = Median(download) / Median(raw);
}
// TORVO_BENCH_ROUNDS sets the rounds (one under callgrind).
BENCHMARK(DownloadBesideRawRead)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(std::getenv("TORVO_BENCH_ROUNDS") ? std::atoi(std::getenv("TORVO_BENCH_ROUNDS")) : 9);

} // namespace
