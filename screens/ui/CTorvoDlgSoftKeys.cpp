// The soft-key pages of the measurement screen: showing a page of the table, the key dispatch and
// the back button.
#include "model/IParamEditing.h"
#include "model/ModelMeasurement.h"
#include "model/ModelParams.h"
#include "model/ui/CParamControl.h"
#include "platform/NumberFormat.h"
#include "screens/ui/AScanPainterWidget.h"
#include "screens/ui/CMeasGrid.h"
#include "screens/ui/CTorvoDlg.h"
#include "shell/AppFunctions.h"
#include "shell/CLDBReader.h"
#include "shell/IInstrumentAccess.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/ShowMessage.h"

#include <QLabel>

#include <cmath>

namespace
{

// A number with `decimals` places, halves away from zero; trailing zeros dropped unless `keepZeros`.
QString Fixed(float v, int decimals, bool trim = true)
{
    // The formatted text holds only single-byte characters, so each one widens unchanged into one
    // UTF-16 unit before the trim.
    const std::string f = torvo::FormatFixed(v, decimals);
    std::u16string text(f.begin(), f.end());
    if (trim && decimals > 0)
        torvo::TrimDecimalZeros(text);
    return QString::fromStdU16String(text);
}

QRect ToQRect(const torvo::SoftKeyRect& r)
{
    // The table's right and bottom edges are exclusive while QRect's two-point form is inclusive,
    // hence the minus one: left 10, right 110 gives a width of 100.
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

// The edit place fills the lower right of the 800 by 600 client exactly (226 + 574 = 800, 434 +
// 166 = 600). The calibration place keeps the same bottom but ends at x 657, leaving the strip
// above y 517 for the results.
const QRect kControlPlace(226, 434, 574, 166);
const QRect kCalibrationControlPlace(226, 517, 431, 83);

} // namespace

// Rebuilds the whole page table from the family, stage, hardware variant and unit system; variant
// 2 is tested before 3, and with no instrument the option's default stays. The parameter control
// and the API result label are created only on the first call and survive later rebuilds.
void CTorvoDlg::BuildSoftKeyPages()
{
    torvo::SoftKeyTableOptions o;
    o.mode = m_mode;
    o.stage = m_stage;
    if (m_context.instrument) {
        if (m_context.instrument->IsHardwareVariant2())
            o.variant = 2;
        else if (m_context.instrument->IsHardwareVariant3())
            o.variant = 3;
    }
    if (m_parts)
        o.imperial = m_parts->editing.GetUnits() == UnitSystem::Imperial;
    m_pages = torvo::BuildSoftKeyPageTable(o);
    if (!m_control) {
        m_control = new CParamControl(this);
        m_control->Create(kControlPlace);
        m_control->hide();
    }
    if (!m_apiResult) {
        m_apiResult = new QLabel(this);
        // The API result takes the same lower strip as the calibration control, from y 517 to the
        // bottom edge.
        m_apiResult->setGeometry(226, 517, 574, 83);
        m_apiResult->setAlignment(Qt::AlignCenter);
        // The readout's face and size: 30 points at 96 dpi.
        m_apiResult->setStyleSheet(
            QStringLiteral("color: white; background: black; font: bold 40px 'Liberation Sans';"));
        m_apiResult->hide();
    }
}

// Set-up loads pass -1, -1 here to clear the results, which also disables "SET" again.
void CTorvoDlg::SetCalibrationResults(float velocity, float probeDelay)
{
    m_calibration->SetResults(velocity, probeDelay);
}

// The tick forms results only for the page the calibration controller reports, so both must change
// together.
void CTorvoDlg::ShowCalibrationPage(int page)
{
    m_calibration->ShowPage(page);
    if (m_tick)
        m_tick->SetCalibrationPage(m_calibration->ResultsPage());
}

// --- the calibration pages as the window shows them ------------------------------------------

void CTorvoDlg::ShowReferenceControl(bool on)
{
    // Switching off undoes the binding in both directions, then moves the control back to the edit
    // place that EditParameter also uses.
    if (!on) {
        if (CKamselParam* param = m_control->Param())
            param->AttachWindow(nullptr);
        m_control->AttachParam(nullptr);
        m_control->hide();
        m_control->setGeometry(kControlPlace);
        return;
    }
    // Control and parameter are bound both ways: the control edits the reference thickness and the
    // parameter updates the control.
    if (m_parts) {
        CKamselParam* reference = m_parts->params.Param(ParamId::PDThickness);
        m_control->AttachParam(reference);
        reference->AttachWindow(m_control);
    }
    // The reference thickness sits below the results so that "SET" and the readings stay visible.
    m_control->setGeometry(kCalibrationControlPlace);
    m_control->show();
    m_control->raise();
}

void CTorvoDlg::ShowStatic(int id, bool shown)
{
    if (QLabel* label = StaticOf(id))
        label->setVisible(shown);
}

void CTorvoDlg::SetSoftKeyEnabled(int key, bool on)
{
    m_softKeys[static_cast<size_t>(key)]->setEnabled(on);
}

void CTorvoDlg::SelectGate(int gate)
{
    m_painter->Painter().SelectGate(gate);
}

bool CTorvoDlg::Confirm(const std::u16string& text)
{
    return ShowMessage(this, QString::fromStdU16String(text), CaptionText(), MB_OKCANCEL) == IDOK;
}

void CTorvoDlg::Refuse(const std::u16string& text)
{
    ShowMessage(this, QString::fromStdU16String(text), CaptionText(), MB_OK | MB_ICONERROR);
}

// A negative, NaN (which fails d >= 0) or infinite defect shows text 139 instead of a number.
// Imperial readings get 3 decimals and unit text 15; metric readings get 1 decimal and unit text
// 10, so d = 2.46 shows "D = 2.5" plus the unit.
void CTorvoDlg::EvaluateApi()
{
    if (!m_parts)
        return;
    const float d = m_parts->measurement.EvaluateApiDefect();
    if (!(d >= 0) || !std::isfinite(d)) {
        m_apiResult->setText(Text(139));
    } else {
        const bool imperial = m_parts->editing.GetUnits() == UnitSystem::Imperial;
        m_apiResult->setText(QStringLiteral("D = ") + Fixed(d, imperial ? 3 : 1) + QStringLiteral(" ") +
                             Text(imperial ? 15 : 10));
    }
    m_apiResult->show();
}

// An out-of-range page is ignored and m_page keeps its old value. Each shown key is first
// unlatched, and then only parameter keys latch again from the model. Blank keys stay visible but
// disabled. Keys whose row is not enabled are hidden.
void CTorvoDlg::ShowSoftKeyPage(int page)
{
    if (page < 0 || page >= torvo::kSoftKeyPageCount)
        return;
    m_page = page;
    const torvo::SoftKeyPage& p = m_pages[static_cast<size_t>(page)];
    for (size_t k = 0; k < p.keys.size(); ++k) {
        torvo::CSmallButton* b = m_softKeys[k];
        const torvo::SoftKey& key = p.keys[k];
        if (!key.enabled) {
            b->hide();
            continue;
        }
        b->SetLatched(false);
        b->setGeometry(ToQRect(key.place));
        // A negative text number means the key has no caption.
        b->setText(key.text < 0 ? QString() : Text(key.text));
        bool on = true;
        switch (key.kind) {
        case torvo::kKeyBlank:
            on = false;
            break;
        case torvo::kKeyEdit:
        case torvo::kKeySet:
            on = RefreshParameterKey(*b, key);
            break;
        case torvo::kKeyDgs:
            on = DgsViewAllowed();
            break;
        default:
            break;
        }
        b->setEnabled(on);
        b->show();
    }
    if (m_apiResult) {
        m_apiResult->clear();
        m_apiResult->setVisible(m_mode == MeasuringFamily::FlawDetection && page == torvo::kApiPage);
    }
    // Half-screen view is allowed only on the basics page, and leaving that page ends a
    // half-screen already in progress.
    if (m_mode == MeasuringFamily::FlawDetection) {
        if (page != torvo::kBasicsPage)
            EndHalfScreen();
        m_painter->Painter().AllowHalfScreen(page == torvo::kBasicsPage ? 1 : 0);
        if (page == torvo::kApiPage) {
            // With the readout panel open, the switch closes it and shows this page again, so
            // returning here avoids running the rest twice.
            if (m_grid->isVisible()) {
                OnReadoutPanelSwitch(); // shows this page again with the panel closed
                return;
            }
            for (QLabel* key : {m_panelSwitch, m_panelPage})
                if (key)
                    key->hide();
        }
        if (page == torvo::kApiPage && m_parts) {
            // The API pages measure the echo height in gate A.
            const float k = m_parts->params.Param(ParamId::APIK)->GetValue();
            m_softKeys[0]->setText(Text(138) + QStringLiteral(" = ") +
                                   (k < 0.0001f ? QStringLiteral("???") : Fixed(k, 2, false)));
            if (m_parts->params.Rounded(ParamId::aSwitch) == 0)
                m_parts->editing.SetValue(ParamId::aSwitch, 1);
            m_parts->params.Param(ParamId::MeasValue)->SetValue(6);
        }
        // Gate 1 stays selected on both API pages; LeaveSoftKeyPage selects gate 0 again.
        if (page == torvo::kApiPage || page == torvo::kApiReferencePage)
            m_painter->Painter().SelectGate(1);
    } else {
        // The DD key on the stage-1 root page mirrors the model's DD flag, as does the big-text
        // display.
        if (page == torvo::kRootPage && m_stage == 1 && m_parts) {
            m_softKeys[2]->SetLatched(m_parts->editing.GetDDFlag() != 0);
            m_painter->Painter().ShowBigText(m_parts->editing.GetDDFlag());
        }
        if (page == torvo::kMinMaxPage) {
            m_dmin->setText(Text(153) + QStringLiteral(":"));
            m_dmax->setText(Text(154) + QStringLiteral(":"));
            m_dmin->show();
            m_dmax->show();
        }
        if (page == torvo::kLoggerPage && m_logger)
            m_logger->Enter();
        if (page == torvo::kGaugeSetupPage && m_mode == MeasuringFamily::Thickness) {
            m_delayLabel->show();
            m_delayValue->show();
        }
        if (page == torvo::kGaugeSetupPage && m_mode == MeasuringFamily::Corrosion && m_parts)
            m_softKeys[1]->setEnabled(m_parts->params.Rounded(ParamId::Multiecho) != 0);
        // The calibration controller sees every page change and decides itself whether that page
        // is one of its own.
        ShowCalibrationPage(page);
    }
    // The peak-hold key is applied after the loop so that its state overrides the generic key
    // handling.
    ApplyPeakHoldKey();
    update();
}

// A key that edits a parameter is enabled with it (Display Delay of the basics page always); a key
// that sets a value is latched while the parameter holds that value. Returns the enabled state.
bool CTorvoDlg::RefreshParameterKey(torvo::CSmallButton& b, const torvo::SoftKey& key)
{
    // A parameter key is enabled only when there is a model, the key names a parameter, and that
    // parameter carries kEnabled. A set key additionally latches while the parameter's value
    // matches the key's value.
    const CKamselParam* param = m_parts && key.parameter ? m_parts->params.Param(*key.parameter) : nullptr;
    const bool enabled = param && (param->GetFlags() & CKamselParam::kEnabled);
    if (key.kind == torvo::kKeySet) {
        b.SetLatched(param && torvo::SoftKeyValueMatches(key.value, param->GetValue()));
        return enabled;
    }
    return enabled || (m_page == torvo::kBasicsPage && key.parameter == ParamId::DisplayDelay);
}

// After a parameter changed, by the operator or the remote peer: the keys of the current page
// show what the parameters now allow and hold.
void CTorvoDlg::RefreshSoftKeys()
{
    // Only edit and set keys are re-evaluated; page, drag and other keys keep the state
    // ShowSoftKeyPage gave them. The operator lock runs last so that it overrides any key enabled
    // above.
    if (m_page < 0 || m_page >= torvo::kSoftKeyPageCount)
        return;
    const torvo::SoftKeyPage& p = m_pages[static_cast<size_t>(m_page)];
    for (size_t k = 0; k < p.keys.size(); ++k) {
        const torvo::SoftKey& key = p.keys[k];
        if (key.enabled && (key.kind == torvo::kKeyEdit || key.kind == torvo::kKeySet))
            m_softKeys[k]->setEnabled(RefreshParameterKey(*m_softKeys[k], key));
    }
    if (m_page == torvo::kGaugeSetupPage && m_mode == MeasuringFamily::Corrosion && m_parts)
        m_softKeys[1]->setEnabled(m_parts->params.Rounded(ParamId::Multiecho) != 0);
    ApplyPeakHoldKey();
    ApplyOperatorLock();
}

// Only set keys of the current page bound to `id` are relatched, so that for a value switch
// exactly the key matching the new value looks pressed.
void CTorvoDlg::RelatchSetKeys(ParamId id)
{
    if (!m_parts)
        return;
    const float v = m_parts->params.Param(id)->GetValue();
    const torvo::SoftKeyPage& p = m_pages[static_cast<size_t>(m_page)];
    for (size_t k = 0; k < p.keys.size(); ++k) {
        const torvo::SoftKey& key = p.keys[k];
        if (key.enabled && key.kind == torvo::kKeySet && key.parameter == id)
            m_softKeys[k]->SetLatched(torvo::SoftKeyValueMatches(key.value, v));
    }
}

// The edit state is recorded before the model check, so OnSoftKey ignores every key until
// EndParameterEdit resets it. A DAC-point edit switches gate A on and selects gate 1;
// HalfScreenDelay is the only effect that allows half-screen view during an edit.
void CTorvoDlg::EditParameter(const torvo::SoftKey& key)
{
    const ParamId id = *key.parameter;
    m_editedParam = id;
    m_editEffect = key.effect;
    if (!m_parts)
        return;
    if (key.effect == torvo::SoftKeyEffect::RecordDacPoint) {
        if (m_parts->params.Rounded(ParamId::aSwitch) == 0)
            m_parts->editing.SetValue(ParamId::aSwitch, 1);
        m_painter->Painter().SelectGate(1);
    }
    const bool halfScreen = key.effect == torvo::SoftKeyEffect::HalfScreenDelay;
    if (!halfScreen)
        EndHalfScreen();
    m_painter->Painter().AllowHalfScreen(halfScreen ? 1 : 0);
    CKamselParam* param = m_parts->params.Param(id);
    m_control->AttachParam(param);
    param->AttachWindow(m_control);
    m_control->setGeometry(kControlPlace);
    m_control->show();
    m_control->raise();
    for (torvo::CSmallButton* b : m_softKeys)
        b->hide();
    update(); // no page frame while a parameter is edited
}

// The gate selection is restored before m_editEffect is cleared, because that effect is the only
// record that a DAC-point edit selected gate 1.
void CTorvoDlg::EndParameterEdit()
{
    if (m_editEffect == torvo::SoftKeyEffect::RecordDacPoint)
        m_painter->Painter().SelectGate(0);
    m_editEffect = torvo::SoftKeyEffect::None;
    m_control->hide();
    if (CKamselParam* param = m_control->Param())
        param->AttachWindow(nullptr);
    m_control->AttachParam(nullptr);
    m_editedParam.reset();
    ShowSoftKeyPage(m_page);
}

// The flag flips between 0 and 1. The key latch and the big text are read back from the model so
// that they show what it actually holds.
void CTorvoDlg::ToggleDD()
{
    if (!m_parts)
        return;
    m_parts->editing.SetDDFlag(m_parts->editing.GetDDFlag() ? 0 : 1);
    m_softKeys[2]->SetLatched(m_parts->editing.GetDDFlag() != 0);
    m_painter->Painter().ShowBigText(m_parts->editing.GetDDFlag());
}

bool CTorvoDlg::MultiEcho() const
{
    return m_parts && m_parts->params.Rounded(ParamId::Multiecho) != 0;
}

// Runs after a set key's value has been written, so the captions follow the new value: auto delay
// on shows text 155 and off shows 55 with the delay value cleared.
void CTorvoDlg::ApplyKeyEffect(const torvo::SoftKey& key)
{
    switch (key.effect) {
    case torvo::SoftKeyEffect::AutoDelayCaption: {
        const bool on = m_parts->params.Rounded(ParamId::AutoDelay) != 0;
        if (!on)
            m_delayValue->clear();
        m_delayLabel->setText(Text(on ? 155 : 55));
        break;
    }
    case torvo::SoftKeyEffect::EchoMode:
        // "AUTO CAL" follows by its row's single-echo target.
        m_softKeys[1]->setEnabled(MultiEcho());
        break;
    default:
        break;
    }
}

// Keys are ignored while a parameter is being edited. At stage 1, any key other than DD clears
// DD's latch before the key itself runs.
void CTorvoDlg::OnSoftKey(int k)
{
    if (k < 0 || k >= torvo::kSoftKeysPerPage || m_editedParam)
        return;
    // The DD key of the measurement root must not look pressed on the next page.
    if (m_stage == 1 && k != 2)
        m_softKeys[2]->SetLatched(false);
    const torvo::SoftKey& key = m_pages[static_cast<size_t>(m_page)].keys[static_cast<size_t>(k)];
    if (!key.enabled)
        return;
    switch (key.kind) {
    case torvo::kKeyDragGateA:
    case torvo::kKeyDragGateB: {
        // A gate's switch is stepped up from 0 before dragging, so the dragged gate is visible;
        // the painter numbers gate A as 1 and gate B as 2.
        const ParamId sw = GateParams(key.kind == torvo::kKeyDragGateA ? 0 : 1).onOff;
        if (m_parts && m_parts->params.Rounded(sw) == 0) {
            m_parts->editing.Increment(sw);
            RelatchSetKeys(sw);
        }
        m_painter->Painter().BeginGateDrag(key.kind == torvo::kKeyDragGateA ? 1 : 2);
        break;
    }
    case torvo::kKeyPage:
        // A page key can lead to different pages in single-echo and multi-echo mode.
        ShowSoftKeyPage(torvo::SoftKeyTarget(key, MultiEcho()));
        break;
    case torvo::kKeyEdit:
        if (key.parameter)
            EditParameter(key);
        break;
    case torvo::kKeySet:
        if (!m_parts)
            break;
        if (key.parameter) {
            m_parts->editing.SetValue(*key.parameter, key.value);
            RelatchSetKeys(*key.parameter);
        }
        ApplyKeyEffect(key);
        break;
    // Starting min/max latches the pressed key, starts collection in the tick and resets both
    // labels. The end key unlatches the first start key on the page.
    case torvo::kKeyMinMaxStart:
        m_softKeys[static_cast<size_t>(k)]->SetLatched(true);
        if (m_tick)
            m_tick->SetMinMax(true);
        m_dmin->setText(Text(153) + QStringLiteral(":"));
        m_dmax->setText(Text(154) + QStringLiteral(":"));
        break;
    case torvo::kKeyMinMaxEnd: {
        const auto& keys = m_pages[static_cast<size_t>(m_page)].keys;
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i].enabled && keys[i].kind == torvo::kKeyMinMaxStart) {
                m_softKeys[i]->SetLatched(false);
                break;
            }
        if (m_tick)
            m_tick->SetMinMax(false);
        break;
    }
    case torvo::kKeyDD:
        ToggleDD();
        break;
    // The axis number is the key kind's offset from kKeyLoggerAxis0.
    case torvo::kKeyLoggerAxis0:
    case torvo::kKeyLoggerAxis0 + 1:
    case torvo::kKeyLoggerAxis0 + 2:
    case torvo::kKeyLoggerAxis3:
        if (m_logger)
            m_logger->SelectAxis(key.kind - torvo::kKeyLoggerAxis0);
        break;
    case torvo::kKeyApplyCalibration:
        m_calibration->Apply();
        break;
    case torvo::kKeyTwoPointCalibration:
        m_calibration->ApplyTwoPoint();
        break;
    case torvo::kKeyApiEvaluate:
        EvaluateApi();
        break;
    // A positive result from defining the reference leaves the page as if back had been pressed.
    case torvo::kKeyApiDefine:
        if (m_parts && m_parts->measurement.DefineApiReference() > 0)
            OnBack();
        break;
    case torvo::kKeyDgs:
        EnterDgsView();
        break;
    // The exit happens through the tick; the window is disabled until then. Without a tick the key
    // does nothing.
    case torvo::kKeyMisc:
        if (m_tick) {
            m_tick->RequestExit(PageExit::FlawToMisc);
            setEnabled(false);
        }
        break;
    default:
        break;
    }
}

