// The plug-in's file types by name, and record files as a review window reads them.
#include "model/SetupRecord.h"
#include "plugin/CDataLoggerFile.h"
#include "plugin/PlugInFileTypes.h"
#include "plugin/RecordFile.h"
#include "support/TempDir.h"

#include "model/ITextSource.h"

#include <gtest/gtest.h>

#include <array>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>

namespace
{

// Builds each text from the last decimal digit of `n`, so text 183 comes back as "text 3". The
// string lives in a mutable member so the returned reference stays valid, but each call overwrites
// it.
class Numbers final : public ITextSource
{
  public:
    const std::u16string& GetText(int n) const override
    {
        text = u"text " + std::u16string(1, static_cast<char16_t>(u'0' + n % 10));
        return text;
    }
    mutable std::u16string text;
};

// Recognize returns the index of the type whose extension follows the last dot of the path,
// matching in any letter case ("A.TFD" gives 0, "b.Rth" gives 6). A dot that sits only in a folder
// name, a suffix after the extension, a trailing space or an empty extension all give -1, while
// ".tfd" alone still counts as a tfd file.
TEST(PlugInFileTypes, RecognitionByTheLastDotOnly)
{
    PlugInFileTypeList types;
    // An unfilled list has no types, so every path is unrecognised.
    EXPECT_EQ(types.Recognize(u"a.tfd"), -1); // nothing before the first fill
    types.Fill(nullptr);
    const struct {
        const char16_t* path;
        int type;
    } cases[] = {{u"/d/A.TFD", 0},   {u"/d/b.Rth", 6}, {u"c.tdl", 3}, {u"c.tth", 1},
                 {u"x.cdl", 4},      {u"x.rfd", 5},    {u"x.rcr", 7}, {u"x.tcr", 2},
                 {u"a.tfd.bak", -1}, {u"noext", -1},   {u"", -1},     {u"/a.tdl/file", -1},
                 {u"/d/x.tfd ", -1}, {u".tfd", 0},     {u"a.", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(types.Recognize(c.path), c.type);
}

// Fill without a text source gives extensions but no descriptions. Filling twice keeps the count
// at 8 rather than appending. Indexes past either end give nullptr for both description and
// extension.
TEST(PlugInFileTypes, DescriptionsOnlyWithALanguage)
{
    PlugInFileTypeList types;
    types.Fill(nullptr);
    EXPECT_EQ(types.Count(), 8);
    EXPECT_EQ(types.Description(0), nullptr);
    EXPECT_EQ(std::u16string(types.Extension(7)), u"rcr");
    Numbers numbers;
    types.Fill(&numbers);
    types.Fill(&numbers);
    EXPECT_EQ(types.Count(), 8);
    // Type 1 takes text 183, which Numbers turns into "text 3".
    EXPECT_EQ(std::u16string(types.Description(1)), u"text 3"); // 183
    EXPECT_EQ(types.Description(8), nullptr);
    EXPECT_EQ(types.Extension(-1), nullptr);
}

// The r-types repeat the text and view numbers of their t counterparts (tfd and rfd, tth and rth,
// tcr and rcr) and differ only in isRFamily.
TEST(PlugInFileTypes, EachTypeKeepsItsTextViewAndEdition)
{
    // The host keeps the type numbers, the language file the text numbers.
    const PlugInFileType want[] = {{"tfd", 134, 1, false}, {"tth", 183, 2, false}, {"tcr", 182, 3, false},
                                   {"tdl", 181, 4, false}, {"cdl", 180, 5, false}, {"rfd", 134, 1, true},
                                   {"rth", 183, 2, true},  {"rcr", 182, 3, true}};
    // The size check runs first, so the loop below cannot index past the end of either table.
    ASSERT_EQ(kPlugInFileTypes.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(want[i].extension);
        EXPECT_STREQ(kPlugInFileTypes[i].extension, want[i].extension);
        EXPECT_EQ(kPlugInFileTypes[i].descriptionText, want[i].descriptionText);
        EXPECT_EQ(kPlugInFileTypes[i].viewMode, want[i].viewMode);
        EXPECT_EQ(kPlugInFileTypes[i].isRFamily, want[i].isRFamily);
    }
}

// Read sorts a file into one status per outcome. A missing file gives kGone, 1555 bytes gives
// kShort, kMaxSize + 1 gives kOversize, and exactly kMaxSize is accepted. The refusals checked
// here leave `out` empty.
TEST(RecordFile, SizeLimitsAndComment)
{
    torvo::test::TempDir dir;
    const auto write = [&](const std::string& name, std::vector<uint8_t> bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return (dir / name).string();
    };
    // `out` starts non-empty so the test shows that a failed Read clears it.
    std::vector<uint8_t> out{1, 2};
    EXPECT_EQ(RecordFile::Read((dir / "missing").string(), out), RecordFile::kGone);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(RecordFile::Read(write("short", std::vector<uint8_t>(1555)), out), RecordFile::kShort);
    EXPECT_EQ(RecordFile::Read(write("big", std::vector<uint8_t>(RecordFile::kMaxSize + 1)), out),
              RecordFile::kOversize);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(RecordFile::Read(write("cap", std::vector<uint8_t>(RecordFile::kMaxSize)), out),
              RecordFile::kOk);
    EXPECT_EQ(out.size(), RecordFile::kMaxSize);

    // A record of only kAScanSize bytes has no comment field, so its comment is empty.
    std::vector<uint8_t> record(SetupRecord::kAScanSize);
    ASSERT_EQ(RecordFile::Read(write("bare", record), out), RecordFile::kOk);
    EXPECT_EQ(RecordFile::Comment(out), u"");
    // "\xDF" is a single byte. The copy drops the terminator (sizeof - 1), and Comment turns that
    // byte into U+00DF.
    const char comment[] = "Schwei\xDFnaht 3";
    record.resize(SetupRecord::kCommentSize);
    std::copy(comment, comment + sizeof comment - 1, record.begin() + SetupRecord::kCommentOffset);
    EXPECT_EQ(RecordFile::Comment(record), u"Schwei\u00DFnaht 3");
    // One byte short of the comment field yields an empty comment, not a partial one.
    record.resize(SetupRecord::kCommentSize - 1);
    EXPECT_EQ(RecordFile::Comment(record), u""); // the field is not whole
}

// IdentifiesAs checks the units byte and six result words against the family. Units 0 and 1 pass
// but 2 and 0xFF do not. Family 1 refuses a 0 where it writes -1 in the first word, and family 2
// refuses a 0 in the last word. A buffer one byte short is refused.
TEST(RecordFile, IdentifyingFieldsMustFitTheRecordsKind)
{
    // Result words as each family writes them: -1 where it has nothing to say.
    const auto record = [](uint8_t units, std::array<int32_t, 6> results) {
        std::vector<uint8_t> b(SetupRecord::kAScanSize);
        b[SetupRecord::kUnitsOffset] = units;
        for (size_t i = 0; i < results.size(); ++i)
            SetupRecord::PutI32(b, SetupRecord::kResultsOffset + 4 * i, results[i]);
        return b;
    };
    const struct {
        std::vector<uint8_t> bytes;
        int family;
        bool identifies;
    } cases[] = {
        {record(0, {51, -1, 820, -1, 900, -1}), 0, true},
        {record(1, {0, 0, 0, 0, 0, 0}), 0, true},
        {record(2, {51, -1, 820, -1, 900, -1}), 0, false},
        {record(0, {-1, -1, -1, 4000, 8000, 12000}), 1, true},
        {record(1, {-1, -1, -1, 0, 0, 0}), 1, true},
        {record(0, {0, -1, -1, 4000, 8000, 12000}), 1, false},
        {record(0, {-1, -1, -1, -1, 8000, -1}), 2, true},
        {record(0, {-1, -1, -1, -1, 8000, 0}), 2, false},
        {record(0xFF, {-1, -1, -1, -1, 8000, -1}), 2, false},
        {std::vector<uint8_t>(SetupRecord::kAScanSize - 1), 0, false},
    };
    // Streaming `&c - cases` prints the failing case's index.
    for (const auto& c : cases)
        EXPECT_EQ(RecordFile::IdentifiesAs(c.bytes, FamilyFromNumber(c.family).value()), c.identifies)
            << &c - cases;
}

// A stored setting a little outside its limits is one the model clamps on load; one far outside
// every limit the catalogue gives was never written by the operating program or the instrument.
TEST(RecordFile, SettingsFarOutsideTheCatalogueAreNotARecord)
{
    // With `param` -1 every slot stays zero. Otherwise `value` is written into that parameter's
    // slot at kSlotOffset + kSlotSize * param + kSlotValueOffset.
    const auto record = [](int param, float value) {
        std::vector<uint8_t> b(SetupRecord::kAScanSize);
        if (param >= 0)
            SetupRecord::PutF32(b,
                                SetupRecord::kSlotOffset + SetupRecord::kSlotSize * size_t(param) +
                                    SetupRecord::kSlotValueOffset,
                                value);
        return b;
    };
    constexpr int kGain = 4, kRange = 8, kDisplay = 11, kAThreshold = 16;
    const struct {
        int param;
        float value;
        bool accepted;
    } cases[] = {
        {-1, 0, true},
        {kGain, 100.4f, true},
        {kGain, 1e6f, false},
        {kGain, -1e6f, false},
        {kRange, 20500, true},
        {kRange, 1e9f, false},
        {kDisplay, 5, true},
        {kDisplay, 40, false},
        {kAThreshold, -95, true},
        {kAThreshold, -1e4f, false},
        {kGain, std::numeric_limits<float>::quiet_NaN(), false},
    };
    // Each case changes only one slot. Gain 100.4 passes, while ±1e6 and NaN fail, so NaN is
    // rejected like a far-off value.
    for (const auto& c : cases) {
        const std::vector<uint8_t> b = record(c.param, c.value);
        EXPECT_EQ(RecordFile::WithinCatalogue(b.data(), b.size(), MeasuringFamily::FlawDetection, false),
                  c.accepted)
            << "parameter " << c.param << " = " << c.value;
    }
}

// A FIFO or a folder named like a record or an archive is refused at once: the open must not wait
// for a writer that never comes (a review window's host would hang for good).
TEST(RecordFile, OnlyRegularFilesAreReadAndNothingWaitsOnAFifo)
{
    torvo::test::TempDir dir;
    const std::string fifo = (dir / "record.tfd").string();
    const std::string archive = (dir / "points.tdl").string();
    // A FIFO opened for reading blocks until some process opens it for writing, which is the hang
    // this test guards against.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(archive.c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.tfd");

    const struct {
        const char* what;
        std::string path;
        std::function<bool()> refused;
    } cases[] = {
        {"record FIFO", fifo,
         [&] {
             std::vector<uint8_t> out;
             return RecordFile::Read(fifo, out) == RecordFile::kUnreadable && out.empty();
         }},
        {"record folder", (dir / "folder.tfd").string(),
         [&] {
             std::vector<uint8_t> out;
             return RecordFile::Read((dir / "folder.tfd").string(), out) == RecordFile::kUnreadable;
         }},
        {"archive FIFO", archive,
         [&] {
             CDataLoggerFile file;
             std::string error;
             // The archive is refused only if LoadArchive returns 0 and the error text names the
             // cause.
             return file.LoadArchive(archive, (dir / "work").string(), MeasuringFamily::Thickness, "x", {},
                                     &error) == 0 &&
                    error.find("not a regular file") != std::string::npos;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The check runs on its own thread so that a blocking open can be noticed after 60 seconds
        // instead of stalling the whole run.
        auto reading = std::async(std::launch::async, c.refused);
        if (reading.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            // Still waiting in the open: a writer end lets it go, so the test ends.
            const int writer = ::open(c.path.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
            // The thread has to finish before the next case, since the future would otherwise wait
            // in its destructor anyway.
            reading.wait();
            ADD_FAILURE() << "the open waited for a writer";
            continue;
        }
        EXPECT_TRUE(reading.get());
    }
}

} // namespace
