// CKamsel: change propagation. Every change of a parameter runs through here so that the state
// that depends on it (limits, enabled states, gates, curves, display mode, A-scan hold, the remote
// peer's copy) follows. The reactions are the change table's rows of small building blocks
// (ParamChangeTable), read by React().
#include "model/CKamsel.h"

#include "model/ApplyParameterToInstrument.h"
#include "model/CKamselShared.h"
#include "model/DacPointsAvailability.h"
#include "model/IAScanPainter.h"
#include "model/IInstrumentPort.h"
#include "model/ModelServices.h"
#include "model/ParamChangeTable.h"
#include "platform/NumberFormat.h"
#include "shell/IRemoteParameterSink.h"

#include <algorithm>
#include <cmath>

using kamsel::kDbmmOff;
using kamsel::Round;

namespace
{

// The instrument, unless a set-up is loading (then nothing is written).
IInstrumentPort* WritePort(const ModelServices& services, IInstrumentPort* port)
{
    // Returns null while a set-up loads, so callers skip the write simply by testing the pointer.
    // Otherwise it passes the port through unchanged, which may itself be null.
    return services.Loading() ? nullptr : port;
}

} // namespace

// Built once in React and handed to every building block of the row: the parameter that changed,
// its value before the change, and the direction of the change.
struct CKamsel::ChangeContext {
    ParamId n;
    float old;
    int direction; // +1 step up, -1 step down, 0 SetValue and the other entry points
};

// --- Stepping -----------------------------------------------------------------------------------

int CKamsel::Increment(ParamId id)
{
    return Step(id, +1);
}

int CKamsel::Decrement(ParamId id)
{
    return Step(id, -1);
}

// The old value is read before BeforeStep can move or refuse anything, and the reaction row runs
// even when the step was refused. Several reactions compare the new value with old and do nothing
// when the two are equal. Always returns 1, whether or not the step was taken.
int CKamsel::Step(ParamId id, int direction)
{
    CKamselParam* p = Param(id);
    const float old = p->GetValue();
    int handled = 0;
    BeforeStep(id, direction, handled);
    if (!handled) {
        if (direction > 0)
            p->StepUp();
        else
            p->StepDown();
    }
    React(id, old, direction);
    return 1;
}

// handled is only ever set to 1, never cleared, so the caller must start it at 0. It becomes 1
// when the parameter is disabled, may not move in this direction, is refused by its guard, or has
// already been given its value by the guard.
void CKamsel::BeforeStep(ParamId id, int direction, int& handled)
{
    const bool up = direction > 0;
    const uint32_t flags = Param(id)->GetFlags();
    if (!(flags & CKamselParam::kEnabled) ||
        !(flags & (up ? CKamselParam::kCanStepUp : CKamselParam::kCanStepDown))) {
        handled = 1;
        return;
    }
    // StepGuardOf picks a guard for each parameter. Most parameters have none and step plainly.
    switch (StepGuardOf(id)) {
    case StepGuard::kNone:
        break;
    case StepGuard::kEnterRf:
        // The step lands on RF: up from the item before it, or down from FULL, where the list wraps.
        if (GetDisplayMode() == (up ? DisplayMode::NegHalf : DisplayMode::Full))
            EnterRfReject();
        break;
    // The step moves to the next or previous item allowed by the measurement mask rather than to
    // the plain neighbour. It is marked handled so the parameter does not move a second time.
    case StepGuard::kNextMeasurable:
        handled = 1;
        Param(id)->SetValue(
            static_cast<float>(up ? m_measurement.NextMeasValue() : m_measurement.PrevMeasValue()));
        break;
    // Both directions are refused while the DBMM curve is on. A step up is also refused when gate
    // A is switched off or no point could be captured. The capture runs here, before the count
    // rises, so the new point lands at the old count's index. The A-scan goes live only when the
    // step goes ahead.
    case StepGuard::kDacPointCapture:
        if (Param(ParamId::DBMM)->GetValue() > kDbmmOff ||
            (up && (Rounded(ParamId::aSwitch) == 0 || !m_curves.CaptureDacPoint()))) {
            handled = 1;
            return;
        }
        Live();
        break;
    // With DAC mode off, the step is refused in both directions until at least two DAC points
    // exist.
    case StepGuard::kCurveNeedsTwoPoints:
        if (GetDacMode() == DacMode::Off && Param(ParamId::DACPoints)->GetValue() < 2)
            handled = 1;
        break;
    }
}

