// The data-logger page against the simulated instrument: layout changes format the loggers, and
// the exports write archives that open with the kind's password.
#include "ui/DataLoggerPageFixture.h"

#include "link/CDLCellAccess.h"
#include "link/DataLoggerLayout.h"
#include "link/LoggerArchive.h"
#include "link/MultiFileChange.h"
#include "platform/ISettingsStore.h"
#include "shell/PageMode.h"
#include "shell/TransferMessages.h"
#include "shell/ui/CSimpleRadio.h"
#include "shell/ui/ShowMessage.h"
#include "support/Shell.h"
#include "torvo/ui/pages/CDLDialog.h"
#include "torvo/ui/pages/CProgressChild.h"

#include <QProgressBar>

namespace
{

// Page double that records each text the page would show instead of showing it, hands a preset
// path to the archive chooser, and calls a hook when a transfer starts.
class TestDLDialog : public CDLDialog
{
  public:
    using CDLDialog::CDLDialog;
    // Ids passed to ShowText, in order; the tests compare the whole list, so any extra text fails
    // them.
    std::vector<int> texts;
    // Returned by ChooseArchivePath for any family; left empty, it makes an export act as
    // cancelled.
    QString chosen;
    std::function<void()> onStarted;
    // Answers every text with 1 at once, so the page carries on without an operator.
    int ShowText(int n, unsigned) override
    {
        texts.push_back(n);
        return 1;
    }
    QString ChooseArchivePath(MeasuringFamily) override { return chosen; }
    // Runs the hook only when one is set, so pages that are not watched start transfers without
    // it.
    void OnTransferStarted() override
    {
        if (onStarted)
            onStarted();
    }
};

using torvo::test::Shell;

// Turns bytes into a std::string so they compare directly with what unzip writes to standard
// output.
std::string AsString(const std::vector<uint8_t>& v)
{
    return std::string(v.begin(), v.end());
}

class DataLoggerPageTest : public LoggerPageTest
{
  protected:
    // Writes the layout bytes the page reads from Init.ini: thickness at offset 18 and corrosion
    // at 19. The file must already be at least 20 bytes long.
    void SetLayouts(uint8_t thickness, uint8_t corrosion)
    {
        std::vector<uint8_t> init = File("Init.ini");
        init[18] = thickness;
        init[19] = corrosion;
        Put("Init.ini", init);
    }
    // Formats one logger straight through the instrument, outside the page, so the test starts
    // from a known layout; a return other than 1 fails the test and ends only this helper.
    void Format(MeasuringFamily logger, int layout)
    {
        RecordingWindow w;
        ASSERT_EQ(Instrument()->Loggers().FormatDataLogger(logger, layout, torvo::PostTransferMessages(&w)),
                  1);
    }
    // Watches the page while a transfer runs: main window state, controls, progress bar.
    struct Watch {
        bool started = false;
        bool mainDisabled = false;
        bool controlsHidden = false;
        QString caption;
        std::vector<int> bar;
    };
    // Installs the start hook. When a transfer begins, it records the main window's state, the
    // controls' state and the progress caption, then connects to the progress bar so every later
    // value lands in watch.bar. Page and watch are captured by reference, so both must outlive the
    // transfer.
    void Observe(TestDLDialog& page, Watch& watch)
    {
        page.onStarted = [&] {
            watch.started = true;
            // Stored negated, so true means the main window was disabled while the transfer ran.
            watch.mainDisabled = !main.isEnabled();
            watch.controlsHidden = !page.ControlsShown();
            watch.caption = page.Progress()->Caption();
            auto* bar = page.Progress()->findChild<QProgressBar*>();
            QObject::connect(bar, &QProgressBar::valueChanged, [&watch](int v) { watch.bar.push_back(v); });
        };
    }
};

// The layouts in Init.ini match the formatted loggers, so Apply has nothing to change: the page
// only leaves, with DataLoggerBack.
TEST_F(DataLoggerPageTest, ApplyWithoutAChangeLeavesAndFormatsNothing)
{
    SetLayouts(2, 3);
    Format(MeasuringFamily::Thickness, 2);
    Format(MeasuringFamily::Corrosion, 3);
    // Drops the traffic of the preparatory formats so that CountSub sees only the page's own.
    log.clear();
    TestDLDialog page(Context(PageDataLogger), &main);
    // The page shows a zero-based index: Init.ini byte 2 reads as 1 and byte 3 as 2.
    EXPECT_EQ(page.StoredThickness(), 1);
    EXPECT_EQ(page.StoredCorrosion(), 2);
    page.OnApplyTypes();
    ASSERT_TRUE(WaitForLeave());
    ASSERT_EQ(main.switches.size(), 1u);
    EXPECT_EQ(main.switches[0].wParam, uintptr_t(PageExit::DataLoggerBack));
    EXPECT_EQ(CountSub(0xA2), 0u); // no file created
    EXPECT_EQ(Instrument()->IsSessionOpen(), 0);
    EXPECT_TRUE(page.texts.empty());
}

TEST_F(DataLoggerPageTest, ChangingOnlyTheCorrosionLayoutFormatsOnlyThatLogger)
{
    SetLayouts(1, 1);
    Format(MeasuringFamily::Thickness, 1);
    Format(MeasuringFamily::Corrosion, 1);
    // Kept to show that a corrosion-only change leaves the thickness index byte-for-byte
    // untouched.
    const std::vector<uint8_t> thickness = File("ThIndex.DL");
    TestDLDialog page(Context(PageDataLogger), &main);
    Watch watch;
    Observe(page, watch);
    // Index 2 is layout 3, which appears below as Init.ini byte 19 and as the first byte of
    // CorIndex.dl.
    page.SelectCorrosion(2);
    // Cleared after the selection so that only Apply's traffic is counted.
    log.clear();
    page.OnApplyTypes();
    ASSERT_TRUE(WaitForLeave());
    EXPECT_EQ(main.switches.size(), 1u);
    EXPECT_EQ(File("Init.ini")[18], 1);
    EXPECT_EQ(File("Init.ini")[19], 3);
    EXPECT_EQ(File("CorIndex.dl").size(), size_t(DataLogger::IndexFileSize(3)));
    EXPECT_EQ(File("CorIndex.dl")[0], 3);
    EXPECT_EQ(File("ThIndex.DL"), thickness);
    EXPECT_EQ(CountNamed(0xA2, "ThIndex.DL"), 0u);
    EXPECT_TRUE(watch.started && watch.mainDisabled && watch.controlsHidden);
    EXPECT_EQ(watch.caption, LoadedText(167, "Preparing Data Logger File. Please wait..."));
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(page.texts.empty());
    EXPECT_EQ(Instrument()->IsSessionOpen(), 0);
}

TEST_F(DataLoggerPageTest, ChangingBothFormatsThicknessThenCorrosionAndLeavesOnce)
{
    SetLayouts(1, 1);
    TestDLDialog page(Context(PageDataLogger), &main);
    Watch watch;
    Observe(page, watch);
    // From layout 1, index 1 picks layout 2 for both loggers; each data file then holds {2, 0}.
    page.SelectThickness(1);
    page.SelectCorrosion(1);
    page.OnApplyTypes();
    ASSERT_TRUE(WaitForLeave());
    controls_test::WaitUntil([] { return false; }, 50); // no second leave follows
    EXPECT_EQ(main.switches.size(), 1u);
    EXPECT_EQ(File("ThIndex.DL")[0], 2);
    EXPECT_EQ(File("CorIndex.dl")[0], 2);
    EXPECT_EQ(File("ThData.dl"), (std::vector<uint8_t>{2, 0}));
    EXPECT_EQ(File("CorData.dl"), (std::vector<uint8_t>{2, 0}));
    // Thickness first, then corrosion.
    size_t thicknessCreate = 0, corrosionCreate = 0;
    // Notes the first log line that starts with each prefix, stored as i + 1 so that 0 still means
    // not found.
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].rfind("a0 0e a2 54", 0) == 0 && !thicknessCreate)
            thicknessCreate = i + 1;
        if (log[i].rfind("a0 0f a2 43", 0) == 0 && !corrosionCreate)
            corrosionCreate = i + 1;
    }
    EXPECT_TRUE(thicknessCreate && corrosionCreate && thicknessCreate < corrosionCreate);
    // The bar runs to 100, back to 0, and to 100 again.
    const auto zero = std::find(watch.bar.begin(), watch.bar.end(), 0);
    // The first 0 marks where the second format restarted the bar; the value just before it shows
    // the first format reached 100.
    ASSERT_NE(zero, watch.bar.end());
    EXPECT_EQ(*(zero - 1), 100);
    EXPECT_EQ(watch.bar.back(), 100);
    EXPECT_TRUE(page.texts.empty());
}

