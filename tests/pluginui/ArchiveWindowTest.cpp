// Review windows of data-logger archives: the point list, the record of the chosen point, the
// progress window while loading, the workbook export and the refusals.
#include "PlugInFixture.h"
#include "plugin/LoggerArchiveFixture.h"

#include "link/LoggerArchive.h"
#include "platform/qt/QtSettingsStore.h"
#include "plugin/CKamselPP.h"
#include "plugin/ui/CProgressDlg.h"
#include "plugin/ui/UniformListView.h"
#include "support/ScopedEnv.h"

#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace pluginui
{
namespace
{

using loggertest::MakeLoggerFiles;
using loggertest::Record;
using loggertest::ZipWithTool;

// Fixture for archive windows: builds password-protected logger archives in the test's folder and
// reads or drives the point list of a window.
class ArchiveWindowTest : public PlugInTest
{
  protected:
    // A thickness archive of layout 2: (0,3) 5.25 mm, (1,0) 0.25 in, (2,0) damaged, (199,199) 12.5 mm.
    std::string Mixed(const std::string& password = "kpv5830")
    {
        // Layout 2 places cell k at X = k / 200, Y = k % 200, so cells 3, 200, 400 and 39999
        // become the points (0,3), (1,0), (2,0) and (199,199); Record(0.25f, 1) is the reading in
        // inches.
        loggertest::LoggerFiles f = MakeLoggerFiles(
            2, {{3, Record(5.25f)}, {200, Record(0.25f, 1)}, {400, Record(1)}, {39999, Record(12.5f)}});
        const uint32_t past = uint32_t(f.data.size()); // cell 400 points at the end of the data
        // Writes the 4-byte index entry of cell 400, which starts after the index's one leading
        // byte at byte 1 + 4 * 400 = 1601, low byte first.
        for (int i = 0; i < 4; ++i)
            f.index[1 + 4 * 400 + size_t(i)] = char(past >> (8 * i));
        // The same two member files are zipped under the given password; the default one is what
        // the module accepts unless settings say otherwise.
        return ZipWithTool(dir, "mixed.tdl", {{"ThIndex.DL", f.index}, {"ThData.dl", f.data}}, password);
    }
    // Display text of column 0 of each row, top to bottom, as the operator sees the point list.
    QStringList Rows(CRecordViewDlg& w) const
    {
        QStringList rows;
        QAbstractItemModel* m = w.PointList()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            rows << m->data(m->index(r, 0)).toString();
        return rows;
    }
    // Only moves the current index; the window reacts to that change, which is what the checks
    // after each call rely on.
    void Choose(CRecordViewDlg& w, int row)
    {
        UniformListView* list = w.PointList();
        list->setCurrentIndex(list->model()->index(row, 0));
    }
};

TEST_F(ArchiveWindowTest, ListsEveryPointAndShowsTheChosenRecordUnderItsName)
{
    // Opens through ProcessFile with the fixture's host and ready interfaces, so notices and ready
    // signals are counted.
    const TorvoPPHandle handle = Open(Mixed());
    CRecordViewDlg* w = module.Window(handle);
    ASSERT_NE(w, nullptr);
    // One successful load sets the ready event exactly once.
    EXPECT_EQ(ready.sets, 1);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("mixed.tdl - Host"));
    // Each reading is shown with four significant digits in its own unit: 5.250 mm, 0.2500 in,
    // 12.50 mm; the damaged point shows "---".
    EXPECT_EQ(Rows(*w), (QStringList{"X=0, Y=3, D=5.250 mm", "X=1, Y=0, D=0.2500 in", "X=2, Y=0, D=---",
                                     "X=199, Y=199, D=12.50 mm"}));
    // Point 0 shows at once, as the selected entry.
    EXPECT_TRUE(w->PointList()->selectionModel()->isRowSelected(0, {}));
    EXPECT_EQ(w->ShownPoint(), 0);
    // The model's name is built from the point's coordinates, here X0 and Y3.
    EXPECT_EQ(w->Model()->GetFilePath(), "###TDL_X0_Y3.tth");
    EXPECT_EQ(w->ResultLine(), QStringLiteral("D = 5.250 mm"));
    // Saves a picture of the window for inspection only; the result of save is not checked.
    w->grab().save(QStringLiteral("/tmp/torvopp-archive.png"));

    // A point in inches gets a model in inches; the name follows the data.
    Choose(*w, 1);
    EXPECT_EQ(w->ShownPoint(), 1);
    EXPECT_EQ(w->Model()->GetUnits(), UnitSystem::Imperial);
    EXPECT_EQ(w->Model()->GetFilePath(), "###TDL_X1_Y0.tth");
    EXPECT_EQ(w->ResultLine(), QStringLiteral("D = 0.2500 in"));
    // A damaged point says so and leaves the shown record with its own name.
    Choose(*w, 2);
    // The damaged point changes only the result line; the shown point and model stay those of
    // point 1.
    EXPECT_EQ(w->ShownPoint(), 1);
    EXPECT_EQ(w->Model()->GetFilePath(), "###TDL_X1_Y0.tth");
    EXPECT_EQ(w->ResultLine(), QStringLiteral("Stored Data is Partially Damaged!!!"));
    Choose(*w, 3);
    EXPECT_EQ(w->ShownPoint(), 3);
    EXPECT_EQ(w->Model()->GetUnits(), UnitSystem::Metric);
    EXPECT_EQ(w->Model()->GetFilePath(), "###TDL_X199_Y199.tth");
    EXPECT_EQ(w->ResultLine(), QStringLiteral("D = 12.50 mm"));

    // File: Print, Export (enabled), Exit.
    QMenu* file = w->MenuBar()->actions().at(0)->menu();
    QStringList items;
    for (QAction* a : file->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{"Print", "-", "Export to Microsoft\u00AE Excel", "-", "Exit"}));
    // Index 2 is the export entry, since index 1 is a separator.
    EXPECT_TRUE(file->actions().at(2)->isEnabled());
    EXPECT_EQ(w->PointList()->geometry(), QRect(5, 401, 400, 195));
    EXPECT_EQ(w->PointList()->parentWidget()->size(), QSize(800, 601));

    // Its private folder goes with the window.
    const std::string work = w->Logger().WorkFolder();
    // The window has its own work folder while it is open.
    ASSERT_TRUE(std::filesystem::exists(work));
    w->OnFileExit();
    // The close notice is queued work; the pump lets it run before the release.
    Pump();
    module.ReleasePPWindow(handle);
    EXPECT_EQ(host.notices, (std::vector<Notice>{{handle, 0}}));
    // Exit with result 0 sends one notice, and releasing the window removes its work folder.
    EXPECT_FALSE(std::filesystem::exists(work));
}

