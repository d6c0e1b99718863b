/*
 * Builds and resets the measuring model. CreateWithDefaults sets units, family, rFamily and build
 * before InitDefaults, because DefineAllParams reads them to choose the catalogue's conditions.
 * InitDefaults clears the comment, DGS mode, DAC tables, curves and binding, then defines every
 * parameter and hands range, delay, both gates and the display mode to the gates for sending.
 * SetAScanMode keeps the stored mode, the parameters' notification and the painter in step.
 */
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

CKamsel::CKamsel(ModelServices& services)
    : ParamReader(m_store), m_services(services), m_dgsMode(m_params, m_state, m_binding, m_curves, m_gates,
                                                            m_record, *this, services.MakeDgsData(m_params))
{
}

CKamsel::~CKamsel() = default;

std::unique_ptr<CKamsel> CKamsel::CreateWithDefaults(ModelServices& services, UnitSystem units,
                                                     MeasuringFamily family, int rFamily, ModelBuild build)
{
    auto kamsel = std::make_unique<CKamsel>(services);
    kamsel->SetUnits(units);
    kamsel->SetModel(family);
    kamsel->SetRFamily(rFamily);
    kamsel->m_state.plugInBuild = build == ModelBuild::PlugIn ? 1 : 0;
    // The loading scope lasts until the function returns, so it spans InitDefaults.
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
    m_binding.Reset();
    DefineAllParams();
    m_measurement.UpdateMeasValueMask();
}

void CKamsel::DefineAllParams()
{
    ParamCatalogue::Conditions c;
    c.units = m_state.units;
    c.model = m_state.model;
    c.rFamily = m_state.rFamily != 0;
    c.plugIn = m_state.plugInBuild != 0;
    const IInstrumentPort* port = InstrumentPort();
    // Without a port both hardware-variant conditions keep their defaults.
    if (port) {
        c.variant2 = port->IsHardwareVariant2() != 0;
        c.variant3 = port->IsHardwareVariant3() != 0;
    }
    // The classic layout applies only outside the plug-in build.
    c.classic = !m_state.plugInBuild && m_services.ClassicLayout();
    m_params.DefineAll(c, m_services);
    // The geometry follows its parameters (28, 38 to 42), which are all defined now.
    m_geometry.UpdateCurvedSurface();

    m_measurement.Reset();

    m_dgsMode.BindParams();

    m_aScanMode = AScanMode::Live;

    m_gates.SendRangeAndDelay();
    m_gates.SendGate(0, 7);
    m_gates.SendGate(1, 7);
    m_gates.SendDisplayMode();
}

void CKamsel::SetAScanMode(AScanMode mode)
{
    m_aScanMode = mode;
    m_params.NotifyAScanModeChanged();
    if (IAScanPainter* painter = Painter())
        painter->SetState(mode);
}

void CKamsel::ResumeLive()
{
    // Skips the notification and the painter call when already live.
    if (m_aScanMode != AScanMode::Live)
        SetAScanMode(AScanMode::Live);
}

void CKamsel::SaveDelayReference(int alsoRestoreValue)
{
    const float delay = Param(ParamId::DisplayDelay)->GetValue();
    m_delayReference[0] = delay;
    // Slot 0 is always updated, slot 2 only when asked.
    if (alsoRestoreValue)
        m_delayReference[2] = delay;
    const float velocity = Param(ParamId::USVelocity)->GetValue();
    // Range 50 at velocity 5920 gives 50 * 2000 / 5920 ≈ 16.89; a zero or negative velocity gives
    // 0 instead of dividing by it.
    m_delayReference[1] = velocity > 0 ? Param(ParamId::Range)->GetValue() * 2000 / velocity : 0;
}
