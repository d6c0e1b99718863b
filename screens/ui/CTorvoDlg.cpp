#include "screens/ui/CTorvoDlg.h"

#include "link/CDLCellAccess.h"
#include "link/InstrumentFileService.h"
#include "model/IDgsList.h"
#include "model/IParamEditing.h"
#include "model/ModelMeasurement.h"
#include "model/ModelParams.h"
#include "model/ui/CParamControl.h"
#include "screens/ui/AScanPainterWidget.h"
#include "screens/ui/CDgsViewControls.h"
#include "screens/ui/CMeasGrid.h"
#include "shell/CLDBReader.h"
#include "shell/KeypadHook.h"
#include "shell/ProgramContext.h"
#include "shell/WindowMessages.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/ControlPainting.h"
#include "shell/ui/UnstoredNotice.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace
{

// Points at the fixed 96 dpi of the pages.
int Pixels(double points)
{
    return static_cast<int>(points * 96.0 / 72.0 + 0.5);
}

// The button's picture: the compiled-in image when there is one, else a plain drawn glyph.
QImage ButtonIcon(int id)
{
    QImage image(QStringLiteral(":/images/%1.png").arg(id));
    if (!image.isNull())
        return image;
    image = QImage(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 20, 90), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (id) {
    case 349: // back: an arrow to the left
        p.drawLine(52, 32, 14, 32);
        p.drawLine(14, 32, 30, 16);
        p.drawLine(14, 32, 30, 48);
        break;
    case 350: // open: a folder
        p.drawRect(10, 20, 44, 32);
        p.drawLine(10, 20, 20, 12);
        p.drawLine(20, 12, 30, 20);
        break;
    case 352: // save: a disk
        p.drawRect(12, 12, 40, 40);
        p.drawRect(22, 12, 20, 12);
        break;
    case 351: // freeze: two bars
        p.drawLine(24, 14, 24, 50);
        p.drawLine(40, 14, 40, 50);
        break;
    default:
        break;
    }
    return image;
}

class ClickLabel : public QLabel
{
  public:
    ClickLabel(QWidget* parent, std::function<void()> onClick) : QLabel(parent), m_onClick(std::move(onClick))
    {
    }

  protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && m_onClick)
            m_onClick();
    }

  private:
    std::function<void()> m_onClick;
};

} // namespace

CTorvoDlg::CTorvoDlg(const PageContext& context, QWidget* parent, const IModelSource& models,
                     torvo::IScreenLink* link)
    : CScreenPage(context, parent, models, link)
{
    m_mode = context.fields.screenFamily;
    m_stage = m_mode == MeasuringFamily::FlawDetection ? 0 : (context.fields.screenStage == 1 ? 1 : 0);
    m_group = context.pageMode;
    OnInitDialog();
}

CTorvoDlg::~CTorvoDlg()
{
    m_timer.stop();
    Detach();
}

void CTorvoDlg::Leaving()
{
    // The cursor goes to Init.ini while the link is open; one the instrument did not take is told as
    // every store that did not arrive.
    if (m_logger && !m_logger->StoreCursor())
        TellUnstored(m_context.mainWindow, Unstored::LoggerCursor,
                     Program().link.files ? Program().link.files->LastWriteFailure()
                                          : WriteFailure::NoAnswer);
}

QLabel* CTorvoDlg::MakeStatic(const QRect& r, int pixelSize, bool shown)
{
    auto* label = new QLabel(this);
    label->setGeometry(r);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->setVisible(shown);
    return label;
}

void CTorvoDlg::OnInitDialog()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    Attach();
    torvo::ILoggerPageView& loggerView = *this;
    if (m_mode != MeasuringFamily::FlawDetection) {
        m_cells = std::make_unique<CDLCellAccess>(Program().link.files);
        m_cells->Open(m_mode);
        m_loggerCells = torvo::LoggerCellsOf(*m_cells);
        m_logger = std::make_unique<torvo::CLoggerPage>(m_loggerCells.get(), loggerView, LanguageTexts());
        m_logger->StartCursor(Program().keptCursor, m_mode);
    }
    torvo::ICalibrationView& calibrationView = *this;
    m_calibration = std::make_unique<torvo::CCalibrationPage>(m_mode, calibrationView, LanguageTexts());
    if (m_parts)
        m_calibration->Attach({m_parts->params, m_parts->measurement, m_parts->editing});
    LayoutControls();
    BuildSoftKeyPages();
    ShowSoftKeyPage(torvo::kRootPage);
    ApplyOperatorLock();

    if (m_parts) {
        StartTick(m_mode);
        IParamObserver* observer = this;
        m_parts->params.SetNotifyWindow(observer);
        // A held trace (a stored snapshot) gets its readouts once: no acquisition refreshes them.
        if (m_parts->editing.GetAScanMode() == AScanMode::Frozen)
            ShowHeldReadouts();
        // A held trace (also one kept from an earlier visit) shows on the freeze button.
        m_freeze->SetLatched(m_parts->editing.GetAScanMode() != AScanMode::Live);
    }

    // The screen takes the keys itself: mapped keys are swallowed and act when pressed.
    Program().keypad.state.arrowsOnPress = true;
    Program().keypad.state.swallowArrows = true;

    connect(&m_timer, &QTimer::timeout, this, &CTorvoDlg::OnTimer);
    if (m_parts)
        m_timer.start(kTickMs);
}

