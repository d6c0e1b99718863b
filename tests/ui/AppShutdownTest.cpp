/*
 * Checks the rule PowerOffAtExit follows over a table of cases. Power-off is expected only when
 * the shutdown option or a remote request is set, the fake reports an instrument, the instrument
 * opens, and Log.ini's first byte is not 1. Each case also expects the call log to record no
 * close.
 */
#include "torvo/AppShutdown.h"
#include "ui/PageManagerFakes.h"

#include <gtest/gtest.h>

namespace
{

TEST(AppShutdown, PowerOffRule)
{
    struct Case {
        const char* name;
        bool shutdown, remote;
        int devices;
        bool opens;
        std::vector<uint8_t> log; // Log.ini, absent when empty
        bool poweredOff;
    };
    const Case cases[] = {
        {"option off, no request", false, false, 1, true, {}, false},
        {"option on", true, false, 1, true, {}, true},
        {"remote request only", false, true, 1, true, {}, true},
        {"no instrument", true, false, 0, true, {}, false},
        {"instrument does not open", true, false, 1, false, {}, false},
        {"recording a real-time log", true, true, 1, true, {1, 0}, false},
        {"log flag 0", true, false, 1, true, {0, 0}, true},
        {"log flag 2 is not recording", true, false, 1, true, {2}, true},
    };
    for (const Case& c : cases) {
        CallLog log;
        FakeInstrument instrument(log);
        instrument.devices = c.devices;
        instrument.opens = c.opens;
        if (!c.log.empty())
            instrument.files["Log.ini"] = c.log;
        AppSettings flags;
        flags.shutdown = c.shutdown;
        flags.remotePowerOffRequest = c.remote;
        // The same fake serves as both arguments, and the returned flag must match what the call
        // log recorded.
        EXPECT_EQ(PowerOffAtExit(instrument, &instrument, flags), c.poweredOff) << c.name;
        EXPECT_EQ(log.Has("power off"), c.poweredOff) << c.name;
        EXPECT_FALSE(log.Has("close")) << c.name;
    }
}

} // namespace
