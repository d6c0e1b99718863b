#include "model/CKamsel.h"

#include "model/IAScanPainter.h"
#include "model/IDgsData.h"
#include "model/IInstrumentPort.h"
#include "model/IParamControl.h"
#include "model/ITextSource.h"
#include "model/LoadingScope.h"
#include "model/ModelServices.h"
#include "model/ParamCatalogue.h"
#include "platform/NumberFormat.h"

#include <algorithm>
#include <cmath>

namespace
{

// Which parameter each of the five slot controls shows on each page; -1 leaves the slot empty.
constexpr int32_t P(ParamId id)
{
    return Number(id);
}
constexpr int32_t kEmptySlot = -1;
constexpr std::array<std::array<int32_t, CKamsel::kSlotCount>, CKamsel::kPageCount> kPageTable = {{
    {P(ParamId::Gain), P(ParamId::Range), P(ParamId::USVelocity), P(ParamId::DisplayDelay),
     P(ParamId::Reject)},
    {P(ParamId::PulseShape), P(ParamId::PulserMode), P(ParamId::PulseWidth), P(ParamId::FiringLevel),
     P(ParamId::PRF)},
    {P(ParamId::Gain), P(ParamId::Range), P(ParamId::Filter), P(ParamId::Display), P(ParamId::Reject)},
    {P(ParamId::Gain), P(ParamId::aSwitch), P(ParamId::aStart), P(ParamId::aWidth), P(ParamId::aThreshold)},
    {P(ParamId::Gain), P(ParamId::bSwitch), P(ParamId::bStart), P(ParamId::bWidth), P(ParamId::bThreshold)},
    {P(ParamId::Gain), P(ParamId::Range), P(ParamId::AlarmHelperA), P(ParamId::AlarmHelperB), kEmptySlot},
    {P(ParamId::Gain), P(ParamId::DACMode), P(ParamId::aStart), P(ParamId::DACPoints), P(ParamId::DBMM)},
    {P(ParamId::Gain), P(ParamId::MeasValue), P(ParamId::MeasMode), P(ParamId::ProbeDelay),
     P(ParamId::Angle)},
}};

// The parameter each dedicated DGS control is bound to.
constexpr ParamId kDedicatedParams[] = {ParamId::DGSGain, ParamId::TransLoss, ParamId::MatAtten,
                                        ParamId::RefAtten};

} // namespace

CKamsel::CKamsel(ModelServices& services) : m_services(services) {}

CKamsel::~CKamsel() = default;

std::unique_ptr<CKamsel> CKamsel::CreateWithDefaults(ModelServices& services, uint32_t units, uint32_t model,
                                                     int rFamily)
{
    auto kamsel = std::make_unique<CKamsel>(services);
    kamsel->SetUnits(units);
    kamsel->SetModel(model);
    kamsel->SetRFamily(rFamily);
    LoadingScope loading(services);
    kamsel->InitDefaults();
    return kamsel;
}

void CKamsel::InitDefaults()
{
    m_record.SetComment({});
    m_dgsMode.Reset();
    m_params.SetNotifyWindow(nullptr);
    for (auto& table : m_curves.DacTables())
        table.fill(DacPoint{});
    m_curves.ResetCurves();
    m_savedReject = 0;
    m_painter = nullptr;
    m_currentPage = -1;
    m_slotControls.fill(nullptr);
    m_pageTable = kPageTable;
    DefineAllParams();
    m_measurement.UpdateMeasValueMask();
}

void CKamsel::DefineAllParams()
{
    ParamCatalogue::Conditions c;
    c.units = static_cast<int>(m_units);
    c.model = static_cast<int>(m_model);
    c.rFamily = m_isRFamily != 0;
    c.plugIn = m_plugInBuild != 0;
    const IInstrumentPort* port = InstrumentPort();
    if (port) {
        c.variant2 = port->IsHardwareVariant2() != 0;
        c.variant3 = port->IsHardwareVariant3() != 0;
    }
    c.classic = !m_plugInBuild && m_services.ClassicLayout();
    m_params.DefineAll(c, m_services);
    // The geometry follows its parameters (28, 38 to 42), which are all defined now.
    m_geometry.UpdateCurvedSurface();

    m_measurement.Reset();

    m_dgsMode.BindParams();

    m_aScanMode = 0;

    m_gates.SendRangeAndDelay();
    m_gates.SendGate(0, 7);
    m_gates.SendGate(1, 7);
    m_gates.SendDisplayMode();
}

