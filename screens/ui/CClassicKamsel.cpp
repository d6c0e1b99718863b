/*
 * Builds and runs the classic flaw-detection panel page. The constructor calls OnInitDialog, which
 * attaches the model, lays out the painter, the five slot controls, the menu strip, the buttons
 * and the labels, starts the tick, and registers the page as the parameter observer. A QTimer
 * drives m_tick->Tick, and the tick reports back through SetReadoutLine and SetLed. The buttons
 * change model state (freeze, open, save), move the menu selection, or ask the tick to exit. The
 * DGS view hides the panel widgets and shows CDgsViewControls in a taller window. LockRule runs
 * again after every change that could re-enable a control.
 */
#include "screens/ui/CClassicKamsel.h"

#include "model/IParamEditing.h"
#include "model/ModelBinding.h"
#include "model/ModelParams.h"
#include "model/ui/CParamControl.h"
#include "platform/NumberFormat.h"
#include "screens/MenuStripLayout.h"
#include "screens/ui/AScanPainterWidget.h"
#include "screens/ui/CDACCurveDlg.h"
#include "screens/ui/CDgsViewControls.h"
#include "screens/ui/CMenuControl.h"
#include "shell/CLDBReader.h"
#include "shell/KeypadHook.h"
#include "shell/ProgramContext.h"
#include "shell/WindowMessages.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/ControlPainting.h"
#include "shell/ui/SharedCaptionSize.h"
#include "shell/ui/ShowMessage.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace
{

// Shared style sheets: navy text on the page's own background for values and headings, and yellow
// on navy for the boxed captions.
const QString kNavyOnBackground = QStringLiteral("color: rgb(0,0,128); background: transparent;");
const QString kYellowOnNavy = QStringLiteral("color: rgb(255,255,0); background: rgb(0,0,128);");

// A button's picture at its drawn size: the compiled-in image when there is one, else a glyph.
QImage PanelIcon(int id, int width, int height)
{
    // At the size the panel's layout gives it, whatever size a picture was drawn at.
    QImage image(QStringLiteral(":/images/%1.png").arg(id));
    if (!image.isNull())
        return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The fallback starts fully transparent, so only the navy strokes show on the button.
    image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 128), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A 1-pixel inset keeps the 2-pixel pen inside the image: for 19×22 the strokes run between 1
    // and 18 across and between 1 and 21 down.
    const QRectF r(1, 1, width - 2, height - 2);
    QPainterPath path;
    switch (id) {
    case 150: // close: a cross
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
        break;
    case 151: // save: a disk
        p.drawRect(r);
        p.drawRect(QRectF(r.left() + r.width() / 4, r.top(), r.width() / 2, r.height() / 3));
        break;
    case 173: // freeze: two bars
        p.drawLine(QPointF(r.left() + r.width() / 3, r.top()), QPointF(r.left() + r.width() / 3, r.bottom()));
        p.drawLine(QPointF(r.right() - r.width() / 3, r.top()),
                   QPointF(r.right() - r.width() / 3, r.bottom()));
        break;
    case 174: // previous cell: a triangle to the left
    case 175: // next cell: a triangle to the right
        // One path serves both arrows: for 174 the apex sits at the middle of the left edge and
        // the base on the right, and for 175 the reverse.
        path.moveTo(id == 174 ? r.right() : r.left(), r.top());
        path.lineTo(id == 174 ? r.left() : r.right(), r.center().y());
        path.lineTo(id == 174 ? r.right() : r.left(), r.bottom());
        path.closeSubpath();
        p.fillPath(path, QColor(0, 0, 128));
        break;
    case 177: // open: a folder
        p.drawRect(QRectF(r.left(), r.top() + r.height() / 4, r.width(), r.height() * 3 / 4));
        break;
    case 176: // DGS: a falling curve
    case 371: // DAC curve: the same
        path.moveTo(r.topLeft());
        // The control point lies a quarter of the way across at the bottom, so the curve drops
        // steeply and then flattens toward the bottom-right corner.
        path.quadTo(QPointF(r.left() + r.width() / 4, r.bottom()), r.bottomRight());
        p.drawPath(path);
        break;
    // Any id not listed, such as the Misc button's 225 when no image is found, gets three dots at
    // a quarter, a half and three quarters of the width.
    default: // miscellaneous: three dots
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(r.left() + r.width() * (i + 1) / 4, r.center().y()), 1.5, 1.5);
        break;
    }
    return image;
}