TEST_F(ArchiveWindowTest, ProgressWindowShowsWhileTheArchiveLoads)
{
    // Enough cells for the bar to move on its way.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> cells;
    // 400 points, one at every hundredth cell, reading 2.00, 2.01, ... 5.99, so the load reports
    // many progress steps.
    for (uint32_t k = 0; k < 400; ++k)
        cells.emplace_back(k * 100, Record(2.0f + float(k) / 100));
    const loggertest::LoggerFiles f = MakeLoggerFiles(3, cells);
    const std::string archive =
        ZipWithTool(dir, "big.tdl", {{"ThIndex.DL", f.index}, {"ThData.dl", f.data}}, "kpv5830");

    std::vector<int> seen;
    QString text;
    QTimer watch;
    // A zero-interval timer fires each time the event loop runs; the load pumps events, so the
    // check runs while Open is still inside.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<CProgressDlg*>(t); p && p->isVisible()) {
                seen.push_back(p->Percent());
                text = p->Text();
                // While the progress window shows, the window it belongs to takes no input.
                EXPECT_FALSE(p->parentWidget()->window()->isEnabled());
            }
    });
    watch.start(0);
    const TorvoPPHandle handle = Open(archive);
    watch.stop();
    CRecordViewDlg* w = module.Window(handle);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Logger().PointCount(), 400u);
    ASSERT_FALSE(seen.empty());
    // Progress only grows; equal readings from consecutive ticks are allowed.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(text, QStringLiteral("Extracting Data Logger Records, please wait..."));
    // After the load the progress window is gone and the review window takes input again.
    EXPECT_EQ(w->Progress(), nullptr);
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(ArchiveWindowTest, RefusedArchivesSayWhyAndNoticeOne)
{
    // An archive of correct members but no records gets its own message, unlike the damaged cases.
    const loggertest::LoggerFiles empty = MakeLoggerFiles(1, {});
    const loggertest::LoggerFiles cor = MakeLoggerFiles(1, {{0, Record(1.0f)}});
    // Not a zip at all, the wrong password, and a corrosion archive under the thickness password
    // each end in the same "damaged" message.
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {WriteBytes("points.TDL", std::vector<uint8_t>(4000, 1)), "Stored Data is Partially Damaged!!!"},
        {Mixed("abc1234"), "Stored Data is Partially Damaged!!!"},
        {ZipWithTool(dir, "empty.tdl", {{"ThIndex.DL", empty.index}, {"ThData.dl", empty.data}}, "kpv5830"),
         "The specified Data Logger File contains no records"},
        // A corrosion archive under the thickness password.
        {ZipWithTool(dir, "c.cdl", {{"CorIndex.dl", cor.index}, {"CorData.dl", cor.data}}, "kpv5830"),
         "Stored Data is Partially Damaged!!!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Notices collect across cases, so each case starts from an empty list.
        host.notices.clear();
        const TorvoPPHandle handle = Open(c.path);
        // A refused file still gets a nonzero handle, which is released at the end of the loop.
        ASSERT_NE(handle, 0u);
        EXPECT_EQ(module.Window(handle), nullptr);
        Pump();
        // While the message box is open, the pump runs but the notice waits for the box to be
        // answered.
        EXPECT_TRUE(host.notices.empty()) << "the notice came before the message was answered";
        EXPECT_EQ(TakeMessages(), std::vector<QString>{QString::fromUtf8(c.message)});
        // TakeMessages closes the box and pumps, and only then does the not-loaded notice arrive.
        EXPECT_EQ(host.notices, (std::vector<Notice>{{handle, TORVOPP_NOT_LOADED}}));
        module.ReleasePPWindow(handle);
    }
}