void CKamsel::React(ParamId id, float old, int direction)
{
    // A parameter without a reaction has its own notification and device push, and that is all.
    const ChangeContext c{id, old, direction};
    // StepsAfter gives the row for this parameter and direction. Its blocks run in table order up
    // to the first kEnd, and anything after that kEnd is ignored.
    for (const ChangeBlock& b : StepsAfter(id, direction)) {
        if (b.step == ChangeStep::kEnd)
            break;
        RunReactionStep(c, b);
    }
}

// --- Building blocks ----------------------------------------------------------------------------

void CKamsel::RunReactionStep(const ChangeContext& c, const ChangeBlock& block)
{
    using enum ChangeStep;
    // The meaning of a and b depends on the step. For the gate steps, a is a gate mask (1 = A, 2 =
    // B) and b is the register mask passed to SendGate.
    const int a = block.a;
    const int b = block.b;
    switch (block.step) {
    case kEnd:
        break;
    case kLive:
        Live();
        break;
    case kUnfreeze:
        Unfreeze();
        break;
    case kRemote:
        Remote(c.n);
        break;
    case kNotify:
        m_params.NotifyParamChanged(c.n);
        break;
    // Syncs the gates named by a, then falls through to send them. For example, a = 3 and b = 4
    // syncs both gates and then sends the level register of A and of B.
    case kGates:
        m_gates.SyncGates(static_cast<uint32_t>(a));
        [[fallthrough]];
    case kSendGates:
        if (a & 1)
            m_gates.SendGate(0, static_cast<uint32_t>(b));
        if (a & 2)
            m_gates.SendGate(1, static_cast<uint32_t>(b));
        break;
    case kSyncGatesOnly:
        m_gates.SyncGates(static_cast<uint32_t>(a));
        break;
    case kSendRangeDelay:
        m_gates.SendRangeAndDelay();
        break;
    case kSendDisplay:
        m_gates.SendDisplayMode();
        break;
    case kTcg:
        RebuildMainCurve();
        break;
    case kDbPerMm:
        m_curves.BuildDacFromDbPerMm();
        break;
    case kRangeLimits:
        ApplyRangeLimits();
        break;
    case kMeasMask:
        m_measurement.UpdateMeasValueMask();
        break;
    case kCurvedSurface:
        m_geometry.UpdateCurvedSurface();
        break;
    case kCurveOffset:
        // Curve number a gets the changed parameter's rounded value as its offset in dB. Nothing
        // happens without a painter.
        if (Painter())
            Painter()->SetCurveOffsetDb(a, Rounded(c.n), 1);
        break;
    case kSend:
        QueueParameter(m_services, InstrumentPort(), m_params, c.n);
        break;
    case kCaptionB:
        if (Painter())
            Painter()->SetCaptionB(Param(ParamId::Gain)->GetDisplayText());
        break;
    case kDgsFollowsGain:
        if (m_dgsMode.IsDgsModeActive())
            Param(ParamId::DGSGain)->SetValue(Param(ParamId::Gain)->GetValue());
        break;
    case kReadoutFormat:
        if (m_state.units == UnitSystem::Metric)
            m_measurement.RebuildReadoutFormat();
        break;
    case kLinkDelay:
        // The display delay copies the probe delay only in flaw detection with the instrument's
        // link option on. It is enabled just around the write and then left disabled, so
        // BeforeStep refuses any step of it by the operator. The peer then hears the new delay.
        if (m_state.model == MeasuringFamily::FlawDetection && LinkDelayFollowsProbeDelay()) {
            CKamselParam* delay = Param(ParamId::DisplayDelay);
            delay->SetEnabled(1);
            delay->SetValue(Param(ParamId::ProbeDelay)->GetValue());
            delay->SetEnabled(0);
            Remote(ParamId::DisplayDelay);
        }
        break;
    case kDacAvailability:
        ApplyDacPointsAvailability(c.direction);
        break;
    case kDgsDiameter:
        m_dgsMode.ApplyDGSDiameter();
        break;
    case kGainFromDgs:
        Param(ParamId::Gain)->SetValue(Param(ParamId::DGSGain)->GetValue());
        break;
    case kAlarmHelper: {
        // Parameter a is the alarm switch and a + 1 its logic. Item 0 turns the switch off and
        // leaves the logic alone. Item 1 sets switch 1 and logic 0, and item 2 sets switch 1 and
        // logic 1.
        if (Param(c.n)->GetKind() == CKamselParam::kUndefined)
            break; // the helpers exist only on the classic panel
        // `a` numbers the alarm switch; its logic follows it.
        const int item = Rounded(c.n);
        Param(static_cast<ParamId>(a))->SetValue(item == 0 ? 0.0f : 1.0f);
        if (item != 0)
            Param(static_cast<ParamId>(a + 1))->SetValue(item == 2 ? 1.0f : 0.0f);
        break;
    }
    case kRfThreshold: {
        // A threshold's sign matters only in the RF display. If SnapRfThreshold moves the
        // threshold, both the display code and gate a's level go out. Otherwise the display code
        // goes out only when the sign changed, e.g. old 10 and new -5.
        if (GetDisplayMode() != DisplayMode::Rf)
            break;
        const ParamId p = GateParams(a).threshold;
        if (SnapRfThreshold(a, c.old, c.direction)) {
            m_gates.SendDisplayMode();
            m_gates.SendGate(a, 4);
        } else if ((Round(c.old) > 0) != (Rounded(p) > 0)) {
            // The display code tells the instrument which half-wave each gate looks at.
            m_gates.SendDisplayMode();
        }
        break;
    }
    case kDisplay:
        ReactToDisplay(c.old, c.direction);
        break;
    case kDacPoints:
        ReactToDacPoints(c.old, c.direction);
        break;
    case kDacMode:
        ReactToDacMode(c.old, c.direction);
        break;
    case kDbmmChange:
        ReactToDbmm(c.old, c.direction);
        break;
    case kMultiecho:
        ReactToMultiecho(c.old);
        break;
    }
}

