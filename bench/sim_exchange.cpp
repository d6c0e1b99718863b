// Exchanges per second through libmpusbapi.so (loaded with dlopen, as the programs load it) to the
// simulated instrument process.
#include "bench/SimProcess.h"
#include "platform/mpusb/mpusbapi.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using torvo::bench::BuildDir;
using torvo::bench::SimProcess;

// Holds the library handle and its four entry points. Load succeeds only when dlopen works and all
// four symbols resolve. RTLD_NOW makes unresolved references fail at dlopen rather than at first
// call. The destructor closes any handle that was opened, even after a partly failed Load.
struct Library {
    void* handle = nullptr;
    MpusbOpenFn open = nullptr;
    MpusbWriteFn write = nullptr;
    MpusbReadFn read = nullptr;
    MpusbCloseFn close = nullptr;
    bool Load()
    {
        handle = ::dlopen((BuildDir() + "/lib/libmpusbapi.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return false;
        open = reinterpret_cast<MpusbOpenFn>(::dlsym(handle, "_MPUSBOpen"));
        write = reinterpret_cast<MpusbWriteFn>(::dlsym(handle, "_MPUSBWrite"));
        read = reinterpret_cast<MpusbReadFn>(::dlsym(handle, "_MPUSBRead"));
        close = reinterpret_cast<MpusbCloseFn>(::dlsym(handle, "_MPUSBClose"));
        return open && write && read && close;
    }
    ~Library()
    {
        if (handle != nullptr)
            ::dlclose(handle);
    }
};

// One exchange of the given request, expecting `expected` bytes back.
void RunExchanges(benchmark::State& state, std::vector<uint8_t> request, uint32_t expected)
{
    SimProcess sim;
    if (!sim.Running()) {
        state.SkipWithError("the simulated instrument did not start");
        return;
    }
    ::setenv(kMpusbSimEnv, sim.Socket().c_str(), 1);
    Library lib;
    if (!lib.Load()) {
        state.SkipWithError("libmpusbapi.so not loaded");
        return;
    }
    const char* device = "vid_04d8&pid_fe0b";
    // Opens two handles on the same endpoint, one for writing and one for reading.
    const MpusbHandle out = lib.open(0, device, "\\MCHP_EP1", kMpusbDirectionWrite, 0);
    const MpusbHandle in = lib.open(0, device, "\\MCHP_EP1", kMpusbDirectionRead, 0);
    uint8_t reply[64];
    for (auto _ : state) {
        uint32_t sent = 0, received = 0;
        lib.write(out, request.data(), static_cast<uint32_t>(request.size()), &sent, 2000);
        // The write's result is not checked. An exchange counts only when the read returns nonzero
        // and exactly `expected` bytes. The reply buffer holds 64, so `expected` must stay at 64
        // or below.
        if (lib.read(in, reply, expected, &received, 2000) == 0 || received != expected) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    // One item per exchange, so the report reads as exchanges per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    lib.close(out);
    lib.close(in);
}

void BM_RegisterRead(benchmark::State& state)
{
    // A five-byte request whose reply is 5 bytes.
    RunExchanges(state, {0x42, 0x05, 19, 0, 0}, 5);
}

void BM_BlockRead(benchmark::State& state)
{
    // A three-byte request whose reply is 42 bytes.
    RunExchanges(state, {0x28, 0x03, 3}, 42);
}

} // namespace

BENCHMARK(BM_RegisterRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlockRead)->Unit(benchmark::kMicrosecond);
