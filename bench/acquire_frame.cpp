// Exchanges and wall time of one AcquireFrame. Runs against the simulated instrument's process
// (torvo-instrument-sim beside the benchmark's bin folder) through libmpusbapi.so; when the program
// is not built, against the instrument core in-process.
#include "link/AcquisitionFrame.h"
#include "link/CUSBInstrument.h"
#include "sim/InProcessUsb.h"
#include "tests/support/InProcessInstrument.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace
{

// The real write entry point of the chosen target, kept so that CountingWrite can forward to it
// once it has taken that entry point's place in the link.
MpusbWriteFn g_write = nullptr;
// Every write the link makes, counted by CountingWrite; BM_AcquireFrame resets it after setup and
// divides it by the iterations.
uint64_t g_exchanges = 0;

// Counts one exchange per write and forwards the call unchanged; g_write must be set before the
// link makes its first write.
uint32_t CountingWrite(MpusbHandle h, const void* data, uint32_t length, uint32_t* sent, uint32_t timeoutMs)
{
    ++g_exchanges;
    return g_write(h, data, length, sent, timeoutMs);
}

// Reads /proc/self/exe without an error code, so an unreadable link throws
// std::filesystem::filesystem_error instead of returning an empty path.
std::filesystem::path ExeFolder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

struct Target {
    pid_t daemon = -1;
    void* library = nullptr;
    std::filesystem::path scratch;
    std::string label;
    std::unique_ptr<torvo::CUSBInstrument> link;

    Target()
    {
        // The process id in the name keeps the scratch folders of runs at the same time apart.
        scratch = std::filesystem::temp_directory_path() / ("torvo-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(scratch / "store");
        const auto root = ExeFolder().parent_path();
        const auto simProgram = root / "bin" / "torvo-instrument-sim";
        UsbEntryPoints e;
        // The checks run in order and stop at the first failure: the daemon starts only if the
        // program exists, and the library loads only once the daemon's socket has appeared. Any
        // failure falls back to the in-process instrument.
        if (std::filesystem::exists(simProgram) && StartDaemon(simProgram) &&
            Bind(root / "lib" / "libmpusbapi.so", e)) {
            label = "simulator process";
        } else {
            auto settings = torvo::sim::SimSettings{};
            settings.storageDir = (scratch / "store").string();
            StartInProcessInstrument(settings);
            e = InProcessUsbEntryPoints();
            label = "in-process instrument";
        }
        g_write = e.write;
        // The counting write goes in after the target is chosen, so both targets are counted the
        // same way.
        e.write = &CountingWrite;
        link = std::make_unique<torvo::CUSBInstrument>(e);
        // A missing instrument only changes the label; the benchmark still runs and its failed
        // counter shows it. OpenDevice is not called when no device is found.
        if (link->EnumerateDevices() < 1 || link->OpenDevice(0) != 1)
            label += " (no instrument)";
        link->Registers().Set(RegisterGroup::Range, 1000);
        link->Registers().Set(RegisterGroup::Gain, 20.0f);
        link->Registers().Set(RegisterGroup::GateAStart, 700);
        link->Registers().Set(RegisterGroup::GateAEnd, 950);
        link->Registers().Set(RegisterGroup::GateAThreshold, 51);
    }

    ~Target()
    {
        // The link is closed and destroyed before the in-process USB is reset, the library is
        // unloaded and the daemon is stopped, so nothing calls into a library that is gone.
        // Leftover scratch files are ignored.
        if (link)
            link->CloseDevice();
        link.reset();
        torvo::sim::InProcessUsbReset();
        if (library)
            dlclose(library);
        if (daemon > 0) {
            kill(daemon, SIGTERM);
            waitpid(daemon, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }

    bool StartDaemon(const std::filesystem::path& program)
    {
        const std::string socket = (scratch / "sim.sock").string();
        const std::string storage = (scratch / "store").string();
        daemon = fork();
        // In the child, exec replaces the process; if exec fails, _exit(127) ends the child
        // without running the parent's exit handlers or destructors.
        if (daemon == 0) {
            execl(program.c_str(), program.c_str(), "--socket", socket.c_str(), "--storage", storage.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Waits at most 200 x 10 ms = 2 s for the daemon to create its socket.
        for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Set before Bind opens the library, and set whether or not the socket appeared.
        setenv(kMpusbSimEnv, socket.c_str(), 1);
        return std::filesystem::exists(socket);
    }

    bool Bind(const std::filesystem::path& path, UsbEntryPoints& e)
    {
        // RTLD_NOW resolves every symbol at load, so a library with unresolved dependencies fails
        // here.
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return false;
        // Each entry point is looked up by its position in kMpusbEntryPointNames, so these indexes
        // must follow that table's order.
        e.getDllVersion = reinterpret_cast<MpusbGetDllVersionFn>(dlsym(library, kMpusbEntryPointNames[0]));
        e.getDeviceCount = reinterpret_cast<MpusbGetDeviceCountFn>(dlsym(library, kMpusbEntryPointNames[1]));
        e.open = reinterpret_cast<MpusbOpenFn>(dlsym(library, kMpusbEntryPointNames[2]));
        e.write = reinterpret_cast<MpusbWriteFn>(dlsym(library, kMpusbEntryPointNames[3]));
        e.read = reinterpret_cast<MpusbReadFn>(dlsym(library, kMpusbEntryPointNames[4]));
        e.readInt = reinterpret_cast<MpusbReadIntFn>(dlsym(library, kMpusbEntryPointNames[5]));
        e.close = reinterpret_cast<MpusbCloseFn>(dlsym(library, kMpusbEntryPointNames[6]));
        return e.Complete();
    }
};

void BM_AcquireFrame(benchmark::State& state)
{
    Target target;
    // The argument is taken as a family number; value() throws std::bad_optional_access if it
    // names no family.
    const MeasuringFamily family = FamilyFromNumber(state.range(0)).value();
    if (family != MeasuringFamily::FlawDetection)
        target.link->Registers().SetTofMode(true);
    AcquisitionFrame frame{};
    // Reset after setup so that the writes made while opening the device and setting registers are
    // not counted.
    g_exchanges = 0;
    int failed = 0;
    for (auto _ : state) {
        if (target.link->Frames().AcquireFrame(frame, family) != 1)
            ++failed;
        benchmark::DoNotOptimize(frame);
    }
    state.SetLabel(target.label);
    // For example, 300 writes over 100 iterations give 3 exchanges per frame.
    state.counters["exchanges/frame"] =
        benchmark::Counter(static_cast<double>(g_exchanges) / static_cast<double>(state.iterations()));
    state.counters["failed"] = failed;
}
// One case for each family number 0, 1 and 2, reported in microseconds.
BENCHMARK(BM_AcquireFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
