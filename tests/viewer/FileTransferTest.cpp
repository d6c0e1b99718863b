// Pasting files into a folder: never over a file without asking, never a file onto itself, only
// regular files, and a move that fails half way leaves every source in place.
#include "viewer/FileTransfer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace torvo::viewer;
namespace fs = std::filesystem;

namespace
{

using torvo::test::TempDir;
// TempDir::Read is taken as a plain function pointer, so Read(path) gives a file's content for
// comparison.
const auto Read = &TempDir::Read;

class FileTransferTest : public ::testing::Test
{
  protected:
    // Each test pastes from the from folder into to, both made fresh in the temporary folder.
    FileTransferTest()
    {
        fs::create_directories(dir.Path() / "from");
        fs::create_directories(dir.Path() / "to");
    }
    std::string P(const std::string& rel) const { return (dir.Path() / rel).string(); }
    std::vector<std::string> asked;
    // Gives a question that records each target it is asked about and answers yes as given, so
    // tests can check which targets prompted one.
    OverwriteQuestion Answer(bool yes)
    {
        return [this, yes](const std::string& target) {
            asked.push_back(target);
            return yes;
        };
    }
    // Nothing but the named files in `folder` (no temporary left behind).
    std::vector<std::string> Names(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(P(folder)))
            names.push_back(e.path().filename().string());
        // directory_iterator gives no order, so names are sorted before comparing.
        std::sort(names.begin(), names.end());
        return names;
    }
    torvo::test::TempDir dir;
};

} // namespace