CKamselParam* CKamsel::SlotParam(int page, int slot)
{
    const std::optional<ParamId> id =
        ParamIdFromNumber(m_pageTable[static_cast<size_t>(page)][static_cast<size_t>(slot)]);
    return id ? Param(*id) : nullptr;
}

void CKamsel::ShowPage(int n)
{
    if (m_currentPage >= 0 && m_currentPage < kPageCount) {
        for (int i = 0; i < kSlotCount; ++i)
            if (CKamselParam* p = SlotParam(m_currentPage, i))
                p->AttachWindow(nullptr);
    }
    if (n >= 0 && n < kPageCount) {
        m_currentPage = n;
        for (int i = 0; i < kSlotCount; ++i) {
            IParamControl* control = m_slotControls[static_cast<size_t>(i)];
            if (!control)
                continue;
            CKamselParam* p = SlotParam(n, i);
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
    m_currentPage = -1;
}

void CKamsel::SetSlotControl(IParamControl* control, int i)
{
    if (i < 0 || i >= kSlotCount)
        return;
    m_slotControls[static_cast<size_t>(i)] = control;
    if (m_currentPage < 0 || m_currentPage >= kPageCount)
        return;
    if (CKamselParam* p = SlotParam(m_currentPage, i)) {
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

void CKamsel::SetDedicatedControl(IParamControl* control, int type)
{
    if (type < 0 || type > 3)
        return;
    m_dedicatedControls[static_cast<size_t>(type)] = control;
    CKamselParam* p = Param(kDedicatedParams[type]);
    if (control) {
        control->AttachParam(p);
        p->AttachWindow(control->ParamWindow());
    } else {
        p->AttachWindow(nullptr);
    }
}

void CKamsel::SetPainter(IAScanPainter* painter)
{
    m_painter = painter;
    if (m_painter) {
        m_painter->SetDisplayMode(Rounded(ParamId::Display));
        m_painter->SetCurve(0, m_curves.ReferenceCurve(0), 0);
        const int dacMode = Rounded(ParamId::DACMode);
        if (Param(ParamId::DACPoints)->GetValue() >= 2 && dacMode != 0 && dacMode != 2) {
            m_painter->SetCurveOffsetDb(1, Rounded(ParamId::Curve1), 0);
            m_painter->SetCurveOffsetDb(2, Rounded(ParamId::Curve2), 0);
            m_painter->SetCurveOffsetDb(3, Rounded(ParamId::Curve3), 0);
            m_painter->ShowCurves(dacMode == 1 ? 1 : 0);
        } else {
            m_painter->ShowCurves(0);
        }
    }
    m_gates.SyncGates(3);
    if (!m_painter)
        return;
    if (m_aScanMode == 1)
        m_painter->SetAScan(m_measurement.GetDisplaySamples(), m_measurement.GetSampleCount());
    m_painter->SetState(static_cast<int>(m_aScanMode));
    m_painter->SetCaptionA(Param(ParamId::MeasValue)->GetDisplayText());
    m_painter->SetCaptionB(Param(ParamId::Gain)->GetDisplayText());
}

void CKamsel::SetAScanMode(uint32_t mode, int)
{
    m_aScanMode = mode;
    m_params.NotifyAScanModeChanged();
    if (m_painter)
        m_painter->SetState(static_cast<int>(mode));
}

void CKamsel::ResumeLive()
{
    if (m_aScanMode != 0)
        SetAScanMode(0);
}

void CKamsel::SaveDelayReference(int alsoRestoreValue)
{
    const float delay = Param(ParamId::DisplayDelay)->GetValue();
    m_delayReference[0] = delay;
    if (alsoRestoreValue)
        m_delayReference[2] = delay;
    const float velocity = Param(ParamId::USVelocity)->GetValue();
    m_delayReference[1] = velocity > 0 ? Param(ParamId::Range)->GetValue() * 2000 / velocity : 0;
}

IInstrumentPort* CKamsel::InstrumentPort() const
{
    return m_plugInBuild ? nullptr : m_services.Port();
}

const std::u16string& CKamsel::Text(int n) const
{
    return m_services.Texts().GetText(n);
}

// The instrument's link option: one value, kept by the link that reads and writes it.
bool CKamsel::LinkDelayFollowsProbeDelay() const
{
    const IInstrumentPort* port = InstrumentPort();
    return port && port->LinkDelayOption();
}
