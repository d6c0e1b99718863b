// CKamsel: setting parameters directly. The remote peer, the soft keys and the A-scan display set
// values rather than step them; the reactions that follow are those of the change propagation.
#include "model/CKamsel.h"

#include "model/CKamselShared.h"
#include "model/IAScanPainter.h"
#include "model/MeasItems.h"
#include "model/ParamChangeTable.h"
#include "shell/AppFunctions.h"

#include <algorithm>
#include <cmath>
#include <optional>

using kamsel::Round;

void CKamsel::SetValue(ParamId id, float x)
{
    // Non-finite input is dropped. The remote thickness and diameter rules take their own paths
    // and skip React.
    if (!std::isfinite(x))
        return;
    const SetRule rule = SetRuleOf(id);
    if (rule == SetRule::kRemoteThickness) {
        SetThicknessFromRemote(x);
        return;
    }
    if (rule == SetRule::kRemoteDiameter) {
        SetDiameterFromRemote(x);
        return;
    }
    CKamselParam* p = Param(id);
    const float old = p->GetValue();
    switch (rule) {
    case SetRule::kHalfDecibel:
        // The value is rounded to half steps: 12.3 gives 24.6, then 25, then 12.5.
        p->SetValue(static_cast<float>(torvo::RoundHalfAway(2.0 * x)) / 2);
        break;
    case SetRule::kDisplayItem: {
        const DisplayMode item = DisplayModeFromNumber(Round(x));
        // Switching an enabled parameter into Rf from another mode calls EnterRfReject before the
        // value changes.
        if (item == DisplayMode::Rf && DisplayModeFromNumber(Round(old)) != DisplayMode::Rf &&
            (p->GetFlags() & CKamselParam::kEnabled))
            EnterRfReject();
        p->SetValue(static_cast<float>(DisplayModeNumber(item)));
        break;
    }
    case SetRule::kMeasurableItem: {
        // The report below tells the peer what stayed selected.
        const int item = Round(x);
        // An item outside the measured-value mask leaves the value unchanged, but React and Remote
        // still run.
        if (item >= 0 && item < kMeasItemCount && (m_measurement.GetMeasValueMask() & (1u << item)))
            p->SetValue(static_cast<float>(item));
        break;
    }
    case SetRule::kCurveNeedsTwoPoints: {
        // A curve needs two points: DAC or TCG without them would act on an empty curve.
        const std::optional<DacMode> mode = DacModeFromNumber(Round(x));
        const bool curve = mode && *mode != DacMode::Off;
        // A curve mode with fewer than two DAC points stores Off instead.
        p->SetValue(curve && Param(ParamId::DACPoints)->GetValue() < 2
                        ? static_cast<float>(DacModeNumber(DacMode::Off))
                        : x);
        break;
    }
    case SetRule::kPlain:
    case SetRule::kReportsChangesOnly:
    // These two rules returned above; they are listed here only to complete the switch.
    case SetRule::kRemoteThickness:
    case SetRule::kRemoteDiameter:
        p->SetValue(x);
        break;
    }
    // An unchanged rounded value skips both the reaction and the report.
    if (rule == SetRule::kReportsChangesOnly && Round(old) == Rounded(id))
        return;
    React(id, old, 0);
    Remote(id);
}

void CKamsel::SetThicknessFromRemote(float x)
{
    // A negative value switches thickness off and reports -1, also for the diameter when it is in
    // use.
    if (x < 0) {
        ReportToRemote(ParamId::Thickness, -1);
        if (Rounded(ParamId::UseDiameter) != 0)
            ReportToRemote(ParamId::Diameter, -1);
        m_geometry.SetUseThickness(0);
        return;
    }
    // Thickness use is switched on before the value is set.
    if (Rounded(ParamId::UseThickness) == 0)
        m_geometry.SetUseThickness(1);
    Param(ParamId::Thickness)->SetValue(x);
    m_geometry.UpdateCurvedSurface();
    Remote(ParamId::Thickness);
}

void CKamsel::SetDiameterFromRemote(float x)
{
    if (x < 0) {
        ReportToRemote(ParamId::Diameter, -1);
        m_geometry.SetUseDiameter(0);
        return;
    }
    // Without a wall thickness, the diameter is refused and reported as -1.
    if (Rounded(ParamId::UseThickness) == 0) {
        ReportToRemote(ParamId::Diameter, -1); // a diameter needs a wall thickness
        return;
    }
    if (Rounded(ParamId::UseDiameter) == 0)
        m_geometry.SetUseDiameter(1);
    const float thickness = Param(ParamId::Thickness)->GetValue();
    Param(ParamId::Diameter)->SetValue(x);
    m_geometry.UpdateCurvedSurface();
    // The curved-surface update may move the thickness; it is reported only if it moved by more
    // than 0.001.
    if (std::fabs(Param(ParamId::Thickness)->GetValue() - thickness) > 0.001f) // held to half the diameter
        Remote(ParamId::Thickness);
    Remote(ParamId::Diameter);
}