TEST_F(FileTransferTest, CopyKeepsContentModeAndTimeAndAsksBeforeReplacing)
{
    dir.Write("from/A.tfd", "new A");
    dir.Write("from/B.rth", "new B");
    dir.Write("to/B.rth", "old B");
    ::chmod(P("from/A.tfd").c_str(), 0640);
    const auto old = fs::last_write_time(P("from/A.tfd")) - std::chrono::hours(48);
    fs::last_write_time(P("from/A.tfd"), old);

    TransferOutcome o =
        TransferFiles({P("from/A.tfd"), P("from/B.rth")}, P("to"), TransferKind::Copy, Answer(false));
    EXPECT_EQ(o.placed, std::vector<std::string>{P("to/A.tfd")});
    EXPECT_EQ(o.declined, std::vector<std::string>{P("to/B.rth")});
    EXPECT_EQ(asked, std::vector<std::string>{P("to/B.rth")});
    EXPECT_EQ(Read(P("to/A.tfd")), "new A");
    EXPECT_EQ(Read(P("to/B.rth")), "old B") << "declined: untouched";
    EXPECT_EQ(fs::status(P("to/A.tfd")).permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(fs::last_write_time(P("to/A.tfd")), old);

    // Saying yes replaces B, and after a copy both folders hold the two files with no extra one.
    o = TransferFiles({P("from/B.rth")}, P("to"), TransferKind::Copy, Answer(true));
    EXPECT_EQ(o.placed, std::vector<std::string>{P("to/B.rth")});
    EXPECT_EQ(Read(P("to/B.rth")), "new B");
    EXPECT_EQ(Names("to"), (std::vector<std::string>{"A.tfd", "B.rth"}));
    EXPECT_EQ(Names("from"), (std::vector<std::string>{"A.tfd", "B.rth"}));
}

TEST_F(FileTransferTest, AFileIsNeverPastedOntoItself)
{
    dir.Write("from/A.tfd", "A");
    // The hard link makes to/A.tfd the same file as the source under another name, so pasting into
    // to would write the source onto itself just as pasting into from would.
    fs::create_hard_link(P("from/A.tfd"), P("to/A.tfd"));
    for (TransferKind kind : {TransferKind::Copy, TransferKind::Move}) {
        for (const char* folder : {"from", "to"}) {
            const TransferOutcome o = TransferFiles({P("from/A.tfd")}, P(folder), kind, Answer(true));
            EXPECT_EQ(o.sameFile, std::vector<std::string>{P("from/A.tfd")});
            EXPECT_TRUE(o.failures.empty());
        }
    }
    // Same-file cases are settled before the overwrite question is asked.
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(Read(P("from/A.tfd")), "A");
    EXPECT_EQ(Names("from"), std::vector<std::string>{"A.tfd"});
}

TEST_F(FileTransferTest, OnlyRegularFilesAreTaken)
{
    ASSERT_EQ(::mkfifo(P("from/pipe.tfd").c_str(), 0600), 0);
    fs::create_directories(P("from/dir.tfd"));
    // A FIFO and a folder are refused as not regular; gone.tfd does not exist, so its failure
    // comes from the Read step with ENOENT.
    const TransferOutcome o = TransferFiles({P("from/pipe.tfd"), P("from/dir.tfd"), P("from/gone.tfd")},
                                            P("to"), TransferKind::Copy, Answer(true));
    ASSERT_EQ(o.failures.size(), 3u);
    // Each says which step failed, with the system's error number where there is one.
    using Step = TransferFailure::Step;
    EXPECT_EQ(o.failures[0].step, Step::NotRegular);
    EXPECT_EQ(o.failures[1].step, Step::NotRegular);
    EXPECT_EQ(o.failures[2].step, Step::Read);
    EXPECT_EQ(o.failures[2].error, ENOENT);
    EXPECT_TRUE(o.placed.empty());
    EXPECT_TRUE(Names("to").empty());
    EXPECT_FALSE(IsRegularFile(P("from/pipe.tfd")));
    EXPECT_FALSE(IsRegularFile(P("from/dir.tfd")));
}

TEST_F(FileTransferTest, MoveTakesTheSourcesOnlyWhenEveryCopyIsInPlace)
{
    dir.Write("from/A.tfd", "A");
    dir.Write("from/B.tfd", "B");
    dir.Write("from/C.tfd", "C");
    // A's copy is made before B fails, so the move must take it out again and keep all three
    // sources.
    fs::create_directories(P("to/B.tfd")); // B cannot be placed: a folder holds its name
    TransferOutcome o = TransferFiles({P("from/A.tfd"), P("from/B.tfd"), P("from/C.tfd")}, P("to"),
                                      TransferKind::Move, Answer(true));
    EXPECT_FALSE(o.sourcesRemoved);
    EXPECT_EQ(o.failures.size(), 1u);
    EXPECT_EQ(Names("from"), (std::vector<std::string>{"A.tfd", "B.tfd", "C.tfd"}));
    EXPECT_EQ(Names("to"), std::vector<std::string>{"B.tfd"}) << "the copies made on the way are gone again";

    fs::remove(P("to/B.tfd"));
    // Without the folder the move of A and B succeeds, and C, not listed, stays behind.
    o = TransferFiles({P("from/A.tfd"), P("from/B.tfd")}, P("to"), TransferKind::Move, Answer(true));
    EXPECT_TRUE(o.sourcesRemoved);
    EXPECT_EQ(Names("from"), std::vector<std::string>{"C.tfd"});
    EXPECT_EQ(Names("to"), (std::vector<std::string>{"A.tfd", "B.tfd"}));
    EXPECT_EQ(Read(P("to/B.tfd")), "B");
}

TEST_F(FileTransferTest, AtomicWriteReplacesALinkInsteadOfFollowingIt)
{
    dir.Write("victim", "keep");
    // to/A.tfd is a symbolic link to victim, so writing through it would change victim.
    fs::create_symlink(P("victim"), P("to/A.tfd"));
    // The write replaces the link itself with a regular file holding new, and victim keeps its
    // content.
    ASSERT_TRUE(WriteFileAtomically(P("to/A.tfd"), {'n', 'e', 'w'}));
    EXPECT_EQ(Read(P("victim")), "keep");
    EXPECT_FALSE(fs::is_symlink(P("to/A.tfd")));
    EXPECT_EQ(Read(P("to/A.tfd")), "new");
    std::string why;
    // A target whose folder is missing gives false, and the reason names the target path.
    EXPECT_FALSE(WriteFileAtomically(P("missing/A.tfd"), {'x'}, &why));
    EXPECT_NE(why.find("missing/A.tfd"), std::string::npos);
}

// Names as long as a name may be, with umlauts: the copy's temporary name beside the target still
// fits, and a name too long for the folder fails before anything is written.
TEST_F(FileTransferTest, NamesAsLongAsTheFileSystemTakesArePastedAndReplaced)
{
    std::string name;
    // Each two-byte character adds two bytes: 125 of them make 250, and x.tfd brings the name to
    // 255, which the assert checks against NAME_MAX.
    while (name.size() < 250)
        name += "\xC3\xBC"; // ü
    name += "x.tfd";        // 255 bytes
    ASSERT_EQ(name.size(), size_t(NAME_MAX));
    dir.Write("from/" + name, "new");
    dir.Write("to/" + name, "old");
    TransferOutcome o = TransferFiles({P("from/" + name)}, P("to"), TransferKind::Copy, Answer(true));
    EXPECT_TRUE(o.failures.empty()) << (o.failures.empty() ? 0 : o.failures[0].error);
    EXPECT_EQ(Read(P("to/" + name)), "new");
    dir.Write("from/" + name, "moved");
    o = TransferFiles({P("from/" + name)}, P("to"), TransferKind::Move, Answer(true));
    EXPECT_TRUE(o.sourcesRemoved);
    EXPECT_EQ(Read(P("to/" + name)), "moved");
    EXPECT_TRUE(WriteFileAtomically(P("to/" + name), {'w'}));
    EXPECT_EQ(Read(P("to/" + name)), "w");
    EXPECT_EQ(Names("to"), std::vector<std::string>{name}) << "a temporary file was left";
    EXPECT_TRUE(Names("from").empty());

    // A folder so deep that the name does not fit into it.
    std::string deep = "to";
    // Folders of 200 bytes each stay under NAME_MAX, so the chain can be made, yet once deep
    // reaches PATH_MAX less the name's length, the folder path plus the name no longer fits in a
    // path.
    while (deep.size() < PATH_MAX - name.size())
        deep += "/" + std::string(200, 'd');
    ASSERT_TRUE(fs::create_directories(P(deep)));
    dir.Write("from/" + name, "deep");
    o = TransferFiles({P("from/" + name)}, P(deep), TransferKind::Move, Answer(true));
    ASSERT_EQ(o.failures.size(), 1u);
    // The failure is at Create with ENAMETOOLONG, and the source keeps its content, so nothing was
    // taken.
    EXPECT_EQ(o.failures[0].step, TransferFailure::Step::Create);
    EXPECT_EQ(o.failures[0].error, ENAMETOOLONG);
    EXPECT_EQ(Read(P("from/" + name)), "deep");
}