QFont PanelFont(int points)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    // Points are converted at 96 pixels per inch with integer division: 8 points give 8*96/72 = 10
    // pixels, and 12 give 16.
    font.setPixelSize(points * 96 / 72);
    return font;
}

} // namespace

CClassicKamsel::CClassicKamsel(const PageContext& context, QWidget* parent, const IModelSource& models,
                               torvo::IScreenLink* link)
    : CScreenPage(context, parent, models, link)
{
    OnInitDialog();
}

CClassicKamsel::~CClassicKamsel()
{
    // Stopped first, so no timeout reaches OnTimer while the page detaches.
    m_timer.stop();
    Detach();
}

void CClassicKamsel::OnInitDialog()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(228, 240, 255));
    setPalette(pal);
    setAutoFillBackground(true);

    Attach();
    Layout();
    // Every use of m_parts here is guarded: without model parts the page is built unbound, with no
    // tick, no timer and no observer.
    if (m_parts) {
        StartTick(MeasuringFamily::FlawDetection);
        m_tick->SetPanelStyle(true);
    }
    // Cell 0 shows the model's page 0 and hides Misc and DAC curve.
    m_menu->SetSelection(0);
    if (m_parts) {
        m_parts->binding.ShowPage(0);
        // A held trace gets its readout once: no acquisition refreshes it.
        if (m_parts->editing.GetAScanMode() == AScanMode::Frozen)
            m_tick->Readouts();
        // A held trace (also one kept from an earlier visit) shows on the freeze button.
        m_freeze->SetLatched(m_parts->editing.GetAScanMode() != AScanMode::Live);
    }
    // The panel takes no keypad keys: mapped keys are swallowed and act when pressed.
    Program().keypad.state.arrowsOnPress = true;
    Program().keypad.state.swallowArrows = true;
    if (m_context.mainWindow)
        m_context.mainWindow->setWindowTitle(CaptionText());

    connect(&m_timer, &QTimer::timeout, this, &CClassicKamsel::OnTimer);
    if (m_parts) {
        // The timer runs only with model parts; it calls OnTimer every kTickMs.
        m_timer.start(kTickMs);
        // Announces the parameters the panel reacts to: the value label, DGS and DAC curve follow.
        IParamObserver* observer = this;
        m_parts->params.SetNotifyWindow(observer);
    }
    // Applied last, so a locked instrument disables what Layout and the menu selection have just
    // enabled.
    LockRule();
}

