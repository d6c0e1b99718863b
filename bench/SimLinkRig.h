#pragma once
// A simulated instrument in-process with the one link open to it, in a scratch folder that goes
// with the rig: what the transfer benchmarks run against.
#include "link/CUSBInstrument.h"
#include "sim/InProcessUsb.h"
#include "tests/support/InProcessInstrument.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

struct SimLinkRig {
    std::filesystem::path scratch;
    std::shared_ptr<torvo::sim::SimInstrument> sim;
    std::unique_ptr<torvo::CUSBInstrument> link;

    // `name` tells the scratch folders of the benchmarks apart.
    explicit SimLinkRig(const std::string& name)
    {
        using namespace torvo::sim;
        scratch =
            std::filesystem::temp_directory_path() / ("torvo-bench-" + name + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(scratch / "store");
        std::filesystem::create_directories(scratch / "pc");
        SimSettings s;
        s.storageDir = (scratch / "store").string();
        sim = StartInProcessInstrument(s);
        link = OpenInProcessLink();
    }
    ~SimLinkRig()
    {
        link.reset();
        torvo::sim::InProcessUsbReset();
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }
    SimLinkRig(const SimLinkRig&) = delete;
    SimLinkRig& operator=(const SimLinkRig&) = delete;
};