void CKamsel::EnterRfReject()
{
    // Reject must be 0 in the instrument before the RF display code reaches it, and the link sends
    // the display code before the reject in one flush: so the reject goes out on its own, now.
    m_savedReject = Rounded(ParamId::Reject);
    Param(ParamId::Reject)->SetValue(0);
    ApplyParameterToInstrument(m_services, ParamId::Reject, Param(ParamId::Reject)->GetValue());
    if (IInstrumentPort* port = WritePort(m_services, InstrumentPort()))
        port->Flush();
}

void CKamsel::ReactToDisplay(float old, int direction)
{
    const DisplayMode now = GetDisplayMode();
    const DisplayMode was = DisplayModeFromNumber(Round(old));
    m_gates.SendRangeAndDelay();
    // On entering RF, thresholds may go down to -95 so a gate can watch the negative half-wave,
    // and the curve offsets and reject are disabled with reject at 0. Gate A's level always goes
    // out, gate B's only on a step down.
    if (now == DisplayMode::Rf && was != DisplayMode::Rf) {
        Param(ParamId::aThreshold)->SetMin(-95);
        Param(ParamId::bThreshold)->SetMin(-95);
        m_gates.SyncGates(3);
        m_gates.SendGate(0, 4);
        if (direction < 0)
            m_gates.SendGate(1, 4);
        SetCurvesEnabled(0);
        Param(ParamId::Reject)->SetValue(0);
        Param(ParamId::Reject)->SetEnabled(0);
    } else if (now != DisplayMode::Rf && was == DisplayMode::Rf) {
        // Negative thresholds are mirrored before the minimum rises to 5, so -30 becomes 30, and
        // each mirrored threshold is reported to the peer.
        for (ParamId p : {ParamId::aThreshold, ParamId::bThreshold}) {
            if (Param(p)->GetValue() < 0) {
                Param(p)->SetValue(-Param(p)->GetValue());
                Remote(p);
            }
        }
        Param(ParamId::aThreshold)->SetMin(5);
        Param(ParamId::bThreshold)->SetMin(5);
        m_gates.SyncGates(3);
        if (GetDacMode() == DacMode::Dac)
            SetCurvesEnabled(1);
        m_gates.SendGate(0, 4);
        if (direction < 0)
            m_gates.SendGate(1, 4);
        Param(ParamId::Reject)->SetEnabled(1);
        // Restores the value EnterRfReject saved in m_savedReject.
        Param(ParamId::Reject)->SetValue(static_cast<float>(m_savedReject));
    }
    // Runs on every display change, whether or not RF was entered or left: the A-scan goes live,
    // and the painter and the instrument get the new mode.
    Live();
    if (Painter())
        Painter()->SetDisplayMode(now);
    m_gates.SendDisplayMode();
    m_params.NotifyParamChanged(ParamId::Display);
}

