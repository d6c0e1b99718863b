#pragma once
// The settings store the tests of one test program share, where the programs own theirs in their
// context, and a guard that gives one test a fresh in-memory store and puts the previous one back.
#include "platform/ISettingsStore.h"
#include "platform/MemorySettingsStore.h"

namespace torvo
{

namespace test
{
inline std::unique_ptr<ISettingsStore>& SharedSettings()
{
    static std::unique_ptr<ISettingsStore> store = std::make_unique<MemorySettingsStore>();
    return store;
}
} // namespace test

// The store shared by the test program's fixtures.
inline ISettingsStore& Settings()
{
    return *test::SharedSettings();
}

// Puts `store` (null: a fresh in-memory store) in place of the shared one and hands that back.
inline std::unique_ptr<ISettingsStore> InstallSettings(std::unique_ptr<ISettingsStore> store)
{
    if (!store)
        store = std::make_unique<MemorySettingsStore>();
    test::SharedSettings().swap(store);
    return store;
}

namespace test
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

} // namespace test
} // namespace torvo
