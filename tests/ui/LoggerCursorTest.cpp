// The data-logger page of the thickness and corrosion screens against the simulated instrument:
// the cell cursor moved digit by digit, kept inside the logger's grid, the save/open latch that
// tells whether the cell holds a record, and the cursor kept in Init.ini across screens.
#include "SimScreenFixture.h"

#include "link/CDLCellAccess.h"
#include "link/DataLoggerLayout.h"
#include "shell/CLDBReader.h"
#include "shell/CLinkInstrumentAccess.h"
#include "shell/ui/CCommentDlg.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/UnstoredNotice.h"
#include "support/TempDir.h"
#include "support/TestLanguage.h"
#include "torvo/KeptForInstrument.h"

#include <QLabel>

#include <filesystem>

namespace
{

class LoggerCursor : public SimScreenTest
{
  protected:
    void SetUp() override
    {
        SimScreenTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(controls_test::LoadProgramLanguage());
        kept.SetFolder(keptFolder.Path().string());
        program.keptCursor = &kept;
    }
    void TearDown() override
    {
        program.keptCursor = nullptr;
        SimScreenTest::TearDown();
    }
    // An empty logger of `layout` for `family` (1 thickness, 2 corrosion).
    void Format(int family, int layout)
    {
        ASSERT_EQ(Instrument()->Loggers().FormatDataLogger(
                      family == 1 ? MeasuringFamily::Thickness : MeasuringFamily::Corrosion, layout, {}),
                  1);
    }
    // The screen of `family` in `stage` on its logger page (root key 1 measuring, key 5 calibrating).
    CTorvoDlg& OpenLoggerPage(int family, int stage)
    {
        BuildModel(family);
        CTorvoDlg& s = OpenScreen(family, stage);
        Press(stage == 1 ? 1 : 5);
        EXPECT_EQ(s.CurrentPage(), torvo::kLoggerPage);
        return s;
    }
    QString Caption(int k) { return screen->SoftKey(k)->text(); }
    // The digits as shown, most significant first, only the visible ones.
    QString Digits()
    {
        QString out;
        for (int i = 3; i >= 0; --i)
            if (!screen->LoggerDigitStatic(i)->isHidden())
                out += screen->LoggerDigitStatic(i)->text();
        return out;
    }
    void Up() { controls_test::Click(*screen->DigitUpButton()); }
    void Down() { controls_test::Click(*screen->DigitDownButton()); }
    void SelectDigit(int i) { controls_test::Click(*screen->LoggerDigitStatic(i)); }
    std::vector<int32_t> Cursor()
    {
        int32_t v[4] = {-1, -1, -1, -1};
        screen->Cells()->GetCursor(v[0], v[1], v[2], v[3]);
        return {v[0], v[1], v[2], v[3]};
    }
    // What the main window keeps for the instrument, as the program keeps it.
    CLinkInstrumentAccess access{program};
    torvo::test::TempDir keptFolder;
    KeptForInstrument kept{access, nullptr};

    static std::vector<uint8_t> Record(uint8_t seed)
    {
        std::vector<uint8_t> r(DataLogger::kRecordSize);
        for (size_t i = 0; i < r.size(); ++i)
            r[i] = static_cast<uint8_t>(seed + i * 7);
        return r;
    }
};

TEST_F(LoggerCursor, DigitsMoveTheCursorAndTheSeekKeepsItInsideTheGrid)
{
    StartInstrument();
    Format(1, 2); // 200 x 200, three digits per axis
    CTorvoDlg& s = OpenLoggerPage(1, 1);

    EXPECT_EQ(Caption(0), "X: 0");
    EXPECT_EQ(Caption(1), "Y: 0");
    EXPECT_TRUE(s.SoftKey(0)->IsLatched());
    EXPECT_FALSE(s.SoftKey(1)->IsLatched());
    EXPECT_EQ(Digits(), "000");
    EXPECT_FALSE(s.DigitUpButton()->isHidden());
    EXPECT_FALSE(s.DigitDownButton()->isHidden());

    // Down on 0 wraps to 9.
    Down();
    EXPECT_EQ(Caption(0), "X: 9");
    EXPECT_EQ(Digits(), "009");
    // Hundreds 0 -> 9 asks for 909; the grid has 200 columns, so the cursor lands on the last.
    SelectDigit(2);
    EXPECT_EQ(s.Logger()->Digit(), 2);
    EXPECT_TRUE(s.LoggerDigitStatic(2)->styleSheet().contains("yellow"));
    EXPECT_FALSE(s.LoggerDigitStatic(0)->styleSheet().contains("yellow"));
    Down();
    EXPECT_EQ(Caption(0), "X: 199");
    EXPECT_EQ(Digits(), "199");
    EXPECT_EQ(Cursor(), (std::vector<int32_t>{199, 0, 0, 0}));

    // The Y key selects its axis from the units digit; X keeps its value.
    Press(1);
    EXPECT_EQ(s.Logger()->Axis(), 1);
    EXPECT_EQ(s.Logger()->Digit(), 0);
    EXPECT_TRUE(s.SoftKey(1)->IsLatched());
    EXPECT_FALSE(s.SoftKey(0)->IsLatched());
    Up();
    Up();
    EXPECT_EQ(Caption(1), "Y: 2");
    EXPECT_EQ(Caption(0), "X: 199");
    EXPECT_EQ(Cursor(), (std::vector<int32_t>{199, 2, 0, 0}));
    // Up wraps 9 -> 0 on the selected digit only.
    for (int i = 0; i < 8; ++i)
        Up();
    EXPECT_EQ(Caption(1), "Y: 0");
}

TEST_F(LoggerCursor, AOneAxisLayoutOffersOnlyItsAxis)
{
    StartInstrument();
    Format(2, 1); // 4000 cells along X, four digits
    CTorvoDlg& s = OpenLoggerPage(2, 0);

    EXPECT_EQ(Caption(0), "X: 0");
    EXPECT_TRUE(s.SoftKey(0)->isEnabled());
    const char* labels[] = {"Y:", "Z:", "Rt:"};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(Caption(k), labels[k - 1]) << k;
        EXPECT_FALSE(s.SoftKey(k)->isEnabled()) << k;
        EXPECT_FALSE(s.SoftKey(k)->IsLatched()) << k;
    }
    EXPECT_EQ(Digits(), "0000");

