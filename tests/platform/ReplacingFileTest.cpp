#include "platform/ReplacingFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Sets the hook for the scope of one case.
struct CreatedHook {
    explicit CreatedHook(std::function<void(const std::string&)> hook)
    {
        torvo::ReplacingFile::SetCreatedHook(std::move(hook));
    }
    ~CreatedHook() { torvo::ReplacingFile::SetCreatedHook({}); }
};

} // namespace

// Someone who may write the folder swaps the temporary file right after it is made: for a link to
// a file of root's, for a file of their own, or takes it away. The write goes through the
// descriptor that made the file, so the sentinel behind the link stays as it was, nothing of
// theirs is put in place, the destination keeps its old content and the write says it failed.
TEST(ReplacingFile, AnEntrySwappedInForTheTemporaryIsNeitherWrittenNorPlaced)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& temporary, const fs::path& sentinel)> swap;
    };
    const Case cases[] = {
        {"a link to the sentinel",
         [](const std::string& t, const fs::path& sentinel) {
             ::unlink(t.c_str());
             fs::create_symlink(sentinel, t);
         }},
        {"a file of theirs",
         [](const std::string& t, const fs::path&) {
             ::unlink(t.c_str());
             FILE* f = std::fopen(t.c_str(), "w");
             std::fputs("theirs", f);
             std::fclose(f);
         }},
        {"nothing", [](const std::string& t, const fs::path&) { ::unlink(t.c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        torvo::test::TempDir dir;
        const fs::path sentinel = dir.Write("root-only/secret", "secret");
        const fs::path destination = dir.Write("shared/report.pdf", "old");
        std::string swapped;
        {
            CreatedHook hook([&](const std::string& temporary) {
                swapped = temporary;
                c.swap(temporary, sentinel);
            });
            std::string error;
            int number = 0;
            EXPECT_FALSE(torvo::WriteFileReplacing(destination.string(), "the new report", error, &number));
            EXPECT_EQ(number, ESTALE) << error;
        }
        ASSERT_FALSE(swapped.empty());
        EXPECT_EQ(torvo::test::TempDir::Read(sentinel), "secret");
        EXPECT_EQ(torvo::test::TempDir::Read(destination), "old");
        EXPECT_FALSE(fs::is_symlink(destination));
        // What they put there is theirs: neither written nor taken away.
        if (fs::is_symlink(swapped)) {
            EXPECT_EQ(fs::read_symlink(swapped), sentinel);
        } else if (fs::exists(swapped)) {
            EXPECT_EQ(torvo::test::TempDir::Read(swapped), "theirs");
        }
    }
}

// The folder is opened once: when its path leads elsewhere after the temporary file is made (the
// folder moved aside, a link to another folder put in its place), the file still takes its name in
// the folder it was made in, and nothing is written in the other.
TEST(ReplacingFile, TheFileIsPlacedInTheFolderItWasMadeIn)
{
    torvo::test::TempDir dir;
    const fs::path elsewhere = dir.Write("elsewhere/keep", "x").parent_path();
    const fs::path folder = dir.Write("shared/old", "x").parent_path();
    torvo::ReplacingFile file((folder / "report.docx").string());
    ASSERT_TRUE(file.Create()) << file.Error();
    fs::rename(folder, dir / "moved");
    fs::create_directory_symlink(elsewhere, folder);
    ASSERT_TRUE(file.Write("report"));
    ASSERT_TRUE(file.Commit()) << file.Error();
    EXPECT_EQ(torvo::test::TempDir::Read(dir / "moved/report.docx"), "report");
    EXPECT_FALSE(fs::exists(elsewhere / "report.docx"));
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
}
