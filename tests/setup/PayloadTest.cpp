#include "setup/Payload.h"

#include "setup/ArchiveBuilder.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace fs = std::filesystem;

using setup_test::MakeArchive;

namespace
{

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

fs::perms Perms(const fs::path& path)
{
    return fs::status(path).permissions() & fs::perms::all;
}

TEST(Payload, MembersAreUnpackedWithTheirExecutableBitsButNeverSetId)
{
    torvo::test::TempDir dir;
    const std::vector<uint8_t> archive =
        MakeArchive({{"Torvo", "program", 0104755}, {"setup.lst", "[Global]\n"}, {"empty", ""}});
    const torvo::setup::UnpackResult result = torvo::setup::UnpackArchive(archive, dir.Path());
    ASSERT_TRUE(result.ok) << ::testing::PrintToString(result.errors);
    EXPECT_EQ(ReadFile(dir / "Torvo"), "program");
    EXPECT_EQ(Perms(dir / "Torvo"), fs::perms(0755));
    EXPECT_EQ(Perms(dir / "setup.lst"), fs::perms(0644));
    EXPECT_TRUE(fs::exists(dir / "empty"));
}

TEST(Payload, MembersThatCouldWriteElsewhereAreRefusedAndTheRestUnpacked)
{
    torvo::test::TempDir dir;
    fs::create_directories(dir / "in");
    const fs::path outside = dir / "outside";
    std::ofstream(outside) << "keep me";
    fs::create_symlink(outside, dir / "in" / "planted");
    const std::vector<uint8_t> archive = MakeArchive({{"../escape", "x"},
                                                      {"sub/file", "x"},
                                                      {"link", "/etc/passwd", 0120777},
                                                      {"planted", "overwrite"},
                                                      {"good", "fine"}});
    const torvo::setup::UnpackResult result = torvo::setup::UnpackArchive(archive, dir / "in");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errors.size(), 4u) << ::testing::PrintToString(result.errors);
    EXPECT_EQ(ReadFile(dir / "in" / "good"), "fine");
    EXPECT_EQ(ReadFile(outside), "keep me");
    EXPECT_FALSE(fs::exists(dir / "escape"));
    EXPECT_FALSE(fs::exists(dir / "in" / "link"));
}

TEST(Payload, ADamagedArchiveSaysSo)
{
    torvo::test::TempDir dir;
    std::vector<uint8_t> archive = MakeArchive({{"a", std::string(1000, 'a')}});
    archive.resize(archive.size() / 2);
    const torvo::setup::UnpackResult result = torvo::setup::UnpackArchive(archive, dir.Path());
    EXPECT_FALSE(result.ok);
    ASSERT_FALSE(result.errors.empty());
}

TEST(Payload, ThePrivateFolderIsTheOwnersOnlyAndGoesWithEverythingInIt)
{
    fs::path path;
    {
        torvo::setup::PrivateFolder folder;
        ASSERT_EQ(folder.Create("TorvoSetupTest"), "");
        path = folder.Path();
        EXPECT_EQ(Perms(path), fs::perms::owner_all);
        fs::create_directories(path / "sub");
        std::ofstream(path / "sub" / "f") << "x";
    }
    EXPECT_FALSE(fs::exists(path));
}

// A working folder that no living installer holds (its installer was killed) goes at the next
// start; one that a running installer holds stays, and so does anything else in the folder.
TEST(Payload, AbandonedWorkingFoldersAreRemovedAndHeldOnesKept)
{
    torvo::test::TempDir tmp;
    const torvo::test::ScopedEnv tmpdir("TMPDIR", tmp.Path().string());
    torvo::setup::PrivateFolder running;
    ASSERT_EQ(running.Create("TorvoSetup"), "");
    std::ofstream(running.Path() / "data") << "payload";
    const fs::path abandoned = tmp / "TorvoSetup-Ab12Cd";
    fs::create_directories(abandoned / "inner");
    std::ofstream(abandoned / "inner" / "Torvo") << "payload";
    fs::create_directories(tmp / "TorvoSetup-notours");
    fs::create_directories(tmp / "Other-Ab12Cd");

    torvo::setup::RemoveAbandonedFolders("TorvoSetup");
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_EQ(ReadFile(running.Path() / "data"), "payload");
    EXPECT_TRUE(fs::exists(tmp / "TorvoSetup-notours"));
    EXPECT_TRUE(fs::exists(tmp / "Other-Ab12Cd"));
    EXPECT_EQ(running.Remove(), "");
}

} // namespace
