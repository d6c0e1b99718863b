// A-scan painter costs: one frame of 320 samples through the raster, through the window's copy and
// colour conversion, and on to the screen; and the recomposition after a curve or gate change. The counter
// "allocs" is the number of heap allocations per iteration (it must stay 0 for a frame).
#include "screens/CAScanPainter.h"
#include "screens/ui/AScanPainterWidget.h"

#include <QApplication>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

using namespace torvo;

namespace
{

std::vector<std::vector<int16_t>> Frames()
{
    std::vector<std::vector<int16_t>> frames(8, std::vector<int16_t>(320));
    for (size_t f = 0; f < frames.size(); ++f)
        for (int i = 0; i < 320; ++i)
            frames[f][static_cast<size_t>(i)] = static_cast<int16_t>(
                130 * std::exp(-std::pow((i - 90.0 - double(f * 3)) / 6.0, 2)) +
                80 * std::exp(-std::pow((i - 230.0) / 9.0, 2)) + double((i * 7 + f) % 5));
    return frames;
}

void Scene(CAScanPainter& p)
{
    std::array<int16_t, CAScanPainter::kCurvePoints> curve;
    for (int i = 0; i < CAScanPainter::kCurvePoints; ++i)
        curve[static_cast<size_t>(i)] = static_cast<int16_t>(460 * std::exp(-i / 180.0));
    p.SetCurve(0, curve.data(), 0);
    p.SetCurveOffsetDb(1, -6, 0);
    p.SetCurveOffsetDb(2, 6, 0);
    p.ShowCurves(1);
    p.SetGate(0, 1, 0.2f, 0.2f, 40, 0);
    p.SetGate(1, 1, 0.6f, 0.25f, 30, 0);
}

QApplication* App()
{
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_painter";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return app;
}

void BM_SetAScanRaster(benchmark::State& state)
{
    CAScanPainter p;
    p.Setup(state.range(0) != 0);
    Scene(p);
    const auto frames = Frames();
    size_t f = 0;
    const long before = g_allocations.load();
    for (auto _ : state) {
        p.SetAScan(frames[f].data(), 320);
        f = (f + 1) % frames.size();
        benchmark::DoNotOptimize(p.Display().Data());
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before),
                                                  benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SetAScanRaster)->Arg(0)->Arg(1)->ArgName("classic");

void BM_SetAScanThroughWidget(benchmark::State& state)
{
    App();
    AScanPainterWidget w(false);
    Scene(w.Painter());
    const auto frames = Frames();
    w.Painter().SetAScan(frames[0].data(), 320); // the colour table is set up once
    size_t f = 0;
    const long before = g_allocations.load();
    for (auto _ : state) {
        w.Painter().SetAScan(frames[f].data(), 320);
        f = (f + 1) % frames.size();
        benchmark::DoNotOptimize(w.ShownImage().constBits());
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before),
                                                  benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SetAScanThroughWidget);

// An echo train (a back wall and its repeats): narrow peaks over the whole width, moving a little
// from frame to frame.
std::vector<std::vector<int16_t>> EchoTrainFrames()
{
    std::vector<std::vector<int16_t>> frames(8, std::vector<int16_t>(320));
    for (size_t f = 0; f < frames.size(); ++f)
        for (int i = 0; i < 320; ++i) {
            double v = (i * 7 + static_cast<int>(f)) % 4;
            for (int k = 0; k < 10; ++k)
                v += 140 * std::exp(-k / 5.0) *
                     std::exp(-std::pow((i - 12.0 - 30 * k - double(f % 3)) / 1.6, 2));
            frames[f][static_cast<size_t>(i)] = static_cast<int16_t>(v);
        }
    return frames;
}

// A frame as the running program shows it: the new trace into the window and the window's paint
// on the offscreen screen. CPU of the whole process (the paint may use Qt's worker threads).
void BM_FrameAndPaint(benchmark::State& state)
{
    App();
    AScanPainterWidget w(false);
    Scene(w.Painter());
    w.show();
    const auto frames = state.range(0) ? EchoTrainFrames() : Frames();
    w.Painter().SetAScan(frames[0].data(), 320);
    QCoreApplication::processEvents();
    size_t f = 0;
    for (auto _ : state) {
        w.Painter().SetAScan(frames[f].data(), 320);
        f = (f + 1) % frames.size();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_FrameAndPaint)->Arg(0)->Arg(1)->ArgName("echo_train")->MeasureProcessCPUTime()->UseRealTime();

void BM_RecomposeAfterCurveChange(benchmark::State& state)
{
    CAScanPainter p;
    p.Setup(false);
    Scene(p);
    int16_t db = 1;
    for (auto _ : state) {
        p.SetCurveOffsetDb(3, db, 1);
        db = static_cast<int16_t>(db % 12 + 1);
        benchmark::DoNotOptimize(p.Background().Data());
    }
}
BENCHMARK(BM_RecomposeAfterCurveChange);

void BM_RecomposeAfterGateChange(benchmark::State& state)
{
    CAScanPainter p;
    p.Setup(false);
    Scene(p);
    float start = 0.1f;
    for (auto _ : state) {
        p.SetGate(0, 1, start, 0.2f, 40, 0);
        start = start > 0.7f ? 0.1f : start + 0.01f;
        benchmark::DoNotOptimize(p.Background().Data());
    }
}
BENCHMARK(BM_RecomposeAfterGateChange);

} // namespace
