// torvo-instrument-sim: the simulated instrument as a process, one socket per instrument.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "sim/SimExchangeLog.h"
#include "sim/SimInstrument.h"
#include "sim/SimServer.h"
#include "sim/SimStorageLock.h"

namespace
{

// Printed with --help and after any argument error; the second form only asks which socket serves
// a folder and starts nothing.
const char* const kUsage =
    "usage: torvo-instrument-sim --socket PATH --storage DIR [--model N] [--firmware N] [--variant N]\n"
    "                            [--rtlog-samples N] [--config FILE] [--log FILE] [--log-limit N]\n"
    "       torvo-instrument-sim --serving --storage DIR\n";

// What --help adds: the options and what a configuration file holds, since tests and users
// reproduce link faults with it.
const char* const kHelp =
    "\n"
    "  --socket PATH        socket to serve (one datagram per USB packet)\n"
    "  --storage DIR        folder of the instrument's files; created when missing\n"
    "  --model N            model byte (default 50; 100 or more is the second edition)\n"
    "  --firmware N         firmware version (default 320)\n"
    "  --variant N          hardware variant answered by register 2 (1, 2, 3; 0 none; default 1)\n"
    "  --rtlog-samples N    samples recorded at once when a freshly armed log starts (default 0)\n"
    "  --config FILE        configuration file (below); the options above override it\n"
    "  --log FILE           exchange log, one line per exchange, appended\n"
    "  --log-limit N        bytes of the log before it becomes FILE.1 and a new one starts\n"
    "                       (default 4 MiB; 0: no limit)\n"
    "  --serving            prints the socket of the instrument that serves DIR and ends\n"
    "                       (status 1: none does)\n"
    "\n"
    "One instrument serves a storage folder: another started on it ends with status 3 and\n"
    "names the socket of the one that serves it.\n"
    "\n"
    "Configuration file: \"key = value\" lines, '#' starts a comment; a bad line refuses the file.\n"
    "  model, firmware, variant   as the options\n"
    "  register85 = 0|1           capability of register 85 (1: no flaw detection)\n"
    "  sensor_id = N              sensor ID the instrument starts with\n"
    "  rtlog.interval_ms = N      one real-time log sample per interval while recording\n"
    "  rtlog.samples = N          as --rtlog-samples\n"
    "  block.thickness_mm = X     the test block (a steel plate of 25 mm by default)\n"
    "  block.velocity = X         sound velocity, m/s\n"
    "  block.probe = contact|delayline\n"
    "  block.probe_delay_us = X   sound path in the probe, round trip\n"
    "  block.attenuation_db_per_mm = X\n"
    "  block.backwall_percent = X first back-wall echo at the reference gain\n"
    "  block.reference_gain_db = X\n"
    "  block.frequency_mhz = X\n"
    "  block.noise_percent = X\n"
    "  block.seed = N\n"
    "  block.reflector = DEPTH_MM PERCENT   a flaw; the first line replaces the default two\n"
    "  block.reflectors = none    a plain plate\n"
    "  fault = KIND [command=N] [sub=N] [after=N] [count=N] [value=N]\n"
    "    KIND: noreply  the request is carried out, no reply comes\n"
    "          delay    the reply comes value ms late\n"
    "          short    the reply is value bytes short (default 1)\n"
    "          long     value zero bytes are added to the reply (default 1)\n"
    "          unplug   the instrument is pulled out (SIGUSR1 plugs it back in)\n"
    "          notready the frame status reports no new frame\n"
    "          chunk    the value-th data chunk after a file open fails (n=N the same)\n"
    "    command=N  only requests with this first byte (e.g. 0x41); sub=N  for command 0xA0,\n"
    "               only this sub-command (request byte 2); after=N  let N matching exchanges\n"
    "               pass first; count=N  hit N of them (default 1, 0: all from then on)\n"
    "  e.g.  fault = noreply command=0x41 after=100 count=1\n";

// Accepts decimal, "0x" hexadecimal or leading-zero octal, since strtoul runs with base 0: "0x41"
// gives 65, "300" fails against a max of 255. A leading '-' is refused because strtoul would wrap
// it to a huge value.
bool ParseNumber(const char* text, unsigned long max, unsigned long* out)
{
    if (text == nullptr || *text == '\0' || *text == '-')
        return false;
    char* end = nullptr;
    // strtoul signals overflow only through ERANGE, so errno is cleared first to keep an earlier
    // call's value from failing this one.
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 0);
    // Any trailing character fails the parse, so "50x" or "50 " is refused as a whole.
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
    // -1 marks an option not given, so the configuration file's value or the default stays; every
    // accepted value is at most 1000000 and fits a long.
    long model = -1, firmware = -1, variant = -1, rtlogSamples = -1;
    unsigned long logLimit = SimExchangeLog::kDefaultLimit;
    bool serving = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Every option except --help and --serving takes the next argument as its value.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long n = 0;
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage << kHelp;
            return 0;
        }
        if (arg == "--serving") {
            serving = true;
            continue;
        }
        // An option given last with nothing after it ends the program with status 2.
        if (value == nullptr) {
            std::cerr << "torvo-instrument-sim: " << arg << " needs a value\n" << kUsage;
            return 2;
        }
        // Skips the value just taken, so it is not read as an option on the next turn.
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
        else if (arg == "--log-limit" && ParseNumber(value, ~0ul, &n))
            logLimit = n;
        else {
            // Reached by an unknown option and also by a known numeric one whose value ParseNumber
            // refused, e.g. "--model 300".
            std::cerr << "torvo-instrument-sim: bad option " << arg << " " << value << "\n" << kUsage;
            return 2;
        }
    }
    // Query mode ignores every other option. Status 1 covers both no instrument on the folder and
    // one that has not named its socket yet. --serving without --storage falls through and ends at
    // the usage check below.
    if (serving && !storage.empty()) {
        const std::optional<std::string> served = SimStorageLock::Serving(storage);
        if (!served)
            return 1;
        std::cout << *served << "\n";
        return 0;
    }
    if (socketPath.empty() || storage.empty()) {
        std::cerr << kUsage;
        return 2;
    }

    SimSettings settings;
    std::string error;
    // The file is read first and the command-line values are applied after it, so the options
    // override it as the help text says.
    if (!config.empty() && !LoadSimConfig(config, &settings, &error)) {
        std::cerr << "torvo-instrument-sim: " << error << "\n";
        return 2;
    }
    // The folder always comes from --storage; a configuration file cannot set it.
    settings.storageDir = storage;
    if (model >= 0)
        settings.modelByte = static_cast<uint8_t>(model);
    if (firmware >= 0)
        settings.firmwareVersion = static_cast<uint16_t>(firmware);
    if (variant >= 0)
        settings.hardwareVariant = static_cast<uint8_t>(variant);
    if (rtlogSamples >= 0)
        settings.realTimeBurst = static_cast<uint32_t>(rtlogSamples);

    // Before anything of the folder is touched: its files belong to the instrument that serves it.
    SimStorageLock lock;
    // Status 3 means another process holds this folder and status 1 means the lock could not be
    // made, so a start script can tell the two apart.
    switch (lock.Take(storage, &error)) {
    case SimStorageLock::Result::Taken:
        break;
    case SimStorageLock::Result::HeldElsewhere: {
        // The other instrument may hold the lock before it names its socket; then the message has
        // no " on ..." part.
        const std::optional<std::string> served = SimStorageLock::Serving(storage);
        std::cerr << "torvo-instrument-sim: " << storage << " is served by another instrument"
                  << (served ? " on " + *served : std::string()) << "\n";
        return 3;
    }
    case SimStorageLock::Result::Failed:
        std::cerr << "torvo-instrument-sim: " << error << "\n";
        return 1;
    }

    // Built only after the lock is taken, so nothing touches the folder's files while another
    // instrument serves them.
    SimInstrument instrument(settings, std::make_shared<WallClock>());
    if (!instrument.Start(&error)) {
        std::cerr << "torvo-instrument-sim: " << error << "\n";
        return 1;
    }
    SimExchangeLog log;
    if (!logPath.empty()) {
        if (!log.Open(logPath, logLimit)) {
            std::cerr << "torvo-instrument-sim: cannot write the log " << logPath << "\n";
            return 1;
        }
        // The sink captures `log` by reference; `log` lives in main's scope until Run returns, so
        // every line is written to an open log.
        instrument.SetLogSink([&log](const std::string& line) { log.Write(line); });
    }
    SimServer server(instrument);
    if (!server.Listen(socketPath, &error)) {
        std::cerr << "torvo-instrument-sim: " << error << "\n";
        return 1;
    }
    // Named only after Listen succeeds, so Serving() never reports a socket that does not accept
    // packets yet.
    if (!lock.NameSocket(socketPath)) {
        std::cerr << "torvo-instrument-sim: cannot name the socket in " << storage << "\n";
        return 1;
    }
    // The exit status is whatever Run returns; the lock is released when `lock` is destroyed or
    // the process ends.
    return server.Run();
}
