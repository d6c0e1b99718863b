#pragma once
// A link to a simulated instrument in this process, for targets that put files on the instrument
// and let the next connection find them: made once per process (the instrument's folder goes at
// exit). Between Disconnect() and Connect() the target puts the files in place. The link runs on
// the instrument's virtual clock, so that what a run finds does not depend on the machine's load.
#include "fuzz/FuzzInstrument.h"
#include "link/CUSBInstrument.h"
#include "sim/InProcessUsb.h"
#include "tests/support/InProcessInstrument.h"

#include <cstdlib>
#include <memory>

struct FuzzLink {
    std::shared_ptr<torvo::sim::SimInstrument> instrument;
    std::unique_ptr<torvo::CUSBInstrument> link;

    explicit FuzzLink(const char* name) : instrument(StartFuzzInstrument(name))
    {
        torvo::sim::InProcessUsbRegister(instrument);
        const UsbEntryPoints usb = InProcessUsbEntryPoints();
        // Only the files: no identity, screen or setup.ini exchanges around each connection.
        torvo::CUSBInstrument::Options options = FuzzLinkOptions(instrument);
        options.identifyAtOpen = false;
        options.setupIniFile = false;
        options.screenControl = false;
        link = std::make_unique<torvo::CUSBInstrument>(usb, options);
        if (link->EnumerateDevices() != 1)
            std::abort();
    }

    void Disconnect() { link->CloseDevice(); }
    // The next connection: whatever an earlier one left half done is settled at its opening.
    void Connect()
    {
        if (link->OpenDevice(0) != 1)
            std::abort();
    }
};