void CClassicKamsel::Layout()
{
    MakePainter(true);
    m_painter->setGeometry(5, 5, 400, 210);
    // Only WM_PANEL_CLOSE from the painter is acted on; its other messages are dropped.
    connect(m_painter, &torvo::AScanPainterWidget::messagePosted, this,
            [this](quint32 code, quintptr, qintptr) {
                if (code == WM_PANEL_CLOSE)
                    OnPanelClose();
            });
    if (m_parts)
        ShowModelIn(m_painter->Painter());

    // Five slot controls with ids 1209 to 1213 are stacked 40 pixels apart at x 405. Slot i starts
    // at top 5+40i, so slot 4 spans 165 to 205, above the menu strip at 215.
    for (int i = 0; i < 5; ++i) {
        auto* control = new CParamControl(this);
        control->Create(QRect(405, 5 + 40 * i, 230, 40), 1209 + i);
        control->SetSlot(5, i);
        m_slots[static_cast<size_t>(i)] = control;
        if (m_parts)
            m_parts->binding.SetSlotControl(control, i);
    }

    m_menu = new CMenuControl(m_models, Program().language, this);
    m_menu->setGeometry(5, 215, 400, 28);
    connect(m_menu, &CMenuControl::Message, this,
            [this](uint32_t code, quintptr, qintptr) { OnMenuMessage(code); });

    // Each row holds the member to fill, the control id, the icon id and its drawn size, a caption
    // text id (0 for none), the geometry and the click handler. Misc and DAC curve share one
    // place, and OnMenuMessage shows at most one of them.
    const struct {
        torvo::CSmallButton** button;
        int id, icon, iconWidth, iconHeight, text;
        QRect place;
        void (CClassicKamsel::*command)();
    } buttons[] = {
        {&m_misc, 1024, 225, 19, 22, 0, {415, 210, 30, 30}, &CClassicKamsel::OnMisc},
        {&m_dacButton, 1030, 371, 17, 17, 0, {415, 210, 30, 30}, &CClassicKamsel::OnDacCurve},
        {&m_close, 1012, 150, 13, 14, 179, {5, 248, 50, 40}, &CClassicKamsel::OnClose},
        {&m_freeze, 1025, 173, 18, 21, 0, {283, 248, 50, 40}, &CClassicKamsel::OnFreeze},
        {&m_previous, 1026, 174, 22, 21, 0, {343, 248, 40, 40}, &CClassicKamsel::OnPreviousCell},
        {&m_next, 1027, 175, 22, 21, 0, {382, 248, 40, 40}, &CClassicKamsel::OnNextCell},
        {&m_open, 1034, 177, 16, 14, 3, {452, 248, 50, 40}, &CClassicKamsel::OnOpen},
        {&m_save, 1023, 151, 14, 14, 4, {507, 248, 50, 40}, &CClassicKamsel::OnSave},
        {&m_dgsButton, 1035, 176, 12, 14, 58, {585, 248, 50, 40}, &CClassicKamsel::OnDgs},
    };
    for (const auto& b : buttons) {
        auto* button = new torvo::CSmallButton(this);
        button->SetControlId(b.id);
        button->setGeometry(b.place);
        button->SetFontSize(8);
        button->SetImage(PanelIcon(b.icon, b.iconWidth, b.iconHeight), b.iconWidth, b.iconHeight, false);
        if (b.text)
            button->setText(Text(b.text));
        // The row's pointer to member becomes the slot, so each click calls that handler on this
        // page.
        connect(button, &torvo::CSmallButton::clicked, this, b.command);
        *b.button = button;
    }
    // Only the four buttons with captions are grouped for a shared caption size; the icon-only
    // buttons are left out.
    controls::ShareCaptionSize({m_close, m_open, m_save, m_dgsButton});

    // Each static label gets the bold panel font at the given size and its style sheet.
    auto makeStatic = [this](const QRect& r, int points, const QString& style) {
        auto* label = new QLabel(this);
        label->setGeometry(r);
        label->setFont(PanelFont(points));
        label->setStyleSheet(style);
        return label;
    };
    m_alarmLabel = makeStatic({65, 248, 48, 16}, 8, kYellowOnNavy);
    m_alarmLabel->setText(Text(71));
    m_indicators[0] = makeStatic({65, 264, 24, 24}, 8, {});
    m_indicators[1] = makeStatic({89, 264, 24, 24}, 8, {});
    // The lights fill their own background, which SetLed colours through a style sheet.
    for (QLabel* indicator : m_indicators)
        indicator->setAutoFillBackground(true);
    // Both start off, which also gives them their navy border.
    SetLed(0, false);
    SetLed(1, false);
    m_valueLabel = makeStatic({123, 248, 150, 16}, 8, kYellowOnNavy);
    m_value = makeStatic({123, 264, 150, 24}, 12, kNavyOnBackground);
    m_value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Texts set against the left edge of their boxes keep clear of it.
    for (QLabel* boxed : {m_alarmLabel, m_valueLabel, m_value})
        boxed->setIndent(controls::kBoxTextInset);

    // Built last: the DGS view lays its controls over the same area as the panel's bottom row
    // (from y 248), and it takes the painter by reference.
    LayoutDgsView();
}

