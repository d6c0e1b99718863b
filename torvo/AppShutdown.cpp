#include "torvo/AppShutdown.h"

#include <vector>

int ReadLoggingFlag(IFileService& files)
{
    std::vector<uint8_t> data;
    if (files.ReadInstrumentFileStrict("Log.ini", data) < 0 || data.empty())
        return 0;
    return data[0];
}

bool PowerOffAtExit(IInstrumentAccess& instrument, IFileService* files, const AppSettings& flags)
{
    if (!flags.shutdown && !flags.remotePowerOffRequest)
        return false;
    // The operator's standing choice: an instrument lost a moment ago is looked for again.
    instrument.LookAgain();
    if (instrument.EnumerateDevices() < 1 || instrument.OpenDevice(0) != 1)
        return false;
    // While the instrument records a real-time log it stays on.
    if (files && ReadLoggingFlag(*files) == 1)
        return false;
    instrument.ShutDown();
    return true;
}
