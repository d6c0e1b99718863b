#include "setup/Payload.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{

struct Member {
    std::string name;
    std::string bytes;
    uint32_t mode = 0100644; // Unix type and permission bits
};

// A ZIP archive as a Unix archiver writes it.
std::vector<uint8_t> MakeArchive(const std::vector<Member>& members)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const Member& m : members) {
        zip_source_t* data = zip_source_buffer(archive, m.bytes.data(), m.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, m.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         m.mode << 16);
    }
    zip_close(archive);
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    return bytes;
}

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
    const setup::UnpackResult result = setup::UnpackArchive(archive, dir.Path());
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
    const setup::UnpackResult result = setup::UnpackArchive(archive, dir / "in");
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
    const setup::UnpackResult result = setup::UnpackArchive(archive, dir.Path());
    EXPECT_FALSE(result.ok);
    ASSERT_FALSE(result.errors.empty());
}

TEST(Payload, ThePrivateFolderIsTheOwnersOnlyAndGoesWithEverythingInIt)
{
    fs::path path;
    {
        setup::PrivateFolder folder;
        ASSERT_EQ(folder.Create("TorvoSetupTest"), "");
        path = folder.Path();
        EXPECT_EQ(Perms(path), fs::perms::owner_all);
        fs::create_directories(path / "sub");
        std::ofstream(path / "sub" / "f") << "x";
    }
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
