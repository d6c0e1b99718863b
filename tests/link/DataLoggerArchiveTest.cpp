// The logger archive checked with the system's own unzip: password, members, bytes.
#include "link/LoggerArchive.h"
#include "platform/ISettingsStore.h"
#include "support/ScopedEnv.h"
#include "support/ScopedSettings.h"
#include "support/Shell.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>

namespace
{

using torvo::test::Quote;
using torvo::test::Shell;

// Deterministic filler of `n` bytes; the seed makes the index and data contents differ, and the `i
// / 7` term keeps the pattern from repeating every 256 bytes, so a shifted or truncated member
// would not compare equal.
std::string Bytes(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((seed + i * 31 + i / 7) & 0xFF);
    return s;
}

// Reads the whole file in binary mode; a file that cannot be opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(DataLoggerArchive, OpensWithTheKindsPasswordOnlyAndHoldsExactlyTheTwoFiles)
{
    torvo::test::ScopedSettings settings;
    torvo::test::TempDir dir;
    // 16,001 bytes is the size of a layout-1 index, and the data is the 2-byte header plus three
    // 1,556-byte records, so the members have the sizes of a real thickness logger.
    const std::string index = Bytes(16001, 1);
    const std::string data = Bytes(2 + 1556 * 3, 2);
    const auto indexPath = dir.Write("in/ThIndex.DL", index);
    const auto dataPath = dir.Write("in/ThData.dl", data);
    const std::string archive = (dir / "out.zip").string();
    std::string error;
    // The password is looked up per measuring family in the settings store; the two families must
    // yield different passwords for the wrong-password check below to mean anything.
    const std::string password = LoggerArchive::Password(settings.Store(), MeasuringFamily::Thickness);
    EXPECT_EQ(password, "kpv5830");
    EXPECT_EQ(LoggerArchive::Password(settings.Store(), MeasuringFamily::Corrosion), "mrx4972");
    ASSERT_EQ(LoggerArchive::Write(archive, {indexPath.string(), dataPath.string()}, password, &error), 1)
        << error;

    int status = 0;
    // `unzip -Z1` lists only member names, one per line in archive order, so this proves the
    // archive holds exactly these two members, stored under their bare names without the `in/`
    // folder.
    EXPECT_EQ(Shell("unzip -Z1 " + Quote(archive), &status), "ThIndex.DL\nThData.dl\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Shell("unzip -P kpv5830 -p " + Quote(archive) + " ThIndex.DL", &status), index);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Shell("unzip -P kpv5830 -p " + Quote(archive) + " ThData.dl", &status), data);
    EXPECT_EQ(status, 0);
    // The corrosion family's password must not open a thickness member.
    Shell("unzip -P mrx4972 -p " + Quote(archive) + " ThData.dl", &status);
    EXPECT_NE(status, 0);
    // Without a password the members do not come out either: both are encrypted.
    Shell("unzip -P '' -p " + Quote(archive) + " ThIndex.DL </dev/null", &status);
    EXPECT_NE(status, 0);
}

TEST(DataLoggerArchive, PasswordComesFromTheSettingsStore)
{
    torvo::test::ScopedSettings settings;
    // A stored setting overrides the password for its own family only; the thickness family keeps
    // the value it had before.
    ASSERT_TRUE(torvo::Settings().SetString(LoggerArchive::kSettingsGroup,
                                            LoggerArchive::PasswordSettingName(MeasuringFamily::Corrosion),
                                            "abc1234"));
    EXPECT_EQ(LoggerArchive::Password(settings.Store(), MeasuringFamily::Corrosion), "abc1234");
    EXPECT_EQ(LoggerArchive::Password(settings.Store(), MeasuringFamily::Thickness), "kpv5830");

    torvo::test::TempDir dir;
    const auto file = dir.Write("CorIndex.dl", "x");
    const std::string archive = (dir / "a.cdl").string();
    std::string error;
    ASSERT_EQ(LoggerArchive::Write(archive, {file.string()},
                                   LoggerArchive::Password(settings.Store(), MeasuringFamily::Corrosion),
                                   &error),
              1)
        << error;
    int status = 0;
    EXPECT_EQ(Shell("unzip -P abc1234 -p " + Quote(archive) + " CorIndex.dl", &status), "x");
    EXPECT_EQ(status, 0);
}

TEST(DataLoggerArchive, FailuresLeaveNothingBehind)
{
    torvo::test::TempDir dir;
    std::string error;
    const std::string archive = (dir / "a.zip").string();
    // A missing input fails with an error text that does not echo the password, and no partial
    // archive is left at the target path.
    EXPECT_EQ(LoggerArchive::Write(archive, {(dir / "absent").string()}, "kpv5830", &error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("kpv5830"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(archive));
    const auto file = dir.Write("f", "1");
    // An empty password is refused as well, again without creating the archive.
    EXPECT_EQ(LoggerArchive::Write(archive, {file.string()}, "", &error), 0);
    EXPECT_FALSE(std::filesystem::exists(archive));
}

TEST(DataLoggerArchive, PlaceFileReplacesWholeOrNotAtAll)
{
    torvo::test::TempDir dir;
    const auto built = dir.Write("scratch/built", "new archive");
    const auto target = dir.Write("docs/Export.tdl", "old");
    std::string error;
    // The built file takes the target's place and the target then holds the new contents.
    ASSERT_EQ(LoggerArchive::PlaceFile(built.string(), target.string(), &error), 1) << error;
    EXPECT_EQ(ReadFile(target), "new archive");

    const auto again = dir.Write("scratch/built2", "second");
    // A target in a folder that does not exist and a target that is itself a folder both fail, and
    // the earlier target is left untouched.
    EXPECT_EQ(LoggerArchive::PlaceFile(again.string(), (dir / "nowhere" / "x.tdl").string(), &error), 0);
    EXPECT_EQ(LoggerArchive::PlaceFile(again.string(), (dir / "docs").string(), &error), 0);
    EXPECT_EQ(ReadFile(target), "new archive");
    // Only the target itself is in the folder: no temporary copy is left.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "docs"))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

// From another file system the archive is copied in beside the target first: that copy's name
// fits beside a target whose name is as long as a name may be.
TEST(DataLoggerArchive, PlaceFileFromAnotherFileSystemTakesTheLongestName)
{
    torvo::test::TempDir dir;
    std::optional<torvo::test::TempDir> scratch;
    {
        // TMPDIR points at `/dev/shm` only while the scratch folder is created, so the built file
        // lands on a memory file system and the move to the target has to cross file systems.
        const torvo::test::ScopedEnv memory("TMPDIR", "/dev/shm");
        scratch.emplace();
    }
    struct stat here {
    }, there{};
    // Equal `st_dev` values mean both folders are on one file system, where the cross-file-system
    // path would never run, so the test is skipped.
    if (::stat(dir.Path().c_str(), &here) != 0 || ::stat(scratch->Path().c_str(), &there) != 0 ||
        here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    // Each `ö` is two bytes, so the loop stops at 250 bytes (125 letters); with `x.tdl` the name
    // is 255 bytes, the longest a single name may be on common Linux file systems.
    std::string name;
    while (name.size() < 250)
        name += "\xC3\xB6"; // ö
    name += "x.tdl";
    const auto target = dir.Write("docs/" + name, "old");
    const auto built = scratch->Write("built", "new archive");
    std::string error;
    ASSERT_EQ(LoggerArchive::PlaceFile(built.string(), target.string(), &error), 1) << error;
    EXPECT_EQ(ReadFile(target), "new archive");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "docs"))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

} // namespace
