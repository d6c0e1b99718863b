/*
 * Keeps settings in a map from (normalized group, name) to a string-or-integer value, plus a set
 * of group paths that exist. Every lookup, write and removal first normalizes the group, so "a\b/"
 * and "a/b" reach the same entry. Store checks the name, records the group and its parents, then
 * writes the value.
 */
#include "platform/MemorySettingsStore.h"

#include <charconv>

namespace torvo
{

// Example: "a\\b//c/" splits into "a", "b" and "c", giving "a/b/c". A group made only of
// separators gives "", the root.
std::string NormalizeSettingsGroup(std::string_view group)
{
    std::string out;
    std::string part;
    auto flush = [&] {
        if (part.empty())
            return;
        if (!out.empty())
            out += '/';
        out += part;
        part.clear();
    };
    for (char c : group) {
        if (c == '/' || c == '\\')
            flush();
        else
            part += c;
    }
    flush();
    return out;
}

bool IsValidSettingsName(std::string_view name)
{
    return !name.empty() && name.find_first_of("/\\") == std::string_view::npos;
}

const MemorySettingsStore::Value* MemorySettingsStore::Find(std::string_view group,
                                                            std::string_view name) const
{
    auto it = m_values.find({NormalizeSettingsGroup(group), std::string(name)});
    return it == m_values.end() ? nullptr : &it->second;
}

std::optional<std::string> MemorySettingsStore::GetString(std::string_view group, std::string_view name) const
{
    const Value* v = Find(group, name);
    if (!v)
        return std::nullopt;
    if (const auto* s = std::get_if<std::string>(v))
        return *s;
    return std::to_string(std::get<int64_t>(*v));
}

std::optional<int64_t> MemorySettingsStore::GetInt(std::string_view group, std::string_view name) const
{
    const Value* v = Find(group, name);
    if (!v)
        return std::nullopt;
    if (const auto* i = std::get_if<int64_t>(v))
        return *i;
    const std::string& s = std::get<std::string>(*v);
    int64_t out = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars stops at the first non-digit, so "12x" parses 12 but is rejected by the end
    // check; a leading "+" is not accepted.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        return std::nullopt;
    return out;
}

void MemorySettingsStore::CreateGroup(std::string_view group)
{
    std::string g = NormalizeSettingsGroup(group);
    // The root is added on every creation, so it exists once anything is stored.
    m_groups.insert("");
    // For "a/b/c" this adds "a" and "a/b", and the next line adds "a/b/c".
    for (size_t pos = g.find('/'); pos != std::string::npos; pos = g.find('/', pos + 1))
        m_groups.insert(g.substr(0, pos));
    m_groups.insert(g);
}

bool MemorySettingsStore::Store(std::string_view group, std::string_view name, Value value)
{
    if (!IsValidSettingsName(name))
        return false;
    CreateGroup(group);
    // Overwrites any earlier value, even one of the other type.
    m_values[{NormalizeSettingsGroup(group), std::string(name)}] = std::move(value);
    return true;
}

bool MemorySettingsStore::SetString(std::string_view group, std::string_view name, std::string_view value)
{
    return Store(group, name, std::string(value));
}

bool MemorySettingsStore::SetInt(std::string_view group, std::string_view name, int64_t value)
{
    return Store(group, name, value);
}

bool MemorySettingsStore::GroupExists(std::string_view group) const
{
    return m_groups.count(NormalizeSettingsGroup(group)) != 0;
}

bool MemorySettingsStore::Remove(std::string_view group, std::string_view name)
{
    // Only the value goes; the group stays in m_groups, so GroupExists stays true.
    return m_values.erase({NormalizeSettingsGroup(group), std::string(name)}) != 0;
}

} // namespace torvo
