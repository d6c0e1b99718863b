// The classic operating panel against the simulated instrument: its layout, the menu strip and its
// slot controls, the tick's readout and alarm indicators, freeze, set-up files, the DGS view and
// the ways out.
#include "SimScreenFixture.h"
#include "ui/PagesTestSupport.h"
#include "ui/ScriptedChooser.h"

#include "model/ui/CParamControl.h"
#include "screens/CUsbScreenLink.h"
#include "screens/MenuStripLayout.h"
#include "screens/SetupFiles.h"
#include "screens/ui/AScanPainterWidget.h"
#include "screens/ui/CClassicKamsel.h"
#include "screens/ui/CDACCurveDlg.h"
#include "screens/ui/CDgsViewControls.h"
#include "screens/ui/CMenuControl.h"
#include "shell/ui/CCommentDlg.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/CSmallButton.h"
#include "sim/SimFault.h"
#include "support/TestLanguage.h"

#include <QLabel>

#include <fstream>

namespace
{

// The program's link, counting the frames asked for and the registers written.
class CountingLink : public torvo::IScreenLink
{
  public:
    explicit CountingLink(torvo::ProgramContext& program) : m_link(program) {}

    int frames = 0;
    std::vector<std::pair<uint16_t, uint8_t>> registers;
    std::vector<std::pair<bool, bool>> outputs;

    int FlushPendingRegisters() override { return m_link.FlushPendingRegisters(); }
    int AcquireFrame(AcquisitionFrame& frame, MeasuringFamily family) override
    {
        ++frames;
        return m_link.AcquireFrame(frame, family);
    }
    int SetAlarmOutputs(bool a, bool b) override
    {
        outputs.emplace_back(a, b);
        return m_link.SetAlarmOutputs(a, b);
    }
    int WriteRegister(uint16_t reg, uint8_t value) override
    {
        registers.emplace_back(reg, value);
        return m_link.WriteRegister(reg, value);
    }

  private:
    torvo::CUsbScreenLink m_link;
};

// Stands in for the main window: keeps every message posted to it.
class MainWindow : public QWidget
{
  public:
    std::vector<torvo::WindowMessage> posted;
    size_t Count(uint32_t code) const
    {
        return size_t(
            std::count_if(posted.begin(), posted.end(), [code](auto& m) { return m.code == code; }));
    }

  protected:
    bool event(QEvent* e) override
    {
        if (e->type() == torvo::MessageEvent::Type()) {
            posted.push_back(static_cast<torvo::MessageEvent*>(e)->Message());
            return true;
        }
        return QWidget::event(e);
    }
};

QString Text(int n)
{
    return QString::fromStdU16String(torvo::LanguageDb().GetText(n, true));
}

class ClassicPanel : public SimScreenTest
{
  protected:
    void SetUp() override
    {
        SimScreenTest::SetUp();
        pagetest::LoadProgramLanguage();
        services.SetDgsDataFactory(&ShippedCatalogue);
        services.SetClassicLayout(true);
        program.lastSetupFolder = (dir.Path() / "pc").string();
        std::filesystem::create_directories(dir.Path() / "pc");
    }
    void TearDown() override
    {
        panel.reset();
        SimScreenTest::TearDown();
    }
    // The panel over a model of flaw detection, as the page manager makes it.
    CClassicKamsel& OpenClassic(uint32_t units = 0, int rFamily = 0)
    {
        torvo::sim::SimSettings settings;
        settings.firmwareVersion = 316;
        StartInstrument(settings);
        BuildModel(0, units, rFamily);
        PageContext context;
        context.mainWindow = &window;
        context.program = &program;
        context.pageMode = PageClassic;
        panel = std::make_unique<CClassicKamsel>(context, nullptr, current, &link);
        panel->resize(panel->ClientSize());
        panel->show();
        auto c = std::make_unique<ScriptedChooser>();
        chooser = c.get();
        panel->SetSetupChooser(std::move(c));
        return *panel;
    }
    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            panel->OnTimer();
    }
    // The switch requests that reached the main window.
    std::vector<PageExit> Exits()
    {
        pagetest::Pump();
        std::vector<PageExit> exits;
        for (const auto& m : window.posted)
            if (m.code == WM_SWITCH_PAGE)
                exits.push_back(PageExit(int(m.wParam)));
        return exits;
    }
    // Gate A and its alarm on; the alarm logic decides whether the echo (or its absence) alarms.
    void GateAAlarm(int logic)
    {
        model->SetValue(ParamId::aSwitch, 1);
        model->SetValue(ParamId::AlarmSwitchA, 1);
        model->SetValue(ParamId::AlarmLogicA, float(logic));
    }

