// CKamsel: DGS mode. Entering it keeps a copy of the operator's set-up; leaving it either brings
// that copy back or, when a DGS curve was applied, keeps the curve as the DAC curve.
#include "model/CKamsel.h"

#include "model/IAScanPainter.h"
#include "model/IDgsData.h"
#include "model/IParamControl.h"
#include "model/ModelServices.h"

#include <algorithm>
#include <cmath>

namespace
{

// Upper bound put on DACPoints when DGS mode is entered, when a kept curve leaves DGS mode and
// when a DGS curve is released.
constexpr float kMaxDgsPoints = 40;

} // namespace

int CKamsel::CanUseDGS() const
{
    // Gives 1 only when DGS is allowed, m_units is 0, a DGS data object exists and it reports
    // loaded. m_dgs is checked before IsLoaded, so no call is made on a missing object.
    return m_dgsAllowed && m_units == 0 && m_dgs && m_dgs->IsLoaded() ? 1 : 0;
}

void CKamsel::FillDGSCombos(IDgsList* probes, IDgsList* diameters)
{
    // Without loaded DGS data the two lists are left as they were passed in.
    if (m_dgs && m_dgs->IsLoaded())
        m_dgs->FillProbeCombo(probes, diameters);
}

float CKamsel::GetDGSProbeCorrection() const
{
    // With no DGS data object the correction is 0 dB, so adding it changes nothing.
    return m_dgs ? m_dgs->GetProbeCorrectionDb() : 0.0f;
}

// Dedicated control 0 shows DGSGain again.
void CKamsel::BindDgsGainControl()
{
    // An empty slot 0 skips both bindings, and DGSGain keeps whatever window it had.
    if (IParamControl* control = m_dedicatedControls[0]) {
        control->AttachParam(Param(ParamId::DGSGain));
        Param(ParamId::DGSGain)->AttachWindow(control->ParamWindow());
    }
}

void CKamsel::EnterDGSMode()
{
    ResumeLive();
    // Read before the flag is set, so a repeated entry can be told apart from a first one.
    const bool wasActive = m_dgsModeActive != 0;
    m_dgsModeActive = 1;

    // With a DGS curve already applied, only the curve display, the probe data and the Gain
    // binding are refreshed. The set-up copy and the parameter changes below are skipped.
    if (m_dgsCurveApplied) {
        if (m_painter) {
            m_painter->EnableCurve(0, 1, 1);
            m_painter->ShowCurves(1);
        }
        ApplyDGSProbe();
        if (IParamControl* control = m_dedicatedControls[0])
            control->AttachParam(Param(ParamId::Gain));
        return;
    }

    // Entered again while already in DGS mode, the copy taken on the first entry is still the
    // operator's set-up; saving now would replace it by the DGS one.
    if (!wasActive || m_savedDgsSetup.empty()) {
        m_savedDgsSetup.clear();
        int32_t size = 0;
        // Serialises the current set-up into m_savedDgsSetup. LeaveDGSMode applies this buffer
        // back when no curve was applied.
        m_record.BuildSetupRecord({}, 0, 0, &m_savedDgsSetup, &size, 0);
        m_savedDgsSetupWithAScan = 0;
    }

    Param(ParamId::DisplayDelay)->SetEnabled(1);
    // Both gate switches are turned off, then both gates are synced (mask 3, where
    // SetGateFromScreen uses 1 and 2 for the single gates) and sent.
    Param(ParamId::aSwitch)->SetValue(0);
    Param(ParamId::bSwitch)->SetValue(0);
    SyncGates(3);
    SendGate(0, 7);
    SendGate(1, 7);

    Param(ParamId::TransLoss)->SetEnabled(1);
    Param(ParamId::MatAtten)->SetEnabled(1);
    Param(ParamId::RefAtten)->SetEnabled(1);

    if (m_painter) {
        m_painter->EnableCurve(0, 0, 0);
        m_painter->EnableCurve(3, 0, 1);
        m_painter->ShowCurves(1);
    }

    Param(ParamId::DACPoints)->SetEnabled(1);
    Param(ParamId::DACPoints)->SetMax(kMaxDgsPoints);
    Param(ParamId::DGSGain)->SetEnabled(1);
    // DGSGain starts from the current Gain value.
    Param(ParamId::DGSGain)->SetValue(Param(ParamId::Gain)->GetValue());
    Param(ParamId::DBMM)->SetValue(0);
    // Loads the selected probe's range, angle, velocity, delays and curves into the parameters and
    // DAC tables. It runs after the settings above.
    ApplyDGSProbe();
}

