// Saving and opening set-ups from the measurement screen, on the PC, on the simulated instrument
// and in data-logger cells.
#include "SimScreenFixture.h"
#include "shell/TransferMessages.h"
#include "ui/PagesTestSupport.h"
#include "ui/ScriptedChooser.h"

#include "link/CDLCellAccess.h"
#include "screens/SetupFiles.h"
#include "screens/ui/AScanPainterWidget.h"
#include "screens/ui/CUSBSaveOpen.h"
#include "shell/RemoteState.h"
#include "shell/ui/CCommentDlg.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/UnstoredNotice.h"
#include "sim/SimFault.h"
#include "support/TestLanguage.h"

#include <QLabel>
#include <QLineEdit>

#include <cmath>
#include <cstring>
#include <fstream>

namespace
{

// The remote peer's side of the connection: what was queued for it.
struct RemotePeer : IRemoteConnection {
    std::vector<std::pair<uint32_t, size_t>> queued;
    void QueueMessage(uint32_t command, size_t length, const uint8_t*) override
    {
        queued.emplace_back(command, length);
    }
};

std::vector<uint8_t> ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::filesystem::path& p, const std::vector<uint8_t>& bytes)
{
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class SetupSaveLoad : public SimScreenTest
{
  protected:
    void SetUp() override
    {
        SimScreenTest::SetUp();
        pagetest::LoadProgramLanguage();
        program.lastSetupFolder = (dir.Path() / "pc").string();
        std::filesystem::create_directories(dir.Path() / "pc");
    }
    void TearDown() override
    {
        chooser = nullptr;
        SimScreenTest::TearDown();
    }
    CTorvoDlg& Open(int family, int stage = 0, uint32_t units = 0, int rFamily = 0)
    {
        // Firmware that leaves numbering the records to the program.
        torvo::sim::SimSettings settings;
        settings.firmwareVersion = 316;
        StartInstrument(settings);
        BuildModel(family, units, rFamily);
        CTorvoDlg& s = OpenScreen(family, stage);
        auto c = std::make_unique<ScriptedChooser>();
        chooser = c.get();
        s.SetSetupChooser(std::move(c));
        Ticks(3);
        return s;
    }
    // The current set-up as a file would hold it.
    std::vector<uint8_t> Record(int withComment = 1)
    {
        std::vector<uint8_t> r;
        int32_t size = 0;
        model->Record().BuildSetupRecord({}, 1, 1, &r, &size, withComment);
        return r;
    }
    // Everything after the parameter slots (whose limits the model works out again on a load).
    static std::vector<uint8_t> Tail(const std::vector<uint8_t>& record)
    {
        return {record.begin() + 648, record.end()};
    }
    std::vector<float> Values()
    {
        std::vector<float> v;
        for (int p = 0; p < 43; ++p)
            v.push_back(model->Params().Param(static_cast<ParamId>(p))->GetValue());
        return v;
    }
    // Moves the set-up away from what was saved and lets the trace run on it.
    void Change()
    {
        model->SetValue(ParamId::Gain, model->Params().Param(ParamId::Gain)->GetValue() + 12);
        model->SetValue(ParamId::Reject, 20);
        model->Record().SetComment(u"OTHER");
        Ticks(3);
    }
    std::filesystem::path Pc(const std::string& name) const { return dir.Path() / "pc" / name; }
    static QString Text(int n) { return QString::fromStdU16String(torvo::LanguageDb().GetText(n, true)); }

    ScriptedChooser* chooser = nullptr;
    pagetest::Operator op;
};

TEST_F(SetupSaveLoad, SavedOnPcAndInstrumentAndOpenedAgainRestoresSetupAndTrace)
{
    CTorvoDlg& s = Open(0);
    model->SetValue(ParamId::Gain, 33);
    model->SetValue(ParamId::Range, 80);
    Ticks(3);
    model->Record().SetComment(u"OLD");

    // PC: the proposed name is the first free number in the last folder.
    chooser->comment = QStringLiteral("WELD_7");
    chooser->pcPath = QString::fromStdString(Pc("a.tfd").string());
    s.SaveSetup();
    EXPECT_EQ(chooser->offeredComment, QStringLiteral("OLD"));
    EXPECT_EQ(chooser->proposedPc, QStringLiteral("TFD_0001.tfd"));
    EXPECT_EQ(chooser->filter, Text(120));
    EXPECT_EQ(chooser->title, CaptionText() + QStringLiteral(" ") + Text(81));
    EXPECT_EQ(model->Record().GetComment(), u"WELD_7");
    const std::vector<uint8_t> saved = Record();
    ASSERT_EQ(saved.size(), 1578u);
    // The file holds exactly the model's record, comment included.
    EXPECT_EQ(ReadAll(Pc("a.tfd")), saved);
    EXPECT_EQ(std::memcmp(saved.data() + 1556, "WELD_7", 7), 0);
    const std::vector<float> values = Values();

    // Instrument: the record list proposes the next number each time.
    chooser->target = CSetupChooser::kInstrument;
    s.SaveSetup();
    EXPECT_EQ(chooser->proposedRecord, QStringLiteral("TFD_0001.tfd"));
    EXPECT_EQ(chooser->prefix, QStringLiteral("TFD_"));
    s.SaveSetup();
    EXPECT_EQ(chooser->proposedRecord, QStringLiteral("TFD_0002.tfd"));
    ASSERT_TRUE(sim->Files().ReadAll("TFD_0001.tfd"));
    EXPECT_EQ(*sim->Files().ReadAll("TFD_0001.tfd"), saved);
    EXPECT_TRUE(s.Ticking());

    // Opened again from either place: every value, the comment and the held trace are back, and
    // a connected remote peer gets the new settings.
    RemotePeer peer;
    program.remote.SetConnection(&peer);
    for (int target : {int(CSetupChooser::kPc), int(CSetupChooser::kInstrument)}) {
        Change();
        ASSERT_NE(Values(), values);
        ASSERT_NE(Tail(Record()), Tail(saved));
        chooser->target = target;
        chooser->openName = QStringLiteral("TFD_0001.tfd");
        s.LoadSetup();
        EXPECT_EQ(Values(), values) << target;
        EXPECT_EQ(model->GetAScanMode(), AScanMode::Frozen) << target;
        // DAC table, held trace, its results and the comment, byte for byte.
        EXPECT_EQ(Tail(Record()), Tail(saved)) << target;
        ASSERT_NE(s.CommentNotice(), nullptr);
        EXPECT_TRUE(s.CommentNotice()->IsUp());
        EXPECT_EQ(s.CommentNotice()->text, QStringLiteral("WELD_7"));
        EXPECT_TRUE(s.Ticking());
        s.ToggleFreeze(); // live again for the next change
    }
    program.remote.SetConnection(nullptr);
    EXPECT_TRUE(op.texts.empty());
    const std::vector<std::pair<uint32_t, size_t>> summaries(2, {0x1002u, size_t(104)});
    EXPECT_EQ(peer.queued, summaries);
}

TEST_F(SetupSaveLoad, SecondEditionUsesItsOwnKindsForSavingAndOpening)
{
    struct Case {
        int family;
        const char* extension;
        const char* proposed;
        int filter;
    };
    const Case cases[] = {
        {0, "rfd", "RFD_0001.rfd", 120}, {1, "rth", "RTH_0001.rth", 171}, {2, "rcr", "RCR_0001.rcr", 170}};
    for (const Case& c : cases) {
        CTorvoDlg& s = Open(c.family, 1, 0, 1);
        s.SaveSetup(); // the PC dialog is cancelled
        EXPECT_EQ(chooser->proposedPc, QString::fromLatin1(c.proposed));
        EXPECT_EQ(chooser->extension, QString::fromLatin1(c.extension));
        EXPECT_EQ(chooser->filter, Text(c.filter));
        chooser->target = CSetupChooser::kInstrument;
        chooser->saveOnInstrument = false;
        s.LoadSetup();
        EXPECT_EQ(chooser->prefix, QString::fromLatin1(c.proposed).left(4));
        EXPECT_EQ(chooser->extension, QString::fromLatin1(c.extension));
    }
}

TEST_F(SetupSaveLoad, RecordOfTheOtherUnitSystemIsRefusedWithItsMessage)
{
    // A metric file on an imperial screen asks for metric mode, and the other way round.
    for (uint32_t units : {1u, 0u}) {
        CTorvoDlg& s = Open(1, 1, units);
        std::vector<uint8_t> other = Record();
        other[2] = units != 0 ? 0 : 1;
        WriteAll(Pc("other.tth"), other);
        const std::vector<uint8_t> before = Record();
        op.texts.clear();
        chooser->pcPath = QString::fromStdString(Pc("other.tth").string());
        s.LoadSetup();
        ASSERT_EQ(op.texts.size(), 1u);
        EXPECT_EQ(op.texts[0], Text(units != 0 ? 82 : 84));
        EXPECT_EQ(Record(), before);
        EXPECT_TRUE(s.Ticking());
    }
}

TEST_F(SetupSaveLoad, CorrosionPagesFollowTheEchoModeOfTheLoadedSetup)
{
    struct Case {
        bool multiEcho;
        int page;
        int expected;
    };
    // The two-point pages belong to Multiecho on, the one-point page to Multiecho off.
    using namespace torvo;
    const Case cases[] = {{true, kSecondPointPage, kSecondPointPage},
                          {false, kSecondPointPage, kBasicsPage},
                          {false, kCalibrationPage, kBasicsPage},
                          {true, kOnePointPage, kBasicsPage},
                          {false, kOnePointPage, kOnePointPage}};
    for (const Case& c : cases) {
        CTorvoDlg& s = Open(2, 0);
        model->SetValue(ParamId::Multiecho, c.multiEcho ? 1.0f : 0.0f);
        chooser->pcPath = QString::fromStdString(Pc("c.tcr").string());
        s.SaveSetup();
        model->SetValue(ParamId::Multiecho, c.multiEcho ? 0.0f : 1.0f);
        s.ShowSoftKeyPage(c.page);
        s.LoadSetup();
        EXPECT_EQ(s.CurrentPage(), c.expected) << c.multiEcho << " " << c.page;
        if (c.expected == c.page) {
            EXPECT_FALSE(s.SoftKey(0)->isEnabled()) << "no calibration result after a load";
        }
        // "AUTO CAL" leads to the calibration of the loaded echo mode.
        s.ShowSoftKeyPage(kBasicsPage);
        s.OnSoftKey(5);
        EXPECT_EQ(s.CurrentPage(), c.multiEcho ? kCalibrationPage : kOnePointPage);
    }
}

TEST_F(SetupSaveLoad, LoadEndsMinMaxOfTheThicknessScreen)
{
    CTorvoDlg& s = Open(1, 1);
    chooser->pcPath = QString::fromStdString(Pc("t.tth").string());
    s.SaveSetup();
    s.ShowSoftKeyPage(torvo::kMinMaxPage);
    Press(0);
    Ticks(2);
    ASSERT_TRUE(s.SoftKey(0)->IsLatched());
    ASSERT_NE(s.StaticDmin()->text(), Text(153) + QStringLiteral(":"));
    s.LoadSetup();
    EXPECT_FALSE(s.SoftKey(0)->IsLatched());
    EXPECT_EQ(s.StaticDmin()->text(), Text(153) + QStringLiteral(":"));
}

TEST_F(SetupSaveLoad, OperatorLockHoldsAfterALoad)
{
    CTorvoDlg& s = Open(1, 1);
    chooser->pcPath = QString::fromStdString(Pc("t.tth").string());
    s.SaveSetup();
    program.instrumentLocked = 1;
    s.LoadSetup();
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(s.SoftKey(k)->isEnabled(), k == 2) << k; // only the DD key stays
}

TEST_F(SetupSaveLoad, FilesThatCannotBeRecordsAreRefusedAndChangeNothing)
{
    CTorvoDlg& s = Open(0);
    const std::vector<uint8_t> good = Record();
    model->Record().SetComment(u"KEEP");
    const std::vector<uint8_t> before = Record();

    std::vector<uint8_t> nan = good;
    const float q = std::nanf("");
    std::memcpy(nan.data() + 12 + 15 * 4, &q, 4); // the gain value
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    const std::vector<uint8_t> shorter(good.begin(), good.begin() + 889);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int target;
    };
    const Case cases[] = {{"longer than a record", longer, CSetupChooser::kPc},
                          {"shorter than the set-up", shorter, CSetupChooser::kPc},
                          {"a value that is not a number", nan, CSetupChooser::kPc},
                          {"on the instrument, too short", shorter, CSetupChooser::kInstrument},
                          {"on the instrument, not a number", nan, CSetupChooser::kInstrument}};
    for (const Case& c : cases) {
        op.texts.clear();
        WriteAll(Pc("bad.tfd"), c.bytes);
        ASSERT_TRUE(sim->Files().WriteAll("TFD_0009.tfd", c.bytes));
        chooser->target = c.target;
        chooser->pcPath = QString::fromStdString(Pc("bad.tfd").string());
        chooser->openName = QStringLiteral("TFD_0009.tfd");
        s.LoadSetup();
        ASSERT_EQ(op.texts.size(), 1u) << c.what;
        EXPECT_EQ(op.texts[0], Text(272)) << c.what;
        EXPECT_EQ(Record(), before) << c.what;
    }

    // An absent record on the instrument or a cancelled list ends quietly.
    op.texts.clear();
    chooser->target = CSetupChooser::kInstrument;
    for (const char* name : {"TFD_0404.tfd", ""}) {
        chooser->openName = QString::fromLatin1(name);
        s.LoadSetup();
    }
    EXPECT_TRUE(op.texts.empty());
    EXPECT_EQ(Record(), before);
}