void CKamsel::SetRange(float x)
{
    if (!std::isfinite(x))
        return;
    // The order matters: the gates are synced and the curve rebuilt for the new range before range
    // and delay go to the device.
    Param(ParamId::Range)->SetValue(x);
    m_gates.SyncGates(3);
    RebuildMainCurve();
    m_gates.SendRangeAndDelay();
    Live();
    // Only metric readouts rebuild their format here.
    if (m_state.units == UnitSystem::Metric)
        m_measurement.RebuildReadoutFormat();
    Remote(ParamId::Range);
}

void CKamsel::AddGain(float delta)
{
    if (!std::isfinite(delta))
        return;
    // The gain is clamped by its limits, so only part of the delta may be applied. While DGS mode
    // is active, the DGS gain follows the gain.
    Param(ParamId::Gain)->SetValue(Param(ParamId::Gain)->GetValue() + delta);
    if (m_dgsMode.IsDgsModeActive())
        Param(ParamId::DGSGain)->SetValue(Param(ParamId::Gain)->GetValue());
    Live();
    if (Painter())
        Painter()->SetCaptionB(Param(ParamId::Gain)->GetDisplayText());
    Remote(ParamId::Gain);
}

void CKamsel::SetVelocityAndProbeDelay(float velocity, float probeDelay)
{
    if (!std::isfinite(velocity) || !std::isfinite(probeDelay))
        return;
    Param(ParamId::USVelocity)->SetValue(velocity);
    Param(ParamId::ProbeDelay)->SetValue(probeDelay);
    // The range limits depend on both velocity and probe delay, so they are applied after both are
    // set and before the gates are synced.
    ApplyRangeLimits();
    m_gates.SyncGates(3);
    m_gates.SendGate(0, 3);
    m_gates.SendGate(1, 3);
    m_curves.BuildDacFromDbPerMm();
    RebuildMainCurve();
    m_measurement.UpdateMeasValueMask();
    m_gates.SendRangeAndDelay();
    Live();
}

void CKamsel::DragDisplayDelay(float fraction)
{
    if (!std::isfinite(fraction))
        return;
    CKamselParam* delay = Param(ParamId::DisplayDelay);
    // For example, references 10 and 50 with fraction 0.2 give 20. Changes under 0.001 are skipped
    // so that nothing is resent.
    float target = m_delayReference[0] + m_delayReference[1] * fraction;
    target = std::clamp(target, delay->GetMin(), delay->GetMax());
    if (std::fabs(target - delay->GetValue()) < 0.001f)
        return;
    delay->SetValue(target);
    FollowDisplayDelay();
}

void CKamsel::RestoreDisplayDelay()
{
    // Goes back to the third stored reference.
    Param(ParamId::DisplayDelay)->SetValue(m_delayReference[2]);
    FollowDisplayDelay();
}

void CKamsel::FollowDisplayDelay()
{
    m_gates.SendRangeAndDelay();
    m_gates.SyncGates(3);
    RebuildMainCurve();
    Live();
}

void CKamsel::SetGateFromScreen(int gate, float start, float width, float level)
{
    if ((gate != 0 && gate != 1) || !std::isfinite(start) || !std::isfinite(width) || !std::isfinite(level))
        return;
    // A non-positive velocity returns without changing anything.
    const float v = Param(ParamId::USVelocity)->GetValue() / 2000;
    if (!(v > 0))
        return;
    const GateParamIds g = GateParams(gate);
    // This equals v·(display delay − probe delay) + range·start; a negative result is set to 0.
    const float position =
        v * (Param(ParamId::DisplayDelay)->GetValue() + Param(ParamId::Range)->GetValue() * start / v -
             Param(ParamId::ProbeDelay)->GetValue());
    Param(g.start)->SetValue(std::max(position, 0.0f));
    // A width below -0.1 keeps the current width.
    if (width > -0.1f)
        Param(g.width)->SetValue(Param(ParamId::Range)->GetValue() * width);
    const float oldLevel = Param(g.threshold)->GetValue();
    Param(g.threshold)->SetValue(level);
    if (GetDisplayMode() == DisplayMode::Rf)
        SnapRfThreshold(gate, oldLevel, 0);
    // Mask 1 syncs gate 0 and mask 2 syncs gate 1.
    m_gates.SyncGates(gate == 0 ? 1u : 2u);
    m_gates.SendGate(gate, 7);
    Remote(g.start);
    Remote(g.width);
    Remote(g.threshold);
    if (GetDisplayMode() == DisplayMode::Rf)
        m_gates.SendDisplayMode();
    Unfreeze();
}

bool CKamsel::SnapRfThreshold(int gate, float old, int direction)
{
    // Level 0 would leave the gate on the zero line: step past it, and keep the side the threshold
    // was on when it is set directly.
    CKamselParam* threshold = Param(GateParams(gate).threshold);
    const float value = threshold->GetValue();
    const int rounded = Round(value);
    // Only rounded levels from -4 to 4 are moved; for any other level, false is returned.
    if (rounded < -4 || rounded > 4)
        return false;
    // Stepping up gives 5 and stepping down gives -5. A direct set keeps the side of the old
    // level, else the side of the new one, else 5: for example, old -20 and value 3 give -5.
    float target = 5;
    if (direction < 0)
        target = -5;
    else if (direction == 0)
        target = old < 0 ? -5.0f : old > 0 ? 5.0f : (value < 0 ? -5.0f : 5.0f);
    threshold->SetValue(target);
    return true;
}
