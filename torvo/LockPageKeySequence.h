#pragma once
// The hidden sequence of five keypad keys that opens the lock page from the start page. It is the
// setting "LockPageKeys" (five KeypadKey codes 1 to 18, separated by commas) with a default of
// ours; a value that is not exactly five such codes leaves the default in force.
#include <array>
#include <optional>
#include <string_view>

namespace torvo
{

class ISettingsStore;

using KeySequence = std::array<int, 5>;

inline constexpr char kLockPageKeysSetting[] = "LockPageKeys";
// F9, F3, F7, Up, Down: nothing an operator types by chance on the start page.
inline constexpr KeySequence kDefaultLockPageKeys = {9, 3, 7, 14, 16};

// The five codes of `text`, or none when it is not exactly five codes 1 to 18.
std::optional<KeySequence> ParseKeySequence(std::string_view text);

// The sequence in force: the setting of `settings` when it is valid, else the default.
KeySequence LockPageKeySequence(const ISettingsStore& settings);

} // namespace torvo
