// The logger archive reader against archives of an independent writer (the zip tool, and libzip
// for names the tool will not write), and its workbook read back with unzip.
#include "LoggerArchiveFixture.h"

#include "model/ITextSource.h"
#include "plugin/CDataLoggerFile.h"
#include "plugin/CKamselPP.h"
#include "plugin/ZipMemberReader.h"
#include "support/ScopedLocale.h"

#include <zip.h>

#include <filesystem>
#include <thread>

namespace
{

using namespace loggertest;
namespace fs = std::filesystem;

// Narrows each UTF-16 unit to one byte. This holds only for characters below 128, and every label
// compared here is ASCII.
std::string Utf8(const std::u16string& s)
{
    return std::string(s.begin(), s.end());
}

// Lists every entry under the folder, however deep, relative to it and sorted, so that an empty
// result means nothing at all was left there.
std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(e.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets its own TempDir, a work folder inside it, and a fresh CDataLoggerFile. Load hands
// that work folder to the reader, and the tests then check that it stays empty.
class DataLoggerFileTest : public ::testing::Test
{
  protected:
    // The work folder must exist before any test runs, because FilesIn's
    // recursive_directory_iterator throws on a folder that is not there.
    void SetUp() override { fs::create_directory(work()); }
    fs::path work() const { return dir / "work"; }
    // The progress asks to stop once it reaches `stopAt` percent.
    int Load(const std::string& archive, MeasuringFamily kind, const std::string& password = "kpv5830",
             int stopAt = 101)
    {
        // Cleared so that the checks after a load see only that load's reports and reason, not
        // those of an earlier load in the same test.
        progress.clear();
        error.clear();
        // Keeps going while p is below stopAt. The default 101 never asks to stop for a percent up
        // to 100, while stopAt 100 asks only at the final report.
        const auto report = [this, stopAt](int p) {
            progress.push_back(p);
            return p < stopAt;
        };
        // LoadArchive answers 1 when the archive loaded and 0 when it was refused; a refusal fills
        // `error`.
        return file.LoadArchive(archive, work().string(), kind, password, report, &error);
    }
    // Formats point i with the fixture's unit texts, so the expected strings carry "mm" or "in".
    std::string Label(size_t i) const { return Utf8(file.PointLabel(i, units)); }

    torvo::test::TempDir dir;
    CDataLoggerFile file;
    loggertest::UnitTexts units;
    std::vector<int> progress;
    std::string error;
};

TEST_F(DataLoggerFileTest, EveryLayoutGivesItsPointsFromAnArchiveOfTheZipTool)
{
    // The cells, labels and names run in the same order, which is the order the reader gives the
    // points.
    struct Case {
        int layout;
        std::vector<uint32_t> cells;
        std::vector<std::string> labels, names;
    };
    // The cell index spreads over the coordinates. For layout 2 it is X*200+Y (2403 = 12*200+3);
    // for layout 3 it is (X*80+Y)*40+Z (255999 = 79*3200+79*40+39); for layout 4 it is
    // ((X*80+Y)*40+Z)*5+Rt (16206 = 16000+200+5+1).
    const Case cases[] = {
        {1, {0, 3999}, {"X=0, D=5.250 mm", "X=3999, D=12.50 mm"}, {"###TDL_X0.tth", "###TDL_X3999.tth"}},
        {2,
         {0, 2403, 39999},
         {"X=0, Y=0, D=5.250 mm", "X=12, Y=3, D=12.50 mm", "X=199, Y=199, D=150.0 mm"},
         {"###TDL_X0_Y0.tth", "###TDL_X12_Y3.tth", "###TDL_X199_Y199.tth"}},
        {3, {255999}, {"X=79, Y=79, Z=39, D=5.250 mm"}, {"###TDL_X79_Y79_Z39.tth"}},
        {4,
         {16206, 1279999},
         {"X=1, Y=1, Z=1, Rt=1, D=5.250 mm", "X=79, Y=79, Z=39, Rt=4, D=12.50 mm"},
         {"###TDL_X1_Y1_Z1_Rt1.tth", "###TDL_X79_Y79_Z39_Rt4.tth"}},
    };
    // Values are taken by position in c.cells, so point i must read values[i] whatever order its
    // record was stored in.
    const float values[] = {5.25f, 12.5f, 150.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE("layout " + std::to_string(c.layout));
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> cells;
        // Stored in another order than the cells' so that offsets and cells are told apart.
        for (size_t i = c.cells.size(); i-- > 0;)
            cells.emplace_back(c.cells[i], Record(values[i], 0, uint8_t(i)));
        // Builds the index and data file contents for this layout from the (cell, record) pairs.
        const LoggerFiles f = MakeLoggerFiles(c.layout, cells);
        // Member names as another writer may spell them.
        const std::string archive = ZipWithTool(dir, "l" + std::to_string(c.layout) + ".tdl",
                                                {{"THINDEX.DL", f.index}, {"thdata.DL", f.data}}, "kpv5830");
        // The upper-case and mixed-case member names must still be found.
        ASSERT_EQ(Load(archive, MeasuringFamily::Thickness), 1) << error;
        ASSERT_EQ(file.PointCount(), c.cells.size());
        EXPECT_EQ(file.Layout(), c.layout);
        for (size_t i = 0; i < c.cells.size(); ++i) {
            EXPECT_EQ(Label(i), c.labels[i]);
            EXPECT_EQ(file.PointFileName(i), c.names[i]);
            EXPECT_EQ(file.Point(i).cellIndex, c.cells[i]);
            // The record's third argument differs for each point, so a record taken from the wrong
            // offset would compare unequal even where the values match.
            EXPECT_EQ(file.ReadPointRecord(i), Record(values[i], 0, uint8_t(i)));
        }
        // Progress must never go back and must finish at exactly 100.
        ASSERT_FALSE(progress.empty());
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(progress.back(), 100);
        // Nothing of the archive was unpacked.
        EXPECT_TRUE(FilesIn(work()).empty());
    }
}

TEST_F(DataLoggerFileTest, LabelsKeepEachPointsUnitsAndTheKindsDecimals)
{
    struct Case {
        int kind;
        float value;
        uint8_t units;
        const char* label;
    };
    // The decimals depend on the kind, the units and the value's size. Thickness shows 99.994 mm
    // as 99.99 but 100.0 mm with one decimal, and corrosion rounds 9.996 mm up to 10.00.
    const Case cases[] = {
        {0, 5.25f, 0, "X=0, D=5.250 mm"},  {0, 99.994f, 0, "X=1, D=99.99 mm"},
        {0, 100.0f, 0, "X=2, D=100.0 mm"}, {0, 0.25f, 1, "X=3, D=0.2500 in"},
        {0, 0.5f, 1, "X=4, D=0.500 in"},   {0, 150.5f, 1, "X=5, D=150.50 in"},
        {1, 12.5f, 0, "X=0, D=12.5 mm"},   {1, 9.996f, 0, "X=1, D=10.00 mm"},
        {1, 0.25f, 1, "X=2, D=0.250 in"},  {1, 0.75f, 1, "X=3, D=0.75 in"},
        {1, 0.0f, 0, "X=4, D=0.00 mm"},
    };
    // One archive for each kind. Thickness uses a .tdl archive, Th members and kpv5830; corrosion
    // uses a .cdl archive, Cor members and mrx4972.
    for (int kind : {0, 1}) {
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> cells;
        std::vector<std::string> expected;
        for (const Case& c : cases)
            if (c.kind == kind) {
                // The cell index is the point's place within its kind, so the labels count X from
                // 0.
                cells.emplace_back(uint32_t(cells.size()), Record(c.value, c.units));
                expected.push_back(c.label);
            }
        const LoggerFiles f = MakeLoggerFiles(1, cells);
        const std::string password = kind == 0 ? "kpv5830" : "mrx4972";
        const std::string archive = ZipWithTool(
            dir, kind == 0 ? "a.tdl" : "a.cdl",
            kind == 0 ? std::map<std::string, std::string>{{"ThIndex.DL", f.index}, {"ThData.dl", f.data}}
                      : std::map<std::string, std::string>{{"CorIndex.dl", f.index}, {"CorData.dl", f.data}},
            password);
        ASSERT_EQ(
            Load(archive, kind == 0 ? MeasuringFamily::Thickness : MeasuringFamily::Corrosion, password), 1)
            << error;
        std::vector<std::string> labels;
        for (size_t i = 0; i < file.PointCount(); ++i)
            labels.push_back(Label(i));
        EXPECT_EQ(labels, expected);
        // The point file name follows the kind in both its prefix and its extension.
        EXPECT_EQ(file.PointFileName(0), kind == 0 ? "###TDL_X0.tth" : "###CDL_X0.tcr");
        // The file's unit system must match the units byte of the last point added. That byte is 1
        // for thickness and 0 for corrosion, so both flags are checked.
        EXPECT_EQ(UnitSystemFlag(file.Units()), cells.back().second[2]);
    }
}

// A layout-2 index with a single cell, then a layout-3 index with none. Both loads must succeed,
// and the single point's progress must still reach 100.
TEST_F(DataLoggerFileTest, OneAndNoPointLoadWithoutDividingByZero)
{
    const LoggerFiles one = MakeLoggerFiles(2, {{7, Record(3.0f)}});
    ASSERT_EQ(
        Load(ZipWithTool(dir, "one.tdl", {{"ThIndex.DL", one.index}, {"ThData.dl", one.data}}, "kpv5830"),
             MeasuringFamily::Thickness),
        1);
    EXPECT_EQ(file.PointCount(), 1u);
    EXPECT_EQ(progress.back(), 100);

    const LoggerFiles none = MakeLoggerFiles(3, {});
    ASSERT_EQ(
        Load(ZipWithTool(dir, "none.tdl", {{"ThIndex.DL", none.index}, {"ThData.dl", none.data}}, "kpv5830"),
             MeasuringFamily::Thickness),
        1);
    EXPECT_EQ(file.PointCount(), 0u);
}

TEST_F(DataLoggerFileTest, AnOffsetPastTheDataMarksThatPointAlone)
{
    // Three records stored in cell order, so f.offsets[2] is the start of the last one in the data
    // file.
    LoggerFiles f = MakeLoggerFiles(1, {{0, Record(4.0f)}, {1, Record(6.0f)}, {2, Record(8.0f)}});
    // Cell 1 points at the last record's second byte, cell 2 far past the end.
    const uint32_t bad[2] = {f.offsets[2] + 1, 0x80000000u};
    // The index is one layout byte followed by a four-byte little-endian offset per cell. Cell
    // c+1's offset therefore starts at byte 1+4*(c+1).
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            f.index[1 + 4 * size_t(c + 1) + size_t(i)] = char(bad[c] >> (8 * i));
    ASSERT_EQ(Load(ZipWithTool(dir, "d.tdl", {{"ThIndex.DL", f.index}, {"ThData.dl", f.data}}, "kpv5830"),
                   MeasuringFamily::Thickness),
              1)
        << error;
    // Bad offsets neither drop their points nor fail the load. Those points are labelled with
    // "---" and give an empty record, while point 0 reads normally.
    ASSERT_EQ(file.PointCount(), 3u);
    EXPECT_EQ(Label(0), "X=0, D=4.000 mm");
    EXPECT_EQ(Label(1), "X=1, D=---");
    EXPECT_EQ(Label(2), "X=2, D=---");
    EXPECT_EQ(file.ReadPointRecord(0), Record(4.0f));
    EXPECT_TRUE(file.ReadPointRecord(1).empty());
    EXPECT_TRUE(file.ReadPointRecord(2).empty());
    // A point index past the last point also gives an empty record.
    EXPECT_TRUE(file.ReadPointRecord(3).empty());
}

TEST_F(DataLoggerFileTest, ReadingsComeFromTheRightRecordsAcrossTheWholeDataFile)
{
    // Over a megabyte of records, stored in reverse cell order, so that records straddle the
    // reader's chunks and the records' order differs from the cells'; cell 1500 shares the
    // bytes of two records.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> cells;
    // The values are 1 + k/8, so every cell's reading is distinct and exact in a float.
    for (uint32_t k = 1000; k-- > 0;)
        cells.emplace_back(k, Record(1.0f + float(k) / 8, 0, uint8_t(k)));
    LoggerFiles f = MakeLoggerFiles(1, cells);
    // Cell 1500 is pointed 700 bytes into a record. A whole record read from there takes the rest
    // of that record and the start of the one stored after it.
    const uint32_t overlapping = f.offsets[0] + 700;
    for (int i = 0; i < 4; ++i)
        f.index[1 + 4 * 1500 + size_t(i)] = char(overlapping >> (8 * i));
    // 1000 records of 1556 bytes make 1,556,000 bytes, beyond one megabyte.
    ASSERT_GT(f.data.size(), size_t(1) << 20);
    ASSERT_EQ(Load(ZipWithTool(dir, "many.tdl", {{"ThIndex.DL", f.index}, {"ThData.dl", f.data}}, "kpv5830"),
                   MeasuringFamily::Thickness),
              1)
        << error;
    // Cells 0 to 999 come first and cell 1500 comes last, so point 1000 is the overlapping one.
    ASSERT_EQ(file.PointCount(), 1001u);
    for (uint32_t k = 0; k < 1000; ++k) {
        ASSERT_EQ(file.Point(k).value, 1.0f + float(k) / 8) << k;
        ASSERT_FALSE(file.Point(k).damaged) << k;
    }
    const std::vector<uint8_t> shared(f.data.begin() + overlapping, f.data.begin() + overlapping + 1556);
    EXPECT_EQ(file.ReadPointRecord(1000), shared);
    // The point's value is computed from its record bytes, even when those bytes straddle two
    // stored records.
    EXPECT_EQ(file.Point(1000).value, CKamselPP::ThicknessOfRecord(shared.data(), shared.size()));
}

TEST_F(DataLoggerFileTest, RecordsFarIntoALargeDataFileReadAsTheWholeFile)
{
    // Over three restart points' worth of records, each different.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> cells;
    // Enough records for the data to pass three restart spacings, with 500 records beyond the
    // third.
    const uint32_t count =
        uint32_t(3 * ZipMemberReader::kDefaultSpacing / CDataLoggerFile::kRecordSize + 500);
    for (uint32_t k = 0; k < count; ++k)
        cells.emplace_back(k, Record(1.0f + float(k % 997) / 8, 0, uint8_t(k * 7)));
    const LoggerFiles f = MakeLoggerFiles(2, cells);
    const std::string archive =
        ZipWithTool(dir, "large.tdl", {{"ThIndex.DL", f.index}, {"ThData.dl", f.data}}, "kpv5830");
    ASSERT_EQ(Load(archive, MeasuringFamily::Thickness), 1) << error;
    ASSERT_EQ(file.PointCount(), count);
    // The first, those around each restart point, and the last.
    std::vector<uint32_t> probes = {0, count - 1};
    // For each restart offset inside the data, the record containing it, the one after it and the
    // two before it are probed. These records start just before, at or after the restart point.
    for (uint64_t at = ZipMemberReader::kDefaultSpacing; at < f.data.size();
         at += ZipMemberReader::kDefaultSpacing)
        for (int64_t d : {-2, -1, 0, 1})
            probes.push_back(uint32_t(int64_t(at / CDataLoggerFile::kRecordSize) + d));
    for (const uint32_t k : probes) {
        const std::vector<uint8_t> whole(f.data.begin() + f.offsets[k],
                                         f.data.begin() + f.offsets[k] + CDataLoggerFile::kRecordSize);
        EXPECT_EQ(file.ReadPointRecord(k), whole) << k;
        EXPECT_EQ(file.Point(k).value, 1.0f + float(k % 997) / 8) << k;
    }

    // Stopped by its progress: nothing more is read, nothing is loaded, and the next load is whole.
    for (const int stopAt : {1, 100}) {
        SCOPED_TRACE(stopAt);
        // Returns 0 as a refusal, with a reason, and PointCount drops to 0 even though the
        // previous load had succeeded.
        EXPECT_EQ(Load(archive, MeasuringFamily::Thickness, "kpv5830", stopAt), 0);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(file.PointCount(), 0u);
        ASSERT_FALSE(progress.empty());
        EXPECT_GE(progress.back(), stopAt);
        if (stopAt == 1) {
            // The first report already asks to stop, so no second report follows.
            EXPECT_EQ(progress.size(), 1u);
        }
    }
    EXPECT_EQ(Load(archive, MeasuringFamily::Thickness), 1) << error;
    EXPECT_EQ(file.PointCount(), count);

    // A damaged stream: refused with a reason, whether met while loading or on a later read.
    std::string bytes = torvo::test::TempDir::Read(archive);
    const size_t middle = bytes.size() / 2;
    for (size_t i = middle; i < middle + 64; ++i)
        bytes[i] = char(bytes[i] ^ 0x5a);
    EXPECT_EQ(Load(dir.Write("damaged.tdl", bytes).string(), MeasuringFamily::Thickness), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(file.PointCount(), 0u);
    // Damaged after loading near the data's start (its member comes first): the records read from
    // there fail, those from a later restart point still read.
    ASSERT_EQ(Load(archive, MeasuringFamily::Thickness), 1) << error;
    const size_t early = 200;
    std::FILE* out = std::fopen(archive.c_str(), "r+b");
    ASSERT_NE(out, nullptr);
    std::fseek(out, long(early), SEEK_SET);
    std::fwrite(bytes.data() + middle, 1, 64, out);
    std::fclose(out);
    // Record 0 lies before any later restart point, so it is read through the overwritten bytes.
    EXPECT_TRUE(file.ReadPointRecord(0).empty());
    const std::vector<uint8_t> last(f.data.end() - CDataLoggerFile::kRecordSize, f.data.end());
    // The last record is reached from a restart point past the damage and still matches.
    EXPECT_EQ(file.ReadPointRecord(count - 1), last);
}

TEST_F(DataLoggerFileTest, BadArchivesAreRefusedWithAReasonAndLeaveNothing)
{
    const LoggerFiles good = MakeLoggerFiles(2, {{0, Record(5.0f)}});
    std::string shortIndex = good.index;
    shortIndex.pop_back(); // 160,000 bytes: one short of layout 2
    std::string layout0 = good.index, layout5 = good.index;
    // The first index byte is the layout. Values 0 and 5 lie outside the layouts 1 to 4 that the
    // other tests load.
    layout0[0] = 0;
    layout5[0] = 5;
    // Begins with a zip local header signature but holds nothing of an archive after it.
    dir.Write("not-a-zip.tdl", "PK\x03\x04 this is not an archive");
    struct Case {
        const char* what;
        std::map<std::string, std::string> members;
        std::string password; // of the writer; the reader asks with kpv5830
    };
    const std::vector<Case> cases = {
        {"wrong password", {{"ThIndex.DL", good.index}, {"ThData.dl", good.data}}, "mrx4972"},
        {"index one byte short", {{"ThIndex.DL", shortIndex}, {"ThData.dl", good.data}}, "kpv5830"},
        {"layout 0", {{"ThIndex.DL", layout0}, {"ThData.dl", good.data}}, "kpv5830"},
        {"layout 5", {{"ThIndex.DL", layout5}, {"ThData.dl", good.data}}, "kpv5830"},
        {"empty index", {{"ThIndex.DL", ""}, {"ThData.dl", good.data}}, "kpv5830"},
        {"no data file", {{"ThIndex.DL", good.index}}, "kpv5830"},
        {"corrosion members", {{"CorIndex.dl", good.index}, {"CorData.dl", good.data}}, "kpv5830"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive = ZipWithTool(dir, std::string(c.what) + ".tdl", c.members, c.password);
        EXPECT_EQ(Load(archive, MeasuringFamily::Thickness), 0);
        EXPECT_FALSE(error.empty());
        // The reason must never repeat the password that was asked with.
        EXPECT_EQ(error.find("kpv5830"), std::string::npos);
        EXPECT_EQ(file.PointCount(), 0u);
        EXPECT_TRUE(FilesIn(work()).empty());
    }
    // A file that only starts like a zip, and a path with no file at all, are both refused with a
    // reason.
    for (const std::string& path : {(dir / "not-a-zip.tdl").string(), (dir / "absent.tdl").string()}) {
        EXPECT_EQ(Load(path, MeasuringFamily::Thickness), 0);
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(FilesIn(work()).empty());
    }
}

TEST_F(DataLoggerFileTest, MembersWithAPathAreNeverTakenNorWritten)
{
    const LoggerFiles f = MakeLoggerFiles(1, {{5, Record(2.5f)}});
    const LoggerFiles decoy = MakeLoggerFiles(1, {{9, Record(7.5f)}});
    // Writes through libzip directly, since these names are ones the zip tool will not write. The
    // buffers belong to `m`, which outlives zip_close.
    const auto write = [&](const std::string& archive,
                           const std::vector<std::pair<std::string, std::string>>& m) {
        int code = 0;
        zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(z, nullptr);
        for (const auto& [name, bytes] : m) {
            zip_source_t* s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
            const zip_int64_t i = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
            ASSERT_GE(i, 0) << name;
            // Each entry is encrypted with traditional PKWARE and the password the reader asks
            // with.
            zip_file_set_encryption(z, zip_uint64_t(i), ZIP_EM_TRAD_PKWARE, "kpv5830");
        }
        ASSERT_EQ(zip_close(z), 0);
    };
    const std::string archive = (dir / "paths.tdl").string();
    // Decoys with a parent step, a leading slash, a subfolder and a backslash parent step come
    // before the plain members, so taking any of them would show in the label.
    write(archive, {{"../ThIndex.DL", decoy.index},
                    {"/ThData.dl", decoy.data},
                    {"sub/ThIndex.DL", decoy.index},
                    {"..\\ThData.dl", decoy.data},
                    {"ThIndex.DL", f.index},
                    {"ThData.dl", f.data}});
    ASSERT_EQ(Load(archive, MeasuringFamily::Thickness), 1) << error;
    ASSERT_EQ(file.PointCount(), 1u);
    // X=5 and 2.5 come from f; the decoy would give X=9 and 7.5.
    EXPECT_EQ(Label(0), "X=5, D=2.500 mm");
    EXPECT_TRUE(FilesIn(work()).empty());
    // Nothing appears beside the archive either, where "../" would have led.
    EXPECT_FALSE(fs::exists(dir / "ThIndex.DL"));
    EXPECT_FALSE(fs::exists(dir / "ThData.dl"));

    // Only names with a path: the archive holds no logger.
    const std::string only = (dir / "only.tdl").string();
    write(only, {{"x/ThIndex.DL", f.index}, {"x/ThData.dl", f.data}});
    EXPECT_EQ(Load(only, MeasuringFamily::Thickness), 0);
    // The same member twice cannot tell which is meant.
    const std::string twice = (dir / "twice.tdl").string();
    // Names that differ only in case count as the same member, and the load is refused rather than
    // picking one.
    write(twice, {{"ThIndex.DL", f.index}, {"THINDEX.DL", decoy.index}, {"ThData.dl", f.data}});
    EXPECT_EQ(Load(twice, MeasuringFamily::Thickness), 0);
}

TEST_F(DataLoggerFileTest, WorkbookHoldsNumbersInTheirCellsWithTheLabelsDecimals)
{
    // Layout 3: X, Y, Z and D in columns A to D, one point a row from row 2.
    const LoggerFiles f =
        MakeLoggerFiles(3, {{0, Record(5.25f)}, {3241, Record(12.345f)}, {255999, Record(0.2f, 1)}});
    ASSERT_EQ(Load(ZipWithTool(dir, "x.tdl", {{"ThIndex.DL", f.index}, {"ThData.dl", f.data}}, "kpv5830"),
                   MeasuringFamily::Thickness),
              1);
    const std::string book = (dir / "out.xlsx").string();
    progress.clear();
    // ExportToExcel returns 1 on success and reports whole percents.
    ASSERT_EQ(file.ExportToExcel(book, &error, [this](int p) { progress.push_back(p); }), 1) << error;
    // One step a row, by the whole percent, then the packed workbook.
    EXPECT_EQ(progress, (std::vector<int>{17, 33, 50, 100}));
    // 12.345 is stored as 12.35, rounded to the two decimals its label uses, while 5.25 and 0.2
    // keep their values.
    const std::map<std::string, std::string> expected = {
        {"A1", "X"},  {"B1", "Y"},    {"C1", "Z"},  {"D1", "D"},   {"A2", "0"}, {"B2", "0"},
        {"C2", "0"},  {"D2", "5.25"}, {"A3", "1"},  {"B3", "1"},   {"C3", "1"}, {"D3", "12.35"},
        {"A4", "79"}, {"B4", "79"},   {"C4", "39"}, {"D4", "0.2"},
    };
    EXPECT_EQ(SheetCells(book, 1), expected);
    const std::string workbookXml = Shell("unzip -p " + Quote(book) + " xl/workbook.xml");
    EXPECT_NE(workbookXml.find("name=\"DataLogger\""), std::string::npos);
    const std::string styles = Shell("unzip -p " + Quote(book) + " xl/styles.xml");
    // The three D cells are formatted with the decimals of their labels, so the styles must hold
    // formats with three, two and four decimals.
    for (const char* code : {"formatCode=\"0.000\"", "formatCode=\"0.00\"", "formatCode=\"0.0000\""})
        EXPECT_NE(styles.find(code), std::string::npos) << code;
    // Nothing of the build is left in the work folder.
    EXPECT_TRUE(FilesIn(work()).empty());
}

// A German host's locale does not reach the workbook: its numbers keep the point that
// spreadsheets read, also written on a thread of its own as the review window writes it.
TEST_F(DataLoggerFileTest, WorkbookNumbersKeepTheirPointUnderAGermanLocale)
{
    const LoggerFiles f = MakeLoggerFiles(1, {{0, Record(25.13f)}});
    ASSERT_EQ(Load(ZipWithTool(dir, "g.tdl", {{"ThIndex.DL", f.index}, {"ThData.dl", f.data}}, "kpv5830"),
                   MeasuringFamily::Thickness),
              1);
    const std::string book = (dir / "german.xlsx").string();
    int written = 0;
    {
        // Switches the process locale to German for this block. The test is skipped where that
        // locale is not installed.
        const torvo::test::ScopedLocale german(torvo::test::kGermanLocale);
        if (!german.Taken())
            GTEST_SKIP() << "no de_DE.UTF-8 locale here";
        // The join completes before `written`, `error` and the locale are checked.
        std::thread([&] { written = file.ExportToExcel(book, &error, {}); }).join();
        // The decimal comma must still be in place after the export, so the export may not switch
        // the program's locale.
        EXPECT_STREQ(localeconv()->decimal_point, ",") << "the export changed the program's locale";
    }
    ASSERT_EQ(written, 1) << error;
    const std::string sheet = Shell("unzip -p " + Quote(book) + " xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<v>25.13</v>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\""), std::string::npos) << sheet;
    // No comma anywhere in the sheet, so neither values nor attributes took the German decimal
    // separator.
    EXPECT_EQ(sheet.find(','), std::string::npos) << sheet;
}

TEST_F(DataLoggerFileTest, WorkbookContinuesOnFurtherSheetsAndAFailureLeavesTheTargetAlone)
{
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> cells;
    for (uint32_t k = 0; k < 5; ++k)
        cells.emplace_back(k, Record(1.0f + float(k)));
    const LoggerFiles f = MakeLoggerFiles(1, cells);
    ASSERT_EQ(Load(ZipWithTool(dir, "s.tdl", {{"ThIndex.DL", f.index}, {"ThData.dl", f.data}}, "kpv5830"),
                   MeasuringFamily::Thickness),
              1);
    const std::string book = (dir / "sheets.xlsx").string();
    // At most 2 points a sheet. Five points then fill sheets of 2, 2 and 1 rows, each sheet with
    // its own header row.
    ASSERT_EQ(file.ExportToExcel(book, &error, {}, 2), 1) << error;
    const std::map<std::string, std::string> sheets[] = {
        {{"A1", "X"}, {"B1", "D"}, {"A2", "0"}, {"B2", "1"}, {"A3", "1"}, {"B3", "2"}},
        {{"A1", "X"}, {"B1", "D"}, {"A2", "2"}, {"B2", "3"}, {"A3", "3"}, {"B3", "4"}},
        {{"A1", "X"}, {"B1", "D"}, {"A2", "4"}, {"B2", "5"}},
    };
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(SheetCells(book, s + 1), sheets[s]) << "sheet " << s + 1;
    const std::string workbookXml = Shell("unzip -p " + Quote(book) + " xl/workbook.xml");
    // Further sheets are numbered after the base name.
    EXPECT_NE(workbookXml.find("name=\"DataLogger 3\""), std::string::npos);

    // A folder that is not there: a reason, and no file.
    EXPECT_EQ(file.ExportToExcel((dir / "nowhere" / "x.xlsx").string(), &error), 0);
    EXPECT_FALSE(error.empty());
    // The missing folder is not created to make room for the file.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    // A target that is a folder stays as it was.
    fs::create_directory(dir / "taken.xlsx");
    EXPECT_EQ(file.ExportToExcel((dir / "taken.xlsx").string(), &error), 0);
    // The failed export neither removes nor replaces the folder, and it leaves no build files
    // behind in the work folder.
    EXPECT_TRUE(fs::is_directory(dir / "taken.xlsx"));
    EXPECT_TRUE(FilesIn(work()).empty());
}

} // namespace
