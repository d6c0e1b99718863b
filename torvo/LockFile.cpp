/*
 * Reads, checks and writes the instrument's lock file over the link. ParseLockFile and
 * BuildLockFile turn the file's bytes into a lock flag and password and back, TrimLockPassword and
 * the 4-to-16 length rule decide what may be stored, and DefaultLockPassword supplies the password
 * that opens an instrument without a file. CheckLockPassword and StoreLockPassword join these to
 * the instrument's file service.
 */
#include "torvo/LockFile.h"

#include "platform/ISettingsStore.h"
#include "platform/LittleEndian.h"
#include "platform/Utf.h"

namespace torvo
{

namespace
{

bool IsSpace(char16_t c)
{
    // Space and the control characters from tab to carriage return count as white space.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool StorableLength(size_t length)
{
    return length >= kMinLockPasswordLength && length <= kMaxLockPasswordLength;
}

} // namespace

std::u16string TrimLockPassword(std::u16string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return std::u16string(text);
}

std::optional<std::u16string> DefaultLockPassword(const ISettingsStore& settings)
{
    const std::optional<std::string> setting = settings.GetString("", kDefaultLockPasswordSetting);
    // Only a missing setting falls back to the built-in factory password; a setting that is
    // present but not UTF-8, of the wrong length after trimming, or holding a zero unit gives
    // none, so no password opens a lockless instrument.
    if (!setting)
        return std::u16string(kFactoryLockPassword);
    const std::optional<std::u16string> text = Utf8ToUtf16(*setting);
    if (!text)
        return std::nullopt;
    std::u16string password = TrimLockPassword(*text);
    if (!StorableLength(password.size()) || password.find(u'\0') != std::u16string::npos)
        return std::nullopt;
    return password;
}

LockFileContents ParseLockFile(const std::vector<uint8_t>& bytes)
{
    LockFileContents contents;
    if (bytes.empty()) {
        contents.absent = true;
        return contents;
    }
    // The flag is read even from a one-byte file, which then has no password and matches nothing.
    contents.locked = bytes[0] == 1;
    if (bytes.size() < 2)
        return contents;
    const size_t units = bytes[1];
    // The size must fit the count exactly: a count of 3 needs 2 + 2 * 3 = 8 bytes, and any other
    // size leaves the password none.
    if (bytes.size() != 2 + 2 * units)
        return contents;
    std::u16string password;
    for (size_t i = 0; i < units; ++i) {
        const auto unit = static_cast<char16_t>(le::ReadU16(bytes.data() + 2 + 2 * i));
        // The password ends at the first zero unit; any units after it are ignored.
        if (unit == 0)
            break;
        password += unit;
    }
    // Compared as it stands, whatever its length: another program may have written it.
    contents.password = std::move(password);
    return contents;
}

std::vector<uint8_t> BuildLockFile(std::u16string_view password, bool locked)
{
    if (!StorableLength(password.size()) || password.find(u'\0') != std::u16string_view::npos)
        return {};
    // The count includes the terminating zero, which the zero-filled vector already holds: 16
    // characters give 17 units and 36 bytes, so the count always fits in one byte.
    const size_t units = password.size() + 1;
    std::vector<uint8_t> bytes(2 + 2 * units, 0);
    bytes[0] = locked ? 1 : 0;
    bytes[1] = static_cast<uint8_t>(units);
    for (size_t i = 0; i < password.size(); ++i)
        le::WriteU16(bytes.data() + 2 + 2 * i, password[i]);
    return bytes;
}

int CheckLockPassword(IFileService& files, const ISettingsStore& settings, std::u16string_view password)
{
    std::vector<uint8_t> bytes;
    // A failed read is not an absent file: taking it for one would open a locked instrument with
    // the factory password.
    if (files.ReadInstrumentFileStrict(kLockFileName, bytes) < 0)
        return -1;
    // The empty check comes after the read, so a failed link still gives -1 rather than 0.
    if (password.empty())
        return 0;
    const LockFileContents contents = ParseLockFile(bytes);
    const std::optional<std::u16string> expected =
        contents.absent ? DefaultLockPassword(settings) : contents.password;
    return expected && *expected == password ? 1 : 0;
}

int StoreLockPassword(IFileService& files, std::u16string_view password, bool locked)
{
    const std::vector<uint8_t> bytes = BuildLockFile(password, locked);
    if (bytes.empty() || files.ReplaceInstrumentFile(kLockFileName, bytes.data(), int32_t(bytes.size())) != 1)
        return 0;
    // The write was answered in full. Only what the read-back finds can say otherwise: a read-back
    // that went unanswered is asked again, and one that never arrives proves nothing.
    std::vector<uint8_t> stored;
    // Only an answered read decides the result; two unanswered reads leave the full write answer,
    // 1.
    for (int tries = 0; tries < 2; ++tries)
        if (files.ReadInstrumentFileStrict(kLockFileName, stored) >= 0)
            return stored == bytes ? 1 : 0;
    return 1;
}

} // namespace torvo