void CKamsel::LeaveDGSMode()
{
    // Cleared first, so both branches leave with the mode off.
    m_dgsModeActive = 0;

    if (!m_dgsCurveApplied) {
        if (m_painter)
            m_painter->EnableCurve(0, 1, 0);
        // Never entered without an applied curve: there is nothing to bring back.
        if (!m_savedDgsSetup.empty())
            m_record.ApplySetupRecord(m_savedDgsSetup.data(), m_savedDgsSetup.size(), 0);
        BindDgsGainControl();
        return;
    }

    // The applied DGS curve stays as the DAC curve.
    const float count =
        static_cast<float>(m_dgs ? std::clamp<int>(m_dgs->GetPointCount(), 0, IDgsData::kMaxPoints) : 0);
    // count is the DGS point count clamped to 0..IDgsData::kMaxPoints, or 0 without DGS data. For
    // example, a negative reported count gives 0.
    CKamselParam* dacMode = Param(ParamId::DACMode);
    dacMode->SetEnabled(1);
    dacMode->SetValue(1);
    CKamselParam* points = Param(ParamId::DACPoints);
    // DACPoints is enabled only to take the new count, then disabled. It is enabled again after
    // m_dgsCurveApplied is cleared below.
    points->SetEnabled(1);
    points->SetValue(count);
    points->SetEnabled(0);
    if (m_painter) {
        m_painter->SetCurveOffsetDb(1, 0, 0);
        m_painter->SetCurveOffsetDb(2, 0, 0);
        m_painter->SetCurveOffsetDb(3, 0, 1);
    }
    IParamControl* slot0 = m_slotControls[0];
    // Gain's window moves to slot control 0, or to none when that slot is empty.
    Param(ParamId::Gain)->AttachWindow(slot0 ? slot0->ParamWindow() : nullptr);
    BindDgsGainControl();
    m_dgsCurveApplied = 0;
    points->SetEnabled(1);
    points->SetMax(kMaxDgsPoints);
    // Only for model 0 with delay linking is the display delay set to the probe delay and locked.
    if (m_model == 0 && LinkDelayFollowsProbeDelay()) {
        Param(ParamId::DisplayDelay)->SetValue(Param(ParamId::ProbeDelay)->GetValue());
        Param(ParamId::DisplayDelay)->SetEnabled(0);
    }
}

// Returns 1 only when a gain was set. Missing data, a non-finite reflector gain, or a result
// outside 0..100 leaves Gain untouched and returns 0.
int CKamsel::ApplyReflectorGain(int withCorrection)
{
    if (!m_dgs)
        return 0;
    const float g = m_dgs->GetReflectorGainDb(withCorrection);
    // The diagram gives 0/0 when it has no points; that is no gain to set.
    if (!std::isfinite(g))
        return 0;
    float x = static_cast<float>(Param(ParamId::Gain)->GetValue() + g);
    // Half-decibel grid, toward zero.
    x = std::trunc(x * 2) / 2;
    if (!(x >= 0 && x <= 100))
        return 0;
    Param(ParamId::Gain)->SetValue(x);
    if (IParamControl* control = m_dedicatedControls[0])
        control->AttachParam(Param(ParamId::Gain));
    if (m_painter)
        m_painter->EnableCurve(0, 1, 1);
    return 1;
}

void CKamsel::ApplyDGSCurve()
{
    // Only the flag and the curve visibility change here. LeaveDGSMode sees the flag and keeps the
    // curve as the DAC curve.
    m_dgsCurveApplied = 1;
    if (m_painter) {
        m_painter->EnableCurve(0, 1, 0);
        m_painter->EnableCurve(1, 0, 0);
        m_painter->EnableCurve(2, 0, 1);
    }
}

void CKamsel::ReleaseDGSCurve()
{
    m_dgsCurveApplied = 0;
    // Gain is rebound to slot control 0 only in the classic layout.
    if (m_services.ClassicLayout()) {
        if (IParamControl* slot0 = m_slotControls[0]) {
            slot0->AttachParam(Param(ParamId::Gain));
            Param(ParamId::Gain)->AttachWindow(slot0->ParamWindow());
        }
    }
    Param(ParamId::Gain)->SetEnabled(1);
    Param(ParamId::Gain)->SetValue(Param(ParamId::DGSGain)->GetValue());
    BindDgsGainControl();
    Param(ParamId::Gain)->SetValue(Param(ParamId::DGSGain)->GetValue());

    // Each of the nine listed parameters is enabled, whatever state DGS mode left it in.
    for (ParamId n :
         {ParamId::Display, ParamId::DisplayDelay, ParamId::ProbeDelay, ParamId::USVelocity, ParamId::Gain,
          ParamId::Filter, ParamId::PulserMode, ParamId::Angle, ParamId::DACPoints})
        Param(n)->SetEnabled(1);
    Param(ParamId::DACPoints)->SetMax(kMaxDgsPoints);

    if (m_painter) {
        m_painter->EnableCurve(0, 0, 0);
        m_painter->EnableCurve(1, 1, 0);
        m_painter->EnableCurve(2, 1, 0);
        m_painter->EnableCurve(3, 0, 1);
    }
}