    pagetest::Operator op;
    MainWindow window;
    CountingLink link{program};
    std::unique_ptr<CClassicKamsel> panel;
    ScriptedChooser* chooser = nullptr;
};

TEST_F(ClassicPanel, OpensCompactWithTheClassicRasterAndPageZero)
{
    CClassicKamsel& p = OpenClassic();
    EXPECT_EQ(p.ClientSize(), QSize(640, 293));
    EXPECT_EQ(p.Painter()->geometry(), QRect(5, 5, 400, 210));
    EXPECT_EQ(p.Painter()->Painter().Display().Width(), 400);
    EXPECT_EQ(p.Painter()->Painter().Display().Height(), 210);
    EXPECT_EQ(p.Menu()->geometry(), QRect(5, 215, 400, 28));
    EXPECT_EQ(p.Menu()->GetSelection(), 0);
    EXPECT_EQ(p.SlotControl(4)->geometry(), QRect(405, 165, 230, 40));
    // Cell 0 shows neither Misc nor DAC curve; the labels read as the operator knows them.
    EXPECT_FALSE(p.Button(1024)->isVisible());
    EXPECT_FALSE(p.Button(1030)->isVisible());
    EXPECT_EQ(p.ValueLabel()->text(),
              Text(198) + " " +
                  QString::fromStdU16String(model->Params().Param(ParamId::MeasValue)->GetDisplayText()));
    EXPECT_TRUE(p.Ticking());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velora Torvo"));
}

TEST_F(ClassicPanel, MenuCellsBindTheSlotControlsAndShowMiscOrDacCurve)
{
    // The model's page of each cell, by parameter number (-1: no parameter in that slot).
    const int pages[8][5] = {{4, 8, 7, 9, 10},    {21, 5, 2, 32, 3},   {4, 8, 6, 11, 10},
                             {4, 14, 13, 15, 16}, {4, 18, 17, 19, 20}, {4, 8, 47, 48, -1},
                             {4, 30, 13, 29, 33}, {4, 26, 27, 12, 28}};
    CClassicKamsel& p = OpenClassic();
    for (int step = 1; step <= 8; ++step) {
        p.OnNextCell();
        const int cell = step % 8;
        ASSERT_EQ(p.Menu()->GetSelection(), cell);
        for (int i = 0; i < 5; ++i) {
            CKamselParam* bound = p.SlotControl(i)->Param();
            const int expected = pages[cell][i];
            EXPECT_EQ(bound, expected < 0 ? nullptr : model->Params().Param(static_cast<ParamId>(expected)))
                << "cell " << cell << " slot " << i;
        }
        EXPECT_EQ(p.Button(1024)->isVisible(), cell == 7) << cell;
        EXPECT_EQ(p.Button(1030)->isVisible(), cell == 6) << cell;
    }
    // Back from 0 wraps to 7.
    p.OnPreviousCell();
    p.OnPreviousCell();
    EXPECT_EQ(p.Menu()->GetSelection(), 6);
    // DAC curve is usable only while the DAC mode is on; its popup opens once.
    model->SetValue(ParamId::DACMode, 0);
    EXPECT_FALSE(p.Button(1030)->isEnabled());
    p.OnDacCurve();
    ASSERT_NE(p.DacCurve(), nullptr);
    EXPECT_TRUE(p.DacCurve()->HasWindow());
    EXPECT_EQ(p.DacCurve()->Owner(), &p);
}

