// torvo-instrument-sim: the simulated instrument as a process, one socket per instrument.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "sim/SimInstrument.h"
#include "sim/SimServer.h"

namespace
{

const char* const kUsage =
    "usage: torvo-instrument-sim --socket PATH --storage DIR [--model N] [--firmware N] [--variant N]\n"
    "                            [--rtlog-samples N] [--config FILE] [--log FILE]\n";

bool ParseNumber(const char* text, unsigned long max, unsigned long* out)
{
    if (text == nullptr || *text == '\0' || *text == '-')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 0);
    if (errno != 0 || *end != '\0' || v > max)
        return false;
    *out = v;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace torvo::sim;
    std::string socketPath, storage, config, logPath;
    long model = -1, firmware = -1, variant = -1, rtlogSamples = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long n = 0;
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (value == nullptr) {
            std::cerr << "torvo-instrument-sim: " << arg << " needs a value\n" << kUsage;
            return 2;
        }
        ++i;
        if (arg == "--socket")
            socketPath = value;
        else if (arg == "--storage")
            storage = value;
        else if (arg == "--config")
            config = value;
        else if (arg == "--log")
            logPath = value;
        else if (arg == "--model" && ParseNumber(value, 255, &n))
            model = static_cast<long>(n);
        else if (arg == "--firmware" && ParseNumber(value, 65535, &n))
            firmware = static_cast<long>(n);
        else if (arg == "--variant" && ParseNumber(value, 255, &n))
            variant = static_cast<long>(n);
        else if (arg == "--rtlog-samples" && ParseNumber(value, 1000000, &n))
            rtlogSamples = static_cast<long>(n);
        else {
            std::cerr << "torvo-instrument-sim: bad option " << arg << " " << value << "\n" << kUsage;
            return 2;
        }
    }
    if (socketPath.empty() || storage.empty()) {
        std::cerr << kUsage;
        return 2;
    }

    SimSettings settings;
    std::string error;
    if (!config.empty() && !LoadSimConfig(config, &settings, &error)) {
        std::cerr << "torvo-instrument-sim: " << error << "\n";
        return 2;
    }
    settings.storageDir = storage;
    if (model >= 0)
        settings.modelByte = static_cast<uint8_t>(model);
    if (firmware >= 0)
        settings.firmwareVersion = static_cast<uint16_t>(firmware);
    if (variant >= 0)
        settings.hardwareVariant = static_cast<uint8_t>(variant);
    if (rtlogSamples >= 0)
        settings.realTimeBurst = static_cast<uint32_t>(rtlogSamples);

    SimInstrument instrument(settings, std::make_shared<WallClock>());
    if (!instrument.Start(&error)) {
        std::cerr << "torvo-instrument-sim: " << error << "\n";
        return 1;
    }
    std::ofstream log;
    if (!logPath.empty()) {
        log.open(logPath, std::ios::app);
        if (!log) {
            std::cerr << "torvo-instrument-sim: cannot write the log " << logPath << "\n";
            return 1;
        }
        instrument.SetLogSink([&log](const std::string& line) { log << line << std::endl; });
    }
    SimServer server(instrument);
    if (!server.Listen(socketPath, &error)) {
        std::cerr << "torvo-instrument-sim: " << error << "\n";
        return 1;
    }
    return server.Run();
}