// A layout in Init.ini whose logger cannot store is told when the page opens, and Save without a
// change formats that logger (and only that one) with the layout shown.
TEST_F(DataLoggerPageTest, ALoggerMissingOrDamagedOnTheInstrumentIsToldAndSaveFormatsIt)
{
    // Each case spoils one part of a freshly started instrument. It gives the texts expected when
    // the page opens and the index file Save must format, or nullptr when none.
    const struct {
        const char* what;
        std::function<void()> spoil;
        std::vector<int> texts;
        const char* formatted; // index file formatted by Save, or none
    } cases[] = {
        {"sound", [] {}, {}, nullptr},
        {"thickness index missing", [&] { sim->Files().Remove("ThIndex.DL"); }, {279}, "ThIndex.DL"},
        {"corrosion data missing", [&] { sim->Files().Remove("CorData.dl"); }, {280}, "CorIndex.dl"},
        {"thickness index of another layout",
         [&] { Format(MeasuringFamily::Thickness, 2); },
         {279},
         "ThIndex.DL"},
        {"corrosion index cut short",
         [&] { Put("CorIndex.dl", std::vector<uint8_t>(100, 1)); },
         {280},
         "CorIndex.dl"},
        {"corrosion data of another layout",
         [&] {
             // A data file whose first byte names layout 3, while Init.ini and the index name
             // layout 1.
             Put("CorData.dl", {3, 0});
         },
         {280},
         "CorIndex.dl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start(); // a new instrument: Init.ini names layout 1 for both loggers, formatted so
        c.spoil();
        // Clears the previous case's leaves so that WaitForLeave and the checks see only this one.
        main.switches.clear();
        TestDLDialog page(Context(PageDataLogger), &main);
        // Waits up to 5 s for an expected text but only 50 ms when none is expected, since a wait
        // for nothing always runs to its timeout.
        controls_test::WaitUntil([&] { return !page.texts.empty(); }, c.texts.empty() ? 50 : 5000);
        EXPECT_EQ(page.texts, c.texts);
        // The layout of Init.ini stays chosen.
        EXPECT_TRUE(page.findChildren<CSimpleRadio*>()[0]->GetCheck());
        // Radio 4, like radio 0 above, is expected checked for layout 1 of its logger.
        EXPECT_TRUE(page.findChildren<CSimpleRadio*>()[4]->GetCheck());
        page.texts.clear();
        log.clear();
        page.OnApplyTypes();
        ASSERT_TRUE(WaitForLeave());
        // Expects exactly one file creation for the index of the spoiled logger and none for the
        // other; the sound case creates neither.
        EXPECT_EQ(CountNamed(0xA2, "ThIndex.DL"),
                  c.formatted && std::string(c.formatted) == "ThIndex.DL" ? 1u : 0u);
        EXPECT_EQ(CountNamed(0xA2, "CorIndex.dl"),
                  c.formatted && std::string(c.formatted) == "CorIndex.dl" ? 1u : 0u);
        // Both loggers now empty ones of layout 1.
        std::vector<uint8_t> emptyIndex(size_t(DataLogger::IndexFileSize(1)), 0);
        // An empty layout-1 index is IndexFileSize(1) bytes, all zero except the first, which
        // holds the layout.
        emptyIndex[0] = 1;
        EXPECT_TRUE(File("ThIndex.DL") == emptyIndex);
        EXPECT_TRUE(File("CorIndex.dl") == emptyIndex);
        EXPECT_EQ(File("ThData.dl"), (std::vector<uint8_t>{1, 0}));
        EXPECT_EQ(File("CorData.dl"), (std::vector<uint8_t>{1, 0}));
        EXPECT_EQ(File("Init.ini")[18], 1);
        EXPECT_EQ(File("Init.ini")[19], 1);
        EXPECT_TRUE(page.texts.empty());
    }
}

TEST_F(DataLoggerPageTest, UnreadableInitIniFormatsNothing)
{
    // Both contents are too short to hold the layout bytes at 18 and 19: an empty file and one of
    // 12 bytes.
    for (const std::vector<uint8_t>& init : {std::vector<uint8_t>{}, std::vector<uint8_t>(12, 1)}) {
        Put("Init.ini", init);
        TestDLDialog page(Context(PageDataLogger), &main);
        // -1 marks that the page could not read a stored layout.
        EXPECT_EQ(page.StoredThickness(), -1);
        page.SelectThickness(3);
        log.clear();
        page.OnApplyTypes();
        // Apply shows one text and stops: it creates no file, sends neither counted request and
        // leaves Init.ini as it was.
        EXPECT_EQ(page.texts, std::vector<int>{260});
        EXPECT_EQ(CountSub(0xA2), 0u);
        EXPECT_EQ(CountSub(0xA7), 0u);
        EXPECT_EQ(File("Init.ini"), init);
        // Gives any late leave 20 ms to arrive before checking that none came.
        controls_test::WaitUntil([] { return false; }, 20);
        EXPECT_TRUE(main.switches.empty());
        EXPECT_TRUE(page.ControlsShown());
        EXPECT_EQ(page.Progress(), nullptr);
    }
}

// A format that fails in the middle of a layout change: the change was decided when it began, so
// it is completed (the link tries once more) and Init.ini names what the loggers are.
TEST_F(DataLoggerPageTest, AFormatCutOffIsCompletedByTheChange)
{
    const struct {
        const char* name;
        uint32_t chunk; // the chunk after a file open that fails
        int thickness, corrosion;
    } cases[] = {{"thickness", 50, 1, 1}, {"corrosion", 1000, 0, 1}};
    // Each case must end with Init.ini[18] at thickness + 1 and [19] at corrosion + 1; the
    // corrosion case picks 0 and 1, which gives layouts 1 and 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        // Thickness is stored and formatted as layout 2, while Start left corrosion at layout 1.
        SetLayouts(2, 1);
        Format(MeasuringFamily::Thickness, 2);
        // Makes c.chunk fail partway through a format that Apply starts.
        sim->AddFault(DataLoggerSim::Fault(torvo::sim::SimFaultKind::FailChunk, 0xA0, -1, c.chunk));
        TestDLDialog page(Context(PageDataLogger), &main);
        page.SelectThickness(c.thickness);
        page.SelectCorrosion(c.corrosion);
        page.OnApplyTypes();
        ASSERT_TRUE(WaitForLeave());
        main.switches.clear();
        // A single hit shows the fault fired once and the retried transfer went through.
        EXPECT_EQ(sim->Settings().faults.at(0).hits, 1u);
        EXPECT_TRUE(page.texts.empty());
        EXPECT_EQ(File("Init.ini")[18], c.thickness + 1);
        EXPECT_EQ(File("Init.ini")[19], c.corrosion + 1);
        EXPECT_EQ(File("ThIndex.DL")[0], c.thickness + 1);
        EXPECT_EQ(File("CorIndex.dl")[0], c.corrosion + 1);
        // An empty plan file shows the change was carried to its end.
        EXPECT_TRUE(File(MultiFileChange::kPlanFile).empty());
        EXPECT_TRUE(main.isEnabled());
    }
}

