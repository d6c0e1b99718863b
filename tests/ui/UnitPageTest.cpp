// The measurement-unit page against the simulated instrument.
#include "ui/DataLoggerPageFixture.h"

#include "link/DataLoggerLayout.h"
#include "link/MultiFileChange.h"
#include "shell/PageMode.h"
#include "shell/TransferMessages.h"
#include "shell/ui/CCommentDlg.h"
#include "shell/ui/CSimpleRadio.h"
#include "shell/ui/UnstoredNotice.h"
#include "torvo/ui/pages/CNewMUDlg.h"
#include "torvo/ui/pages/CProgressChild.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

namespace
{

// Page under test: it records every text it is asked to show, and it notes what the screen looked
// like at the moment a transfer began.
class TestUnitPage : public CNewMUDlg
{
  public:
    using CNewMUDlg::CNewMUDlg;
    std::vector<int> texts;
    bool progressShown = false;
    bool mainDisabled = false;
    bool realBoxes = false; // the boxes shown as the program shows them
    // Unless realBoxes is set, no box is shown and 1 is returned, so a test never blocks on a
    // modal dialog; every id is still recorded.
    int ShowText(int n, unsigned type) override
    {
        texts.push_back(n);
        return realBoxes ? CNewMUDlg::ShowText(n, type) : 1;
    }
    // The state is captured here because it is restored once the transfer ends: a progress child
    // with the page's controls hidden, and the main window disabled.
    void OnTransferStarted() override
    {
        progressShown = Progress() != nullptr && !ControlsShown();
        mainDisabled = !Context().mainWindow->isEnabled();
    }
};

class UnitPageTest : public LoggerPageTest
{
  protected:
    // Each unit file gets three bytes of content, just enough for UnitFilesLeft to count it.
    void PutUnitFiles()
    {
        for (const char* name : MultiFileChange::kUnitFiles)
            Put(name, {1, 2, 3});
    }
    size_t UnitFilesLeft()
    {
        size_t n = 0;
        // A bool adds as 0 or 1, so this counts the unit files still present.
        for (const char* name : MultiFileChange::kUnitFiles)
            n += sim->Files().Exists(name);
        return n;
    }
    // A 24-byte Init.ini: unit, both cursors, both layouts and four bytes beyond them.
    std::vector<uint8_t> Init(uint8_t unit)
    {
        std::vector<uint8_t> init(24, 0);
        init[0] = unit;
        // Bytes 2 to 17 hold their own index, so a change that resets them is easy to tell from
        // one that keeps them.
        for (size_t i = 2; i < 18; ++i)
            init[i] = uint8_t(i);
        init[18] = 3;
        init[19] = 4;
        // The bytes at 20 and 23 lie beyond the fields a change rewrites and must come through
        // untouched.
        init[20] = 0xAB, init[23] = 0xCD;
        return init;
    }
    // Clears every radio, then checks only the one with control id 1051 for imperial or 1050 for
    // metric.
    static void Select(CNewMUDlg& page, bool imperial)
    {
        for (auto* r : page.findChildren<CSimpleRadio*>())
            r->SetCheck(false);
        auto radios = page.findChildren<CSimpleRadio*>();
        for (auto* r : radios)
            if (r->ControlId() == (imperial ? 1051 : 1050))
                r->SetCheck(true);
    }
};

TEST_F(UnitPageTest, SavingThePresentUnitChangesNothing)
{
    // Unit byte 1 reads as imperial, as the next checks show.
    Put("Init.ini", Init(1));
    PutUnitFiles();
    TestUnitPage page(Context(PageUnit), &main);
    EXPECT_EQ(page.PresentUnit(), UnitSystem::Imperial);
    EXPECT_TRUE(page.ImperialSelected());
    // The log is cleared so that CountSub sees only what the save sends.
    log.clear();
    page.OnSave();
    ASSERT_TRUE(WaitForLeave());
    EXPECT_EQ(main.switches[0].wParam, uintptr_t(PageExit::UnitBack));
    // Neither sub-code 0xA2 nor 0xA7 appears in the log, and all six unit files remain.
    EXPECT_EQ(CountSub(0xA2) + CountSub(0xA7), 0u);
    EXPECT_EQ(UnitFilesLeft(), 6u);
    EXPECT_EQ(File("Init.ini"), Init(1));
    EXPECT_EQ(Instrument()->IsSessionOpen(), 0);
}

TEST_F(UnitPageTest, AChangeRewritesInitIniDeletesSetUpsAndClearsBothLoggers)
{
    Put("Init.ini", Init(0));
    PutUnitFiles();
    {
        // Both loggers are formatted to 3 and 2 beforehand, so the test can tell that the change
        // reformats each of them to 1.
        RecordingWindow w;
        ASSERT_EQ(Instrument()->Loggers().FormatDataLogger(MeasuringFamily::Thickness, 3,
                                                           torvo::PostTransferMessages(&w)),
                  1);
        ASSERT_EQ(Instrument()->Loggers().FormatDataLogger(MeasuringFamily::Corrosion, 2,
                                                           torvo::PostTransferMessages(&w)),
                  1);
    }
    TestUnitPage page(Context(PageUnit), &main);
    EXPECT_EQ(page.PresentUnit(), UnitSystem::Metric);
    Select(page, true);
    page.OnSave();
    ASSERT_TRUE(WaitForLeave());
    EXPECT_EQ(main.switches.size(), 1u);
    EXPECT_EQ(main.switches[0].wParam, uintptr_t(PageExit::UnitBack));
    // These two flags show that progress was up and the main window disabled during the transfer,
    // and the next check shows it was enabled again afterwards.
    EXPECT_TRUE(page.progressShown);
    EXPECT_TRUE(page.mainDisabled);
    EXPECT_TRUE(main.isEnabled());
    // No text at all, so nothing was asked or told along the way.
    EXPECT_TRUE(page.texts.empty());

    // Expected result: unit byte 1, bytes 2 to 17 zeroed, 18 and 19 set to 1, and the markers at
    // 20 and 23 kept.
    std::vector<uint8_t> expected(24, 0);
    expected[0] = 1;
    expected[18] = expected[19] = 1;
    expected[20] = 0xAB, expected[23] = 0xCD;
    EXPECT_EQ(File("Init.ini"), expected);
    EXPECT_EQ(UnitFilesLeft(), 0u);
    for (const char* index : {"ThIndex.DL", "CorIndex.dl"}) {
        EXPECT_EQ(File(index).size(), size_t(DataLogger::IndexFileSize(1)));
        EXPECT_EQ(File(index)[0], 1);
    }
    EXPECT_EQ(File("ThData.dl"), (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(File("CorData.dl"), (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(Instrument()->IsSessionOpen(), 0);
}

TEST_F(UnitPageTest, HardwareVariantsWithoutLoggerFormatNothing)
{
    // For variants 2 and 3 the unit still changes and the set-up files go, but no logger index is
    // created and no progress is shown.
    for (uint8_t variant : std::initializer_list<uint8_t>{2, 3}) {
        SCOPED_TRACE(int(variant));
        torvo::sim::SimSettings hw;
        hw.hardwareVariant = variant;
        Start(hw);
        Put("Init.ini", Init(1));
        PutUnitFiles();
        TestUnitPage page(Context(PageUnit), &main);
        Select(page, false);
        page.OnSave();
        ASSERT_TRUE(WaitForLeave());
        // The recorded switch is dropped so that the next variant starts with an empty list.
        main.switches.clear();
        EXPECT_FALSE(page.progressShown);
        EXPECT_EQ(page.Progress(), nullptr);
        EXPECT_EQ(File("Init.ini")[0], 0);
        EXPECT_EQ(UnitFilesLeft(), 0u);
        EXPECT_FALSE(sim->Files().Exists("ThIndex.DL"));
        EXPECT_FALSE(sim->Files().Exists("CorIndex.dl"));
        EXPECT_TRUE(main.isEnabled());
    }
}

TEST_F(UnitPageTest, UnreadableInitIniChangesAndDeletesNothing)
{
    struct Case {
        const char* what;
        std::optional<std::vector<uint8_t>> init;
        int present;
    };
    // Each case is an Init.ini the page cannot use; present is the flag the page is expected to
    // report.
    const Case cases[] = {
        {"absent", std::nullopt, 0},
        {"empty", std::vector<uint8_t>{}, 0},
        {"short imperial", std::vector<uint8_t>{2, 0, 0, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        if (c.init)
            Put("Init.ini", *c.init);
        else
            sim->Files().Remove("Init.ini");
        PutUnitFiles();
        TestUnitPage page(Context(PageUnit), &main);
        EXPECT_EQ(page.PresentUnit(), UnitSystemFromFlag(c.present));
        // The opposite unit is picked, so Save is a real change: present 0 selects imperial.
        Select(page, c.present == 0);
        log.clear();
        page.OnSave();
        // Only text 260 is shown, nothing is sent or deleted, and the page keeps its controls.
        EXPECT_EQ(page.texts, std::vector<int>{260});
        EXPECT_EQ(CountSub(0xA2) + CountSub(0xA7), 0u);
        EXPECT_EQ(UnitFilesLeft(), 6u);
        EXPECT_EQ(page.Progress(), nullptr);
        EXPECT_TRUE(page.ControlsShown());
        // The condition never holds, so this waits out the whole timeout, leaving time for any
        // late page switch to show up.
        controls_test::WaitUntil([] { return false; }, 20);
        EXPECT_TRUE(main.switches.empty());
    }
}

// A logger format cut off in the middle of the change: the change was decided when it began, so it
// is completed (the link tries once more) rather than undone, and nothing is asked or told.
TEST_F(UnitPageTest, AFormatCutOffIsCompletedByTheChange)
{
    Put("Init.ini", Init(0));
    TestUnitPage page(Context(PageUnit), &main);
    Select(page, true);
    // The fifth file created: after the plan (its staging copy, its journal and itself) and the
    // thickness logger's index, its data file.
    sim->AddFault(DataLoggerSim::Fault(torvo::sim::SimFaultKind::NoReply, 0xA0, 0xA2, 1, 4));
    page.OnSave();
    ASSERT_TRUE(WaitForLeave());
    // The fault fires exactly once, and the link's second try lets the change finish.
    EXPECT_EQ(sim->Settings().faults.at(0).hits, 1u);
    EXPECT_TRUE(page.texts.empty());
    EXPECT_EQ(File("Init.ini")[0], 1);
    EXPECT_EQ(File("Init.ini")[18], 1);
    EXPECT_EQ(File("Init.ini")[19], 1);
    // Both indexes come out whole despite the cut.
    EXPECT_EQ(File("ThIndex.DL").size(), 16001u);
    EXPECT_EQ(File("CorIndex.dl").size(), 16001u);
    EXPECT_EQ(UnitFilesLeft(), 0u);
    // An empty plan file means the change was carried out to the end.
    EXPECT_TRUE(File(MultiFileChange::kPlanFile).empty());
    EXPECT_TRUE(main.isEnabled());
}

// A new unit erases both loggers: while one holds a reading the operator is asked first, in their
// language, and Enter answers No, which leaves everything as it was.
TEST_F(UnitPageTest, AChangeAsksFirstWhileALoggerHoldsReadingsAndEnterSaysNo)
{
    // The program's language is loaded so that the box text can be compared with LoadedText(334).
    controls_test::LoadProgramLanguage();
    // The first pass answers with Enter, the second clicks Yes.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "enter");
        Start();
        Put("Init.ini", Init(0));
        PutUnitFiles();
        {
            RecordingWindow w;
            ASSERT_EQ(Instrument()->Loggers().FormatDataLogger(MeasuringFamily::Corrosion, 2,
                                                               torvo::PostTransferMessages(&w)),
                      1);
        }
        // Bytes 2 and 0, then one record's worth of 0x33: the corrosion logger holds a reading.
        std::vector<uint8_t> reading{2, 0};
        reading.resize(2 + size_t(DataLogger::kRecordSize), 0x33);
        Put("CorData.dl", reading);
        TestUnitPage page(Context(PageUnit), &main);
        page.realBoxes = true;
        Select(page, true);
        QString asked;
        // Zero-delay timer: it runs inside the modal box's own event loop started by OnSave, reads
        // the question, then answers it.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            asked = box->text();
            if (yes) {
                box->button(QMessageBox::Yes)->click();
                return;
            }
            // Enter goes to the box as a key press, and the checks below expect it to act as No.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &enter);
        });
        page.OnSave();
        EXPECT_EQ(asked, LoadedText(334));
        EXPECT_FALSE(asked.isEmpty());
        // After No, every file, the page and the switches are as they were before Save.
        if (!yes) {
            EXPECT_EQ(File("Init.ini"), Init(0));
            EXPECT_EQ(UnitFilesLeft(), 6u);
            EXPECT_EQ(File("CorData.dl"), reading);
            EXPECT_TRUE(page.ControlsShown());
            EXPECT_TRUE(main.switches.empty());
            continue;
        }
        ASSERT_TRUE(WaitForLeave());
        main.switches.clear();
        EXPECT_EQ(File("Init.ini")[0], 1);
        EXPECT_EQ(UnitFilesLeft(), 0u);
        // After Yes, the corrosion data comes back to its formatted state of 1, 0.
        EXPECT_EQ(File("CorData.dl"), (std::vector<uint8_t>{1, 0}));
    }
}

// A unit the instrument does not take is told in one line; the page stays for another try.
TEST_F(UnitPageTest, AUnitNotStoredIsToldAndThePageStays)
{
    Put("Init.ini", Init(0));
    TestUnitPage page(Context(PageUnit), &main);
    Select(page, true);
    // No file is created from now on.
    sim->AddFault({torvo::sim::SimFaultKind::ShortReply, 0xA0, 0xA2, 0, 0, 1});
    page.OnSave();
    // The notice is a child of the page, because the page stays open.
    const auto* notice = page.findChild<CCommentDlg*>();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->IsUp());
    // The notice gives the not-stored text for a write that got no answer.
    EXPECT_EQ(notice->text, UnstoredText(&page, Unstored::Unit, WriteFailure::NoAnswer));
    EXPECT_TRUE(page.texts.empty());
    EXPECT_EQ(File("Init.ini"), Init(0));
    EXPECT_TRUE(page.ControlsShown());
    // The operator's imperial choice is kept for another try.
    EXPECT_TRUE(page.ImperialSelected());
    controls_test::WaitUntil([] { return false; }, 20);
    EXPECT_TRUE(main.switches.empty());
}

// The instrument pulled out after the plan's journal was whole but before the plan itself was
// written: whether the change happens is decided by the next connection, and the operator is told
// exactly that, never "not stored". The next connection finishes the plan and carries it out.
TEST_F(UnitPageTest, AChangeTheInstrumentDidNotConfirmIsToldSoAndTheNextConnectionCompletesIt)
{
    controls_test::LoadProgramLanguage();
    Put("Init.ini", Init(0));
    PutUnitFiles();
    TestUnitPage page(Context(PageUnit), &main);
    Select(page, true);
    // The third file created: the plan itself, after its staging copy and its journal.
    sim->AddFault(DataLoggerSim::Fault(torvo::sim::SimFaultKind::Unplug, 0xA0, 0xA2, 1, 2));
    page.OnSave();
    ASSERT_TRUE(WaitForLeave());
    // The page has left, so the notice is looked up on the main window by its object name.
    const auto* notice = main.findChild<CCommentDlg*>(QStringLiteral("unstoredNotice"));
    ASSERT_NE(notice, nullptr);
    // The unfinished text, not the not-stored one, because the outcome is left to the next
    // connection.
    EXPECT_EQ(notice->text, UnfinishedText(&main, Unstored::Unit, false));
    EXPECT_TRUE(page.texts.empty());
    EXPECT_EQ(File("Init.ini"), Init(0));
    EXPECT_EQ(UnitFilesLeft(), 6u);

    // Faults are cleared and the instrument plugged back in, then the device is closed, searched
    // for, listed and opened again as a fresh connection.
    sim->ClearFaults();
    sim->Plug();
    Instrument()->CloseDevice();
    Instrument()->LookAgain();
    ASSERT_GE(Instrument()->EnumerateDevices(), 1);
    ASSERT_EQ(Instrument()->OpenDevice(0), 1);
    // Opening the connection alone carried out the pending plan: the new unit is written, the
    // set-ups are gone and the plan is emptied.
    EXPECT_EQ(File("Init.ini")[0], 1);
    EXPECT_EQ(File("Init.ini")[18], 1);
    EXPECT_EQ(File("Init.ini")[19], 1);
    EXPECT_EQ(UnitFilesLeft(), 0u);
    EXPECT_TRUE(File(MultiFileChange::kPlanFile).empty());
}

} // namespace
