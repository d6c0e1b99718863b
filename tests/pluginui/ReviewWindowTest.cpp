// Review windows opened through the plug-in's state as the host opens them: set-up files of every
// family saved against the simulated instrument, damaged files, and the close and release contract.
#include "PlugInFixture.h"

#include "model/SetupRecord.h"
#include "platform/NumberFormat.h"
#include "platform/qt/QtSettingsStore.h"
#include "plugin/CKamselPP.h"
#include "plugin/InstrumentViewPage.h"
#include "plugin/RecordFile.h"
#include "plugin/ui/CInstrumentDlg.h"
#include "screens/ui/AScanPainterWidget.h"
#include "shell/ui/CSmallButton.h"
#include "support/ScopedEnv.h"

#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

#include <unistd.h>

namespace pluginui
{
namespace
{

// Pixels of the trace colour... or of anything but the A-scan's background: what a trace adds to
// an empty display.
int TracePixels(const QImage& shown, const QImage& empty)
{
    // Loops over the shown image's size and adds one per pixel that differs from the empty
    // display; the bool-to-int sum counts pixels, not colour distance.
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            differing += shown.pixel(x, y) != empty.pixel(x, y);
    return differing;
}

// Saves what the widget currently paints under /tmp so a run can be inspected afterwards; the
// result of save is not checked, so it never decides a test.
QString Screenshot(QWidget& w, const QString& name)
{
    const QString path = QStringLiteral("/tmp/torvopp-%1.png").arg(name);
    w.grab().save(path);
    return path;
}

// Runs the same test body once for each FamilyCase given to INSTANTIATE_TEST_SUITE_P below, on top
// of the plug-in fixture.
class RecordFamilies : public PlugInTest, public ::testing::WithParamInterface<FamilyCase>
{
};

// Saves a record through the simulator, opens it as the host would, checks the window's title,
// result line, units and A-scan, then releases it by the host and expects no notice and no
// message.
TEST_P(RecordFamilies, OpenWithTraceResultAndComment)
{
    const FamilyCase& c = GetParam();
    // Open returns 0 when the plug-in takes nothing (see UnrecognisedPathsOpenNothing), so a
    // non-zero handle is the first sign the file was accepted.
    const std::string path = Saved(c.spec, c.name);
    const TorvoPPHandle handle = Open(path);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(ready.sets, 1);
    CRecordViewDlg* window = module.Window(handle);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // The title is "<name>.<extension> ( <comment> ) - Host"; for thickness_r_inch (family 1,
    // second edition) that gives "thickness_r_inch.rth ( Pipe 3 in ) - Host".
    EXPECT_EQ(window->windowTitle(),
              QString::fromStdString(std::string(c.name) + "." + RecordExtension(c.spec)) + " ( " +
                  QString::fromStdU16String(c.spec.comment) + " ) - Host");

    // The result line reads the stored measurement.
    const QString line = window->ResultLine();
    // Family 0 records were saved with MeasValue 2, read as s(A), and offer stepping through
    // values; the other families read a D value and hide both stepping buttons.
    if (c.spec.family == 0) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("s(A) = "))) << line.toStdString();
        EXPECT_TRUE(window->PreviousButton()->isVisible());
    } else {
        EXPECT_TRUE(line.startsWith(QStringLiteral("D = "))) << line.toStdString();
        // Rules out an all-zero reading, so the value shown comes from the acquired frame.
        EXPECT_FALSE(line.startsWith(QStringLiteral("D = 0.0"))) << line.toStdString();
        EXPECT_FALSE(window->PreviousButton()->isVisible());
        EXPECT_FALSE(window->NextButton()->isVisible());
    }
    // The spec's units flag is 1 for imperial; the window's model must use the same system as the
    // record.
    EXPECT_EQ(window->Model()->GetUnits(), UnitSystemFromFlag(c.spec.units));

    // The A-scan shows the stored trace.
    torvo::AScanPainterWidget empty(false);
    empty.Painter().SetDefaultColourScheme();
    empty.RefreshPalette();
    EXPECT_GT(TracePixels(window->Painter()->ShownImage(), empty.ShownImage()), 300);
    Screenshot(*window, QString::fromLatin1(c.name));

    // A release made by the host closes the window without sending a notice back or raising a
    // message.
    module.ReleasePPWindow(handle);
    Pump();
    EXPECT_TRUE(host.notices.empty());
    EXPECT_TRUE(TakeMessages().empty());
}