TEST_F(DataLoggerPageTest, ExportWritesAnArchiveThatOpensWithTheSettingsPassword)
{
    // Sets the password the export reads from settings for the corrosion kind; unzip below must
    // open the archive with it.
    ASSERT_TRUE(settings.SetString(LoggerArchive::kSettingsGroup,
                                   LoggerArchive::PasswordSettingName(MeasuringFamily::Corrosion),
                                   "qwe9876"));
    Format(MeasuringFamily::Corrosion, 1);
    CDLCellAccess cells(&Instrument()->Files());
    cells.Open(MeasuringFamily::Corrosion);
    // A 1556-byte record filled with i * 7 cut to a byte, so every byte is known; for example, i =
    // 37 gives 259, stored as 3.
    std::vector<uint8_t> record(1556);
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = uint8_t(i * 7);
    // Written through cell access before the page opens, so the exported data file holds a record.
    ASSERT_EQ(cells.WriteRecord(record.data(), 1556), 1);

    TestDLDialog page(Context(PageDataLogger), &main);
    Watch watch;
    Observe(page, watch);
    std::filesystem::create_directories(dir / "out");
    const std::string archive = (dir / "out" / "CDL_0001.cdl").string();
    // The chooser returns this path, so no dialog is shown.
    page.chosen = QString::fromStdString(archive);
    page.OnExportCorrosion();
    // Exactly one text, shown when the export ends.
    EXPECT_EQ(page.texts, std::vector<int>{172});
    EXPECT_TRUE(watch.started && watch.mainDisabled && watch.controlsHidden);
    EXPECT_EQ(watch.caption, LoadedText(174, "Transferring data, please wait..."));
    // Once the export returns, the progress child is gone and the controls are back.
    EXPECT_EQ(page.Progress(), nullptr);
    EXPECT_TRUE(page.ControlsShown());
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(main.switches.empty());
    // No scratch copy of the logger files may remain after the archive is written.
    EXPECT_FALSE(ScratchLeft());

    int status = 0;
    // unzip -Z1 lists only the member names, one per line, so this also fixes their order: index,
    // then data.
    EXPECT_EQ(Shell("unzip -Z1 '" + archive + "'", &status), "CorIndex.dl\nCorData.dl\n");
    // -P gives the password and -p writes the member to standard output, which is compared byte
    // for byte with the instrument's file.
    EXPECT_EQ(Shell("unzip -P qwe9876 -p '" + archive + "' CorIndex.dl", &status),
              AsString(File("CorIndex.dl")));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Shell("unzip -P qwe9876 -p '" + archive + "' CorData.dl", &status),
              AsString(File("CorData.dl")));
    EXPECT_EQ(status, 0);
    // A different password must make unzip end with a nonzero status.
    Shell("unzip -P mrx4972 -p '" + archive + "' CorData.dl", &status);
    EXPECT_NE(status, 0);
}