void CClassicKamsel::LayoutDgsView()
{
    const int h = 16;    // a heading's height
    const int list = 22; // a closed list's height
    CDgsViewControls::Layout layout;
    layout.probeHeading = {5, 248, 161, h};
    layout.probes = {5, 248 + h, 161, list};
    layout.diameterHeading = {169, 248, 161, h};
    layout.diameters = {169, 248 + h, 161, list};
    // The controls start one pixel below the lists, at 248+16+22+1 = 287. Four rows of 35 end at
    // 427, inside kDgsClient's height of 430.
    const int controlsTop = 248 + h + list + 1;
    for (int i = 0; i < 4; ++i)
        layout.controls[static_cast<size_t>(i)] = {107, controlsTop + 35 * i, 223, 35};
    // The buttons start at 248+16+22+6 = 292, and three rows of 45 put the last one at 382 to 422.
    const int buttonsTop = 248 + h + list + 6;
    for (int i = 0; i < 3; ++i)
        layout.buttons[static_cast<size_t>(i)] = {5, buttonsTop + 45 * i, 100, 40};
    // The block and backwall pictures are 151 wide and 177 tall from 248, so they end at 425.
    layout.block = {332, 248, 151, 177};
    layout.backwall = {484, 248, 151, 177};
    // 8 points at 96 pixels per inch gives 10 pixels, the same as PanelFont computes.
    layout.headingPixels = 8 * 96 / 72;
    layout.headingStyle = kNavyOnBackground;
    layout.listPoints = 8;
    layout.buttonPoints = 8;
    layout.controlSlotBase = 5;
    layout.picture = {138, 161};
    layout.captionInOneLine = true;
    // Without model parts the view gets an empty DgsViewModel, so m_dgs exists once the
    // constructor finishes, for DetachControls and LockRule to use.
    m_dgs = std::make_unique<CDgsViewControls>(*this, m_parts ? m_parts->DgsView() : DgsViewModel{},
                                               *m_painter, layout, Program().language);
    m_dgs->onClose = [this] { OnDgsClose(); };
    // Any input change in the view applies the lock rule again.
    m_dgs->onInputsChanged = [this] { LockRule(); };
}

// A linear search over the nine buttons by control id; an unknown id gives nullptr.
torvo::CSmallButton* CClassicKamsel::Button(int id)
{
    for (torvo::CSmallButton* b :
         {m_close, m_misc, m_dacButton, m_freeze, m_previous, m_next, m_open, m_save, m_dgsButton})
        if (b->ControlId() == id)
            return b;
    return nullptr;
}

// --- the tick and leaving ---------------------------------------------------------------------

void CClassicKamsel::OnTimer()
{
    // No tick runs once ModelStillShown reports false.
    if (ModelStillShown())
        m_tick->Tick();
}

void CClassicKamsel::RequestExit(PageExit exit)
{
    // The page is disabled at once, so no more clicks arrive while the tick carries out the exit;
    // without a tick, disabling is all that happens.
    setEnabled(false);
    if (m_tick)
        m_tick->RequestExit(exit);
}

void CClassicKamsel::OnClose()
{
    RequestExit(PageExit::ClassicBack);
}

void CClassicKamsel::OnMisc()
{
    RequestExit(PageExit::ClassicToMisc);
}

void CClassicKamsel::OnPanelClose()
{
    // Also from the DGS view: the page leaves without leaving the model's DGS mode.
    RequestExit(PageExit::ClassicToStandard);
}

void CClassicKamsel::LeaveScreen(PageExit exit)
{
    LeaveTo(exit);
}

void CClassicKamsel::DetachControls(bool unbind)
{
    // The DGS view detaches first, then each of the five slots; with unbind, the binding also
    // forgets slot i before that control releases its parameter.
    m_dgs->Detach(unbind);
    for (int i = 0; i < 5; ++i) {
        if (unbind)
            m_parts->binding.SetSlotControl(nullptr, i);
        m_slots[static_cast<size_t>(i)]->ReleaseParam();
    }
}

// --- what the tick changes ----------------------------------------------------------------------

void CClassicKamsel::SetReadoutLine(const std::u16string& text)
{
    const QString t = QString::fromStdU16String(text);
    // The text is set only when it differs, so an unchanged reading causes no label update on each
    // tick.
    if (m_value->text() != t)
        m_value->setText(t);
}