TEST_F(ArchiveWindowTest, PasswordsAreTheOperatingProgramsSettings)
{
    torvo::test::TempDir config;
    // Settings are read from a fresh folder, so the stored password applies only to this test.
    const torvo::test::ScopedEnv home("XDG_CONFIG_HOME", config.Path().string());
    ASSERT_TRUE(torvo::QtSettingsStore::OpenVelora()->SetString(
        LoggerArchive::kSettingsGroup, LoggerArchive::PasswordSettingName(MeasuringFamily::Thickness),
        "abc1234"));
    // The archive zipped with "abc1234" loads all four points, whereas the refused test shows the
    // same archive failing without this setting.
    const TorvoPPHandle handle = Open(Mixed("abc1234"));
    ASSERT_NE(module.Window(handle), nullptr);
    EXPECT_EQ(module.Window(handle)->Logger().PointCount(), 4u);
    module.ReleasePPWindow(handle);
}

TEST_F(ArchiveWindowTest, ExportWritesTheWorkbookAndOpensItOnlyWhenWritten)
{
    const TorvoPPHandle handle = Open(Mixed());
    CRecordViewDlg* w = module.Window(handle);
    ASSERT_NE(w, nullptr);
    std::vector<QString> opened;
    // The opener replaces the real document opening, so the test only records which paths would
    // have been opened.
    w->SetDocumentOpener([&](const QString& path) { opened.push_back(path); });

    // The progress window of the load shows meanwhile, under the command's name.
    std::vector<int> seen;
    QString text;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (CProgressDlg* p = w->Progress(); p && p->isVisible()) {
            seen.push_back(p->Percent());
            text = p->Text();
            // The window stays disabled while the export's progress window shows.
            EXPECT_FALSE(w->isEnabled());
        }
    });
    watch.start(0);
    const QString book = QString::fromStdString(Path("points.xlsx"));
    // ExportToExcel returns true only when the workbook was written.
    ASSERT_TRUE(w->ExportToExcel(book));
    watch.stop();
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(text, QStringLiteral("Export to Microsoft\u00AE Excel"));
    EXPECT_EQ(w->Progress(), nullptr);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(opened, std::vector<QString>{book});
    // Row 1 holds the headers and rows 2 to 5 the four points in list order; C5 is point
    // (199,199).
    const auto cells = loggertest::SheetCells(book.toStdString(), 1);
    EXPECT_EQ(cells.at("A1"), "X");
    EXPECT_EQ(cells.at("C1"), "D");
    EXPECT_EQ(cells.at("B2"), "3");
    EXPECT_EQ(cells.at("C2"), "5.25");
    EXPECT_EQ(cells.at("C3"), "0.25");
    EXPECT_EQ(cells.at("C5"), "12.5");
    EXPECT_TRUE(TakeMessages().empty());

    // A folder that does not exist makes the export return false, opens nothing and shows one
    // message.
    EXPECT_FALSE(w->ExportToExcel(QString::fromStdString(Path("nowhere/points.xlsx"))));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(TakeMessages(), std::vector<QString>{QStringLiteral("The Excel file could not be written.")});
    module.ReleasePPWindow(handle);
}

