// CPU of the measurement screen's whole acquisition tick as the running program spends it: the
// screen's own 100 ms timer drives the tick (flush, frame exchange, processing, readouts, alarms)
// and the event loop delivers the painter widget's paint, against torvo-instrument-sim in its own
// process over its socket, as scripts/run starts it. Beside it, the CPU of the same number of plain
// socket round trips to the same process: the floor no link can go under; and the CPU of a bare
// 100 ms sleep and wake-up, what any ticking program pays.
// On a shared machine single runs scatter widely, so the ticks run in rounds: after each round the
// floor is measured for that round's exchanges, under the same load, and the figures reported are
// the medians over the rounds (the lowest and highest round beside them show the scatter).
// Goal: at most 0.7 ms of CPU per tick in every family.
#include "bench/BenchApp.h"
#include "bench/Median.h"
#include "bench/SimProcess.h"
#include "link/CUSBInstrument.h"
#include "link/UsbLibrary.h"
#include "model/CKamselModelStore.h"
#include "model/ModelServices.h"
#include "model/USBInstrumentPort.h"
#include "platform/MemorySettingsStore.h"
#include "screens/ui/AScanPainterWidget.h"
#include "screens/ui/CTorvoDlg.h"
#include "shell/CLDBReader.h"
#include "shell/ProgramContext.h"
#include "shell/ui/CPageBase.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

using torvo::bench::BuildDir;
using torvo::bench::SimProcess;

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Plain register-read round trips on a connection of our own to the simulated instrument.
class FloorSocket
{
  public:
    explicit FloorSocket(const std::string& path) : m_fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0))
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FloorSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FloorSocket(const FloorSocket&) = delete;
    FloorSocket& operator=(const FloorSocket&) = delete;

    // CPU seconds of `count` round trips; -1 without a connection.
    double Measure(long count) const
    {
        if (m_fd < 0)
            return -1;
        const uint8_t request[] = {0x42, 0x05, 19, 0, 0};
        uint8_t reply[64];
        const double start = ProcessCpuSeconds();
        for (long i = 0; i < count; ++i) {
            if (::send(m_fd, request, sizeof request, MSG_NOSIGNAL) != sizeof request ||
                ::recv(m_fd, reply, sizeof reply, 0) <= 0)
                return -1;
        }
        return ProcessCpuSeconds() - start;
    }

  private:
    int m_fd;
};

// CPU seconds that merely sleeping one tick's 100 ms and waking costs this process (on a virtual
// machine the wake-up alone can be a large part of the budget).
double WakeFloor(long count)
{
    const double start = ProcessCpuSeconds();
    for (long i = 0; i < count; ++i)
        ::usleep(100000);
    return ProcessCpuSeconds() - start;
}

// Waits (without spending CPU) until the screen's timer has run one tick and its paint is done.
void OneTick(torvo::AScanPainterWidget& painter)
{
    const unsigned before = painter.Painter().DisplayVersion();
    while (painter.Painter().DisplayVersion() == before)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents(); // the paint the tick asked for
}

void WholeTick(benchmark::State& state)
{
    const MeasuringFamily family = FamilyFromNumber(state.range(0)).value();
    EnsureBenchApp();
    SimProcess sim(true);
    if (!sim.Running()) {
        state.SkipWithError("the simulated instrument did not start");
        return;
    }
    ::setenv(kMpusbSimEnv, sim.Socket().c_str(), 1);
    if (LoadUsbLibraryFrom({BuildDir() + "/lib"}) != 1 || Instrument()->EnumerateDevices() != 1 ||
        Instrument()->OpenDevice(0) != 1) {
        state.SkipWithError("no link to the simulated instrument");
        FreeUsbLibrary();
        return;
    }
    {
        USBInstrumentPort port(*Instrument());
        ModelServices services;
        services.SetPort(&port);
        // The screen's model, current for as long as the screen runs.
        CKamselModelStore models(services);
        models.CreateModel(UnitSystem::Metric, family, false);
        models.InitDefaults();
        services.SetLoading(false);
        models.PushAllToDevice();

        QWidget main;
        torvo::CLDBReader language;
        torvo::MemorySettingsStore settings;
        torvo::ProgramContext program{language, settings};
        program.linkOwner = Instrument();
        program.link = torvo::RolesOf(program.linkOwner); // the screen exchanges through the program's link
        PageContext context;
        context.mainWindow = &main;
        context.program = &program;
        context.fields.screenFamily = family;
        context.fields.screenStage = 1; // measurement
        auto screen = std::make_unique<CTorvoDlg>(context, nullptr, models);
        screen->show();
        torvo::AScanPainterWidget& painter = *screen->Painter();
        for (int i = 0; i < 5; ++i)
            OneTick(painter); // the first frames settle the registers

        // One round: kTicksPerRound ticks, then (outside the timing) the floor for its exchanges.
        constexpr long kTicksPerRound = 12;
        const FloorSocket floorSocket(sim.Socket());
        std::vector<double> tickMs, floorMs, ratios;
        long exchanges = 0;
        long ticks = 0;
        long roundExchangesFrom = sim.Exchanges();
        double roundCpuFrom = ProcessCpuSeconds();
        for (auto _ : state) {
            OneTick(painter);
            if (++ticks % kTicksPerRound != 0)
                continue;
            const double tick = (ProcessCpuSeconds() - roundCpuFrom) / kTicksPerRound;
            state.PauseTiming();
            const long roundExchanges = sim.Exchanges() - roundExchangesFrom;
            exchanges += roundExchanges;
            const double floor = floorSocket.Measure(roundExchanges) / kTicksPerRound;
            tickMs.push_back(tick * 1e3);
            if (floor > 0) {
                floorMs.push_back(floor * 1e3);
                ratios.push_back(tick / floor);
            }
            roundExchangesFrom = sim.Exchanges(); // the floor's round trips are logged too
            state.ResumeTiming();
            roundCpuFrom = ProcessCpuSeconds();
        }
        const long wakes = 20;
        const double wake = WakeFloor(wakes) / static_cast<double>(wakes);
        state.counters["cpu_ms_per_tick"] = Median(tickMs);
        state.counters["lowest_round_ms"] =
            tickMs.empty() ? 0 : *std::min_element(tickMs.begin(), tickMs.end());
        state.counters["highest_round_ms"] =
            tickMs.empty() ? 0 : *std::max_element(tickMs.begin(), tickMs.end());
        state.counters["floor_ms_per_tick"] = Median(floorMs);
        state.counters["ratio_to_floor"] = Median(ratios);
        state.counters["wake_ms_per_tick"] = wake * 1e3;
        state.counters["exchanges_per_tick"] =
            ticks > 0 ? static_cast<double>(exchanges) / static_cast<double>(ticks) : 0;
        state.SetLabel(family == MeasuringFamily::FlawDetection ? "flaw detection; goal 0.7 ms CPU per tick"
                       : family == MeasuringFamily::Thickness   ? "thickness; goal 0.7 ms CPU per tick"
                                                                : "corrosion; goal 0.7 ms CPU per tick");
        screen.reset();
    }
    FreeUsbLibrary();
    ::unsetenv(kMpusbSimEnv);
}

} // namespace

// Each iteration is one real 100 ms tick; CPU time is the whole process's (Qt's threads included).
// Nine rounds of twelve ticks per family.
BENCHMARK(WholeTick)->Arg(0)->Arg(1)->Arg(2)->Iterations(108)->MeasureProcessCPUTime()->Unit(
    benchmark::kMillisecond);
