#pragma once
// Installs a fresh in-memory settings store for one test and puts the previous store back after.
#include "platform/ISettingsStore.h"
#include "platform/MemorySettingsStore.h"

namespace torvo::test
{

class ScopedSettings
{
  public:
    ScopedSettings() : m_previous(InstallSettings(std::make_unique<MemorySettingsStore>())) {}
    ~ScopedSettings() { InstallSettings(std::move(m_previous)); }
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;

    MemorySettingsStore& Store() { return static_cast<MemorySettingsStore&>(Settings()); }

  private:
    std::unique_ptr<ISettingsStore> m_previous;
};

} // namespace torvo::test
