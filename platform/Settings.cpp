/*
 * Keeps one process-wide settings store, a MemorySettingsStore until InstallSettings swaps in
 * another and hands back the one it replaced.
 */
#include "platform/ISettingsStore.h"
#include "platform/MemorySettingsStore.h"

namespace torvo
{
namespace
{
std::unique_ptr<ISettingsStore>& Installed()
{
    static std::unique_ptr<ISettingsStore> store = std::make_unique<MemorySettingsStore>();
    return store;
}
} // namespace

ISettingsStore& Settings()
{
    return *Installed();
}

std::unique_ptr<ISettingsStore> InstallSettings(std::unique_ptr<ISettingsStore> store)
{
    // A null replacement installs a fresh memory store, so Settings() always has a store to
    // return.
    if (!store)
        store = std::make_unique<MemorySettingsStore>();
    Installed().swap(store);
    return store;
}

} // namespace torvo
