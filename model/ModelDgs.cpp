/*
 * Switches the model between the operator's set-up and curves taken from a probe's DGS diagram.
 * EnterDGSMode saves the set-up through ModelRecord, clears aSwitch and bSwitch, resends both
 * gates and loads the selected probe. ApplyDGSCurve and ReleaseDGSCurve flip the painter between
 * the DGS curves and the DAC view. LeaveDGSMode either restores the saved set-up or, with a curve
 * applied, keeps that curve as the DAC curve. Diagram points reach the three DAC tables and the
 * painter only through TakeDgsCurves, and every use of the DGS data first checks that it exists.
 */
#include "model/ModelDgs.h"

#include "model/IAScanPainter.h"
#include "model/IDgsData.h"
#include "model/IModelHost.h"
#include "model/IParamControl.h"
#include "model/ModelBinding.h"
#include "model/ModelCurves.h"
#include "model/ModelGates.h"
#include "model/ModelRecord.h"
#include "model/ModelServices.h"
#include "model/ModelState.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float kMaxDgsPoints = 40;

} // namespace

ModelDgs::ModelDgs(ModelParams& params, const ModelState& state, ModelBinding& binding, ModelCurves& curves,
                   ModelGates& gates, ModelRecord& record, IModelHost& model, std::unique_ptr<IDgsData> data)
    : ParamReader(params), m_state(state), m_binding(binding), m_curves(curves), m_gates(gates),
      m_record(record), m_model(model), m_data(std::move(data))
{
}

ModelDgs::~ModelDgs() = default;

MeasuringFamily ModelDgs::Family() const
{
    return m_state.model;
}

// Leaves the mode flag, the saved set-up and the DGS data as they are.
void ModelDgs::Reset()
{
    m_curveApplied = 0;
    m_allowed = 1;
    m_setName = u"PRB5-4";
}

void ModelDgs::BindParams()
{
    if (!m_data)
        return;
    m_data->SetParams(Param(ParamId::RefAtten), Param(ParamId::MatAtten), Param(ParamId::TransLoss));
    m_data->LoadLastChoice(m_setName);
}

int ModelDgs::CanUseDGS() const
{
    return m_allowed && m_state.units == UnitSystem::Metric && m_data && m_data->IsLoaded() ? 1 : 0;
}

void ModelDgs::FillDGSCombos(IDgsList* probes, IDgsList* diameters)
{
    if (m_data && m_data->IsLoaded())
        m_data->FillProbeCombo(probes, diameters);
}

float ModelDgs::GetDGSProbeCorrection() const
{
    return m_data ? m_data->GetProbeCorrectionDb() : 0.0f;
}

// Dedicated control 0 shows DGSGain again.
void ModelDgs::BindDgsGainControl()
{
    // Binds both ways: the control shows DGSGain, and DGSGain writes into the control's window.
    if (IParamControl* control = m_binding.DedicatedControl(0)) {
        control->AttachParam(Param(ParamId::DGSGain));
        Param(ParamId::DGSGain)->AttachWindow(control->ParamWindow());
    }
}

void ModelDgs::EnterDGSMode()
{
    m_model.ResumeLive();
    const bool wasActive = m_modeActive != 0;
    m_modeActive = 1;

    // With a curve already applied, entering only shows the curves, reloads the probe and puts
    // Gain on dedicated control 0. Nothing is saved, and the changes below are skipped.
    if (m_curveApplied) {
        if (m_binding.Painter()) {
            m_binding.Painter()->EnableCurve(0, 1, 1);
            m_binding.Painter()->ShowCurves(1);
        }
        ApplyDGSProbe();
        if (IParamControl* control = m_binding.DedicatedControl(0))
            control->AttachParam(Param(ParamId::Gain));
        return;
    }

    // Entered again while already in DGS mode, the copy taken on the first entry is still the
    // operator's set-up; saving now would replace it by the DGS one.
    if (!wasActive || m_savedSetup.empty()) {
        m_savedSetup.clear();
        int32_t size = 0;
        m_record.BuildSetupRecord({}, 0, 0, &m_savedSetup, &size, 0);
        m_savedSetupWithAScan = 0;
    }

    Param(ParamId::DisplayDelay)->SetEnabled(1);
    Param(ParamId::aSwitch)->SetValue(0);
    Param(ParamId::bSwitch)->SetValue(0);
    // Both gates are redrawn (mask 3) and queued with start, end and level (mask 7) after aSwitch
    // and bSwitch have changed.
    m_gates.SyncGates(3);
    m_gates.SendGate(0, 7);
    m_gates.SendGate(1, 7);

    Param(ParamId::TransLoss)->SetEnabled(1);
    Param(ParamId::MatAtten)->SetEnabled(1);
    Param(ParamId::RefAtten)->SetEnabled(1);

    if (m_binding.Painter()) {
        m_binding.Painter()->EnableCurve(0, 0, 0);
        m_binding.Painter()->EnableCurve(3, 0, 1);
        m_binding.Painter()->ShowCurves(1);
    }

    Param(ParamId::DACPoints)->SetEnabled(1);
    Param(ParamId::DACPoints)->SetMax(kMaxDgsPoints);
    Param(ParamId::DGSGain)->SetEnabled(1);
    Param(ParamId::DGSGain)->SetValue(Param(ParamId::Gain)->GetValue());
    // DBMM is zeroed so that GetMaxDacAmplitude takes the highest diagram point, not the fixed
    // 511, as the TCG reference.
    Param(ParamId::DBMM)->SetValue(0);
    ApplyDGSProbe();
}

