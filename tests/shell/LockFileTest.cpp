// The settings lock file: which typed password opens which file, the bytes a new lock file holds,
// and that neither a failing link nor a failed write is ever taken for success.
#include "torvo/LockFile.h"
#include "platform/MemorySettingsStore.h"

#include <gtest/gtest.h>

#include <map>

using namespace torvo;
using Bytes = std::vector<uint8_t>;

namespace
{

// The file service of an open instrument holding files in memory; reads or writes can be made to
// fail, and a write can be made to land altered.
class FakeFiles : public IFileService
{
  public:
    std::map<std::string, Bytes, std::less<>> files;
    bool failReads = false;
    int readsLost = 0; // the next reads that fail, as a lost reply does
    bool failWrites = false;
    bool corruptWrites = false;
    int writes = 0;

    int FileExists(std::string_view name) override { return files.count(name) != 0 ? 1 : 0; }
    int32_t ReadInstrumentFileStrict(std::string_view name, Bytes& data) override
    {
        data.clear();
        if (failReads || readsLost > 0) {
            readsLost = readsLost > 0 ? readsLost - 1 : 0;
            return -1;
        }
        if (auto it = files.find(name); it != files.end())
            data = it->second;
        return int32_t(data.size());
    }
    int ReplaceInstrumentFile(std::string_view name, const uint8_t* data, int32_t size) override
    {
        ++writes;
        if (failWrites)
            return 0;
        Bytes& stored = files[std::string(name)];
        stored.assign(data, data + size);
        if (corruptWrites && !stored.empty())
            stored.back() ^= 1;
        return 1;
    }
    int ListInstrumentFiles(std::vector<std::string>& names, std::string_view) override
    {
        names.clear();
        for (const auto& [name, bytes] : files)
            names.push_back(name);
        return 1;
    }
};

// A lock file: flag, count, then the code units as given (terminator included by the caller).
Bytes LockBytes(uint8_t flag, uint8_t count, std::u16string_view units)
{
    Bytes b{flag, count};
    for (char16_t u : units) {
        b.push_back(static_cast<uint8_t>(u & 0xFF));
        b.push_back(static_cast<uint8_t>(u >> 8));
    }
    return b;
}

} // namespace

TEST(LockFile, TypedPasswordsAgainstStoredFiles)
{
    MemorySettingsStore settings;
    const std::u16string sixteen = u"ABCDEFGHijklmn12";
    struct Case {
        const char* what;
        std::optional<Bytes> file; // none: absent
        std::u16string typed;
        int want;
    };
    const Case cases[] = {
        {"absent: factory password", std::nullopt, u"kelup", 1},
        {"absent: case matters", std::nullopt, u"Kelup", 0},
        {"absent: nothing else", std::nullopt, u"kelup1", 0},
        {"absent: empty never opens", std::nullopt, u"", 0},
        {"empty file reads as absent", Bytes{}, u"kelup", 1},
        {"stored password", LockBytes(1, 7, std::u16string(u"secret") + u'\0'), u"secret", 1},
        {"stored password: case", LockBytes(1, 7, std::u16string(u"secret") + u'\0'), u"SECRET", 0},
        {"stored replaces factory", LockBytes(0, 7, std::u16string(u"secret") + u'\0'), u"kelup", 0},
        {"sixteen characters", LockBytes(1, 17, sixteen + u'\0'), sixteen, 1},
        {"text ends at the first zero", LockBytes(0, 8, std::u16string(u"abcd\0xy", 7) + u'\0'), u"abcd", 1},
        {"non-ASCII units", LockBytes(1, 6, std::u16string(u"\u00e4\u00f6\u00fc\u20ac1") + u'\0'),
         u"\u00e4\u00f6\u00fc\u20ac1", 1},
        {"one byte", Bytes{1}, u"kelup", 0},
        {"length disagrees with count", LockBytes(1, 5, std::u16string(u"secret") + u'\0'), u"secret", 0},
        {"count beyond the file", LockBytes(1, 20, std::u16string(u"secret") + u'\0'), u"secret", 0},
        // Whatever the file holds is compared; only an empty typed password is refused outright.
        {"stored shorter than 4", LockBytes(1, 4, std::u16string(u"abc") + u'\0'), u"abc", 1},
        {"stored empty opens nothing", LockBytes(1, 1, std::u16string(1, u'\0')), u"", 0},
        {"stored longer than 16", LockBytes(1, 18, std::u16string(u"ABCDEFGHijklmn123") + u'\0'),
         u"ABCDEFGHijklmn123", 1},
    };
    for (const Case& c : cases) {
        FakeFiles instrument;
        if (c.file)
            instrument.files[kLockFileName] = *c.file;
        EXPECT_EQ(CheckLockPassword(instrument, settings, c.typed), c.want) << c.what;
    }
}

