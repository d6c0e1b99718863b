#pragma once
// Everything that makes one simulated instrument: identity, test block, faults, storage.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "sim/SimFault.h"

namespace torvo::sim
{

struct SimReflector {
    double depthMm = 0;   // below the probe's contact face
    double amplitude = 0; // echo height in % of the screen at the reference gain
};

struct SimTestBlock {
    double thicknessMm = 25.0;
    double velocity = 5920.0;  // m/s
    bool delayLine = false;    // a delay-line probe: an interface echo at the probe delay
    double probeDelayUs = 0.0; // sound path time in the probe (round trip), µs
    double attenuationDbPerMm = 0.01;
    double backwallAmplitude = 80.0; // % of the screen at the reference gain, first back-wall echo
    double referenceGainDb = 20.0;
    double frequencyMhz = 5.0;
    double noiseAmplitude = 1.0; // % of the screen at the reference gain
    uint64_t seed = 1;
    std::vector<SimReflector> reflectors{{8.0, 50.0}, {17.0, 30.0}};

    // Round trip through the plate, µs.
    double RoundTripUs() const { return 2000.0 * thicknessMm / velocity; }
};

struct SimSettings {
    std::string storageDir; // folder of the instrument's files; required
    uint8_t modelByte = 50;
    uint16_t firmwareVersion = 320;
    uint8_t hardwareVariant = 1; // what the register-2 probe answers (0 = none)
    uint8_t register85 = 0;      // capability read from register 85; 1 disables flaw detection
    uint8_t sensorId = 0;
    uint32_t realTimeIntervalMs = 1000; // one real-time log sample per interval while recording
    // Samples recorded at once when the host first leaves a freshly armed instrument (0: none), so
    // that a log of a chosen length is there without waiting.
    uint32_t realTimeBurst = 0;
    SimTestBlock block;
    std::vector<SimFault> faults;
};

// Reads a configuration file of "key = value" lines ('#' starts a comment) into `settings`,
// keeping what the file does not name. False with a message naming the line on any error.
bool LoadSimConfig(const std::string& path, SimSettings* settings, std::string* error);
// The same for text already open; `source` names it in the message.
bool ParseSimConfig(std::istream& in, const std::string& source, SimSettings* settings, std::string* error);
// One line of such a file; exposed for the tests and the fuzz target.
bool ApplySimConfigLine(const std::string& line, SimSettings* settings, bool* reflectorsReplaced,
                        std::string* error);

} // namespace torvo::sim
