/*
 * Binds the model's parameters to screen controls: five slot controls show one page of a fixed
 * page table, and four dedicated controls always show the DGS parameters. Binding a parameter
 * means two calls: control->AttachParam(p), and p->AttachWindow(the control's observer), so that
 * the parameter notifies that control. ShowPage detaches the old page's parameters before it binds
 * the new ones, and SetSlotControl rebinds only its own slot on the page now shown. SetPainter
 * pushes the display mode, curves, gates, frozen trace and captions into a newly set painter.
 */
#include "model/ModelBinding.h"

#include "model/AScanMode.h"
#include "model/IAScanPainter.h"
#include "model/IModelHost.h"
#include "model/IParamControl.h"
#include "model/ModelCurves.h"
#include "model/ModelGates.h"
#include "model/ModelMeasurement.h"
#include "model/ModelParams.h"

namespace
{

using Page = std::array<std::optional<ParamId>, ModelBinding::kSlotCount>;
// An empty slot gives its control no parameter, which disables its buttons.
constexpr std::optional<ParamId> kEmptySlot = std::nullopt;

// Which parameter each of the five slot controls shows on each page.
constexpr std::array<Page, ModelBinding::kPageCount> kPageTable = {{
    {ParamId::Gain, ParamId::Range, ParamId::USVelocity, ParamId::DisplayDelay, ParamId::Reject},
    {ParamId::PulseShape, ParamId::PulserMode, ParamId::PulseWidth, ParamId::FiringLevel, ParamId::PRF},
    {ParamId::Gain, ParamId::Range, ParamId::Filter, ParamId::Display, ParamId::Reject},
    {ParamId::Gain, ParamId::aSwitch, ParamId::aStart, ParamId::aWidth, ParamId::aThreshold},
    {ParamId::Gain, ParamId::bSwitch, ParamId::bStart, ParamId::bWidth, ParamId::bThreshold},
    {ParamId::Gain, ParamId::Range, ParamId::AlarmHelperA, ParamId::AlarmHelperB, kEmptySlot},
    {ParamId::Gain, ParamId::DACMode, ParamId::aStart, ParamId::DACPoints, ParamId::DBMM},
    {ParamId::Gain, ParamId::MeasValue, ParamId::MeasMode, ParamId::ProbeDelay, ParamId::Angle},
}};

// The parameter each dedicated DGS control is bound to.
constexpr ParamId kDedicatedParams[ModelBinding::kDedicatedCount] = {ParamId::DGSGain, ParamId::TransLoss,
                                                                     ParamId::MatAtten, ParamId::RefAtten};

// m_currentPage is -1 while no page is shown, and this test rejects it.
bool IsPage(int n)
{
    return n >= 0 && n < ModelBinding::kPageCount;
}

} // namespace

ModelBinding::ModelBinding(ModelParams& params, ModelCurves& curves, ModelGates& gates,
                           const ModelMeasurement& measurement, const IModelHost& model)
    : m_params(params), m_curves(curves), m_gates(gates), m_measurement(measurement), m_model(model)
{
}

// Forgets the painter, the page and the slot controls without detaching any parameter from its
// observer; the dedicated controls stay recorded.
void ModelBinding::Reset()
{
    m_painter = nullptr;
    m_currentPage = -1;
    m_slotControls.fill(nullptr);
}

// There is no range check here: each caller has already passed the page through IsPage and kept
// the slot below kSlotCount.
std::optional<ParamId> ModelBinding::PageEntry(int page, int slot) const
{
    return kPageTable[static_cast<size_t>(page)][static_cast<size_t>(slot)];
}

// Only the parameters lose their observer; the controls keep their parameter until ShowPage binds
// them again. Empty slots have nothing to detach.
void ModelBinding::DetachCurrentPage()
{
    if (!IsPage(m_currentPage))
        return;
    for (int i = 0; i < kSlotCount; ++i)
        if (const std::optional<ParamId> id = PageEntry(m_currentPage, i))
            m_params.Param(*id)->AttachWindow(nullptr);
}