    SelectDigit(3);
    Down(); // 9000 lies past the last cell
    EXPECT_EQ(Caption(0), "X: 3999");
    EXPECT_EQ(Digits(), "3999");
    EXPECT_EQ(Cursor(), (std::vector<int32_t>{3999, 0, 0, 0}));
}

TEST_F(LoggerCursor, WithoutALoggerNoAxisCanBeChosen)
{
    StartInstrument();
    // An instrument whose thickness logger is gone: the logger does not open.
    sim->Files().Remove("ThIndex.DL");
    sim->Files().Remove("ThData.dl");
    CTorvoDlg& s = OpenLoggerPage(1, 1);
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE(s.SoftKey(k)->isEnabled()) << k;
    EXPECT_EQ(Caption(0), "X:");
    EXPECT_EQ(Digits(), "");
    Up();
    Down();
    EXPECT_FALSE(s.Logger()->CellHoldsRecord());
    EXPECT_FALSE(s.SaveButton()->IsLatched());
}

TEST_F(LoggerCursor, SaveAndOpenAreLatchedWhileTheCellHoldsARecord)
{
    StartInstrument();
    Format(1, 2);
    {
        CDLCellAccess cells(&Instrument()->Files());
        cells.Open(MeasuringFamily::Thickness);
        int32_t a = 0, b = 1, c = 0, d = 0;
        cells.SeekCell(a, b, c, d);
        const std::vector<uint8_t> r = Record(3);
        ASSERT_EQ(cells.WriteRecord(r.data(), int32_t(r.size())), 1);
    }
    CTorvoDlg& s = OpenLoggerPage(1, 1);
    EXPECT_FALSE(s.SaveButton()->IsLatched());
    EXPECT_FALSE(s.OpenButton()->IsLatched());

    Press(1);
    Up(); // (0, 1) holds the record
    EXPECT_TRUE(s.Logger()->CellHoldsRecord());
    EXPECT_TRUE(s.SaveButton()->IsLatched());
    EXPECT_TRUE(s.OpenButton()->IsLatched());
    Up();
    EXPECT_FALSE(s.SaveButton()->IsLatched());
    EXPECT_FALSE(s.OpenButton()->IsLatched());
    Down();
    EXPECT_TRUE(s.SaveButton()->IsLatched());

    // Leaving the page lets go of the latch; coming back reads it from the cursor again.
    s.OnBack();
    EXPECT_FALSE(s.SaveButton()->IsLatched());
    EXPECT_FALSE(s.OpenButton()->IsLatched());
    Press(1);
    EXPECT_TRUE(s.SaveButton()->IsLatched());
    EXPECT_EQ(s.Logger()->Axis(), 0);
    EXPECT_EQ(Caption(1), "Y: 1");
}