void CTorvoDlg::ShowHeldReadouts()
{
    m_tick->Readouts();
    if (m_mode == MeasuringFamily::FlawDetection)
        return;
    // The trace is held: its reading is shown in yellow, and min/max starts afresh.
    SetBigTextHighlight(1);
    m_dmin->setText(Text(153) + QStringLiteral(":"));
    m_dmax->setText(Text(154) + QStringLiteral(": "));
}

void CTorvoDlg::LayoutControls()
{
    // The A-scan display, attached to the model.
    MakePainter(false);
    m_painter->setGeometry(0, 0, 800, 385);
    connect(m_painter, &torvo::AScanPainterWidget::messagePosted, this, &CTorvoDlg::OnPainterMessage);
    if (m_mode != MeasuringFamily::FlawDetection)
        m_painter->Painter().SetThicknessScreen(1);
    if (m_parts)
        ShowModelIn(m_painter->Painter());

    // The four fixed buttons.
    const struct {
        torvo::CSmallButton** button;
        int id, icon;
        QRect place;
    } fixed[] = {{&m_save, 1023, 352, {0, 385, 113, 107}},
                 {&m_open, 1034, 350, {113, 385, 113, 107}},
                 {&m_back, 1012, 349, {0, 492, 113, 108}},
                 {&m_freeze, 1025, 351, {113, 492, 113, 108}}};
    for (const auto& f : fixed) {
        auto* b = new torvo::CSmallButton(this);
        b->SetControlId(f.id);
        b->setGeometry(f.place);
        b->SetImage(ButtonIcon(f.icon), 64, 64, true);
        *f.button = b;
    }
    connect(m_back, &torvo::CSmallButton::clicked, this, &CTorvoDlg::OnBack);
    connect(m_freeze, &torvo::CSmallButton::clicked, this, &CTorvoDlg::OnFreezeCommand);
    connect(m_open, &torvo::CSmallButton::clicked, this, &CTorvoDlg::OnLoadCommand);
    connect(m_save, &torvo::CSmallButton::clicked, this, &CTorvoDlg::OnSaveCommand);

    // The soft keys; each page places them.
    for (int k = 0; k < torvo::kSoftKeysPerPage; ++k) {
        auto* b = new torvo::CSmallButton(this);
        b->SetFontSize(17);
        b->hide();
        m_softKeys[static_cast<size_t>(k)] = b;
        connect(b, &torvo::CSmallButton::clicked, this, [this, k] { OnSoftKey(k); });
    }

    // The status line: LEDs, the big readout, the readout-panel keys.
    const bool flaw = m_mode == MeasuringFamily::FlawDetection;
    m_leds[0] = MakeStatic({231, 390, 49, 39}, 10, flaw);
    m_leds[1] = MakeStatic({285, 390, 49, 39}, 10, flaw);
    for (QLabel* led : m_leds) {
        led->setAutoFillBackground(true);
        led->setStyleSheet(QStringLiteral("background: black; border: 1px solid #404040;"));
    }
    m_readout = MakeStatic(flaw ? QRect(339, 390, 368, 39) : QRect(339, 390, 456, 39), Pixels(30), true);
    m_readout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_readoutColour = QStringLiteral("white");
    if (flaw) {
        auto makeKey = [this](const QRect& r, const QString& glyph, std::function<void()> onClick) {
            auto* key = new ClickLabel(this, std::move(onClick));
            key->setGeometry(r);
            key->setAlignment(Qt::AlignCenter);
            key->setText(glyph);
            key->setStyleSheet(
                QStringLiteral("color: black; background: rgb(200,200,200); font: bold 16px;"));
            return key;
        };
        m_panelSwitch =
            makeKey({712, 390, 39, 39}, QStringLiteral("\u2261"), [this] { OnReadoutPanelSwitch(); });
        m_panelPage = makeKey({756, 390, 39, 39}, QStringLiteral("\u25B8"), [this] { OnReadoutPanelPage(); });
    }

    // Min/max and calibration statics, hidden until their pages show them.
    m_dmin = MakeStatic({401, 435, 398, 82}, Pixels(30), false);
    m_dmax = MakeStatic({401, 517, 398, 82}, Pixels(30), false);
    if (m_mode == MeasuringFamily::Thickness) {
        m_delayLabel = MakeStatic({514, 435, 285, 82}, Pixels(30), false);
        m_delayValue = MakeStatic({514, 517, 285, 82}, Pixels(30), false);
        const bool autoDelay = m_parts && m_parts->params.Param(ParamId::AutoDelay)->GetValue() >= 0.5f;
        m_delayLabel->setText(Text(autoDelay ? 155 : 55));
    } else {
        m_delayLabel = MakeStatic({227, 435, 429, 40}, Pixels(24), false);
        m_delayValue = MakeStatic({227, 475, 429, 41}, Pixels(24), false);
        if (m_mode == MeasuringFamily::Corrosion)
            m_delayLabel->setText(Text(29));
    }
    m_delayLabel->setStyleSheet(QStringLiteral("color: yellow; background: black;"));
    const bool thickness = m_mode == MeasuringFamily::Thickness;
    m_calLabel =
        MakeStatic(thickness ? QRect(227, 435, 429, 40) : QRect(227, 518, 429, 40), Pixels(24), false);
    m_calResult =
        MakeStatic(thickness ? QRect(227, 475, 429, 41) : QRect(227, 558, 429, 41), Pixels(24), false);
    m_calLabel->setStyleSheet(QStringLiteral("color: yellow; background: black;"));
    if (m_mode != MeasuringFamily::FlawDetection)
        m_calLabel->setText(Text(25));
    // These sit one pixel inside the white frame of their page: their texts keep clear of it.
    for (QLabel* framed : {m_dmin, m_dmax, m_delayLabel, m_delayValue, m_calLabel, m_calResult})
        framed->setIndent(controls::kBoxTextInset - 1);

    // The data-logger page: four digit statics (units first, right to left) and digit up and down.
    for (int i = 0; i < 4; ++i) {
        // A click on a digit selects it.
        QLabel* digit = new ClickLabel(this, [this, i] {
            if (m_logger)
                m_logger->SelectDigit(i);
        });
        digit->setGeometry(614 - 100 * i, 519, 100, 79);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setBold(true);
        font.setPixelSize(Pixels(30));
        digit->setFont(font);
        digit->setStyleSheet(QStringLiteral("color: white; background: black;"));
        digit->hide();
        digit->setAlignment(Qt::AlignCenter);
        digit->setText(QStringLiteral("0"));
        m_digits[static_cast<size_t>(i)] = digit;
    }
    const struct {
        torvo::CSmallButton** button;
        int id;
        QRect place;
        QString glyph;
    } digitKeys[] = {{&m_digitUp, 1224, {717, 517, 83, 83}, QStringLiteral("\u25B2")},
                     {&m_digitDown, 1225, {226, 517, 83, 83}, QStringLiteral("\u25BC")}};
    for (const auto& d : digitKeys) {
        auto* b = new torvo::CSmallButton(this);
        b->SetControlId(d.id);
        b->setGeometry(d.place);
        b->SetFontSize(30);
        b->setText(d.glyph);
        b->hide();
        *d.button = b;
        connect(b, &torvo::CSmallButton::clicked, this, [this, up = d.id == 1224] {
            if (m_logger && m_page == torvo::kLoggerPage)
                m_logger->StepDigit(up);
        });
    }

    if (flaw)
        LayoutDgsView();

    // The readout panel.
    m_grid = new torvo::CMeasGrid(this);
    m_grid->setGeometry(226, 434, 574, 166);
    m_grid->hide();
    if (m_viewModel)
        m_grid->SetModel(m_viewModel.get());
    if (flaw)
        m_grid->Show();
    m_grid->hide();
}