TEST_F(ClassicPanel, TickDrivesTheIndicatorsAndTheValue)
{
    CClassicKamsel& p = OpenClassic();
    GateAAlarm(0);
    Tick(2);
    const bool withEcho = p.IndicatorOn(0);
    const size_t writes = link.outputs.size();
    // The other logic alarms exactly when this one does not; the outputs follow the change only.
    GateAAlarm(1);
    Tick(2);
    EXPECT_NE(p.IndicatorOn(0), withEcho);
    EXPECT_EQ(link.outputs.size(), writes + 1);
    EXPECT_EQ(link.outputs.back().first, p.IndicatorOn(0));

    // With no measured value selected the value static is empty; with one it shows the bare value.
    model->SetValue(ParamId::MeasValue, 0);
    Tick();
    EXPECT_TRUE(p.ValueStatic()->text().isEmpty());
    model->Increment(ParamId::MeasValue);
    Tick();
    std::u16string text;
    float value = 0;
    model->Measurement().FormatMeasValue(value, text, -1);
    EXPECT_EQ(p.ValueStatic()->text(), QString::fromStdU16String(text));
    EXPECT_FALSE(p.ValueStatic()->text().contains(" = "));
    EXPECT_TRUE(p.ValueLabel()->text().endsWith(
        QString::fromStdU16String(model->Params().Param(ParamId::MeasValue)->GetDisplayText())));
}

TEST_F(ClassicPanel, FrozenReadsNoFrameButStillReadsOutAndLeaves)
{
    CClassicKamsel& p = OpenClassic();
    p.StopTicking(); // only this test's ticks run, also while Exits() pumps the events
    Tick();
    p.OnFreeze();
    ASSERT_EQ(model->GetAScanMode(), AScanMode::Frozen);
    EXPECT_TRUE(p.FreezeButton()->IsLatched()) << "a held trace shows on the freeze button";
    const int frames = link.frames;
    model->SetValue(ParamId::MeasValue, 0);
    Tick(3);
    EXPECT_EQ(link.frames, frames);
    EXPECT_TRUE(p.ValueStatic()->text().isEmpty()) << "the readout is refreshed while frozen";
    p.OnFreeze();
    EXPECT_EQ(model->GetAScanMode(), AScanMode::Live);
    EXPECT_FALSE(p.FreezeButton()->IsLatched());
    p.OnFreeze();
    p.OnClose();
    EXPECT_FALSE(p.isEnabled());
    EXPECT_TRUE(Exits().empty()) << "the exit waits for the tick";
    Tick();
    EXPECT_EQ(Exits(), std::vector<PageExit>{PageExit::ClassicBack});
    EXPECT_EQ(link.registers.back(), (std::pair<uint16_t, uint8_t>(0x0C00, 1)));
    EXPECT_EQ(model->GetAScanMode(), AScanMode::Frozen);
}

TEST_F(ClassicPanel, EachWayOutLeavesByItsExit)
{
    const struct {
        void (CClassicKamsel::*request)();
        PageExit exit;
    } cases[] = {{&CClassicKamsel::OnClose, PageExit::ClassicBack},
                 {&CClassicKamsel::OnPanelClose, PageExit::ClassicToStandard},
                 {&CClassicKamsel::OnMisc, PageExit::ClassicToMisc}};
    for (const auto& c : cases) {
        window.posted.clear();
        CClassicKamsel& p = OpenClassic();
        Tick();
        (p.*c.request)();
        // A second request changes nothing.
        p.OnClose();
        Tick(2);
        EXPECT_EQ(Exits(), std::vector<PageExit>{c.exit});
        EXPECT_FALSE(p.Ticking());
        panel.reset();
    }
}

TEST_F(ClassicPanel, LostInstrumentDisablesThePageAndGoesBackOnce)
{
    CClassicKamsel& p = OpenClassic();
    Tick();
    torvo::sim::SimFault fault;
    fault.kind = torvo::sim::SimFaultKind::Unplug;
    fault.count = 0;
    sim->AddFault(fault);
    Tick(3);
    pagetest::Pump();
    EXPECT_FALSE(p.isEnabled());
    EXPECT_FALSE(p.Ticking());
    EXPECT_EQ(window.Count(WM_BACK_TO_MENU), 1u);
    EXPECT_EQ(window.Count(WM_SWITCH_PAGE), 0u);
}

