#pragma once
// The simulated instrument linked into this process behind the USB entry points, as tests,
// benchmarks and fuzz targets set it up: started on a storage folder, registered as the next
// instrument, and a link opened to it.
#include "link/CUSBInstrument.h"
#include "link/UsbEntryPoints.h"
#include "sim/InProcessUsb.h"
#include "sim/SimInstrument.h"

#include <memory>
#include <string>

inline UsbEntryPoints InProcessUsbEntryPoints()
{
    using namespace torvo::sim;
    UsbEntryPoints e;
    e.getDllVersion = &InProcessGetDLLVersion;
    e.getDeviceCount = &InProcessGetDeviceCount;
    e.open = &InProcessOpen;
    e.write = &InProcessWrite;
    e.read = &InProcessRead;
    e.readInt = &InProcessReadInt;
    e.close = &InProcessClose;
    return e;
}

// Starts an instrument with `settings` (its storage folder set) and registers it; null, with the
// reason in `error`, when it cannot start.
inline std::shared_ptr<torvo::sim::SimInstrument>
StartInProcessInstrument(const torvo::sim::SimSettings& settings, std::string* error = nullptr)
{
    auto sim = std::make_shared<torvo::sim::SimInstrument>(settings);
    std::string reason;
    if (!sim->Start(&reason)) {
        if (error)
            *error = reason;
        return nullptr;
    }
    torvo::sim::InProcessUsbRegister(sim);
    return sim;
}

// A link through `usb` opened on the first instrument found; null when none opened.
inline std::unique_ptr<torvo::CUSBInstrument>
OpenInProcessLink(const UsbEntryPoints& usb = InProcessUsbEntryPoints(),
                  const torvo::CUSBInstrument::Options& options = {})
{
    auto link = std::make_unique<torvo::CUSBInstrument>(usb, options);
    if (link->EnumerateDevices() < 1 || link->OpenDevice(0) != 1)
        return nullptr;
    return link;
}