// Back on a page undoes what the page set up.
PageExit CTorvoDlg::BackExit() const
{
    // Each thickness or corrosion group has its own back exit; any other group value leaves as
    // flaw detection.
    switch (m_group) {
    case PageThicknessCal:
        return PageExit::ThicknessCalBack;
    case PageThicknessMeas:
        return PageExit::ThicknessMeasBack;
    case PageCorrosionCal:
        return PageExit::CorrosionCalBack;
    case PageCorrosionMeas:
        return PageExit::CorrosionMeasBack;
    default:
        return PageExit::FlawBack;
    }
}

// Undoes what ShowSoftKeyPage set up for the current page. Flaw detection returns early, so only
// the other families leave the logger and calibration pages here. Leaving the min/max page stops
// collection and unlatches key 0.
void CTorvoDlg::LeaveSoftKeyPage()
{
    if (m_mode == MeasuringFamily::FlawDetection) {
        if (m_page == torvo::kApiPage || m_page == torvo::kApiReferencePage)
            m_painter->Painter().SelectGate(0);
        if (m_page == torvo::kApiPage) {
            m_apiResult->hide();
            for (QLabel* key : {m_panelSwitch, m_panelPage})
                if (key)
                    key->show();
        }
        return;
    }
    if (m_page == torvo::kMinMaxPage) {
        if (m_tick)
            m_tick->SetMinMax(false);
        m_softKeys[0]->SetLatched(false);
        m_dmin->hide();
        m_dmax->hide();
    }
    if (m_page == torvo::kLoggerPage && m_logger)
        m_logger->Leave();
    if (m_page == torvo::kGaugeSetupPage && m_mode == MeasuringFamily::Thickness) {
        m_delayLabel->hide();
        m_delayValue->hide();
    }
    if (m_page == torvo::kGaugeSetupPage && m_mode == MeasuringFamily::Corrosion)
        m_softKeys[1]->setEnabled(true);
    // Page 0 tells the tick that no calibration results are to be formed.
    if (m_calibration->Shown()) {
        m_calibration->Leave();
        if (m_tick)
            m_tick->SetCalibrationPage(0);
    }
}

// Each step consumes the press: the DGS view, then the open readout panel, then a parameter edit,
// then the page's parent. Only a page without a parent (parent < 0) leaves the screen.
void CTorvoDlg::OnBack()
{
    if (m_dgsView)
        return; // the DGS view is left with its "Close"
    if (m_grid->isVisible()) {
        OnReadoutPanelSwitch();
        return;
    }
    if (m_editedParam) {
        EndParameterEdit();
        return;
    }
    LeaveSoftKeyPage();
    const int parent = m_pages[static_cast<size_t>(m_page)].parent;
    if (parent >= 0) {
        ShowSoftKeyPage(parent);
        return;
    }
    if (m_tick) {
        m_tick->RequestExit(BackExit());
        setEnabled(false);
    } else {
        LeaveScreen(BackExit()); // no model to tick with: leave at once
    }
}