TEST_F(ClassicPanel, SetUpSavedAndOpenedAgainOnThePc)
{
    CClassicKamsel& p = OpenClassic();
    Tick();
    const float gain = model->Params().Param(ParamId::Gain)->GetValue();
    const auto path = dir.Path() / "pc" / "a.tfd";
    chooser->pcPath = QString::fromStdString(path.string());
    chooser->comment = QStringLiteral("weld 7");
    p.OnSave();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(chooser->extension, QStringLiteral("tfd"));
    EXPECT_TRUE(p.Ticking());

    model->SetValue(ParamId::Gain, gain + 6);
    model->SetValue(ParamId::MeasValue, 0);
    p.OnOpen();
    EXPECT_FLOAT_EQ(model->Params().Param(ParamId::Gain)->GetValue(), gain);
    ASSERT_NE(p.CommentNotice(), nullptr);
    EXPECT_EQ(p.CommentNotice()->text, QStringLiteral("weld 7"));
    EXPECT_EQ(p.ValueLabel()->text(),
              Text(198) + " " +
                  QString::fromStdU16String(model->Params().Param(ParamId::MeasValue)->GetDisplayText()));
    EXPECT_TRUE(p.Ticking());

    // Cancelled: nothing changes and the tick goes on.
    model->SetValue(ParamId::Gain, gain + 3);
    chooser->target = 0;
    p.OnOpen();
    EXPECT_FLOAT_EQ(model->Params().Param(ParamId::Gain)->GetValue(), gain + 3);
    EXPECT_TRUE(p.Ticking());
}

