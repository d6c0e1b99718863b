// Reading a file that outside input names, whole: only a regular file, never past the cap, and a
// FIFO under that name does not hold the reader up.
#include "platform/RegularFile.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace
{

TEST(RegularFile, AWholeFileIsReadUpToTheCapAndNothingElse)
{
    torvo::test::TempDir dir;
    const size_t cap = 10000; // more than one piece of a read
    dir.Write("at-cap", std::string(cap, 'a'));
    dir.Write("past-cap", std::string(cap + 1, 'b'));
    dir.Write("empty", "");
    std::filesystem::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "at-cap", dir / "link");
    const struct {
        const char* name;
        bool read;
        size_t size;
        int error;
    } cases[] = {
        {"at-cap", true, cap, 0},      {"link", true, cap, 0},        {"empty", true, 0, 0},
        {"past-cap", false, 0, EFBIG}, {"missing", false, 0, ENOENT}, {"folder", false, 0, EINVAL},
        {"fifo", false, 0, EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes{1, 2, 3};
        errno = 0;
        EXPECT_EQ(torvo::ReadRegularFile((dir / c.name).string(), cap, bytes), c.read);
        EXPECT_EQ(bytes.size(), c.size);
        if (!c.read) {
            EXPECT_EQ(errno, c.error);
        }
    }
}

} // namespace