// Spec fields read {family, units, rFamily, comment}; the name is both the saved file's base name
// and the test-name suffix, so {2, 1, 1, u"Tank wall in"} runs as corrosion_r_inch on a .rcr file.
INSTANTIATE_TEST_SUITE_P(SavedAgainstTheSimulator, RecordFamilies,
                         ::testing::Values(FamilyCase{{0, 0, 0, u"Weld 7"}, "flaw_metric"},
                                           FamilyCase{{0, 1, 0, u"Weld 7"}, "flaw_inch"},
                                           FamilyCase{{0, 0, 1, u"R edition"}, "flaw_r"},
                                           FamilyCase{{1, 0, 0, u"Pipe 3"}, "thickness_metric"},
                                           FamilyCase{{1, 1, 1, u"Pipe 3 in"}, "thickness_r_inch"},
                                           FamilyCase{{2, 0, 0, u"Tank wall"}, "corrosion_metric"},
                                           FamilyCase{{2, 1, 1, u"Tank wall in"}, "corrosion_r_inch"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(PlugInTest, TitleWithoutCommentAndWithTheWholeField)
{
    // An empty comment drops the " ( ... )" part of the title.
    const std::string plain = Saved({0, 0, 0, u""}, "plain");
    const TorvoPPHandle a = Open(plain);
    ASSERT_NE(module.Window(a), nullptr);
    EXPECT_EQ(module.Window(a)->windowTitle(), QStringLiteral("plain.tfd - Host"));

    // 22 bytes without a terminating zero: all 22 shown, nothing after them.
    std::vector<uint8_t> bytes = ReadBytes(Saved({0, 0, 0, u"x"}, "full"));
    ASSERT_EQ(bytes.size(), SetupRecord::kCommentSize);
    // The 22 letters fill the comment field with no terminator, and the appended W lies past the
    // saved bytes; the title must stop at the field's end.
    std::memcpy(bytes.data() + SetupRecord::kCommentOffset, "ABCDEFGHIJKLMNOPQRSTUV", 22);
    bytes.push_back('W');
    const TorvoPPHandle b = Open(WriteBytes("full.tfd", bytes));
    ASSERT_NE(module.Window(b), nullptr);
    EXPECT_EQ(module.Window(b)->windowTitle(), QStringLiteral("full.tfd ( ABCDEFGHIJKLMNOPQRSTUV ) - Host"));
    module.ReleasePPWindow(a);
    module.ReleasePPWindow(b);
}

TEST_F(PlugInTest, PreviousAndNextWalkTheMeasuredValueMask)
{
    const TorvoPPHandle handle = Open(Saved({0, 0, 0, u""}));
    CRecordViewDlg* window = module.Window(handle);
    ASSERT_NE(window, nullptr);
    CKamselPP& model = *window->Model();
    // Bits 0 to 20 of the mask, in ascending order, are the items Next and Previous step through.
    const uint32_t mask = model.Parts().Measurement().GetMeasValueMask();
    std::vector<int> valid;
    for (int i = 0; i <= 20; ++i)
        if (mask & (1u << i))
            valid.push_back(i);
    ASSERT_GT(valid.size(), 5u); // both gates on

    // Reads the current MeasValue item as an integer.
    const auto item = [&] {
        return torvo::RoundToInt32(model.Parts().Params().Param(ParamId::MeasValue)->GetValue());
    };
    // Position of an item in the valid list; an item that is not there gives valid.size() and
    // fails the comparisons below.
    const auto at = [&](int i) { return std::find(valid.begin(), valid.end(), i) - valid.begin(); };
    // The record was saved with item 2.
    ASSERT_EQ(item(), 2);
    // Each Next advances one position and wraps, so after valid.size() clicks the walk is back at
    // item 2; with six valid items and item 2 at position 2, step 4 lands at position 0.
    for (size_t step = 1; step <= valid.size(); ++step) {
        emit window->NextButton()->clicked();
        EXPECT_EQ(at(item()), static_cast<long>((at(2) + step) % valid.size()));
        const QString line = window->ResultLine();
        // Item 0 reads as OFF; every other item's line starts with that item's own text from the
        // parameter.
        if (item() == 0)
            EXPECT_EQ(line, QStringLiteral("Meas Value: OFF"));
        else
            EXPECT_TRUE(line.startsWith(QString::fromStdU16String(
                *model.Parts().Params().Param(ParamId::MeasValue)->GetItemText(item()))))
                << line.toStdString();
    }
    // Two Previous clicks go back two positions; valid.size() is added before subtracting so the
    // unsigned sum cannot wrap below zero: at position 1 of 6, (1 + 6 - 2) % 6 = 5.
    emit window->PreviousButton()->clicked();
    emit window->PreviousButton()->clicked();
    EXPECT_EQ(item(), valid[(at(2) + valid.size() - 2) % valid.size()]);
    module.ReleasePPWindow(handle);
}

TEST_F(PlugInTest, MenusHoldPrintExitAndInstrument)
{
    const TorvoPPHandle handle = Open(Saved({1, 0, 0, u""}));
    CRecordViewDlg* window = module.Window(handle);
    ASSERT_NE(window, nullptr);
    // The bar holds exactly File and View; File holds Print, a separator and Exit, and View starts
    // with Instrument.
    const QList<QAction*> bar = window->MenuBar()->actions();
    ASSERT_EQ(bar.size(), 2);
    EXPECT_EQ(bar[0]->text(), QStringLiteral("File"));
    EXPECT_EQ(bar[1]->text(), QStringLiteral("View"));
    const QList<QAction*> file = bar[0]->menu()->actions();
    ASSERT_EQ(file.size(), 3);
    EXPECT_EQ(file[0]->text(), QStringLiteral("Print"));
    EXPECT_TRUE(file[1]->isSeparator());
    EXPECT_EQ(file[2]->text(), QStringLiteral("Exit"));
    EXPECT_EQ(bar[1]->menu()->actions().value(0)->text(), QStringLiteral("Instrument"));

    // Print without a report destination says so.
    file[0]->trigger();
    EXPECT_EQ(TakeMessages(), std::vector<QString>{QStringLiteral(
                                  "The report was not printed: no printer is chosen for reports.")});

    // Exit sends the CLOSED notice for this handle only once the event loop has run; the host
    // still releases the handle afterwards.
    file[2]->trigger();
    Pump();
    EXPECT_EQ(host.notices, (std::vector<Notice>{{handle, TORVOPP_CLOSED}}));
    module.ReleasePPWindow(handle);
}

TEST_F(PlugInTest, InstrumentViewShowsTheRecordsSettings)
{
    const TorvoPPHandle handle = Open(Saved({0, 0, 0, u""}));
    CRecordViewDlg* window = module.Window(handle);
    ASSERT_NE(window, nullptr);
    // The settings view is created as a child of the record window, so findChild reaches it.
    window->OnViewInstrument();
    auto* view = window->findChild<CInstrumentDlg*>();
    ASSERT_NE(view, nullptr);
    // Window-modal: the view blocks its record window, not the whole application.
    EXPECT_EQ(view->windowModality(), Qt::WindowModal);
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Velora Torvo Setup Data"));
    // Always 50 pixels of client below the page's top margin: the page, then the OK band.
    EXPECT_EQ(view->height(), view->Page().height() + 50);
    EXPECT_GE(view->Page().width(), CInstrumentDlg::kPageWidth);

    // Builds the same page from the record independently of the dialog; the texts match the set-up
    // saved by SaveSimRecord (gain 20, velocity 5920, range 30, gate A from 6 mm, gate B at 15 %
    // over 4 mm).
    InstrumentViewRecord record;
    window->Model()->FillInstrumentView(record);
    const InstrumentViewPage page = BuildInstrumentViewPage(record, false, module.Services().texts);
    const auto& basics = page[0].first;
    EXPECT_EQ(basics.left[0], u"Gain = 20 dB");
    EXPECT_EQ(basics.left[2], u"US Velocity = 5920 m/s");
    EXPECT_EQ(basics.right[0], u"Range = 30 mm");
    EXPECT_EQ(page[1].first.left[0], u"A Switch = ON");
    EXPECT_EQ(page[1].first.right[0], u"A Start = 6.0 mm");
    EXPECT_EQ(page[2].first.left[1], u"B Threshold = 15 %");
    EXPECT_EQ(page[2].first.right[1], u"B Width = 4.0 mm");
    Screenshot(*view, QStringLiteral("instrument"));
    // After OK and a pump, findChild finding nothing shows the dialog was deleted, not merely
    // hidden.
    emit view->OkButton()->clicked();
    Pump();
    EXPECT_EQ(window->findChild<CInstrumentDlg*>(), nullptr);
    module.ReleasePPWindow(handle);
}

// A named change applied to a copy of a good thickness record.
struct DamagedCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
};

TEST_F(PlugInTest, DamagedFilesAreRefusedWithTheMessageAndNoticeOne)
{
    // A thickness record saved against the simulator; each case below damages its own copy.
    const std::vector<uint8_t> good = ReadBytes(Saved({1, 0, 0, u""}));
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Cases cut the file to 1000 bytes or to one under kAScanSize, grow it past
    // RecordFile::kMaxSize, or write a 4-byte float at offset 72 (12 + 15 * 4) or 132 (12 + 15 *
    // 8).
    const DamagedCase cases[] = {
        {"short", [](auto& b) { b.resize(1000); }},
        {"one byte short", [](auto& b) { b.resize(SetupRecord::kAScanSize - 1); }},
        {"oversize", [](auto& b) { b.resize(RecordFile::kMaxSize + 1); }},
        {"NaN gain", [&](auto& b) { std::memcpy(b.data() + 12 + 15 * 4, &nan, 4); }},
        {"infinite range", [&](auto& b) { std::memcpy(b.data() + 12 + 15 * 8, &inf, 4); }},
        // Identifying fields no record of its kind holds: a unit flag beyond 0 and 1, a result
        // word that thickness records never fill.
        {"unit flag 7", [](auto& b) { b[SetupRecord::kUnitsOffset] = 7; }},
        {"unused result word",
         [](auto& b) { std::fill_n(b.begin() + SetupRecord::kResultsOffset, 4, 0x11); }},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        // Notices and the ready count are reset so each case is checked on its own.
        host.notices.clear();
        ready.sets = 0;
        // A damaged file still gets a handle and counts as ready, but no window is made for it.
        const TorvoPPHandle handle = Open(WriteBytes("damaged.tth", bytes));
        ASSERT_NE(handle, 0u);
        EXPECT_EQ(ready.sets, 1);
        EXPECT_EQ(module.Window(handle), nullptr);
        EXPECT_TRUE(host.notices.empty()); // queued, not inside ProcessFile
        Pump();
        // After pumping, notices stay empty until TakeMessages collects the message; only then is
        // NOT_LOADED expected, so the host hears of the failure after the message is answered.
        EXPECT_TRUE(host.notices.empty()) << "the notice came before the message was answered";
        EXPECT_EQ(TakeMessages(),
                  std::vector<QString>{QStringLiteral("Stored Data is Partially Damaged!!!")});
        EXPECT_EQ(host.notices, (std::vector<Notice>{{handle, TORVOPP_NOT_LOADED}}));
        module.ReleasePPWindow(handle);
    }

    // A file that cannot be read is named, with the reason where there is one.
    std::filesystem::create_directories(Path("folder.tfd"));
    // %1 is filled with the path; missing files add a reason line, while the directory gets none.
    std::vector<std::pair<std::string, QString>> unreadable = {
        {Path("missing.tcr"), "The file cannot be read:\n%1\nIt is no longer there."},
        {Path("folder.tfd"), "The file cannot be read:\n%1"},
        {Path("gone.tdl"), "The file cannot be read:\n%1\nIt is no longer there."},
    };
    // The permission case only runs when not root.
    if (geteuid() != 0) { // root reads every file
        WriteBytes("locked.tth", good);
        std::filesystem::permissions(Path("locked.tth"), std::filesystem::perms::none);
        unreadable.emplace_back(Path("locked.tth"),
                                "The file cannot be read:\n%1\nYou have no permission to read it.");
    }
    // Notices are not cleared in this loop, so only the latest one is checked against this handle.
    for (const auto& [path, text] : unreadable) {
        const TorvoPPHandle handle = Open(path);
        Pump();
        EXPECT_EQ(TakeMessages(), std::vector<QString>{text.arg(QString::fromStdString(path))});
        EXPECT_EQ(host.notices.back(), (Notice{handle, TORVOPP_NOT_LOADED}));
        module.ReleasePPWindow(handle);
    }
}

TEST_F(PlugInTest, UnrecognisedPathsOpenNothing)
{
    // An unknown extension, a trailing .bak, no extension and an empty path all return 0; the
    // empty name passes an empty string instead of the test folder's path.
    for (const char* name : {"notes.txt", "record.tfd.bak", "noextension", ""}) {
        EXPECT_EQ(Open(name[0] ? Path(name) : std::string()), 0u) << name;
    }
    // Nothing is counted as ready and no window exists when every path is refused.
    EXPECT_EQ(ready.sets, 0);
    EXPECT_EQ(module.WindowCount(), 0u);
}

TEST_F(PlugInTest, TwoWindowsCloseAndReleaseIndependently)
{
    const TorvoPPHandle first = Open(Saved({0, 0, 0, u"first"}, "first"));
    const TorvoPPHandle second = Open(Saved({2, 0, 0, u"second"}, "second"));
    ASSERT_NE(first, second);
    ASSERT_NE(module.Window(first), nullptr);
    ASSERT_NE(module.Window(second), nullptr);

    // The operator closes the first: exactly one notice, later, from the event loop.
    module.Window(first)->close();
    EXPECT_TRUE(host.notices.empty());
    EXPECT_EQ(module.Window(first), nullptr);
    Pump();
    ASSERT_NE(module.Window(second), nullptr);
    EXPECT_TRUE(module.Window(second)->isVisible());
    EXPECT_EQ(host.notices, (std::vector<Notice>{{first, TORVOPP_CLOSED}}));
    module.ReleasePPWindow(first);

    // The host closes the second itself: it goes without a notice.
    QPointer<CRecordViewDlg> window = module.Window(second);
    module.ReleasePPWindow(second);
    EXPECT_TRUE(window.isNull());
    Pump();
    // Still only the first window's notice.
    EXPECT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(module.WindowCount(), 0u);

    // Handles are never reused.
    const TorvoPPHandle third = Open(Path("first.tfd"));
    EXPECT_GT(third, second);
    module.ReleasePPWindow(third);
}

TEST_F(PlugInTest, NoticeOfAReleasedWindowIsDropped)
{
    const TorvoPPHandle handle = Open(Saved({0, 0, 0, u""}));
    ASSERT_NE(module.Window(handle), nullptr);
    // Close queues a notice, but the release before the event loop runs means it is never
    // delivered.
    module.Window(handle)->close();
    module.ReleasePPWindow(handle);
    module.ReleasePPWindow(handle); // a second release finds nothing
    Pump();
    EXPECT_TRUE(host.notices.empty());
}

// The module keeps its own copy of the name: changing the caller's buffer afterwards leaves it as
// it was, and nullptr clears it to empty.
TEST_F(PlugInTest, PrinterNameIsKeptAsACopy)
{
    std::u16string name = u"Office laser";
    module.SetPrinterName(name.c_str());
    name[0] = u'X';
    EXPECT_EQ(module.PrinterName(), u"Office laser");
    module.SetPrinterName(nullptr);
    EXPECT_EQ(module.PrinterName(), u"");
}

} // namespace
} // namespace pluginui