// Detaching first keeps a parameter of the old page from notifying a control that now shows
// another one. Example: going from page 0 to page 3, Range, USVelocity, DisplayDelay and Reject
// lose their observer, while Gain is detached and then attached again to slot 0's control.
void ModelBinding::ShowPage(int n)
{
    DetachCurrentPage();
    if (IsPage(n)) {
        m_currentPage = n;
        for (int i = 0; i < kSlotCount; ++i) {
            IParamControl* control = m_slotControls[static_cast<size_t>(i)];
            // A slot without a control is skipped, so its parameter on this page has no observer.
            if (!control)
                continue;
            const std::optional<ParamId> id = PageEntry(n, i);
            CKamselParam* p = id ? m_params.Param(*id) : nullptr;
            control->AttachParam(p);
            if (p)
                p->AttachWindow(control->ParamWindow());
        }
        return;
    }
    // Only the eight pages of the table exist; anything else leaves the controls unbound.
    for (IParamControl* control : m_slotControls)
        if (control)
            control->AttachParam(nullptr);
    // With -1, later calls to SetSlotControl only store the control, and DetachCurrentPage does
    // nothing.
    m_currentPage = -1;
}

// An out-of-range slot is ignored. While no page is shown, the control is only stored and gets
// bound at the next ShowPage. A null control detaches the slot's parameter; a control on an empty
// slot is given no parameter.
void ModelBinding::SetSlotControl(IParamControl* control, int i)
{
    if (i < 0 || i >= kSlotCount)
        return;
    m_slotControls[static_cast<size_t>(i)] = control;
    if (!IsPage(m_currentPage))
        return;
    if (const std::optional<ParamId> id = PageEntry(m_currentPage, i)) {
        CKamselParam* p = m_params.Param(*id);
        if (control) {
            control->AttachParam(p);
            p->AttachWindow(control->ParamWindow());
        } else {
            p->AttachWindow(nullptr);
        }
    } else if (control) {
        control->AttachParam(nullptr);
    }
}

// Dedicated controls do not depend on the page: types 0..3 map to DGSGain, TransLoss, MatAtten and
// RefAtten in that order.
void ModelBinding::SetDedicatedControl(IParamControl* control, int type)
{
    if (type < 0 || type >= kDedicatedCount)
        return;
    m_dedicatedControls[static_cast<size_t>(type)] = control;
    CKamselParam* p = m_params.Param(kDedicatedParams[type]);
    if (control) {
        control->AttachParam(p);
        p->AttachWindow(control->ParamWindow());
    } else {
        p->AttachWindow(nullptr);
    }
}

// Brings a newly set painter up to the model's current state, so it draws correctly before any
// further change arrives.
void ModelBinding::SetPainter(IAScanPainter* painter)
{
    ModelParams& params = m_params;
    m_painter = painter;
    if (m_painter) {
        m_painter->SetDisplayMode(params.GetDisplayMode());
        m_painter->SetCurve(0, m_curves.ReferenceCurve(0), 0);
        // The offset curves 1..3 get their dB offsets and are shown only in DAC mode with at least
        // two DAC points; otherwise ShowCurves(0) is sent.
        if (params.Param(ParamId::DACPoints)->GetValue() >= 2 && params.GetDacMode() == DacMode::Dac) {
            m_painter->SetCurveOffsetDb(1, params.Rounded(ParamId::Curve1), 0);
            m_painter->SetCurveOffsetDb(2, params.Rounded(ParamId::Curve2), 0);
            m_painter->SetCurveOffsetDb(3, params.Rounded(ParamId::Curve3), 0);
            m_painter->ShowCurves(1);
        } else {
            m_painter->ShowCurves(0);
        }
    }
    // Gate sync runs with or without a painter, which is why it comes before the early return.
    m_gates.SyncGates(3);
    if (!m_painter)
        return;
    const AScanMode aScanMode = m_model.GetAScanMode();
    // The held display samples are sent here only in Frozen mode.
    if (aScanMode == AScanMode::Frozen)
        m_painter->SetAScan(m_measurement.GetDisplaySamples(), m_measurement.GetSampleCount());
    m_painter->SetState(aScanMode);
    // Caption A shows the selected measured value's text, and caption B shows the gain's.
    m_painter->SetCaptionA(params.Param(ParamId::MeasValue)->GetDisplayText());
    m_painter->SetCaptionB(params.Param(ParamId::Gain)->GetDisplayText());
}