void CKamsel::ReactToMultiecho(float old)
{
    const int now = Rounded(ParamId::Multiecho);
    if (now == Round(old))
        return;
    // Item 1 runs with the probe delay kept in storedProbeDelay. Any other item keeps the current
    // probe delay there and runs with 0. The window, the start and end of both gates (mask 3), the
    // DBMM curve and the main curve then follow.
    if (now == 1) {
        Param(ParamId::ProbeDelay)->SetValue(m_state.storedProbeDelay);
    } else {
        m_state.storedProbeDelay = Param(ParamId::ProbeDelay)->GetValue();
        Param(ParamId::ProbeDelay)->SetValue(0);
    }
    m_gates.SendRangeAndDelay();
    m_gates.SyncGates(3);
    m_curves.BuildDacFromDbPerMm();
    m_gates.SendGate(0, 3);
    m_gates.SendGate(1, 3);
    RebuildMainCurve();
    Live();
}

void CKamsel::ApplyRangeLimits()
{
    const float v = Param(ParamId::USVelocity)->GetValue();
    const bool metric = m_state.units == UnitSystem::Metric;
    // The limits follow the velocity v. For example, metric v = 5920 gives a minimum of max(0.74,
    // 0.5) = 0.74 and a maximum of min(20720, 20000) = 20000.
    Param(ParamId::Range)->SetMin(std::max(v / 8000, metric ? 0.5f : 0.02f));
    Param(ParamId::Range)->SetMax(std::min(3.5f * v, metric ? 20000.0f : 787.4f));
}

void CKamsel::RebuildMainCurve()
{
    // Rebuilds reference curve 0 from the first DACPoints entries of DAC table 0.
    m_curves.BuildTcgTable(Rounded(ParamId::DACPoints), m_curves.DacTables()[0].data(),
                           m_curves.ReferenceCurve(0));
}

void CKamsel::ApplyDacPointsAvailability(int direction)
{
    CKamselParam* points = Param(ParamId::DACPoints);
    // The rule takes the layout, the direction, gate A's switch, the DBMM value against kDbmmOff
    // and whether TCG is on. kRemoveOnly caps the maximum at the current count, so the operator
    // can only remove points.
    switch (DacPointsAfterGateSwitch(m_services.ClassicLayout(), direction, Rounded(ParamId::aSwitch) != 0,
                                     Param(ParamId::DBMM)->GetValue() < kDbmmOff,
                                     GetDacMode() == DacMode::Tcg)) {
    case DacPointsAvailability::kUpTo40:
        points->SetEnabled(1);
        points->SetMax(40);
        break;
    case DacPointsAvailability::kRemoveOnly:
        points->SetEnabled(1);
        points->SetMax(points->GetValue());
        break;
    case DacPointsAvailability::kDisabled:
        points->SetEnabled(0);
        break;
    }
}

void CKamsel::SetCurvesEnabled(int on)
{
    for (ParamId p : {ParamId::Curve1, ParamId::Curve2, ParamId::Curve3})
        Param(p)->SetEnabled(on);
}

void CKamsel::ClearParam(ParamId id)
{
    // The parameter is enabled before the write and stays enabled; callers that want it locked
    // disable it afterwards.
    Param(id)->SetEnabled(1);
    Param(id)->SetValue(0);
}

void CKamsel::ClearCurves()
{
    for (ParamId p : {ParamId::Curve1, ParamId::Curve2, ParamId::Curve3}) {
        ClearParam(p);
        // In RF each offset is zeroed first and then disabled.
        if (GetDisplayMode() == DisplayMode::Rf)
            Param(p)->SetEnabled(0); // the offsets are not offered in the RF display
    }
}

void CKamsel::CurveOffsetsOff()
{
    if (!Painter())
        return;
    // Only the painter's offsets and curve display change here; the Curve parameters keep their
    // values.
    Painter()->SetCurveOffsetDb(1, 0, 0);
    Painter()->SetCurveOffsetDb(2, 0, 0);
    Painter()->SetCurveOffsetDb(3, 0, 0);
    Painter()->ShowCurves(0);
}

void CKamsel::Live()
{
    // Any mode other than live goes live, whereas Unfreeze leaves only Frozen.
    if (m_aScanMode != AScanMode::Live)
        SetAScanMode(AScanMode::Live);
}

void CKamsel::Unfreeze()
{
    if (m_aScanMode == AScanMode::Frozen)
        SetAScanMode(AScanMode::Live);
}

void CKamsel::Remote(ParamId id)
{
    ReportToRemote(id, Param(id)->GetValue());
}

void CKamsel::ReportToRemote(ParamId id, float value) const
{
    // The peer hears nothing of a set-up being built or applied.
    torvo::IRemoteParameterSink* sink = m_services.RemoteSink();
    // The peer gets the parameter's Number, not its ParamId. Nothing is sent without a sink.
    if (!m_services.Loading() && sink)
        sink->ParameterChanged(Number(id), value);
}
