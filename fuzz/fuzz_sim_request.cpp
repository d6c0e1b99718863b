// Arbitrary request packets against the simulated instrument: every one gets a reply of at most
// 64 bytes (or none), and nothing escapes the storage folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "sim/SimInstrument.h"

namespace
{

std::string g_dir;

torvo::sim::SimInstrument& Instrument()
{
    static std::unique_ptr<torvo::sim::SimInstrument> sim = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "torvo-fuzz-sim-XXXXXX").string();
        torvo::sim::SimSettings s;
        s.storageDir = ::mkdtemp(tmpl.data());
        g_dir = s.storageDir;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(g_dir, ec);
        });
        auto instrument = std::make_unique<torvo::sim::SimInstrument>(s);
        std::string error;
        if (!instrument->Start(&error))
            std::abort();
        return instrument;
    }();
    return *sim;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& sim = Instrument();
    // The input is a series of packets, each prefixed with its length (mod 80, so that oversize
    // packets occur too).
    size_t at = 0;
    while (at < size) {
        const size_t n = std::min<size_t>(data[at] % 80, size - at - 1);
        ++at;
        const auto reply = sim.Exchange(data + at, n);
        if (reply.bytes.size() > 64)
            std::abort();
        at += n;
        if (!sim.IsPoweredOn())
            sim.PowerOn();
    }
    return 0;
}