void CClassicKamsel::SetLed(int gate, bool on)
{
    // Any gate other than 0 maps to light 1, which keeps the index inside the two-element arrays.
    const size_t g = gate == 0 ? 0 : 1;
    m_indicatorOn[g] = on;
    // Off uses the page's background colour; on, gate 0 lights green and gate 1 blue.
    const QString colour = !on      ? QStringLiteral("rgb(228,240,255)")
                           : g == 0 ? QStringLiteral("rgb(0,255,0)")
                                    : QStringLiteral("rgb(0,0,255)");
    m_indicators[g]->setStyleSheet(
        QStringLiteral("background: %1; border: 1px solid rgb(0,0,128);").arg(colour));
    // repaint draws immediately rather than waiting for the event loop.
    m_indicators[g]->repaint();
}

// --- buttons --------------------------------------------------------------------------------------

void CClassicKamsel::OnFreeze()
{
    if (!m_parts)
        return;
    // Live becomes Frozen, and any other mode becomes Live. The button's latch is not set here:
    // OnAScanModeChanged sets it from the model's mode.
    m_parts->editing.SetAScanMode(m_parts->editing.GetAScanMode() == AScanMode::Live ? AScanMode::Frozen
                                                                                     : AScanMode::Live);
}

void CClassicKamsel::OnPreviousCell()
{
    m_menu->SetSelection(torvo::PreviousMenuCell(m_menu->GetSelection()));
}

void CClassicKamsel::OnNextCell()
{
    m_menu->SetSelection(torvo::NextMenuCell(m_menu->GetSelection()));
}

void CClassicKamsel::OnMenuMessage(uint32_t code)
{
    if (code != WM_MENU_CELL_SELECTED)
        return;
    const int cell = m_menu->GetSelection();
    // Cell 7 shows Misc, cell 6 shows DAC curve, and other cells show neither; both sit in the
    // same place.
    m_misc->setVisible(cell == 7);
    m_dacButton->setVisible(cell == 6);
    // The slot controls now show another page: a locked instrument keeps them locked.
    LockRule();
}

void CClassicKamsel::OnDacCurve()
{
    // The dialog is made once and kept. Its window is created only when none is up, so repeated
    // presses don't stack popups.
    if (!m_dac)
        m_dac = std::make_unique<CDACCurveDlg>(m_models, Program().language, Program().keypad.state);
    if (!m_dac->HasWindow()) {
        m_dac->SetOwner(this);
        m_dac->Create();
    }
}

// --- set-up files ---------------------------------------------------------------------------------

void CClassicKamsel::OnSave()
{
    if (m_parts)
        Files().Save(m_parts->SetupFiles(), MeasuringFamily::FlawDetection, m_context.instrument);
}

void CClassicKamsel::OnOpen()
{
    // Returns early when there are no model parts or when Open reports false; the readouts are not
    // refreshed then.
    if (!m_parts ||
        !Files().Open(m_parts->SetupFiles(), MeasuringFamily::FlawDetection, m_context.instrument))
        return;
    // The set-up now shown, whether or not one was applied.
    if (m_tick && !m_dgsView)
        m_tick->Readouts();
    // The value label is refreshed even in the DGS view, where it is hidden.
    RefreshValueLabel();
}

// --- the DGS view ---------------------------------------------------------------------------------

QList<QWidget*> CClassicKamsel::PanelWidgets() const
{
    // The widgets the DGS view hides and restores. Misc and DAC curve are not among them, so
    // switching views leaves them as they are.
    return {m_open,      m_save,  m_close,      m_freeze,        m_previous,      m_next,
            m_dgsButton, m_value, m_valueLabel, m_indicators[0], m_indicators[1], m_alarmLabel};
}