void ModelDgs::LeaveDGSMode()
{
    m_modeActive = 0;

    // Without an applied curve the saved set-up is written back, undoing the changes made on
    // entry. The copy stays and is replaced on the next entry from outside the mode.
    if (!m_curveApplied) {
        if (m_binding.Painter())
            m_binding.Painter()->EnableCurve(0, 1, 0);
        // Never entered without an applied curve: there is nothing to bring back.
        if (!m_savedSetup.empty())
            m_record.ApplySetupRecord(m_savedSetup.data(), m_savedSetup.size(), 0);
        BindDgsGainControl();
        return;
    }

    // The applied DGS curve stays as the DAC curve.
    const float count =
        static_cast<float>(m_data ? std::clamp<int>(m_data->GetPointCount(), 0, IDgsData::kMaxPoints) : 0);
    // DACPoints takes the diagram's count (0 without DGS data) while briefly enabled. It is
    // disabled during the rebinding below and enabled again, with the DGS limit, once the flag is
    // cleared.
    CKamselParam* dacMode = Param(ParamId::DACMode);
    dacMode->SetEnabled(1);
    dacMode->SetValue(static_cast<float>(DacModeNumber(DacMode::Dac)));
    CKamselParam* points = Param(ParamId::DACPoints);
    points->SetEnabled(1);
    points->SetValue(count);
    points->SetEnabled(0);
    if (m_binding.Painter()) {
        m_binding.Painter()->SetCurveOffsetDb(1, 0, 0);
        m_binding.Painter()->SetCurveOffsetDb(2, 0, 0);
        m_binding.Painter()->SetCurveOffsetDb(3, 0, 1);
    }
    IParamControl* slot0 = m_binding.SlotControl(0);
    Param(ParamId::Gain)->AttachWindow(slot0 ? slot0->ParamWindow() : nullptr);
    BindDgsGainControl();
    m_curveApplied = 0;
    points->SetEnabled(1);
    points->SetMax(kMaxDgsPoints);
    if (Family() == MeasuringFamily::FlawDetection && m_state.LinkDelayFollowsProbeDelay()) {
        Param(ParamId::DisplayDelay)->SetValue(Param(ParamId::ProbeDelay)->GetValue());
        Param(ParamId::DisplayDelay)->SetEnabled(0);
    }
}

int ModelDgs::ApplyReflectorGain(int withCorrection)
{
    if (!m_data)
        return 0;
    const float g = m_data->GetReflectorGainDb(withCorrection);
    // The diagram gives 0/0 when it has no points; that is no gain to set.
    if (!std::isfinite(g))
        return 0;
    // For example, gain 40 dB plus 7.8 dB gives 47.8, truncated to 47.5. A sum outside 0..100
    // returns 0 and leaves the gain unchanged.
    float x = static_cast<float>(Param(ParamId::Gain)->GetValue() + g);
    // Half-decibel grid, toward zero.
    x = std::trunc(x * 2) / 2;
    if (!(x >= 0 && x <= 100))
        return 0;
    Param(ParamId::Gain)->SetValue(x);
    if (IParamControl* control = m_binding.DedicatedControl(0))
        control->AttachParam(Param(ParamId::Gain));
    if (m_binding.Painter())
        m_binding.Painter()->EnableCurve(0, 1, 1);
    return 1;
}