void CTorvoDlg::OnTimer()
{
    if (!ModelStillShown())
        return;
    ApplyPeakHoldKey();
    m_tick->Tick();
    if (m_mode == MeasuringFamily::FlawDetection && m_page == torvo::kFlawTwoPointPage && !m_editedParam &&
        !m_tick->ExitRequested())
        m_calibration->UpdateTwoPointSetKey();
    RunDeferredCommands();
}

// Commands given while the half-screen view was on run here, one tick after the view went off, so
// that they work with the normal Range: load, save, freeze, at most one of each.
void CTorvoDlg::RunDeferredCommands()
{
    if (!m_tick || m_tick->ExitRequested() || m_tick->Lost() || !m_parts)
        return;
    if (m_loadPending) {
        m_loadPending = false;
        LoadSetup();
    }
    if (m_savePending) {
        m_savePending = false;
        SaveSetup();
    }
    if (m_freezePending) {
        m_freezePending = false;
        ToggleFreeze();
    }
}

// True when the command must wait for the next tick: the half-screen view is on (it goes off
// now and the Range comes back with the posted notice), or a command already waits, so that the
// commands keep their order and none runs before the Range is back.
bool CTorvoDlg::DeferCommand(bool& pending)
{
    const bool waiting = m_loadPending || m_savePending || m_freezePending;
    if (!m_painter->Painter().HalfScreenOn() && !waiting)
        return false;
    if (m_painter->Painter().HalfScreenOn())
        m_painter->Painter().SetHalfScreen(0);
    pending = true;
    return true;
}

