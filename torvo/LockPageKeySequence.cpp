/*
 * Reads the lock page key sequence from the settings. ParseKeySequence splits the text at commas,
 * trims spaces and accepts exactly five codes from 1 to 18, and LockPageKeySequence falls back to
 * the default when the setting is missing or fails that check.
 */
#include "torvo/LockPageKeySequence.h"

#include "platform/ISettingsStore.h"

namespace torvo
{

std::optional<KeySequence> ParseKeySequence(std::string_view text)
{
    KeySequence keys{};
    size_t count = 0;
    size_t pos = 0;
    while (true) {
        const size_t comma = text.find(',', pos);
        std::string_view token = text.substr(pos, comma == std::string_view::npos ? text.npos : comma - pos);
        while (!token.empty() && token.front() == ' ')
            token.remove_prefix(1);
        while (!token.empty() && token.back() == ' ')
            token.remove_suffix(1);
        // One or two digits: anything longer cannot be a key code and must not overflow.
        if (token.empty() || token.size() > 2 || count == keys.size())
            return std::nullopt;
        int value = 0;
        for (char c : token) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 18)
            return std::nullopt;
        keys[count++] = value;
        if (comma == std::string_view::npos)
            break;
        pos = comma + 1;
    }
    // Fewer than five codes are rejected as well: "9,3,7" gives none, while " 9, 3,7,14,16 "
    // parses.
    if (count != keys.size())
        return std::nullopt;
    return keys;
}

KeySequence LockPageKeySequence(const ISettingsStore& settings)
{
    if (const auto text = settings.GetString("", kLockPageKeysSetting))
        if (const auto keys = ParseKeySequence(*text))
            return *keys;
    return kDefaultLockPageKeys;
}

} // namespace torvo