TEST_F(SetupSaveLoad, SaveThatDoesNotCompleteIsReportedAndKeepsTheOldFile)
{
    CTorvoDlg& s = Open(0);
    const std::vector<uint8_t> old(1578, 0x42);
    WriteAll(Pc("kept.tfd"), old);

    // A folder that does not exist: nothing is written, the operator is told.
    chooser->pcPath = QString::fromStdString((dir.Path() / "missing" / "x.tfd").string());
    s.SaveSetup();
    ASSERT_EQ(op.texts.size(), 1u);
    EXPECT_EQ(op.texts[0], Text(271));

    // The instrument refuses every chunk of the record, as a full instrument does.
    op.texts.clear();
    torvo::sim::SimFault fault;
    fault.kind = torvo::sim::SimFaultKind::FailChunk;
    fault.value = 1;
    fault.count = 0;
    sim->AddFault(fault);
    chooser->target = CSetupChooser::kInstrument;
    chooser->saveOnInstrument = true;
    s.SaveSetup();
    sim->ClearFaults();
    // One line over the screen, in place of a box.
    EXPECT_TRUE(op.texts.empty());
    const auto* notice = s.findChild<CCommentDlg*>(QStringLiteral("unstoredNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->IsUp());
    EXPECT_EQ(notice->text, UnstoredText(&s, Unstored::SetupFile, WriteFailure::StorageFull));
    EXPECT_EQ(ReadAll(Pc("kept.tfd")), old);
    EXPECT_TRUE(s.Ticking());
}

TEST_F(SetupSaveLoad, LoggerPageStoresAndLoadsTheCellWithoutAsking)
{
    StartInstrument();
    RecordingWindow w;
    ASSERT_EQ(Instrument()->Loggers().FormatDataLogger(MeasuringFamily::Thickness, 1,
                                                       torvo::PostTransferMessages(&w)),
              1);
    BuildModel(1);
    CTorvoDlg& s = OpenScreen(1, 1);
    auto c = std::make_unique<ScriptedChooser>();
    chooser = c.get();
    s.SetSetupChooser(std::move(c));
    ASSERT_TRUE(s.Cells()->IsOpen());
    Ticks(3);
    s.ShowSoftKeyPage(torvo::kLoggerPage);

    model->SetValue(ParamId::Gain, 40);
    const std::vector<float> values = Values();
    const std::vector<uint8_t> expected = Record(0);
    s.SaveSetup();
    EXPECT_TRUE(chooser->calls.empty());
    EXPECT_TRUE(s.SaveButton()->IsLatched());
    EXPECT_TRUE(s.OpenButton()->IsLatched());
    std::vector<uint8_t> cell;
    ASSERT_EQ(s.Cells()->ReadRecord(cell), 1);
    EXPECT_EQ(cell, expected);

    Change();
    s.LoadSetup();
    EXPECT_TRUE(chooser->calls.empty());
    EXPECT_EQ(Values(), values);
    EXPECT_EQ(model->GetAScanMode(), AScanMode::Frozen);
    EXPECT_EQ(s.StaticDmin()->text(), Text(153) + QStringLiteral(":"));
    s.ToggleFreeze();

    // Another cell holds nothing: opening it leaves the set-up as it is.
    int32_t a = 1, b = 0, c2 = 0, d = 0;
    ASSERT_EQ(s.Cells()->SeekCell(a, b, c2, d), 0);
    Change();
    const std::vector<float> changed = Values();
    s.LoadSetup();
    EXPECT_EQ(Values(), changed);
    EXPECT_TRUE(chooser->calls.empty());
    EXPECT_TRUE(op.texts.empty());
    EXPECT_TRUE(s.Ticking());
}

// A held trace stays held when the screen is left and opened again (its snapshot is kept); the
// freeze button shows it pressed for as long as the trace is held, so that the operator sees
// how to go live again.
TEST_F(SetupSaveLoad, AHeldTraceShowsOnTheFreezeButtonAlsoWhenTheScreenIsOpenedAgain)
{
    CTorvoDlg& s = Open(0);
    EXPECT_FALSE(s.FreezeButton()->IsLatched());
    s.ToggleFreeze();
    EXPECT_TRUE(s.FreezeButton()->IsLatched());
    s.ToggleFreeze();
    EXPECT_FALSE(s.FreezeButton()->IsLatched());
    s.ToggleFreeze();
    CTorvoDlg& again = OpenScreen(0);
    Ticks(2);
    EXPECT_EQ(model->GetAScanMode(), AScanMode::Frozen);
    EXPECT_TRUE(again.FreezeButton()->IsLatched());
    model->SetAScanMode(AScanMode::PeakHold); // peak hold is held too
    EXPECT_TRUE(again.FreezeButton()->IsLatched());
    again.ToggleFreeze();
    EXPECT_FALSE(again.FreezeButton()->IsLatched());
}

TEST_F(SetupSaveLoad, CommandsGivenInHalfScreenViewRunOnTheNextTickInOrder)
{
    CTorvoDlg& s = Open(0);
    s.ShowSoftKeyPage(1);
    const float range = model->Params().Param(ParamId::Range)->GetValue();
    s.Painter()->Painter().SetHalfScreen(1);
    pagetest::Pump();
    ASSERT_TRUE(s.Painter()->Painter().HalfScreenOn());

    chooser->target = IDCANCEL;
    std::vector<float> rangeSeen;
    std::vector<bool> tickingSeen;
    chooser->onTarget = [&] {
        rangeSeen.push_back(model->Params().Param(ParamId::Range)->GetValue());
        tickingSeen.push_back(s.Ticking());
    };
    s.OnLoadCommand();
    s.OnSaveCommand();
    s.OnFreezeCommand();
    EXPECT_TRUE(chooser->calls.empty());
    pagetest::Pump();
    EXPECT_FALSE(s.Painter()->Painter().HalfScreenOn());
    Ticks(1);
    ASSERT_EQ(chooser->calls.size(), 2u);
    EXPECT_FALSE(chooser->calls[0].save);
    EXPECT_TRUE(chooser->calls[1].save);
    EXPECT_EQ(rangeSeen, std::vector<float>(2, range));
    EXPECT_EQ(tickingSeen, std::vector<bool>(2, false));
    EXPECT_EQ(model->GetAScanMode(), AScanMode::Frozen);
    EXPECT_TRUE(s.Ticking());

    // Once run, they do not run again.
    Ticks(2);
    EXPECT_EQ(chooser->calls.size(), 2u);
    EXPECT_EQ(model->GetAScanMode(), AScanMode::Frozen);
}

} // namespace
