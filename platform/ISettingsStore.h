#pragma once
// Per-user settings: string and integer values by (group, name). Group "" is the program's root key;
// sub-keys are groups, nested with "/" (a "\" is read as "/"), e.g. "DGS" or "DGS/Angle".
// The program and the viewer each own their store in their context and hand it down.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace torvo
{

class ISettingsStore
{
  public:
    virtual ~ISettingsStore() = default;

    // A value that is absent gives nullopt. GetInt of a value stored as text succeeds only when the
    // whole text is a decimal integer; GetString of an integer gives its decimal text.
    virtual std::optional<std::string> GetString(std::string_view group, std::string_view name) const = 0;
    virtual std::optional<int64_t> GetInt(std::string_view group, std::string_view name) const = 0;

    // Creates the group (and its parents) as needed. False when the name is not usable (empty, or
    // holding "/" or "\") or the store cannot be written.
    virtual bool SetString(std::string_view group, std::string_view name, std::string_view value) = 0;
    virtual bool SetInt(std::string_view group, std::string_view name, int64_t value) = 0;

    // Whether the group can be opened: it holds a value or was created. The root group exists once
    // anything has been stored.
    virtual bool GroupExists(std::string_view group) const = 0;

    virtual bool Remove(std::string_view group, std::string_view name) = 0;

    // Writes pending changes to the backing file; true when that succeeded (always for memory).
    virtual bool Sync() = 0;
};

// Splits "a\b/c/" into the canonical group path "a/b/c"; empty parts are dropped.
std::string NormalizeSettingsGroup(std::string_view group);
// A value name is usable when it is not empty and holds no "/" or "\".
bool IsValidSettingsName(std::string_view name);

} // namespace torvo
