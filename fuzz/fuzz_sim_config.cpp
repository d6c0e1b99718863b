// The simulated instrument's configuration file: any text is taken whole or refused with a line
// number, and what is taken keeps the instrument within its own limits.
#include "sim/SimSettings.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    torvo::sim::SimSettings settings;
    std::string error;
    if (!torvo::sim::ParseSimConfig(in, "fuzz", &settings, &error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    const torvo::sim::SimTestBlock& b = settings.block;
    for (double v : {b.thicknessMm, b.velocity, b.probeDelayUs, b.attenuationDbPerMm, b.backwallAmplitude,
                     b.referenceGainDb, b.frequencyMhz, b.noiseAmplitude})
        if (!std::isfinite(v))
            std::abort();
    return 0;
}