namespace pluginui
{
namespace
{

TEST(PlugInLanguage, TheOperatorsSavedLanguageIsUsed)
{
    controls_test::EnsureApp();
    torvo::test::TempDir config;
    // The settings live under a temporary XDG_CONFIG_HOME, so the user's own configuration is
    // untouched.
    const torvo::test::ScopedEnv home("XDG_CONFIG_HOME", config.Path().string());
    ASSERT_TRUE(torvo::QtSettingsStore::OpenVelora()->SetString("", "LangName", "Deutsch"));

    // The language is read at InitModule, which returns 1 when its language file was found.
    PlugInModule module(BinDir());
    ASSERT_EQ(module.InitModule(), 1);
    EXPECT_EQ(std::u16string(module.Types().Description(2)), u"Velora Torvo Korrosionsdateien");
    EXPECT_EQ(module.Services().Text(185), QStringLiteral("Datei"));

    // A language the file does not have: the first one.
    ASSERT_TRUE(torvo::QtSettingsStore::OpenVelora()->SetString("", "LangName", "Klingon"));
    // InitModule can be run again on the same module and picks up the changed setting.
    ASSERT_EQ(module.InitModule(), 1);
    EXPECT_EQ(std::u16string(module.Types().Description(2)), u"Velora Torvo Corrosion files");
}

// The settings view of records of every family shows each of its texts whole in every language.
TEST(InstrumentView, EveryTextIsShownWholeInEveryLanguage)
{
    controls_test::EnsureApp();
    torvo::test::TempDir config, records;
    const torvo::test::ScopedEnv home("XDG_CONFIG_HOME", config.Path().string());
    // Flaw, thickness and corrosion records in the first edition, then an imperial flaw record in
    // the second edition: r0.tfd, r1.tth, r2.tcr and r3.rfd.
    const SimRecordSpec specs[] = {{0, 0, 0, u""}, {1, 0, 0, u""}, {2, 0, 0, u""}, {0, 1, 1, u""}};
    std::vector<std::string> paths;
    for (const SimRecordSpec& spec : specs) {
        // paths.size() is read before the push, so it numbers the files from 0.
        paths.push_back(
            (records.Path() / ("r" + std::to_string(paths.size()) + "." + RecordExtension(spec))).string());
        ASSERT_TRUE(SaveSimRecord(spec, records.Path(), paths.back()));
    }
    // A fresh module is built for each language after the setting is written.
    for (const char* language : {"English", "Deutsch"}) {
        ASSERT_TRUE(torvo::QtSettingsStore::OpenVelora()->SetString("", "LangName", language));
        PlugInModule module(BinDir());
        ASSERT_EQ(module.InitModule(), 1);
        for (const std::string& path : paths) {
            const std::u16string wide = QString::fromStdString(path).toStdU16String();
            const TorvoPPHandle handle = module.ProcessFile(wide.c_str(), nullptr, u"Host", nullptr);
            CRecordViewDlg* window = module.Window(handle);
            ASSERT_NE(window, nullptr) << path;
            window->OnViewInstrument();
            auto* view = window->findChild<CInstrumentDlg*>();
            ASSERT_NE(view, nullptr);
            // Each text the view reports as cut becomes a separate failure naming the language and
            // the file.
            for (const QString& cut : view->CutTexts())
                ADD_FAILURE() << language << ", " << path << ": " << cut.toStdString();
            // The view's client is 10 pixels wider than its page.
            EXPECT_EQ(view->width(), view->Page().width() + 10);
            // path is a reference into paths, so its distance from data() is the file's index.
            Screenshot(*view, QStringLiteral("instrument-") + QLatin1String(language) +
                                  QString::number(&path - paths.data()));
            module.ReleasePPWindow(handle);
        }
    }
}

TEST(PlugInLanguage, MissingLanguageFileLeavesExtensionsOnly)
{
    controls_test::EnsureApp();
    torvo::test::TempDir empty;
    // A folder with no language file makes InitModule return 0; the 8 file types remain, without
    // descriptions, and ProcessFile takes nothing, not even a .tfd path.
    PlugInModule module(empty.Path().string());
    EXPECT_EQ(module.InitModule(), 0);
    EXPECT_EQ(module.Types().Count(), 8);
    EXPECT_EQ(module.Types().Description(0), nullptr);
    EXPECT_EQ(module.ProcessFile(u"/tmp/a.tfd", nullptr, u"", nullptr), 0u);
}

} // namespace
} // namespace pluginui