TEST_F(ClassicPanel, SetUpOfTheOtherUnitsOrEditionIsHandled)
{
    // A second-edition instrument saves and lists rfd set-ups.
    CClassicKamsel& p = OpenClassic(0, 1);
    chooser->pcPath = QString::fromStdString((dir.Path() / "pc" / "r.rfd").string());
    p.OnSave();
    EXPECT_EQ(chooser->extension, QStringLiteral("rfd"));
    EXPECT_TRUE(chooser->proposedPc.startsWith("RFD_"));

    // An imperial record on a metric panel is refused with its message.
    std::ifstream in(dir.Path() / "pc" / "r.rfd", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GE(bytes.size(), 890u);
    bytes[2] = 1;
    std::ofstream(dir.Path() / "pc" / "imperial.rfd", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const float gain = model->Params().Param(ParamId::Gain)->GetValue();
    model->SetValue(ParamId::Gain, gain + 2);
    op.texts.clear();
    chooser->pcPath = QString::fromStdString((dir.Path() / "pc" / "imperial.rfd").string());
    p.OnOpen();
    ASSERT_EQ(op.texts.size(), 1u);
    EXPECT_EQ(op.texts[0], Text(84));
    EXPECT_FLOAT_EQ(model->Params().Param(ParamId::Gain)->GetValue(), gain + 2);
}

TEST_F(ClassicPanel, DgsViewEnlargesTheWindowAndHoldsTheReadouts)
{
    CClassicKamsel& p = OpenClassic();
    ASSERT_EQ(model->Dgs().CanUseDGS(), 1);
    EXPECT_TRUE(p.Button(1035)->isEnabled());
    p.OnNextCell();
    GateAAlarm(0);
    model->Increment(ParamId::MeasValue);
    Tick(2);
    const bool indicator = p.IndicatorOn(0);
    const QString value = p.ValueStatic()->text();

    p.OnDgs();
    ASSERT_TRUE(p.DgsViewOn());
    EXPECT_EQ(window.size(), QSize(640, 430));
    EXPECT_EQ(p.Menu()->GetSelection(), 0);
    EXPECT_FALSE(p.Menu()->isEnabled());
    EXPECT_FALSE(p.Button(1034)->isVisible());
    EXPECT_TRUE(p.DgsView()->BlockButton()->isVisible());
    EXPECT_TRUE(p.DgsView()->BlockButton()->isEnabled());
    EXPECT_FALSE(p.DgsView()->ModifyButton()->isEnabled());

    // Neither the indicators nor the value follow the tick in the DGS view.
    GateAAlarm(1);
    model->SetValue(ParamId::MeasValue, 0);
    Tick(2);
    EXPECT_EQ(p.IndicatorOn(0), indicator);
    EXPECT_EQ(p.ValueStatic()->text(), value);

    p.OnDgsClose();
    EXPECT_FALSE(p.DgsViewOn());
    EXPECT_EQ(window.size(), QSize(640, 293));
    EXPECT_TRUE(p.Menu()->isEnabled());
    EXPECT_TRUE(p.Button(1034)->isVisible());
    EXPECT_FALSE(p.DgsView()->BlockButton()->isVisible());
    // The gates of the set-up before the DGS view are back, and the tick follows them again.
    GateAAlarm(1);
    Tick(2);
    EXPECT_NE(p.IndicatorOn(0), indicator);
}

TEST_F(ClassicPanel, DoubleClickInTheDgsViewLeavesForTheMeasurementScreen)
{
    CClassicKamsel& p = OpenClassic();
    p.OnDgs();
    ASSERT_TRUE(p.DgsViewOn());
    p.OnPanelClose();
    Tick();
    EXPECT_EQ(Exits(), std::vector<PageExit>{PageExit::ClassicToStandard});
}

TEST_F(ClassicPanel, DgsButtonNeedsThePlainPulserAndDisplay)
{
    CClassicKamsel& p = OpenClassic();
    EXPECT_TRUE(p.Button(1035)->isEnabled());
    model->SetValue(ParamId::Display, 1);
    EXPECT_FALSE(p.Button(1035)->isEnabled());
    p.OnDgs();
    EXPECT_FALSE(p.DgsViewOn());
    model->SetValue(ParamId::Display, 0);
    EXPECT_TRUE(p.Button(1035)->isEnabled());
}

TEST_F(ClassicPanel, SettingsLockKeepsEveryChangingControlDisabled)
{
    program.instrumentLocked = 1;
    CClassicKamsel& p = OpenClassic();
    for (int cell : {0, 6, 7}) {
        p.Menu()->SetSelection(cell);
        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE(p.SlotControl(i)->isEnabled()) << "cell " << cell << " slot " << i;
    }
    EXPECT_FALSE(p.Button(1024)->isEnabled());
    EXPECT_FALSE(p.Button(1030)->isEnabled());
    EXPECT_FALSE(p.Button(1035)->isEnabled());
    // Freeze, open and save stay: they change no setting of the instrument.
    EXPECT_TRUE(p.Button(1025)->isEnabled());
}

} // namespace

namespace
{

// The page manager hides the panel and deletes the model before the panel itself is freed:
// whatever still reaches the panel meanwhile (its timer, a button, a slot or DGS control) must find
// no model, also when the DGS view was open.
TEST_F(ClassicPanel, ATornDownPanelTouchesNoDeletedModel)
{
    for (bool dgsView : {false, true}) {
        SCOPED_TRACE(dgsView);
        CClassicKamsel& p = OpenClassic();
        p.StopTicking();
        Tick();
        if (dgsView) {
            p.OnDgs();
            ASSERT_TRUE(p.DgsViewOn());
        }
        p.hide();
        current.model = nullptr;
        model.reset();

        Tick();
        controls_test::Click(p.SlotControl(0)->UpButton());
        controls_test::Click(p.DgsView()->Control(0)->UpButton());
        for (void (CClassicKamsel::*command)() :
             {&CClassicKamsel::OnFreeze, &CClassicKamsel::OnNextCell, &CClassicKamsel::OnPreviousCell,
              &CClassicKamsel::OnSave, &CClassicKamsel::OnOpen, &CClassicKamsel::OnDgsClose,
              &CClassicKamsel::OnDgs, &CClassicKamsel::OnClose})
            (p.*command)();
        Tick();
        EXPECT_FALSE(p.DgsViewOn());
        EXPECT_FALSE(p.Ticking());
        panel.reset();
    }
}

// Each button shows its icon at the size the panel's layout gives, beside a caption shown whole.
TEST_F(ClassicPanel, ButtonsDrawTheirIconsSmallAndTheirCaptionsWhole)
{
    CClassicKamsel& p = OpenClassic();
    const struct {
        int id, iconWidth;
    } buttons[] = {{1012, 13}, {1025, 18}, {1026, 22}, {1027, 22}, {1034, 16}, {1023, 14}, {1035, 12}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.id);
        torvo::CSmallButton* button = p.Button(b.id);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->TextCut()) << button->text().toStdString();
        const QImage& image = button->NormalImage();
        ASSERT_FALSE(image.isNull());
        // In the upper half (the icon's rows) nothing dark lies beside the icon's columns.
        const int x0 = (image.width() - b.iconWidth) / 2;
        for (int y = 2; y < image.height() / 2; ++y)
            for (int x = 2; x < image.width() - 2; ++x) {
                const QRgb c = image.pixel(x, y);
                if (qRed(c) < 100 && qGreen(c) < 100) {
                    ASSERT_TRUE(x >= x0 - 2 && x <= x0 + b.iconWidth + 2) << x << "," << y;
                }
            }
    }
}

} // namespace