void CClassicKamsel::OnDgs()
{
    // Refused without model parts, when the view is already up, or when the button is disabled by
    // DgsButtonRule or LockRule. The enabled check also covers calls that don't come from a click.
    if (!m_parts || m_dgsView || !m_dgsButton->isEnabled())
        return;
    // The window and the page grow to kDgsClient before the panel widgets are hidden.
    FitWindowToClient(m_context.mainWindow, kDgsClient);
    resize(kDgsClient);
    for (QWidget* w : PanelWidgets())
        w->hide();
    // The selection goes back to cell 0 and the menu is disabled, so the slots can't switch pages
    // while the view is up.
    m_menu->SetSelection(0);
    m_menu->setEnabled(false);
    // The slots are disabled with 1 here and enabled again with 0 in OnDgsClose.
    for (CParamControl* c : m_slots)
        c->SetDisabled(1);
    // OnDgsClose undoes these four steps in reverse order: Leave, flag, tick, hide.
    m_dgs->Show(true);
    m_dgsView = true;
    m_tick->SetDgsViewOn(true);
    m_dgs->Enter();
    LockRule();
}

void CClassicKamsel::OnDgsClose()
{
    // Returns at once when the view isn't up, so a second close changes nothing.
    if (!m_dgsView)
        return;
    FitWindowToClient(m_context.mainWindow, kPanelClient);
    resize(kPanelClient);
    m_dgs->Leave();
    m_dgsView = false;
    m_tick->SetDgsViewOn(false);
    m_dgs->Show(false);
    for (QWidget* w : PanelWidgets())
        w->show();
    m_menu->setEnabled(true);
    for (CParamControl* c : m_slots)
        c->SetDisabled(0);
    // Last, so a locked instrument disables again the slots and menu just enabled.
    LockRule();
}

// --- the model's notices --------------------------------------------------------------------------

void CClassicKamsel::RefreshValueLabel()
{
    if (!m_parts)
        return;
    // Text 198, a space, then the MeasValue parameter's display text.
    m_valueLabel->setText(
        Text(198) + QStringLiteral(" ") +
        QString::fromStdU16String(m_parts->params.Param(ParamId::MeasValue)->GetDisplayText()));
}

void CClassicKamsel::DgsButtonRule()
{
    m_dgsButton->setEnabled(DgsViewAllowed());
}

// While the instrument's settings are locked nothing that changes them can be used.
void CClassicKamsel::LockRule()
{
    // An unlocked instrument returns without enabling anything; enabling is left to the callers,
    // such as OnDgsClose and DgsButtonRule.
    if (!Program().instrumentLocked)
        return;
    for (CParamControl* c : m_slots)
        c->SetDisabled(1);
    // Disables all four DGS controls, then the buttons that open, close or modify the DGS view,
    // plus Misc and DAC curve.
    for (int i = 0; i < 4; ++i)
        m_dgs->Control(i)->SetDisabled(1);
    for (QWidget* w : std::initializer_list<QWidget*>{m_dgsButton, m_dgs->CloseButton(),
                                                      m_dgs->ModifyButton(), m_misc, m_dacButton})
        w->setEnabled(false);
}

void CClassicKamsel::OnParamMessage(ParamMessage message, ParamId id)
{
    // Only value notices count, and only with model parts.
    if (message != kParamValue || !m_parts)
        return;
    switch (id) {
    case ParamId::PulserMode:
    case ParamId::Display:
        // Pulser mode and display decide whether the DGS view may open.
        DgsButtonRule();
        break;
    case ParamId::MeasValue:
        RefreshValueLabel();
        break;
    case ParamId::DACPoints:
    case ParamId::DACMode:
    case ParamId::DBMM:
        // The DAC curve button is enabled only while the DAC mode is Dac; changes to the DAC
        // points and DBMM check this again.
        m_dacButton->setEnabled(m_parts->params.GetDacMode() == DacMode::Dac);
        break;
    default:
        break;
    }
    // Runs after every value notice, including ids the switch ignores, because the cases above may
    // enable buttons.
    LockRule();
}

void CClassicKamsel::OnAScanModeChanged()
{
    if (!m_parts)
        return;
    LockRule();
    // Pressed while the trace is held: pressing it goes live again.
    m_freeze->SetLatched(m_parts->editing.GetAScanMode() != AScanMode::Live);
}

// The panel's lights follow too.
void CClassicKamsel::RemoteSettingsLoaded()
{
    // The gate alarms are recomputed after settings load remotely, so the lights match them.
    AlarmsFromGates();
}
