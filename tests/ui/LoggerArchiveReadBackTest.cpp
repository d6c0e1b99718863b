// Logger archives as the data-logger page exports them from the simulated instrument, read back
// by the post-processing plug-in's archive reader: every stored cell, in every layout and kind.
#include "ui/DataLoggerPageFixture.h"

#include "link/CDLCellAccess.h"
#include "link/LoggerArchive.h"
#include "model/ITextSource.h"
#include "plugin/CDataLoggerFile.h"
#include "plugin/LoggerArchiveFixture.h"
#include "shell/PageMode.h"
#include "shell/TransferMessages.h"
#include "support/ScopedSettings.h"
#include "torvo/ui/pages/CDLDialog.h"

namespace
{

// Stands in for the operator during export: ShowText records each text number it is given and
// answers 1, and ChooseArchivePath returns the preset `chosen` path for any family.
class ExportingPage : public CDLDialog
{
  public:
    using CDLDialog::CDLDialog;
    // Every text number the page showed, in order; after one export the test expects exactly one
    // entry.
    std::vector<int> texts;
    // Must be set before OnExportThickness or OnExportCorrosion runs, because it is the path the
    // export writes to.
    QString chosen;
    int ShowText(int n, unsigned) override
    {
        texts.push_back(n);
        return 1;
    }
    QString ChooseArchivePath(MeasuringFamily) override { return chosen; }
};

class LoggerArchiveReadBack : public LoggerPageTest
{
};

TEST_F(LoggerArchiveReadBack, EveryStoredCellOfEveryLayoutAndKindReadsBack)
{
    // The reader's password is taken from this store for each family, so the settings stay
    // isolated for every case.
    torvo::test::ScopedSettings isolated;
    // a to d are the cursor coordinates given to SeekCell, value and units build the stored
    // record, and label is the text the reader must give for that point.
    struct Cell {
        int32_t a, b, c, d;
        float value;
        uint8_t units;
        const char* label;
    };
    struct Case {
        MeasuringFamily kind;
        int layout;
        std::vector<Cell> cells; // in cell order
    };
    // Each case covers one layout from 1 to 4 in one of the two families, with cells at the origin
    // and at the far end of the grid, so the label format of every layout is checked.
    const Case cases[] = {
        {MeasuringFamily::Thickness,
         1,
         {{0, 0, 0, 0, 5.25f, 0, "X=0, D=5.250 mm"}, {3999, 0, 0, 0, 0.25f, 1, "X=3999, D=0.2500 in"}}},
        {MeasuringFamily::Corrosion,
         2,
         {{0, 0, 0, 0, 12.5f, 0, "X=0, Y=0, D=12.5 mm"},
          {199, 199, 0, 0, 0.25f, 1, "X=199, Y=199, D=0.250 in"}}},
        {MeasuringFamily::Thickness, 3, {{12, 3, 7, 0, 12.5f, 0, "X=12, Y=3, Z=7, D=12.50 mm"}}},
        {MeasuringFamily::Corrosion,
         4,
         {{1, 1, 1, 1, 4.5f, 0, "X=1, Y=1, Z=1, Rt=1, D=4.50 mm"},
          {79, 79, 39, 4, 9.0f, 0, "X=79, Y=79, Z=39, Rt=4, D=9.00 mm"}}},
    };
    loggertest::UnitTexts units;
    for (const Case& c : cases) {
        // A failure is tagged with the case, for example "kind 2 layout 4".
        SCOPED_TRACE("kind " + std::to_string(FamilyNumber(c.kind)) + " layout " + std::to_string(c.layout));
        RecordingWindow w;
        // Formatting must succeed (return 1) and leaves an empty logger of this layout before any
        // cell is written.
        ASSERT_EQ(Instrument()->Loggers().FormatDataLogger(c.kind, c.layout, torvo::PostTransferMessages(&w)),
                  1);
        std::vector<uint8_t> init = File("Init.ini"); // the layout as the page stores it
        // The stored layout byte must match the layout just formatted.
        init[18 + LoggerSlot(c.kind)] = uint8_t(c.layout);
        Put("Init.ini", init);
        // Cells are written straight into the instrument's files, not through the page.
        CDLCellAccess cellAccess(&Instrument()->Files());
        cellAccess.Open(c.kind);
        ASSERT_TRUE(cellAccess.IsOpen());
        for (const Cell& cell : c.cells) {
            // SeekCell is handed local copies, so the const case data is never passed to it.
            int32_t a = cell.a, b = cell.b, cc = cell.c, d = cell.d;
            cellAccess.SeekCell(a, b, cc, d);
            const std::vector<uint8_t> record = loggertest::Record(cell.value, cell.units);
            ASSERT_EQ(cellAccess.WriteRecord(record.data(), int32_t(record.size())), 1);
        }

        // The page is built only after the cells are written, so its export sees them.
        ExportingPage page(Context(PageDataLogger), &main);
        // For example, a corrosion case with layout 2 exports to export2.cdl, and a thickness case
        // with layout 3 to export3.tdl.
        const std::string archive = (dir / ("export" + std::to_string(c.layout) +
                                            (c.kind == MeasuringFamily::Corrosion ? ".cdl" : ".tdl")))
                                        .string();
        page.chosen = QString::fromStdString(archive);
        c.kind == MeasuringFamily::Thickness ? page.OnExportThickness() : page.OnExportCorrosion();
        // A successful export showed exactly one text, number 172.
        ASSERT_EQ(page.texts, std::vector<int>{172});

        const torvo::test::TempDir work;
        CDataLoggerFile file;
        std::string error;
        // LoadArchive returns 1 on success; on failure the message it left in `error` is printed
        // with the assertion.
        ASSERT_EQ(file.LoadArchive(archive, work.Path().string(), c.kind,
                                   LoggerArchive::Password(isolated.Store(), c.kind), {}, &error),
                  1)
            << error;
        // The reader gives one point for each written cell, in the same cell order, so index i
        // matches c.cells[i].
        ASSERT_EQ(file.PointCount(), c.cells.size());
        for (size_t i = 0; i < c.cells.size(); ++i) {
            const std::u16string label = file.PointLabel(i, units);
            EXPECT_EQ(std::string(label.begin(), label.end()), c.cells[i].label);
            // The record read back must equal, byte for byte, the one built from the cell's value
            // and units.
            EXPECT_EQ(file.ReadPointRecord(i), loggertest::Record(c.cells[i].value, c.cells[i].units));
        }
    }
}

} // namespace
