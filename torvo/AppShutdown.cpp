#include "torvo/AppShutdown.h"

#include <vector>

int ReadLoggingFlag(IInstrumentAccess& instrument)
{
    std::vector<uint8_t> data;
    if (!instrument.ReadInstrumentFile("Log.ini", data) || data.empty())
        return 0;
    return data[0];
}

bool PowerOffAtExit(IInstrumentAccess& instrument, const AppSettings& flags)
{
    if (!flags.shutdown && !flags.remotePowerOffRequest)
        return false;
    // The operator's standing choice: an instrument lost a moment ago is looked for again.
    instrument.LookAgain();
    if (instrument.EnumerateDevices() < 1 || instrument.OpenDevice(0) != 1)
        return false;
    // While the instrument records a real-time log it stays on.
    if (ReadLoggingFlag(instrument) == 1)
        return false;
    instrument.ShutDown();
    return true;
}