void ModelDgs::ApplyDGSCurve()
{
    m_curveApplied = 1;
    if (m_binding.Painter()) {
        m_binding.Painter()->EnableCurve(0, 1, 0);
        m_binding.Painter()->EnableCurve(1, 0, 0);
        m_binding.Painter()->EnableCurve(2, 0, 1);
    }
}

void ModelDgs::ReleaseDGSCurve()
{
    m_curveApplied = 0;
    if (m_state.Services().ClassicLayout()) {
        if (IParamControl* slot0 = m_binding.SlotControl(0)) {
            slot0->AttachParam(Param(ParamId::Gain));
            Param(ParamId::Gain)->AttachWindow(slot0->ParamWindow());
        }
    }
    Param(ParamId::Gain)->SetEnabled(1);
    // Gain takes DGSGain's value before dedicated control 0 goes back to DGSGain, and again after.
    Param(ParamId::Gain)->SetValue(Param(ParamId::DGSGain)->GetValue());
    BindDgsGainControl();
    Param(ParamId::Gain)->SetValue(Param(ParamId::DGSGain)->GetValue());

    for (ParamId n :
         {ParamId::Display, ParamId::DisplayDelay, ParamId::ProbeDelay, ParamId::USVelocity, ParamId::Gain,
          ParamId::Filter, ParamId::PulserMode, ParamId::Angle, ParamId::DACPoints})
        Param(n)->SetEnabled(1);
    Param(ParamId::DACPoints)->SetMax(kMaxDgsPoints);

    if (m_binding.Painter()) {
        m_binding.Painter()->EnableCurve(0, 0, 0);
        m_binding.Painter()->EnableCurve(1, 1, 0);
        m_binding.Painter()->EnableCurve(2, 1, 0);
        m_binding.Painter()->EnableCurve(3, 0, 1);
    }
}

void ModelDgs::ApplyDGSProbe()
{
    TakeDgsCurves(true);
}

void ModelDgs::ApplyDGSDiameter()
{
    TakeDgsCurves(false);
}

void ModelDgs::TakeDgsCurves(bool probeChanged)
{
    // The data is told which choice changed before any value is read from it.
    if (!m_data || !m_data->IsLoaded())
        return;
    if (probeChanged)
        m_data->OnSelectionChanged();
    else
        m_data->OnDiameterChanged();
    const int count = std::clamp<int>(m_data->GetPointCount(), 0, IDgsData::kMaxPoints);
    Param(ParamId::DACPoints)->SetValue(static_cast<float>(count));
    // The probe values go in and the window ticks are recomputed first, because BuildTcgTable
    // below places the points using Range, USVelocity and DisplayDelay.
    Param(ParamId::Range)->SetValue(m_data->GetProbeRange());
    Param(ParamId::Angle)->SetValue(m_data->GetProbeAngle());
    Param(ParamId::USVelocity)->SetValue(m_data->GetProbeVelocity());
    Param(ParamId::DisplayDelay)->SetValue(m_data->GetProbeDelay());
    Param(ParamId::ProbeDelay)->SetValue(m_data->GetProbeDelay());
    m_gates.SendRangeAndDelay();
    // The range and velocity limits may have moved the count.
    Param(ParamId::DACPoints)->SetValue(static_cast<float>(count));
    // A table for which the data gives no points keeps its old contents. Only table 0 also gets
    // TCG factors and painter curve 0, with the TCG reference read from the DACPoints value just
    // set.
    for (size_t k = 0; k < 3; ++k) {
        const DacPoint* points = m_data->GetPoints(static_cast<int>(k));
        if (points)
            std::copy(points, points + count, m_curves.DacTable(static_cast<int>(k)));
        m_curves.BuildTcgTable(count, m_curves.DacTable(static_cast<int>(k)),
                               m_curves.ReferenceCurve(static_cast<int>(k)));
    }
    // All three curves go to the painter, even when too few points left them unchanged.
    if (m_binding.Painter())
        for (int k = 0; k < 3; ++k)
            m_binding.Painter()->SetCurve(k, m_curves.ReferenceCurve(static_cast<int>(k)), 1);
}