// The host may release a window from a timer while its load pumps the event loop: the handle is
// gone at once, the window is closed, and it is destroyed only once the load has returned.
TEST_F(ArchiveWindowTest, ReleasedWhileLoadingIsClosedAtOnceAndDestroyedAfterTheLoad)
{
    // A refused open first, so the handle the next open gets is known in advance.
    const TorvoPPHandle refused = Open(WriteBytes("points.TDL", std::vector<uint8_t>(4000, 1)));
    TakeMessages();
    module.ReleasePPWindow(refused);
    const TorvoPPHandle next = refused + 1; // handles are handed out in turn

    // QPointer becomes null once the window is destroyed, which shows when destruction happens.
    QPointer<QWidget> window;
    bool releasedInside = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<CProgressDlg*>(t); p && p->isVisible() && !window) {
                window = p->parentWidget()->window();
                module.ReleasePPWindow(next);
                // Right after the release the handle no longer finds a window and the window is
                // hidden, though it still exists.
                releasedInside = module.Window(next) == nullptr && window && !window->isVisible();
                return; // the list may hold what the release destroyed
            }
    });
    watch.start(0);
    host.notices.clear();
    const TorvoPPHandle handle = Open(Mixed());
    watch.stop();
    ASSERT_EQ(handle, next);
    ASSERT_TRUE(releasedInside);
    EXPECT_EQ(module.Window(handle), nullptr);
    // Two ready signals: one from the refused open and one from this load, even though its window
    // was released during it.
    EXPECT_EQ(ready.sets, 2);
    Pump();
    EXPECT_TRUE(window.isNull());
    // No released window is left waiting to be destroyed once the events have run.
    EXPECT_EQ(module.RetiringCount(), 0u);
    // Released: no notice and no message for it.
    EXPECT_TRUE(host.notices.empty());
    EXPECT_TRUE(TakeMessages().empty());
}

// Released while the export's writer runs: the workbook is still completed (and only then put in
// place), nothing opens, and a module that ends before the window's turn to go takes it along.
TEST_F(ArchiveWindowTest, ReleasedWhileExportingCompletesTheWorkbookAndGoesWithTheModule)
{
    // A module of the test's own, so the test decides when it ends.
    auto own = std::make_unique<PlugInModule>(BinDir());
    ASSERT_EQ(own->InitModule(), 1);
    const std::u16string path = QString::fromStdString(Mixed()).toStdU16String();
    const TorvoPPHostWindow hostWindow = host.Interface();
    // No ready event is passed here.
    const TorvoPPHandle handle = own->ProcessFile(path.c_str(), &hostWindow, u"Host", nullptr);
    QPointer<CRecordViewDlg> w = own->Window(handle);
    ASSERT_NE(w, nullptr);
    std::vector<QString> opened;
    w->SetDocumentOpener([&](const QString& p) { opened.push_back(p); });

    bool releasedInside = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // releasedInside limits the release to the first tick on which the export's progress
        // exists.
        if (w && w->Progress() && !releasedInside) {
            own->ReleasePPWindow(handle);
            releasedInside = own->Window(handle) == nullptr && w && !w->isVisible();
        }
    });
    watch.start(0);
    const QString book = QString::fromStdString(Path("points.xlsx"));
    // The export still reports success after its window was released.
    EXPECT_TRUE(w->ExportToExcel(book));
    watch.stop();
    ASSERT_TRUE(releasedInside);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(loggertest::SheetCells(book.toStdString(), 1).at("C5"), "12.5");

    // Still there until the event loop's turn comes; the module's end frees it first.
    ASSERT_FALSE(w.isNull());
    // The released window is still waiting for the event loop's turn to be destroyed.
    EXPECT_EQ(own->RetiringCount(), 1u);
    // Destroying the module destroys the waiting window with it, before the event loop runs.
    own.reset();
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(ArchiveWindowTest, ReportOfAPointIsNamedAfterThePointAndProposedInDocuments)
{
    const TorvoPPHandle handle = Open(Mixed());
    CRecordViewDlg* w = module.Window(handle);
    ASSERT_NE(w, nullptr);
    // The printer name "##PDF##" sends File/Print to a PDF file chosen through the save dialog.
    module.SetPrinterName(u"##PDF##");
    QString proposed;
    const QString pdf = QString::fromStdString(Path("point.pdf"));
    // The chooser records the name the window proposes and answers with the test's PDF path.
    w->SetSaveFileChooser([&](QWidget*, const QString&, const QString& path, const QString&) {
        proposed = path;
        return pdf;
    });
    w->OnFilePrint();
    EXPECT_TRUE(TakeMessages().empty());
    // The proposed name is the model's name without the "###" prefix and with .pdf in place of
    // .tth.
    EXPECT_TRUE(proposed.endsWith(QStringLiteral("/TDL_X0_Y3.pdf"))) << proposed.toStdString();
    EXPECT_FALSE(proposed.contains(QStringLiteral("###")));
    // Reading the PDF back is done only where pdftotext is installed.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(60000));
        const QString out = QString::fromUtf8(text.readAllStandardOutput());
        // The report names the point as the window does.
        EXPECT_TRUE(out.contains(QStringLiteral("###TDL_X0_Y3.tth"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("D = 5.250 mm"))) << out.toStdString();
    }
    module.ReleasePPWindow(handle);
}

} // namespace
} // namespace pluginui
