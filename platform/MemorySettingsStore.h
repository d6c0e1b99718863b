#pragma once
// Settings kept in memory only: the default store, and the store of tests.
#include "platform/ISettingsStore.h"

#include <map>
#include <set>
#include <variant>

namespace torvo
{

class MemorySettingsStore : public ISettingsStore
{
  public:
    std::optional<std::string> GetString(std::string_view group, std::string_view name) const override;
    std::optional<int64_t> GetInt(std::string_view group, std::string_view name) const override;
    bool SetString(std::string_view group, std::string_view name, std::string_view value) override;
    bool SetInt(std::string_view group, std::string_view name, int64_t value) override;
    bool GroupExists(std::string_view group) const override;
    bool Remove(std::string_view group, std::string_view name) override;
    bool Sync() override { return true; }

    // Creates an empty group, as opening a key for writing does.
    void CreateGroup(std::string_view group);

  private:
    using Value = std::variant<std::string, int64_t>;
    const Value* Find(std::string_view group, std::string_view name) const;
    bool Store(std::string_view group, std::string_view name, Value value);

    std::map<std::pair<std::string, std::string>, Value> m_values;
    std::set<std::string> m_groups;
};

} // namespace torvo