void CTorvoDlg::OnFreezeCommand()
{
    if (!DeferCommand(m_freezePending))
        ToggleFreeze();
}

void CTorvoDlg::OnLoadCommand()
{
    if (!DeferCommand(m_loadPending))
        LoadSetup();
}

void CTorvoDlg::OnSaveCommand()
{
    if (!DeferCommand(m_savePending))
        SaveSetup();
}

void CTorvoDlg::ToggleFreeze()
{
    if (m_tick && m_parts)
        m_tick->ToggleFreeze();
    ColourReadoutLine();
}

void CTorvoDlg::OnPainterMessage(quint32 code, quintptr wParam, qintptr)
{
    if (code == WM_PANEL_CLOSE) {
        if (m_mode == MeasuringFamily::FlawDetection && m_tick) {
            m_tick->RequestExit(PageExit::FlawToClassic);
            setEnabled(false);
        }
    } else if (code == WM_HALF_SCREEN && m_parts) {
        if (wParam == 1) {
            m_rangeBeforeHalf = m_parts->params.Param(ParamId::Range)->GetValue();
            m_parts->editing.SetRange(m_rangeBeforeHalf * 1.1f);
        } else if (m_rangeBeforeHalf > 0) {
            m_parts->editing.SetRange(m_rangeBeforeHalf);
        }
    }
}

// Key 1 of the API pages works on the peak-hold trace only.
void CTorvoDlg::ApplyPeakHoldKey()
{
    if (m_parts && m_mode == MeasuringFamily::FlawDetection &&
        (m_page == torvo::kApiPage || (m_page == torvo::kApiReferencePage && !m_editedParam)))
        m_softKeys[1]->setEnabled(m_parts->editing.GetAScanMode() == AScanMode::PeakHold);
}

void CTorvoDlg::OnReadoutPanelSwitch()
{
    if (m_mode != MeasuringFamily::FlawDetection)
        return;
    QFont font = m_readout->font();
    if (m_grid->isVisible()) {
        m_grid->hide();
        font.setPixelSize(Pixels(30));
        m_readout->setFont(font);
        if (m_tick)
            m_readout->setText(QString::fromStdU16String(m_tick->ReadoutText()));
        if (m_editedParam)
            m_control->show();
        else
            ShowSoftKeyPage(m_page);
    } else if (m_grid->IsShowingValues()) {
        for (torvo::CSmallButton* b : m_softKeys)
            b->hide();
        if (m_control)
            m_control->hide();
        font.setPixelSize(m_grid->GetFont().pixelSize() > 0 ? m_grid->GetFont().pixelSize() : Pixels(20));
        m_readout->setFont(font);
        m_grid->show();
        m_grid->Redraw();
    }
}

void CTorvoDlg::OnReadoutPanelPage()
{
    if (!m_grid->isVisible() || !m_parts)
        return;
    const int page = m_grid->NextPage();
    if (page >= 0 && page <= 2) {
        const std::u16string* caption = m_parts->measurement.GetCaption(1 + 6 * page);
        m_readout->setText(caption ? QString::fromStdU16String(*caption) : QString());
    }
}

void CTorvoDlg::ColourReadoutLine()
{
    QString colour = QStringLiteral("white");
    if (m_mode != MeasuringFamily::FlawDetection && m_parts && m_tick &&
        (!m_tick->ReadingValid() || m_parts->editing.GetAScanMode() != AScanMode::Live))
        colour = QStringLiteral("yellow");
    if (colour != m_readoutColour) {
        m_readoutColour = colour;
        m_readout->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    }
}

// --- what the tick changes -------------------------------------------------------------------