TEST_F(LoggerCursor, BackRestoresTheKeysAndHidesTheDigits)
{
    StartInstrument();
    Format(1, 1);
    CTorvoDlg& s = OpenLoggerPage(1, 1);
    SelectDigit(1);
    Up();

    s.OnBack();
    EXPECT_EQ(s.CurrentPage(), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(s.LoggerDigitStatic(i)->isHidden()) << i;
    EXPECT_TRUE(s.DigitUpButton()->isHidden());
    EXPECT_TRUE(s.DigitDownButton()->isHidden());
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(s.SoftKey(k)->isEnabled()) << k;
        EXPECT_FALSE(s.SoftKey(k)->isHidden()) << k;
    }
    EXPECT_FALSE(s.SoftKey(0)->IsLatched());
    EXPECT_FALSE(s.SoftKey(1)->IsLatched());
    EXPECT_EQ(s.SoftKey(2)->IsLatched(), model->GetDDFlag() != 0); // "DD" shows its flag
    EXPECT_TRUE(s.SoftKey(3)->isHidden());
    EXPECT_EQ(Caption(1), QString::fromStdU16String(torvo::LanguageDb().GetText(117, true)));
    // The digit keys do nothing off the page.
    s.Logger()->StepDigit(true);
    EXPECT_EQ(Cursor(), (std::vector<int32_t>{10, 0, 0, 0}));

    // Back again on the page: axis 0 and the units digit, the cursor where it was.
    Press(1);
    EXPECT_EQ(s.Logger()->Digit(), 0);
    EXPECT_EQ(Digits(), "0010");
    s.Logger()->StepDigit(false);
    EXPECT_EQ(Caption(0), "X: 19");
}

// The screen is left as the page manager leaves it: the page is taken down (Leaving), the link
// closes, and only then is the window freed.
void LeaveAsTheProgramDoes(std::unique_ptr<CTorvoDlg>& screen, torvo::CUSBInstrument& link)
{
    screen->Leaving();
    link.CloseDevice();
    screen.reset();
}

TEST_F(LoggerCursor, TheCursorIsStoredAsTheScreenLeavesBeforeTheLinkCloses)
{
    StartInstrument();
    Format(1, 2);
    Format(2, 2);
    OpenLoggerPage(1, 1);
    Down(); // X 9
    Press(1);
    Up(); // Y 1
    LeaveAsTheProgramDoes(screen, *Instrument());

    std::vector<uint8_t> init = sim->Files().ReadAll("Init.ini").value_or(std::vector<uint8_t>{});
    ASSERT_GE(init.size(), 18u);
    // Thickness slots first, four signed 16-bit little-endian; the corrosion cursor is untouched.
    EXPECT_EQ(std::vector<uint8_t>(init.begin() + 2, init.begin() + 18),
              (std::vector<uint8_t>{9, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    ASSERT_EQ(Instrument()->OpenDevice(0), 1);
    OpenLoggerPage(1, 1);
    EXPECT_EQ(Caption(0), "X: 9");
    EXPECT_EQ(Caption(1), "Y: 1");
    EXPECT_EQ(Digits(), "009");
    // A cursor that did not move is not written again.
    std::string log;
    sim->SetLogSink([&log](const std::string& line) { log += line + "\n"; });
    LeaveAsTheProgramDoes(screen, *Instrument());
    EXPECT_EQ(log.find("A2 49 6E 69 74"), std::string::npos) << "Init.ini written again";
}

TEST_F(LoggerCursor, ACursorTheInstrumentDidNotTakeIsToldAndTheNextScreenStartsThere)
{
    StartInstrument();
    Format(1, 2);
    OpenLoggerPage(1, 1);
    Down(); // X 9
    // Every file write is answered short from here on.
    torvo::sim::SimFault fault;
    fault.kind = torvo::sim::SimFaultKind::ShortReply;
    fault.command = 0xA0;
    fault.sub = 0xA2;
    fault.count = 0;
    fault.value = 1;
    sim->AddFault(fault);
    screen->Leaving();
    const auto* notice = main.findChild<CCommentDlg*>(QStringLiteral("unstoredNotice"));
    ASSERT_NE(notice, nullptr) << "the failed store is told";
    EXPECT_EQ(notice->text,
              UnstoredText(&main, Unstored::LoggerCursor, Instrument()->Files().LastWriteFailure()));
    EXPECT_TRUE(notice->text.startsWith("Logger position not stored")) << notice->text.toStdString();
    Instrument()->CloseDevice();
    screen.reset();
    sim->ClearFaults();
    sim->Plug();
    ASSERT_GE(Instrument()->EnumerateDevices(), 1);
    ASSERT_EQ(Instrument()->OpenDevice(0), 1);
    EXPECT_EQ(sim->Files().ReadAll("Init.ini").value_or(std::vector<uint8_t>{}).at(2), 0);

    // The next screen starts where the operator left, and its leaving stores that.
    OpenLoggerPage(1, 1);
    EXPECT_EQ(Caption(0), "X: 9");
    LeaveAsTheProgramDoes(screen, *Instrument());
    EXPECT_EQ(sim->Files().ReadAll("Init.ini").value_or(std::vector<uint8_t>{}).at(2), 9);
    EXPECT_TRUE(std::filesystem::is_empty(keptFolder.Path())) << "still kept once Init.ini holds it";
}

} // namespace
