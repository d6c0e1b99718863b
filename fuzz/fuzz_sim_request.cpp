// Arbitrary request packets against the simulated instrument: every one gets a reply of at most
// 64 bytes (or none), and nothing escapes the storage folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz/FuzzInstrument.h"

namespace
{

torvo::sim::SimInstrument& Instrument()
{
    static std::shared_ptr<torvo::sim::SimInstrument> sim = StartFuzzInstrument("torvo-fuzz-sim");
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
