// Files moved to the desktop's trash: with a note that puts them back under their own name, even
// when that name is as long as a name may be, and a refusal, not an endless retry, when the trash
// cannot take them.
#include "platform/Trash.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using torvo::test::TempDir;

std::vector<fs::path> Entries(const fs::path& folder)
{
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(folder))
        entries.push_back(e.path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST(Trash, KeepsTheFileWithANoteOfWhereItCameFromEvenForTheLongestName)
{
    TempDir dir;
    fs::create_directories(dir / "data");
    std::string longName;
    while (longName.size() < 250)
        longName += "\xC3\xA4"; // ä
    longName += "x.tfd";
    ASSERT_EQ(longName.size(), size_t(NAME_MAX));
    const struct {
        std::string name, content;
    } cases[] = {
        {"a b%.tfd", "first"},
        {longName, "long"},
        {longName, "long again"}, // the same name once more: a second place in the trash
    };
    for (const auto& c : cases) {
        const fs::path file = dir.Write("docs/" + c.name, c.content);
        int error = -1;
        ASSERT_TRUE(torvo::MoveToTrash(file.string(), (dir / "data").string(), error)) << error;
        EXPECT_EQ(error, 0);
        EXPECT_FALSE(fs::exists(file));
    }
    const std::vector<fs::path> files = Entries(dir / "data/Trash/files");
    const std::vector<fs::path> notes = Entries(dir / "data/Trash/info");
    ASSERT_EQ(files.size(), 3u);
    ASSERT_EQ(notes.size(), 3u);
    std::vector<std::string> contents;
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(notes[i].filename().string(), files[i].filename().string() + ".trashinfo");
        EXPECT_LE(notes[i].filename().string().size(), size_t(NAME_MAX));
        contents.push_back(TempDir::Read(files[i]));
        const std::string note = TempDir::Read(notes[i]);
        EXPECT_EQ(note.rfind("[Trash Info]\nPath=/", 0), 0u) << note;
        EXPECT_NE(note.find("\nDeletionDate=20"), std::string::npos) << note;
    }
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first", "long", "long again"}));
    EXPECT_NE(TempDir::Read(notes[0]).find("/docs/a%20b%25.tfd\n"), std::string::npos);
    std::string escapedLong = "/docs/";
    for (int i = 0; i < 125; ++i)
        escapedLong += "%C3%A4";
    escapedLong += "x.tfd\n";
    for (size_t i : {1u, 2u})
        EXPECT_NE(TempDir::Read(notes[i]).find(escapedLong), std::string::npos) << TempDir::Read(notes[i]);
}

// What the trash cannot take stays where it is, with the reason.
TEST(Trash, RefusesWhatItCannotTakeAndLeavesTheFile)
{
    TempDir dir;
    fs::create_directories(dir / "data/Trash/files");
    dir.Write("data/Trash/info", "a file where the notes belong");
    const fs::path file = dir.Write("docs/a.tfd", "kept");
    int error = 0;
    EXPECT_FALSE(torvo::MoveToTrash(file.string(), (dir / "data").string(), error));
    EXPECT_EQ(error, ENOTDIR);
    EXPECT_EQ(TempDir::Read(file), "kept");
    EXPECT_FALSE(torvo::MoveToTrash((dir / "docs/gone.tfd").string(), (dir / "data").string(), error));
    EXPECT_EQ(error, ENOENT);
}

} // namespace
