#pragma once
// A simulated instrument for fuzz targets, created over a private scratch folder (see
// FuzzTempFolder.h: in memory when it can be, gone at exit, and cleaned by the next run after a
// crash), and the link options that go with it.
#include "fuzz/FuzzTempFolder.h"
#include "link/CUSBInstrument.h"
#include "sim/SimInstrument.h"

#include <cstdlib>
#include <memory>
#include <string>

inline std::shared_ptr<torvo::sim::SimInstrument> StartFuzzInstrument(const char* name)
{
    torvo::sim::SimSettings s;
    s.storageDir = MakeFuzzFolder(name);
    auto instrument = std::make_shared<torvo::sim::SimInstrument>(s);
    std::string error;
    if (!instrument->Start(&error))
        std::abort();
    return instrument;
}

// A link's options on the instrument's own virtual clock, as the unit tests link it: its time-outs
// and stall budgets then count the instrument's time, and a stall of the machine (a loaded host, a
// stopped process) changes nothing a run sees.
inline torvo::CUSBInstrument::Options
FuzzLinkOptions(const std::shared_ptr<torvo::sim::SimInstrument>& instrument,
                torvo::CUSBInstrument::Options options = {})
{
    options.clock = [instrument] { return instrument->Clock().NowMs(); };
    return options;
}
