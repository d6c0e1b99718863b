// Set-up files on the PC: kinds, proposed names, the remembered folder, reading and writing.
#include "screens/SetupFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace
{

using namespace setupfiles;

// Reads the whole file as raw bytes, so a test can compare it with what was written.
std::vector<uint8_t> Contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SetupFiles, KindsByFamilyAndEdition)
{
    struct Case {
        int family;
        bool extended;
        const char* extension;
        const char* prefix;
        int text;
    };
    // Each family number pairs with a plain and an extended edition. The extended one swaps the
    // leading T for R in both the extension and the prefix, but the filter text number stays with
    // the family: family 1 uses 171 for both tth and rth.
    const Case cases[] = {{0, false, "tfd", "TFD_", 120}, {0, true, "rfd", "RFD_", 120},
                          {1, false, "tth", "TTH_", 171}, {1, true, "rth", "RTH_", 171},
                          {2, false, "tcr", "TCR_", 170}, {2, true, "rcr", "RCR_", 170}};
    for (const Case& c : cases) {
        const FileKind& kind = KindFor(FamilyFromNumber(c.family).value(), c.extended);
        EXPECT_STREQ(kind.extension, c.extension);
        EXPECT_STREQ(kind.prefix, c.prefix);
        EXPECT_EQ(kind.filterText, c.text);
    }
    // The filter is the caption, the pattern in brackets, the pattern again, and a closing double
    // bar.
    EXPECT_EQ(Filter("Velora Torvo corrosion files", KindFor(MeasuringFamily::Corrosion, true)),
              "Velora Torvo corrosion files (*.rcr)|*.rcr||");
}

TEST(SetupFiles, NextNameIsTheFirstFreeNumberInTheFolder)
{
    torvo::test::TempDir dir;
    const std::string folder = dir.Path().string();
    // In an empty folder the numbering starts at 0001, always written with four digits.
    EXPECT_EQ(MakeNextFileName(folder, "TFD_", "tfd"), "TFD_0001.tfd");
    dir.Write("TFD_0001.tfd", "x");
    dir.Write("TFD_0003.tfd", "x");
    // With 0001 and 0003 present, the gap 0002 is chosen, not the number after the highest.
    EXPECT_EQ(MakeNextFileName(folder, "TFD_", "tfd"), "TFD_0002.tfd");
    // Only files with the same prefix count, so the TFD files leave TTH numbering at 0001.
    EXPECT_EQ(MakeNextFileName(folder, "TTH_", "tth"), "TTH_0001.tth");
}

TEST(SetupFiles, NetworkPathsAreNotRemembered)
{
    std::string last = "/home/op/Velora Torvo Files";
    // A path beginning with two backslashes leaves the remembered folder unchanged.
    RememberFolder(last, "\\\\server\\share\\TFD_0001.tfd");
    EXPECT_EQ(last, "/home/op/Velora Torvo Files");
    // A local path is remembered as its parent folder, without the file name.
    RememberFolder(last, "/data/weld/TFD_0001.tfd");
    EXPECT_EQ(last, "/data/weld");
}

TEST(SetupFiles, ReadRefusesFilesThatCannotBeARecord)
{
    torvo::test::TempDir dir;
    // Sizes from 889 up to 1578 are read. Anything larger is refused as too large; anything
    // shorter, including an empty file, is refused as too short.
    const std::pair<size_t, int> cases[] = {{1578, kRead},     {890, kRead},     {1556, kRead},
                                            {1579, kTooLarge}, {889, kTooShort}, {0, kTooShort}};
    for (auto [size, result] : cases) {
        const auto path = dir.Write("f.tfd", std::string(size, 'a'));
        // The vector starts non-empty so the check sees it replaced on success and emptied on
        // refusal.
        std::vector<uint8_t> bytes{1, 2};
        EXPECT_EQ(ReadSetupFile(path.string(), bytes), result) << size;
        EXPECT_EQ(bytes.size(), result == kRead ? size : 0u) << size;
    }
    std::vector<uint8_t> bytes;
    // A file that does not exist gives kCannotOpen instead of a size verdict.
    EXPECT_EQ(ReadSetupFile((dir / "absent.tfd").string(), bytes), kCannotOpen);
}

TEST(SetupFiles, WriteReplacesWholeOrKeepsThePreviousFile)
{
    torvo::test::TempDir dir;
    const auto path = dir / "TFD_0001.tfd";
    const std::vector<uint8_t> first(1578, 1);
    const std::vector<uint8_t> second(1578, 2);
    // A return of 1 means the file was written and 0 means it failed.
    EXPECT_EQ(WriteSetupFile(path.string(), first), 1);
    EXPECT_EQ(Contents(path), first);
    // Writing over an existing file replaces all its bytes.
    EXPECT_EQ(WriteSetupFile(path.string(), second), 1);
    EXPECT_EQ(Contents(path), second);
    // A path whose folder is missing fails and leaves nothing behind.
    EXPECT_EQ(WriteSetupFile((dir / "missing" / "x.tfd").string(), first), 0);
    // A target that cannot be replaced (a folder) fails, and the folder's file is untouched.
    std::filesystem::create_directories(dir / "busy.tfd");
    dir.Write("busy.tfd/inner", "keep");
    EXPECT_EQ(WriteSetupFile((dir / "busy.tfd").string(), first), 0);
    EXPECT_EQ(Contents(dir / "busy.tfd" / "inner"), std::vector<uint8_t>({'k', 'e', 'e', 'p'}));
    // No temporary file is left beside the targets, whatever it was named.
    std::vector<std::string> left;
    // Listing the folder shows that no stray file was left behind: only the written target and the
    // untouched folder remain.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"TFD_0001.tfd", "busy.tfd"}));
}

} // namespace