void CTorvoDlg::SetReadoutLine(const std::u16string& text)
{
    const QString t = QString::fromStdU16String(text);
    if (m_readout->text() != t)
        m_readout->setText(t);
    ColourReadoutLine();
}

void CTorvoDlg::SetLed(int gate, bool on)
{
    QLabel* led = m_leds[gate == 0 ? 0 : 1];
    const QString colour = !on         ? QStringLiteral("black")
                           : gate == 0 ? QStringLiteral("rgb(0,255,0)")
                                       : QStringLiteral("rgb(0,0,255)");
    led->setStyleSheet(QStringLiteral("background: %1; border: 1px solid #404040;").arg(colour));
    led->repaint();
}

void CTorvoDlg::SetBigText(const std::u16string& text, int highlight)
{
    m_painter->Painter().SetBigText(text, highlight);
}

void CTorvoDlg::SetBigTextHighlight(int highlight)
{
    m_painter->Painter().SetBigTextHighlight(highlight);
}

QLabel* CTorvoDlg::StaticOf(int id) const
{
    switch (id) {
    case 1033:
        return m_dmin;
    case 1035:
        return m_dmax;
    case 1036:
        return m_delayLabel;
    case 1037:
        return m_delayValue;
    case 1048:
        return m_calLabel;
    case 1049:
        return m_calResult;
    default:
        return nullptr;
    }
}

void CTorvoDlg::SetStaticText(int id, const std::u16string& text)
{
    if (QLabel* label = StaticOf(id))
        label->setText(QString::fromStdU16String(text));
}

bool CTorvoDlg::ReadoutPanelVisible()
{
    return m_grid->isVisible();
}

int CTorvoDlg::ReadoutPanelPage()
{
    return m_grid->GetPage();
}

void CTorvoDlg::RedrawReadoutPanel()
{
    // Hidden, the panel still follows the gate switches, so that it opens once a gate is on.
    m_grid->Redraw();
}

void CTorvoDlg::LeaveScreen(PageExit exit)
{
    LeaveTo(exit);
}

// The half-screen view widened the Range; whatever stores the set-up next must see the operator's.
void CTorvoDlg::EndHalfScreen()
{
    if (!m_painter->Painter().HalfScreenOn())
        return;
    if (ShowsCurrentModel() && m_rangeBeforeHalf > 0)
        m_parts->editing.SetRange(m_rangeBeforeHalf);
    // The notice the painter posts now finds nothing left to restore.
    m_rangeBeforeHalf = 0;
    m_painter->Painter().SetHalfScreen(0);
}

void CTorvoDlg::DetachControls(bool unbind)
{
    m_calibration->Detach();
    if (m_dgs)
        m_dgs->Detach(unbind);
    if (CKamselParam* param = m_control->Param(); param && unbind)
        param->AttachWindow(nullptr);
    m_control->ReleaseParam();
}

void CTorvoDlg::DetachViews()
{
    CScreenPage::DetachViews();
    m_grid->SetModel(nullptr);
}

void CTorvoDlg::OnParamMessage(ParamMessage message, ParamId id)
{
    if (message != kParamValue || !m_parts || !m_tick)
        return;
    RefreshSoftKeys();
    const int number = Number(id);
    if (number >= Number(ParamId::AlarmSwitchA) && number <= Number(ParamId::AlarmLogicB) &&
        m_parts->editing.GetAScanMode() != AScanMode::Live)
        m_tick->UpdateAlarms();
}

void CTorvoDlg::OnAScanModeChanged()
{
    if (!m_parts || !m_tick)
        return;
    RefreshSoftKeys();
    ColourReadoutLine();
    // Pressed while the trace is held: pressing it goes live again.
    m_freeze->SetLatched(m_parts->editing.GetAScanMode() != AScanMode::Live);
}

void CTorvoDlg::paintEvent(QPaintEvent* e)
{
    CScreenPage::paintEvent(e);
    if (m_dgsView) {
        // A green line between the DGS controls and the reference buttons.
        QPainter painter(this);
        painter.fillRect(219, 412, 1, 160, QColor(0, 255, 0));
        return;
    }
    if (m_editedParam || m_page < 0 || m_page >= torvo::kSoftKeyPageCount)
        return;
    const torvo::SoftKeyRect& f = m_pages[static_cast<size_t>(m_page)].frame;
    if (f.right <= f.left || f.bottom <= f.top)
        return;
    // A white frame along the inside of the page's rectangle, around the statics it groups.
    QPainter painter(this);
    painter.setPen(Qt::white);
    painter.drawRect(QRect(QPoint(f.left, f.top), QPoint(f.right - 2, f.bottom - 2)));
}
