// The hidden file a replacing write goes through: beside its destination, named after it, and
// always a name and a path the file system takes, however long the destination's name is.
#include "platform/TemporaryPath.h"
#include "platform/ReplacingFile.h"
#include "platform/Utf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using torvo::TemporaryPathBeside;

// A name of exactly `bytes` bytes ending in ".tfd", of two-byte umlauts after `head`, so that
// a cut at an odd byte count falls inside a character.
std::string UmlautName(size_t bytes, const std::string& head = {})
{
    std::string name = head;
    while (name.size() + 2 + 4 <= bytes)
        name += "\xC3\xA4"; // ä
    name.append(bytes - 4 - name.size(), 'x');
    return name + ".tfd";
}

// An absolute folder path of exactly `bytes` bytes, of names no longer than a name may be.
std::string Folder(size_t bytes)
{
    std::string folder;
    while (folder.size() < bytes)
        folder += "/" + std::string(std::min<size_t>(200, bytes - folder.size() - 1), 'd');
    return folder;
}

std::string Name(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

TEST(TemporaryPath, IsTheDestinationsNameHiddenWithTheSuffix)
{
    EXPECT_EQ(TemporaryPathBeside("/data/A.tfd", ".XXXXXX"), "/data/.A.tfd.XXXXXX");
    EXPECT_EQ(TemporaryPathBeside("A.tfd", ".part"), ".A.tfd.part");
    EXPECT_EQ(TemporaryPathBeside("/A.tfd", ".part"), "/.A.tfd.part");
}

// Cut at the end of the name so that it fits, never inside a character: the name stays
// well-formed UTF-8 and keeps as much of the destination's name as fits.
TEST(TemporaryPath, ALongNameIsCutOnACharacterBoundaryToFitTheLimitOfAName)
{
    const std::string ascii(NAME_MAX, 'n');
    const std::string umlauts = UmlautName(NAME_MAX);
    const std::string fourByte = std::string(2, 'n') + [] {
        std::string s;
        while (s.size() + 4 <= NAME_MAX - 2)
            s += "\xF0\x9F\x94\xA7"; // a wrench, four bytes
        return s;
    }();
    const struct {
        std::string name, suffix;
        size_t kept; // bytes of the name before the suffix, the dot not counted
    } cases[] = {
        {ascii, ".XXXXXX", NAME_MAX - 8},
        {umlauts, ".XXXXXX", NAME_MAX - 9}, // 247 bytes would end inside an umlaut
        {umlauts, ".0123abcd.part", NAME_MAX - 15},
        {fourByte, ".XXXXXX", 246},                          // back to the start of the wrench that 247 cuts
        {UmlautName(NAME_MAX - 8), ".XXXXXX", NAME_MAX - 8}, // just fits: nothing is cut
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix + " after " + std::to_string(c.name.size()) + " bytes");
        const std::string temp = TemporaryPathBeside("/data/" + c.name, c.suffix);
        ASSERT_EQ(temp.substr(0, 7), "/data/.");
        const std::string name = Name(temp);
        EXPECT_LE(name.size(), size_t(NAME_MAX));
        EXPECT_EQ(name, "." + c.name.substr(0, c.kept) + c.suffix);
        EXPECT_TRUE(torvo::Utf8ToUtf16(name).has_value()) << "cut inside a character";
    }
}

TEST(TemporaryPath, TheWholePathFitsTheLimitOfAPath)
{
    // A folder so deep that the temporary name beside a name that fits would make the path too long.
    const std::string folder = Folder(PATH_MAX - 100);
    const std::string name = UmlautName(size_t(PATH_MAX - 1) - folder.size() - 1);
    const std::string temp = TemporaryPathBeside(folder + "/" + name, ".XXXXXX");
    EXPECT_LE(temp.size(), size_t(PATH_MAX - 1));
    EXPECT_EQ(temp.substr(0, folder.size() + 2), folder + "/.");
    EXPECT_TRUE(torvo::Utf8ToUtf16(Name(temp)).has_value());
    EXPECT_EQ(temp.substr(temp.size() - 7), ".XXXXXX");
}

// A destination that cannot exist has no temporary file either: the write fails before it starts.
TEST(TemporaryPath, NoneForADestinationTooLongToExist)
{
    // The last fits, but not even ".XXXXXX" fits beside it.
    for (const std::string& destination :
         {"/data/" + std::string(NAME_MAX + 1, 'n'), Folder(PATH_MAX) + "/A.tfd",
          Folder(PATH_MAX - 8) + "/A.tfd", std::string()}) {
        SCOPED_TRACE(destination.size());
        errno = 0;
        EXPECT_EQ(TemporaryPathBeside(destination, ".XXXXXX"), "");
        EXPECT_EQ(errno, destination.empty() ? EINVAL : ENAMETOOLONG);
    }
}

// The writers that go through it take the longest names, with umlauts, and leave nothing behind.
TEST(TemporaryPath, ReplacingFileWritesAFileWithTheLongestName)
{
    torvo::test::TempDir dir;
    for (const std::string& name : {UmlautName(NAME_MAX), std::string(NAME_MAX, 'n')}) {
        const fs::path path = dir.Path() / name;
        std::string error;
        int number = 0;
        ASSERT_TRUE(torvo::WriteFileReplacing(path.string(), "old", error)) << error;
        ASSERT_TRUE(torvo::WriteFileReplacing(path.string(), "new", error)) << error;
        EXPECT_EQ(torvo::test::TempDir::Read(path), "new");
        EXPECT_FALSE(torvo::WriteFileReplacing((dir.Path() / (name + "x")).string(), "x", error, &number));
        EXPECT_EQ(number, ENAMETOOLONG) << error;
        fs::remove(path);
    }
    EXPECT_TRUE(fs::is_empty(dir.Path())) << "a temporary file was left";
}

// A write that must not replace anything finds the name taken (another program made the file
// meanwhile): the file there stays, and the new content waits for a Commit that replaces it.
// The temporary name carries the pattern asked for, so that a writer cut off can be recognised.
TEST(TemporaryPath, ReplacingFileCommitsNewOnlyWhereNothingIs)
{
    torvo::test::TempDir dir;
    const fs::path path = dir.Path() / "A.tfd";
    {
        torvo::ReplacingFile file(path.string(), ".new-XXXXXX");
        ASSERT_TRUE(file.Create()) << file.Error();
        const std::string temporary = fs::path(file.TemporaryPath()).filename().string();
        EXPECT_EQ(temporary.substr(0, 11), ".A.tfd.new-");
        EXPECT_EQ(temporary.size(), 17u);
        EXPECT_EQ(temporary.find('X'), std::string::npos);
        ASSERT_TRUE(file.Write("new"));
        dir.Write("A.tfd", "theirs");
        EXPECT_FALSE(file.CommitNew());
        EXPECT_EQ(file.ErrorNumber(), EEXIST);
        EXPECT_EQ(torvo::test::TempDir::Read(path), "theirs");
        EXPECT_TRUE(file.Commit()) << file.Error();
        EXPECT_EQ(torvo::test::TempDir::Read(path), "new");
    }
    {
        torvo::ReplacingFile file((dir.Path() / "B.tfd").string());
        ASSERT_TRUE(file.Create() && file.Write("b"));
        EXPECT_TRUE(file.CommitNew()) << file.Error();
    }
    {
        torvo::ReplacingFile abandoned((dir.Path() / "C.tfd").string());
        ASSERT_TRUE(abandoned.Create() && abandoned.Write("c"));
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A.tfd", "B.tfd"})) << "a temporary file was left";
}

} // namespace
