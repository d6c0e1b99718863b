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

// Parameters that SetNotifyWindow announces at once, in this order.
constexpr ParamId kAnnounced[] = {ParamId::PulserMode, ParamId::AlarmSwitchA, ParamId::AlarmSwitchB,
                                  ParamId::DACMode,    ParamId::Display,      ParamId::MeasValue};

// The parameter each dedicated DGS control is bound to.
constexpr ParamId kDedicatedParams[] = {ParamId::DGSGain, ParamId::TransLoss, ParamId::MatAtten,
                                        ParamId::RefAtten};

} // namespace

CKamsel::CKamsel(ModelServices& services) : m_services(services)
{
    for (CKamselParam& p : m_params)
        p.SetOwner(this);
}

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

int CKamsel::Rounded(int n) const
{
    return torvo::RoundToInt32(Param(n)->GetValue());
}

void CKamsel::InitDefaults()
{
    m_record.SetComment({});
    m_dgsMode.Reset();
    m_notifyWindow = ObserverRef();
    for (auto& table : m_curves.DacTables())
        table.fill(DacPoint{});
    m_curves.ResetCurves();
    m_savedReject = 0;
    m_painter = nullptr;
    m_currentPage = -1;
    m_slotControls.fill(nullptr);
    m_pageTable = kPageTable;
    DefineAllParams();
    UpdateMeasValueMask();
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
    ParamCatalogue::DefineAll(m_params, c, m_services);
    // The geometry follows its parameters (28, 38 to 42), which are all defined now.
    m_geometry.UpdateCurvedSurface();

    m_gateResultA.measuringPoint = m_gateResultA.peakPoint = -1;
    m_gateResultB.measuringPoint = m_gateResultB.peakPoint = -1;
    RebuildReadoutFormat();

    m_dgsMode.BindParams();

    m_aScanMode = 0;
    m_wasLive = 1;

    m_gates.SendRangeAndDelay();
    m_gates.SendGate(0, 7);
    m_gates.SendGate(1, 7);
    m_gates.SendDisplayMode();
}

void CKamsel::RebuildReadoutFormat()
{
    if (m_units == 0) {
        m_readoutFormat.decimals = Param(ParamId::Range)->GetValue() / 200 < 0.1 ? 2 : 1;
        m_readoutFormat.suffix = u" " + Text(10);
    } else {
        m_readoutFormat.decimals = 3;
        m_readoutFormat.suffix = u" " + Text(15);
    }
}

void CKamsel::NotifyParamChanged(int n)
{
    m_notifyWindow.Send(kParamValue, n);
}

void CKamsel::SetNotifyWindow(IParamObserver* window)
{
    m_notifyWindow = ObserverRef(window);
    if (!m_notifyWindow.Get())
        return;
    for (ParamId id : kAnnounced)
        NotifyParamChanged(id);
}

void CKamsel::ShowPage(int n)
{
    if (m_currentPage >= 0 && m_currentPage < kPageCount) {
        for (int p : m_pageTable[static_cast<size_t>(m_currentPage)])
            if (p >= 0)
                Param(p)->AttachWindow(nullptr);
    }
    if (n >= 0 && n < kPageCount) {
        m_currentPage = n;
        for (int i = 0; i < kSlotCount; ++i) {
            IParamControl* control = m_slotControls[static_cast<size_t>(i)];
            if (!control)
                continue;
            const int p = m_pageTable[static_cast<size_t>(n)][static_cast<size_t>(i)];
            if (p >= 0) {
                control->AttachParam(Param(p));
                Param(p)->AttachWindow(control->ParamWindow());
            } else {
                control->AttachParam(nullptr);
            }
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
    const int p = m_pageTable[static_cast<size_t>(m_currentPage)][static_cast<size_t>(i)];
    if (p >= 0) {
        if (control) {
            control->AttachParam(Param(p));
            Param(p)->AttachWindow(control->ParamWindow());
        } else {
            Param(p)->AttachWindow(nullptr);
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
        m_painter->SetAScan(m_displaySamples.data(), GetSampleCount());
    m_painter->SetState(static_cast<int>(m_aScanMode));
    m_painter->SetCaptionA(Param(ParamId::MeasValue)->GetDisplayText());
    m_painter->SetCaptionB(Param(ParamId::Gain)->GetDisplayText());
}

void CKamsel::SetAScanMode(uint32_t mode, int)
{
    m_aScanMode = mode;
    NotifyParamChanged(kAScanModeNotice);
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

// At least two samples, so that sample positions i / (n - 1) are always defined.
int32_t CKamsel::GetSampleCount() const
{
    return std::clamp<int32_t>(m_gates.GetRangeTicks(), 2, kFrameSamples);
}

float CKamsel::GetTofMicroseconds() const
{
    return static_cast<float>(m_lastEchoCount1) / 6400;
}

// Offset 700 of the frame holds the first echo (with the probe delay), 704 echo to echo.
float CKamsel::GetEchoToEchoTof() const
{
    return m_lastMaterialCount == 0 ? -1.0f : static_cast<float>(m_lastMaterialCount) / 6400;
}

float CKamsel::GetFirstEchoTof() const
{
    return m_lastDelayedEchoCount == 0 ? -1.0f : static_cast<float>(m_lastDelayedEchoCount) / 6400;
}

int CKamsel::UpdateMeasValueMask()
{
    const bool gateA = Rounded(ParamId::aSwitch) != 0;
    const bool gateB = Rounded(ParamId::bSwitch) != 0;
    const bool angled = Rounded(ParamId::Angle) >= 1;
    const bool dac = Rounded(ParamId::DACMode) == 1;
    // The record viewer also rates echoes against a curve synthesised from DBMM.
    const bool curve = dac || (m_plugInBuild && Param(ParamId::DBMM)->GetValue() > 0.0009f);
    uint32_t mask = 1u;
    auto set = [&mask](std::initializer_list<int> bits) {
        for (int b : bits)
            mask |= 1u << b;
    };
    if (gateA) {
        set({1, 2, 5, 6});
        if (angled)
            set({3, 4});
        if (curve)
            set({18});
        const float dbmm = Param(ParamId::DBMM)->GetValue();
        const float velocity = Param(ParamId::USVelocity)->GetValue();
        const bool weldSetup = m_units == 0
                                   ? std::fabs(dbmm - 0.079) < 0.00099 && velocity >= 3200 && velocity <= 3400
                                   : std::fabs(dbmm - 2) < 0.001 && velocity >= 126 && velocity <= 133.9;
        if (Rounded(ParamId::MeasMode) == 1 && angled && dac && weldSetup)
            set({20});
    }
    if (gateB) {
        set({7, 8, 11, 12});
        if (angled)
            set({9, 10});
        if (curve)
            set({19});
    }
    if (gateA && gateB) {
        set({13, 14, 17});
        if (angled)
            set({15, 16});
    }
    m_measValueMask = mask;

    CKamselParam* measValue = Param(ParamId::MeasValue);
    // Whether the selected item is still valid is decided before OFF-only forces it to 0.
    const int current = Rounded(ParamId::MeasValue);
    const bool valid = current >= 0 && current <= 31 && (mask & (1u << current));
    if (mask == 1u) {
        if (measValue->GetValue() != 0) {
            measValue->SetEnabled(1); // a disabled parameter would ignore the reset
            measValue->SetValue(0);
        }
        measValue->SetEnabled(0);
    } else {
        measValue->SetEnabled(1);
    }
    if (!valid) {
        measValue->SetValue(0);
        return 0;
    }
    return 1;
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
