#pragma once
// A simulated instrument in-process with the one link open to it, in a scratch folder that goes
// with the rig: what the transfer benchmarks run against.
#include "link/CUSBInstrument.h"
#include "sim/InProcessUsb.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

struct SimLinkRig {
    std::filesystem::path scratch;
    std::shared_ptr<torvo::sim::SimInstrument> sim;
    std::unique_ptr<CUSBInstrument> link;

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
        sim = std::make_shared<SimInstrument>(s);
        std::string error;
        sim->Start(&error);
        InProcessUsbRegister(sim);
        UsbEntryPoints e;
        e.getDllVersion = &InProcessGetDLLVersion;
        e.getDeviceCount = &InProcessGetDeviceCount;
        e.open = &InProcessOpen;
        e.write = &InProcessWrite;
        e.read = &InProcessRead;
        e.readInt = &InProcessReadInt;
        e.close = &InProcessClose;
        link = std::make_unique<CUSBInstrument>(e);
        link->EnumerateDevices();
        link->OpenDevice(0);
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
