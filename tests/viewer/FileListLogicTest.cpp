// The file list's logic without windows: orders after heading clicks, record comments, and the
// recognition worker's results.
#include "support/TempDir.h"
#include "viewer/FileListSort.h"
#include "viewer/PlugInHost.h"
#include "viewer/RecognitionWorker.h"
#include "viewer/RecordComment.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>

using namespace torvo::viewer;
namespace fs = std::filesystem;

TEST(FileListSort, HeadingClicks)
{
    using M = SortMode;
    using C = FileColumn;
    // Clicking the current column flips its direction, and a new column starts Up, but Date starts
    // Down; with instrument set, clicks on Date leave the mode as it is, while Name still switches
    // (DateDown then Name gives NameUp).
    const struct {
        M before;
        C column;
        bool instrument;
        M after;
    } cases[] = {
        {M::NameUp, C::Name, false, M::NameDown},  {M::NameDown, C::Name, false, M::NameUp},
        {M::NameUp, C::Type, false, M::TypeUp},    {M::TypeUp, C::Type, false, M::TypeDown},
        {M::TypeDown, C::Type, false, M::TypeUp},  {M::TypeDown, C::Name, false, M::NameUp},
        {M::NameUp, C::Date, false, M::DateDown},  {M::DateDown, C::Date, false, M::DateUp},
        {M::DateUp, C::Date, false, M::DateDown},  {M::DateUp, C::Type, false, M::TypeUp},
        {M::DateDown, C::Date, true, M::DateDown}, {M::NameDown, C::Date, true, M::NameDown},
        {M::DateDown, C::Name, true, M::NameUp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.before) * 10 + static_cast<int>(c.column));
        EXPECT_EQ(SortAfterClick(c.before, c.column, c.instrument), c.after);
    }
    // Only the column of the mode shows an arrow, pointing its way.
    EXPECT_EQ(ArrowsOf(M::DateDown).date, SortArrow::Down);
    EXPECT_EQ(ArrowsOf(M::DateDown).name, SortArrow::None);
    EXPECT_EQ(ArrowsOf(M::TypeUp).type, SortArrow::Up);
}

TEST(RecordComment, ReadFromRegularFilesOnly)
{
    torvo::test::TempDir dir;
    // Files of at least 1578 bytes get the comment at offset 1556, NUL-padded to 22 bytes (1556 +
    // 22 = 1578); shorter files hold only 0x01 filler.
    const auto record = [&](const char* name, size_t size, const std::string& comment) {
        std::string bytes(size, '\x01');
        if (size >= 1578)
            bytes.replace(1556, 22, comment + std::string(22 - comment.size(), '\0'));
        return dir.Write(name, bytes).string();
    };
    // The comment ends at its first NUL padding byte.
    EXPECT_EQ(ReadRecordComment(record("a.tfd", 1578, "Weld 7")), "Weld 7");
    // A comment filling all 22 bytes, with no NUL, is read whole.
    EXPECT_EQ(ReadRecordComment(record("b.tfd", 1600, std::string(22, 'x'))), std::string(22, 'x'));
    // At 1556 and 1577 bytes the file ends before the comment's last byte, so nothing is read.
    EXPECT_EQ(ReadRecordComment(record("c.tfd", 1556, "")), "");
    EXPECT_EQ(ReadRecordComment(record("d.tfd", 1577, "")), "");
    EXPECT_EQ(ReadRecordComment((dir.Path() / "missing.tfd").string()), "");
    const std::string fifo = (dir.Path() / "pipe.tfd").string();
    // A FIFO with no writer would block an ordinary open for reading; the empty result must come
    // back all the same.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadRecordComment(fifo), "") << "and it does not hang";
    EXPECT_TRUE(TypeHasComment(5));
    EXPECT_FALSE(TypeHasComment(3));
    EXPECT_FALSE(TypeHasComment(-1));
    EXPECT_FALSE(TypeHasComment(8));
}

TEST(RecognitionWorker, ClassifiesOnlyRegularFilesAndStopsWithoutDelivering)
{
    torvo::test::TempDir dir;
    PlugInTable plugIns;
    // Loads the fake plug-in set the build points to; the checks below expect it to recognise
    // a.tfd.
    ASSERT_NE(plugIns.LoadPlugIn({std::string(TORVO_FAKE_PLUGIN_DIR) + "/complete"}), 0);
    dir.Write("a.tfd", "x");
    dir.Write("b.doc", "x");
    dir.Write("c.txt", "x");
    // A folder and a FIFO carry the .tfd extension too, so only their file kind can keep them out.
    fs::create_directories(dir.Path() / "d.tfd");
    ::mkfifo((dir.Path() / "e.tfd").c_str(), 0600);
    std::vector<RecognitionWorker::Job> jobs;
    for (const char* name : {"a.tfd", "b.doc", "c.txt", "d.tfd", "e.tfd"})
        jobs.push_back({static_cast<int>(jobs.size()), (dir.Path() / name).u16string()});

    std::mutex m;
    std::condition_variable cv;
    std::vector<RecognitionWorker::Result> results;
    bool finished = false;
    RecognitionWorker worker;
    // The callback appends each batch and sets finished under m, then wakes the wait below; done
    // marks the last batch.
    worker.Start(jobs, {&plugIns, nullptr, false},
                 [&](std::vector<RecognitionWorker::Result> batch, bool done) {
                     const std::lock_guard<std::mutex> lock(m);
                     results.insert(results.end(), batch.begin(), batch.end());
                     finished = done;
                     cv.notify_all();
                 });
    {
        std::unique_lock<std::mutex> lock(m);
        // Waits at most ten seconds, so a worker that never finishes fails the test instead of
        // hanging it.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return finished; }));
    }
    worker.Stop();
    // One result per job in job order: a.tfd gets slot 0 and type 0, b.doc is flagged word, and
    // c.txt, the folder and the FIFO get slot -1.
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].slot, 0);
    EXPECT_EQ(results[0].type, 0);
    EXPECT_EQ(results[0].typeText, u"Velora Torvo Settings");
    EXPECT_TRUE(results[1].word);
    for (int i : {2, 3, 4}) {
        EXPECT_EQ(results[static_cast<size_t>(i)].slot, -1) << i;
        EXPECT_FALSE(results[static_cast<size_t>(i)].word) << i;
    }

    // Stopped at once: nothing more is delivered, and above all no completion.
    bool delivered = false;
    // 100000 copies of the first job keep the worker busy, so Stop falls mid-run; the callback
    // records only whether a completion arrives.
    worker.Start(std::vector<RecognitionWorker::Job>(100000, jobs[0]), {&plugIns, nullptr, false},
                 [&](std::vector<RecognitionWorker::Result>, bool done) { delivered = delivered || done; });
    worker.Stop();
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(worker.Running());
}
