/*
 * Tests unpacking an in-memory archive built by MakeArchive into a folder, the owner-only
 * temporary folder PrivateFolder, and the cleanup of working folders that killed installers left
 * behind. Each test works in its own TempDir, and the helpers ReadFile and Perms only inspect what
 * the code under test wrote. UnpackResult carries an ok flag and a list of error strings, and the
 * tests check that each refused member adds one error while the other members are still written.
 * The cleanup test forks a child that creates a PrivateFolder and exits without removing it, then
 * calls RemoveAbandonedFolders with a stem that includes this process's id.
 */
#include "setup/Payload.h"

#include "setup/ArchiveBuilder.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

using setup_test::MakeArchive;

namespace
{

// Reads the whole file in binary mode; for a missing file the stream reads nothing, so the result
// is an empty string rather than an error.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Keeps only the owner, group and others read, write and execute bits of the path.
fs::perms Perms(const fs::path& path)
{
    return fs::status(path).permissions() & fs::perms::all;
}

TEST(Payload, MembersAreUnpackedWithTheirExecutableBitsButNeverSetId)
{
    torvo::test::TempDir dir;
    // "Torvo" gets mode 0104755, a regular-file type with set-user-ID on top of 0755, and is
    // expected back as plain 0755. "setup.lst" is given no mode and is expected as 0644. "empty"
    // checks that a zero-length member still produces a file.
    const std::vector<uint8_t> archive =
        MakeArchive({{"Torvo", "program", 0104755}, {"setup.lst", "[Global]\n"}, {"empty", ""}});
    const torvo::setup::UnpackResult result = torvo::setup::UnpackArchive(archive, dir.Path());
    // Stops the test if unpacking failed, printing the collected errors.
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
    // A link named "planted" already sits in the target and points at a file outside it, so
    // writing a member of that name through the link would change "outside".
    fs::create_symlink(outside, dir / "in" / "planted");
    // Four members should be refused: a parent-relative name, a name with a folder part, a member
    // with mode 0120777 (a symbolic-link type whose content is the link target), and "planted",
    // which would write through the existing link. Only "good" is written.
    const std::vector<uint8_t> archive = MakeArchive({{"../escape", "x"},
                                                      {"sub/file", "x"},
                                                      {"link", "/etc/passwd", 0120777},
                                                      {"planted", "overwrite"},
                                                      {"good", "fine"}});
    const torvo::setup::UnpackResult result = torvo::setup::UnpackArchive(archive, dir / "in");
    EXPECT_FALSE(result.ok);
    // Four errors, one per refused member, show that unpacking goes on past each refusal instead
    // of stopping at the first.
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
    // Halving the byte count cuts the archive short; the result must be not ok and carry at least
    // one message.
    archive.resize(archive.size() / 2);
    const torvo::setup::UnpackResult result = torvo::setup::UnpackArchive(archive, dir.Path());
    EXPECT_FALSE(result.ok);
    ASSERT_FALSE(result.errors.empty());
}

TEST(Payload, ThePrivateFolderIsTheOwnersOnlyAndGoesWithEverythingInIt)
{
    fs::path path;
    {
        // The folder lives only for this block, and its destructor must take the nested subfolder
        // and file with it, as the check after the block confirms.
        torvo::setup::PrivateFolder folder;
        // Create returns an empty string on success and a message otherwise.
        ASSERT_EQ(folder.Create("TorvoSetupTest"), "");
        path = folder.Path();
        // owner_all is 0700, so group and others get no access at all.
        EXPECT_EQ(Perms(path), fs::perms::owner_all);
        fs::create_directories(path / "sub");
        std::ofstream(path / "sub" / "f") << "x";
    }
    EXPECT_FALSE(fs::exists(path));
}

// A working folder that no living installer holds (its installer was killed) goes at the next
// start, also when that start sees another temporary folder in its environment; one that a running
// installer holds stays, and so does anything else in the folder.
TEST(Payload, AbandonedWorkingFoldersAreRemovedAndHeldOnesKept)
{
    // A stem of this test's own, so that installers and tests running beside it are left alone.
    const std::string stem = "TorvoSetupT" + std::to_string(::getpid());
    // The base is read once, before either TMPDIR override. The killed folder is made under one
    // TMPDIR and the cleanup runs under another, so its removal shows that cleanup does not look
    // only in the current TMPDIR.
    const fs::path base = torvo::setup::WorkingFolderBase();
    torvo::test::TempDir first, second;
    fs::path killed;
    {
        // TMPDIR is set for this block only and is restored before the second override below.
        const torvo::test::ScopedEnv tmpdir("TMPDIR", first.Path().string());
        int channel[2];
        // The pipe carries the folder path from the child to the parent. The parent closes its own
        // write end, so its read returns once the child has exited, even when the child wrote
        // nothing.
        ASSERT_EQ(::pipe(channel), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // Child: _exit skips destructors, so the PrivateFolder is never removed, just as when an
        // installer is killed.
        if (child == 0) {
            // An installer killed with its payload unpacked.
            torvo::setup::PrivateFolder folder;
            if (folder.Create(stem).empty()) {
                std::ofstream(folder.Path() / "Torvo") << "payload";
                const std::string path = folder.Path().string();
                ::write(channel[1], path.data(), path.size());
            }
            ::_exit(0);
        }
        ::close(channel[1]);
        char buffer[4096];
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        ::close(channel[0]);
        ::waitpid(child, nullptr, 0);
        // Zero bytes means the child's Create failed and it sent no path.
        ASSERT_GT(n, 0);
        killed = std::string(buffer, size_t(n));
    }
    // Confirms that the folder outlived its process before the cleanup is tried.
    ASSERT_TRUE(fs::exists(killed / "Torvo"));

    const torvo::test::ScopedEnv tmpdir("TMPDIR", second.Path().string());
    // This folder belongs to the test process, which is still running, so the cleanup must keep
    // it.
    torvo::setup::PrivateFolder running;
    ASSERT_EQ(running.Create(stem), "");
    std::ofstream(running.Path() / "data") << "payload";
    const fs::path notOurs = base / (stem + "-notours");
    // substr(5) drops the stem's first five characters, so for process 4321 the name is
    // "OtherSetupT4321-Ab12Cd", which has the shape of a working folder but a different stem.
    const fs::path other = base / ("Other" + stem.substr(5) + "-Ab12Cd");
    fs::create_directories(notOurs);
    fs::create_directories(other);

    torvo::setup::RemoveAbandonedFolders(stem);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_EQ(ReadFile(running.Path() / "data"), "payload");
    EXPECT_TRUE(fs::exists(notOurs));
    EXPECT_TRUE(fs::exists(other));
    // The remove_all calls tidy up whatever the checks left, including killed if the cleanup
    // failed to remove it.
    EXPECT_EQ(running.Remove(), "");
    fs::remove_all(notOurs);
    fs::remove_all(other);
    fs::remove_all(killed);
}

} // namespace
