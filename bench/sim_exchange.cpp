// Exchanges per second through libmpusbapi.so (loaded with dlopen, as the programs load it) to the
// simulated instrument process.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/mpusb/mpusbapi.h"

extern char** environ;

namespace
{

std::string BuildDir()
{
    // bench/bench_sim_exchange lives in <build>/bench.
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return self.parent_path().parent_path().string();
}

class SimProcess
{
  public:
    SimProcess()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "torvo-bench-XXXXXX").string();
        m_dir = ::mkdtemp(tmpl.data());
        m_socket = m_dir + "/sim.sock";
        std::vector<std::string> args = {BuildDir() + "/bin/torvo-instrument-sim", "--socket", m_socket,
                                         "--storage", m_dir + "/store"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        for (int i = 0; i < 500 && m_pid > 0 && !std::filesystem::exists(m_socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~SimProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    const std::string& Socket() const { return m_socket; }
    bool Running() const { return m_pid > 0 && std::filesystem::exists(m_socket); }

  private:
    std::string m_dir;
    std::string m_socket;
    pid_t m_pid = -1;
};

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
    const MpusbHandle out = lib.open(0, device, "\\MCHP_EP1", kMpusbDirectionWrite, 0);
    const MpusbHandle in = lib.open(0, device, "\\MCHP_EP1", kMpusbDirectionRead, 0);
    uint8_t reply[64];
    for (auto _ : state) {
        uint32_t sent = 0, received = 0;
        lib.write(out, request.data(), static_cast<uint32_t>(request.size()), &sent, 2000);
        if (lib.read(in, reply, expected, &received, 2000) == 0 || received != expected) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    lib.close(out);
    lib.close(in);
}

void BM_RegisterRead(benchmark::State& state)
{
    RunExchanges(state, {0x42, 0x05, 19, 0, 0}, 5);
}

void BM_BlockRead(benchmark::State& state)
{
    RunExchanges(state, {0x28, 0x03, 3}, 42);
}

} // namespace

BENCHMARK(BM_RegisterRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlockRead)->Unit(benchmark::kMicrosecond);
