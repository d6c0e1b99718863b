#pragma once
// The program's options, read at start-up and written back at exit, and the remote peer's
// power-off request. The application's context holds the one set.
namespace torvo
{
class ISettingsStore;
}

struct AppSettings {
    bool torvoClassic = false;          // flaw detection opens the classic panel
    bool shutdown = false;              // power the instrument off when the program ends
    bool blankScreen = false;           // blank the instrument's screen while connected
    bool remotePowerOffRequest = false; // the remote peer asked for power-off at exit
};

// Reads TorvoClassic, Shutdown and BlankScreen from the program's root group: a non-zero value
// sets its option, a missing one (or a missing group) clears it.
void ReadAppSettings(const torvo::ISettingsStore& store, AppSettings& flags);
// Writes the three options back as 0 or 1. Failures are ignored.
void WriteAppSettings(torvo::ISettingsStore& store, const AppSettings& flags);