TEST(LockFile, FailedReadIsNeitherAbsentNorAMatch)
{
    MemorySettingsStore settings;
    FakeFiles instrument;
    instrument.failReads = true;
    EXPECT_EQ(CheckLockPassword(instrument, settings, u"kelup"), -1);
    instrument.files[kLockFileName] = LockBytes(1, 7, std::u16string(u"secret") + u'\0');
    EXPECT_EQ(CheckLockPassword(instrument, settings, u"secret"), -1);
}

TEST(LockFile, FactoryPasswordIsASetting)
{
    struct Case {
        const char* setting;
        std::u16string typed;
        int want;
    };
    const Case cases[] = {
        {"Werk2024", u"Werk2024", 1},
        {"Werk2024", u"kelup", 0},
        {"  Werk2024\t", u"Werk2024", 1},
        // A setting that could never be stored makes no password the factory one.
        {"abc", u"abc", 0},
        {"abc", u"kelup", 0},
        {"", u"", 0},
        {"\xff\xfe", u"kelup", 0},
    };
    for (const Case& c : cases) {
        MemorySettingsStore settings;
        settings.SetString("", kDefaultLockPasswordSetting, c.setting);
        FakeFiles instrument;
        EXPECT_EQ(CheckLockPassword(instrument, settings, c.typed), c.want) << c.setting;
    }
}

TEST(LockFile, TrimmingRemovesOuterWhiteSpaceOnly)
{
    EXPECT_EQ(TrimLockPassword(u"  kelup "), u"kelup");
    EXPECT_EQ(TrimLockPassword(u"\t\r\nke lup\v\f"), u"ke lup");
    EXPECT_EQ(TrimLockPassword(u"   "), u"");
}

TEST(LockFile, StoreWritesTheExactLayoutAndReadsItBack)
{
    FakeFiles instrument;
    MemorySettingsStore settings;
    ASSERT_EQ(StoreLockPassword(instrument, u"kelup", true), 1);
    EXPECT_EQ(instrument.files[kLockFileName], LockBytes(1, 6, std::u16string(u"kelup") + u'\0'));

    const std::u16string sixteen = u"0123456789abcdef";
    ASSERT_EQ(StoreLockPassword(instrument, sixteen, false), 1);
    const Bytes& stored = instrument.files[kLockFileName];
    EXPECT_EQ(stored.size(), 36u);
    EXPECT_EQ(stored, LockBytes(0, 17, sixteen + u'\0'));
    EXPECT_EQ(CheckLockPassword(instrument, settings, sixteen), 1);

    // Passwords that could never be matched are not written at all.
    instrument.writes = 0;
    for (std::u16string_view refused :
         {std::u16string_view(u"abc"), std::u16string_view(u"0123456789abcdefg"),
          std::u16string_view(u"ab\0d", 4)})
        EXPECT_EQ(StoreLockPassword(instrument, refused, true), 0);
    EXPECT_EQ(instrument.writes, 0);
    EXPECT_EQ(instrument.files[kLockFileName], LockBytes(0, 17, sixteen + u'\0'));
}

TEST(LockFile, StoreReportsAFailedWriteOrAMismatchedReadBack)
{
    FakeFiles failing;
    failing.failWrites = true;
    EXPECT_EQ(StoreLockPassword(failing, u"kelup", true), 0);

    FakeFiles corrupting;
    corrupting.corruptWrites = true;
    EXPECT_EQ(StoreLockPassword(corrupting, u"kelup", true), 0);
    // Also when the first read-back is lost: the second finds what landed.
    corrupting.readsLost = 1;
    EXPECT_EQ(StoreLockPassword(corrupting, u"kelup", true), 0);
}

// The instrument answered the write in full: a read-back whose reply is lost is asked again, and one
// that never arrives says nothing against the write. The password is stored, and told so.
TEST(LockFile, AReadBackThatDoesNotArriveIsNoFailedStore)
{
    for (const bool never : {false, true}) {
        SCOPED_TRACE(never ? "never read back" : "one read-back lost");
        FakeFiles instrument;
        instrument.readsLost = 1;
        instrument.failReads = never;
        EXPECT_EQ(StoreLockPassword(instrument, u"kelup", true), 1);
        EXPECT_EQ(instrument.files[kLockFileName], LockBytes(1, 6, std::u16string(u"kelup") + u'\0'));
    }
}

TEST(LockFile, ParseKeepsTheFlagOfAMalformedFile)
{
    // Only 1 locks; the flag counts even where the password is unreadable, as the start page reads it.
    EXPECT_TRUE(ParseLockFile({1}).locked);
    EXPECT_FALSE(ParseLockFile({2, 0}).locked);
    EXPECT_FALSE(ParseLockFile({1}).password.has_value());
    EXPECT_TRUE(ParseLockFile({}).absent);
}
