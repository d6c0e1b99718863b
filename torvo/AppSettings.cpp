/*
 * Moves the three stored options between the settings store's root group (group name "") and
 * AppSettings. Reading treats only a present, non-zero integer as set. Writing stores 0 or 1 and
 * then calls Sync; remotePowerOffRequest is neither read nor written.
 */
#include "torvo/AppSettings.h"

#include "platform/ISettingsStore.h"

namespace
{
bool ReadFlag(const torvo::ISettingsStore& store, const char* name)
{
    // A missing value reads as false, the same as a stored 0.
    const auto value = store.GetInt("", name);
    return value && *value != 0;
}
} // namespace

void ReadAppSettings(const torvo::ISettingsStore& store, AppSettings& flags)
{
    flags.torvoClassic = ReadFlag(store, "TorvoClassic");
    flags.shutdown = ReadFlag(store, "Shutdown");
    flags.blankScreen = ReadFlag(store, "BlankScreen");
}

void WriteAppSettings(torvo::ISettingsStore& store, const AppSettings& flags)
{
    store.SetInt("", "TorvoClassic", flags.torvoClassic ? 1 : 0);
    store.SetInt("", "Shutdown", flags.shutdown ? 1 : 0);
    store.SetInt("", "BlankScreen", flags.blankScreen ? 1 : 0);
    store.Sync();
}