// Each case breaks the thickness export in another way, yet each must show the same single text
// and leave no archive or scratch file.
TEST_F(DataLoggerPageTest, ExportFailuresEndInTransferFailedAndLeaveNothing)
{
    std::filesystem::create_directories(dir / "out");
    struct Case {
        const char* what;
        bool formatted;
        std::optional<torvo::sim::SimFault> fault;
        std::filesystem::path target;
    };
    // The third target lies in a folder that is never created, so only the final copy fails.
    const Case cases[] = {
        {"absent logger", false, std::nullopt, dir / "out" / "a.tdl"},
        {"failing chunk", true, DataLoggerSim::Fault(torvo::sim::SimFaultKind::FailChunk, 0xA0, -1, 30),
         dir / "out" / "b.tdl"},
        {"failing copy", true, std::nullopt, dir / "gone" / "c.tdl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        if (c.formatted) {
            Format(MeasuringFamily::Thickness, 1);
        } else {
            // With both files removed, the thickness logger is absent.
            sim->Files().Remove("ThIndex.DL");
            sim->Files().Remove("ThData.dl");
        }
        if (c.fault)
            sim->AddFault(*c.fault);
        TestDLDialog page(Context(PageDataLogger), &main);
        // A missing logger is told as the page opens.
        controls_test::WaitUntil([&] { return !page.texts.empty(); }, c.formatted ? 0 : 5000);
        // A formatted logger shows no text when the page opens; the absent one shows one.
        EXPECT_EQ(page.texts, c.formatted ? std::vector<int>{} : std::vector<int>{279});
        page.texts.clear();
        page.chosen = QString::fromStdString(c.target.string());
        page.OnExportThickness();
        EXPECT_EQ(page.texts, std::vector<int>{173});
        EXPECT_FALSE(std::filesystem::exists(c.target));
        EXPECT_FALSE(ScratchLeft());
        EXPECT_TRUE(main.isEnabled());
        EXPECT_TRUE(page.ControlsShown());
    }
    // No case left any file, partial or whole, in the output folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
}

TEST_F(DataLoggerPageTest, CancelledExportDoesNothing)
{
    Format(MeasuringFamily::Thickness, 1);
    TestDLDialog page(Context(PageDataLogger), &main);
    log.clear();
    page.OnExportThickness(); // the dialog answers with no path
    EXPECT_TRUE(page.texts.empty());
    // No link traffic at all: a cancelled export never reaches the instrument.
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(ScratchLeft());
    EXPECT_TRUE(page.ControlsShown());
}

} // namespace
