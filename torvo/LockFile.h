#pragma once
// The instrument's settings lock: the file "lckdt.ini" on the instrument and its password rules.
// The instrument's own firmware reads the same file, so its layout is fixed:
//   byte 0      lock flag, 1 locked; any other value reads as unlocked
//   byte 1      n, the UTF-16 code units that follow, the terminating zero included
//   bytes 2...  the password, n code units little-endian, the last one zero
// A file that is absent or empty stands for an unlocked instrument with the factory password.
#include "link/IFileService.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvo
{

class ISettingsStore;

inline constexpr char kLockFileName[] = "lckdt.ini";

// The factory password is the setting "DefaultLockPassword" with this default. It is never logged.
inline constexpr char kDefaultLockPasswordSetting[] = "DefaultLockPassword";
inline constexpr char16_t kFactoryLockPassword[] = u"kelup";

// A password that can be stored has this many characters.
inline constexpr size_t kMinLockPasswordLength = 4;
inline constexpr size_t kMaxLockPasswordLength = 16;

// The factory password in force: the setting when it is well-formed UTF-8 of 4 to 16 characters
// after trimming; a setting outside that makes no password the factory one. Absent, the default.
std::optional<std::u16string> DefaultLockPassword(const ISettingsStore& settings);

// Leading and trailing white space removed, as every typed password is before use.
std::u16string TrimLockPassword(std::u16string_view text);

// What a lock file holds. `password` is none for a malformed file, which matches nothing; a
// well-formed one keeps its password whatever its length.
struct LockFileContents {
    bool absent = false; // no file, or an empty one
    bool locked = false;
    std::optional<std::u16string> password;
};
LockFileContents ParseLockFile(const std::vector<uint8_t>& bytes);

// The file for `password` (4 to 16 characters, no zero unit) and the lock flag; empty for any
// other password, which is never written.
std::vector<uint8_t> BuildLockFile(std::u16string_view password, bool locked);

// With the instrument open: 1 when `password` (already trimmed) opens its lock, 0 when not, -1
// when the lock file could not be read because the link failed. An empty password never opens it.
// Without a lock file the factory password of `settings` opens it.
int CheckLockPassword(IFileService& files, const ISettingsStore& settings, std::u16string_view password);

// With the instrument open: writes the lock file and reads it back. 1 when the instrument now holds
// exactly that file, also when the write was answered in full and the read-back cannot be read (it
// is asked twice); 0 when the password cannot be stored, the write failed or the read-back differs.
int StoreLockPassword(IFileService& files, std::u16string_view password, bool locked);

} // namespace torvo
