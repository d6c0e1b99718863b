// CKamsel: change propagation. Every change of a parameter runs through here so that the state
// that depends on it (limits, enabled states, gates, curves, display mode, A-scan hold, the remote
// peer's copy) follows. The reactions are tables of small building blocks, read by React().
#include "model/CKamsel.h"

#include "model/ApplyParameterToInstrument.h"
#include "model/DacPointsAvailability.h"
#include "model/IAScanPainter.h"
#include "model/IInstrumentPort.h"
#include "model/ModelGlobals.h"
#include "platform/NumberFormat.h"
#include "shell/AppFunctions.h"

#include <algorithm>
#include <cmath>

namespace
{

// The building blocks of the reactions.
enum Op : int {
    kEnd = 0,
    kLive,            // a held or frozen A-scan returns to live
    kUnfreeze,        // only a frozen A-scan returns to live; peak hold stays
    kRemote,          // report the parameter's value to the remote peer
    kNotify,          // tell the model's notify window
    kGates,           // SyncGates(a), then SendGate of each gate in a with parts b
    kSyncGatesOnly,   // SyncGates(a)
    kSendGates,       // SendGate of each gate in a with parts b
    kSendRangeDelay,  // SendRangeAndDelay
    kSendDisplay,     // SendDisplayMode
    kTcg,             // rebuild the DAC curve and TCG factors from the current points
    kDbPerMm,         // the synthetic DAC curve (nothing while DBMM is off)
    kRangeLimits,     // Range limits follow the velocity
    kMeasMask,        // UpdateMeasValueMask
    kCurvedSurface,   // UpdateCurvedSurface
    kCurveOffset,     // painter offset of curve a from this parameter, redrawn
    kPulseWidth,      // queue the pulse width
    kPulserMode,      // queue pulser mode and shape
    kFiringLevel,     // queue the firing level
    kMeasModeFlag,    // queue the measuring-mode flag
    kCaptionB,        // painter caption B := gain display text
    kDgsFollowsGain,  // in DGS mode DGSGain follows Gain
    kReadoutFormat,   // metric readout format after a range change
    kLinkDelay,       // flaw detection with "kDisplay Delay=Probe Delay": the delay follows
    kDacAvailability, // DACPoints availability after a gate A switch
    kDgsDiameter,     // recompute the DGS curves
    kGainFromDgs,     // Gain := DGSGain
    kAlarmHelper,     // alarm switch a and its logic (a + 1) from the helper's item
    kRfThreshold,     // RF display: keep threshold of gate a off the zero line
    kDisplay,         // display (rectification) changes
    kDacPoints,       // DAC point count changes
    kDacMode,         // DAC mode changes
    kDbmmChange,      // DBMM changes
    kMultiecho,       // multi-echo switch
};

struct Block {
    Op op = kEnd;
    int a = 0;
    int b = 0;
};

constexpr int kMaxBlocks = 9;

struct Reaction {
    int n;
    Block blocks[kMaxBlocks];
};

// Reaction after a step of parameter n, up or down alike (27 has its own row for a step down).
constexpr Reaction kAfterStep[] = {
    {0, {{kCurveOffset, 2}}},
    {1, {{kCurveOffset, 3}}},
    {31, {{kCurveOffset, 1}}},
    {2, {{kPulseWidth}, {kLive}, {kRemote}}},
    {3, {{kNotify}, {kLive}, {kRemote}}},
    {4, {{kDgsFollowsGain}, {kLive}, {kCaptionB}, {kRemote}}},
    {5, {{kPulserMode}, {kLive}, {kNotify}, {kRemote}}},
    {6, {{kLive}, {kRemote}}},
    {7,
     {{kRangeLimits},
      {kGates, 3, 3},
      {kDbPerMm},
      {kTcg},
      {kMeasMask},
      {kSendRangeDelay},
      {kLive},
      {kRemote}}},
    {8, {{kGates, 3, 3}, {kTcg}, {kSendRangeDelay}, {kLive}, {kReadoutFormat}, {kRemote}}},
    {9, {{kSendRangeDelay}, {kGates, 3, 3}, {kTcg}, {kLive}, {kRemote}}},
    {10, {{kLive}}},
    {11, {{kDisplay}, {kRemote}}},
    {12,
     {{kLinkDelay},
      {kSendRangeDelay},
      {kSyncGatesOnly, 3},
      {kDbPerMm},
      {kSendGates, 3, 3},
      {kTcg},
      {kLive},
      {kRemote}}},
    {13, {{kGates, 1, 1}, {kUnfreeze}, {kRemote}}},
    {14, {{kMeasMask}, {kDacAvailability}, {kUnfreeze}, {kGates, 1, 7}, {kRemote}}},
    {15, {{kGates, 1, 2}, {kUnfreeze}, {kRemote}}},
    {16, {{kRfThreshold, 0}, {kGates, 1, 4}, {kUnfreeze}, {kRemote}}},
    {17, {{kGates, 2, 1}, {kUnfreeze}, {kRemote}}},
    {18, {{kMeasMask}, {kUnfreeze}, {kGates, 2, 7}, {kRemote}}},
    {19, {{kGates, 2, 2}, {kUnfreeze}, {kRemote}}},
    {20, {{kRfThreshold, 1}, {kGates, 2, 4}, {kUnfreeze}, {kRemote}}},
    {21, {{kPulserMode}, {kLive}}},
    {22, {{kNotify}}},
    {23, {{kNotify}}},
    {24, {{kNotify}}},
    {25, {{kNotify}}},
    {26, {{kNotify}}},
    {27, {{kMeasModeFlag}, {kUnfreeze}, {kMeasMask}, {kSendDisplay}, {kSendGates, 3, 4}, {kRemote}}},
    {28, {{kMeasMask}, {kCurvedSurface}, {kRemote}}},
    {29, {{kDacPoints}}},
    {30, {{kDacMode}}},
    {32, {{kNotify}, {kFiringLevel}, {kLive}, {kRemote}}},
    {33, {{kDbmmChange}}},
    {41, {{kCurvedSurface}}},
    {42, {{kCurvedSurface}}},
    {44, {{kDgsDiameter}}},
    {45, {{kDgsDiameter}}},
    {46, {{kGainFromDgs}}},
    {47, {{kAlarmHelper, 22}}},
    {48, {{kAlarmHelper, 24}}},
};

constexpr Reaction kAfterStepDown27 = {
    27, {{kUnfreeze}, {kMeasModeFlag}, {kMeasMask}, {kSendDisplay}, {kSendGates, 3, 4}, {kRemote}}};

// Reaction of SetValue once the value is taken; the report to the remote peer follows it.
// Parameters 41 and 42 and the value checks of 4, 11, 26 and 30 are handled before the table.
constexpr Reaction kAfterSet[] = {
    {2, {{kPulseWidth}, {kLive}}},
    {3, {{kNotify}, {kLive}}},
    {4, {{kDgsFollowsGain}, {kLive}, {kCaptionB}}},
    {5, {{kPulserMode}, {kLive}, {kNotify}}},
    {6, {{kLive}}},
    {7, {{kRangeLimits}, {kGates, 3, 3}, {kDbPerMm}, {kTcg}, {kMeasMask}, {kSendRangeDelay}, {kLive}}},
    {8, {{kGates, 3, 3}, {kTcg}, {kSendRangeDelay}, {kLive}, {kReadoutFormat}}},
    {9, {{kSendRangeDelay}, {kSyncGatesOnly, 3}, {kSendGates, 3, 3}, {kTcg}, {kLive}}},
    {11, {{kDisplay}}},
    {12,
     {{kLinkDelay}, {kSendRangeDelay}, {kSyncGatesOnly, 3}, {kDbPerMm}, {kSendGates, 3, 3}, {kTcg}, {kLive}}},
    {13, {{kGates, 1, 1}, {kUnfreeze}}},
    {14, {{kDacAvailability}, {kMeasMask}, {kUnfreeze}, {kGates, 1, 7}, {kNotify}}},
    {15, {{kGates, 1, 2}, {kUnfreeze}}},
    {16, {{kRfThreshold, 0}, {kGates, 1, 4}, {kUnfreeze}}},
    {17, {{kGates, 2, 1}, {kUnfreeze}}},
    {18, {{kMeasMask}, {kUnfreeze}, {kGates, 2, 7}, {kNotify}}},
    {19, {{kGates, 2, 2}, {kUnfreeze}}},
    {20, {{kRfThreshold, 1}, {kGates, 2, 4}, {kUnfreeze}}},
    {27, {{kMeasModeFlag}, {kUnfreeze}, {kMeasMask}, {kSendDisplay}, {kSendGates, 3, 4}}},
    // The angle moves the measured-value choices and the beam geometry, also from the remote peer.
    {28, {{kMeasMask}, {kCurvedSurface}}},
    {30, {{kDacMode}}},
    {32, {{kNotify}, {kFiringLevel}, {kLive}}},
    {35, {{kUnfreeze}}},
    {37, {{kMultiecho}}},
};

template <size_t N> const Reaction* Find(const Reaction (&table)[N], int n)
{
    for (const Reaction& r : table)
        if (r.n == n)
            return &r;
    return nullptr;
}

constexpr float kDbmmOff = 0.0009f; // any DBMM up to this counts as off
constexpr int kRf = 3;              // Display item of the RF display

bool ValidNumber(int n)
{
    return n >= 0 && n < CKamsel::kParamCount;
}

// The instrument, unless a set-up is loading (then nothing is written).
IInstrumentPort* WritePort(IInstrumentPort* port)
{
    return torvo::LoadingFlag ? nullptr : port;
}

int Round(double x)
{
    return torvo::RoundToInt32(x);
}

} // namespace

struct CKamsel::ChangeContext {
    int n;
    float old;
    int direction; // +1 step up, -1 step down, 0 SetValue and the other entry points
};

// --- Stepping -----------------------------------------------------------------------------------

int CKamsel::Increment(int n)
{
    if (!ValidNumber(n))
        return 0;
    const float old = Param(n)->GetValue();
    int handled = 0;
    BeforeStepUp(n, handled);
    if (!handled)
        Param(n)->StepUp();
    return AfterIncrement(n, old);
}

int CKamsel::Decrement(int n)
{
    if (!ValidNumber(n))
        return 0;
    const float old = Param(n)->GetValue();
    int handled = 0;
    BeforeStepDown(n, handled);
    if (!handled)
        Param(n)->StepDown();
    return AfterDecrement(n, old);
}

void CKamsel::BeforeStepUp(int n, int& handled)
{
    if (!ValidNumber(n))
        return;
    const uint32_t flags = Param(n)->GetFlags();
    if (!(flags & CKamselParam::kEnabled) || !(flags & CKamselParam::kCanStepUp)) {
        handled = 1;
        return;
    }
    switch (n) {
    case 11:
        if (Rounded(11) == kRf - 1)
            EnterRfReject();
        break;
    case 26:
        handled = 1;
        Param(26)->SetValue(static_cast<float>(NextMeasValue()));
        break;
    case 29:
        if (Param(33)->GetValue() > kDbmmOff || Rounded(14) == 0 || !CaptureDacPoint()) {
            handled = 1;
            return;
        }
        Live();
        break;
    case 30:
        if (Rounded(30) == 0 && Param(29)->GetValue() < 2)
            handled = 1;
        break;
    default:
        break;
    }
}

void CKamsel::BeforeStepDown(int n, int& handled)
{
    if (!ValidNumber(n))
        return;
    const uint32_t flags = Param(n)->GetFlags();
    if (!(flags & CKamselParam::kEnabled) || !(flags & CKamselParam::kCanStepDown)) {
        handled = 1;
        return;
    }
    switch (n) {
    case 11:
        if (Rounded(11) == 0) // the list wraps from FULL to RF
            EnterRfReject();
        break;
    case 26:
        handled = 1;
        Param(26)->SetValue(static_cast<float>(PrevMeasValue()));
        break;
    case 29:
        if (Param(33)->GetValue() > kDbmmOff) {
            handled = 1;
            return;
        }
        Live();
        break;
    case 30:
        if (Rounded(30) == 0 && Param(29)->GetValue() < 2)
            handled = 1;
        break;
    default:
        break;
    }
}

int CKamsel::AfterIncrement(int n, float old)
{
    if (!ValidNumber(n))
        return 0;
    React(n, old, +1);
    return 1;
}

int CKamsel::AfterDecrement(int n, float old)
{
    if (!ValidNumber(n))
        return 0;
    React(n, old, -1);
    return 1;
}

void CKamsel::React(int n, float old, int direction)
{
    const Reaction* r = nullptr;
    if (direction < 0 && n == kAfterStepDown27.n)
        r = &kAfterStepDown27;
    else if (direction != 0)
        r = Find(kAfterStep, n);
    else
        r = Find(kAfterSet, n);
    if (!r)
        return; // the parameter's own notification and device push are all there is
    const ChangeContext c{n, old, direction};
    for (const Block& b : r->blocks) {
        if (b.op == kEnd)
            break;
        RunReactionStep(c, b.op, b.a, b.b);
    }
}

// --- Setting ------------------------------------------------------------------------------------

void CKamsel::SetValue(int n, float x)
{
    if (!ValidNumber(n) || !std::isfinite(x))
        return;
    if (n == 41) {
        SetThicknessFromRemote(x);
        return;
    }
    if (n == 42) {
        SetDiameterFromRemote(x);
        return;
    }
    CKamselParam* p = Param(n);
    const float old = p->GetValue();
    switch (n) {
    case 4:
        p->SetValue(static_cast<float>(torvo::RoundHalfAway(2.0 * x)) / 2); // half-decibel steps
        break;
    case 11: {
        const int item = std::clamp(Round(x), 0, kRf);
        if (item == kRf && Round(old) != kRf && (p->GetFlags() & CKamselParam::kEnabled))
            EnterRfReject();
        p->SetValue(static_cast<float>(item));
        break;
    }
    case 26: {
        // Only an item that can be measured now is selected; the report below tells the peer.
        const int item = Round(x);
        if (item >= 0 && item <= 20 && (measValueMask_ & (1u << item)))
            p->SetValue(static_cast<float>(item));
        break;
    }
    case 30: {
        // A curve needs two points: DAC or TCG without them would act on an empty curve.
        const int mode = Round(x);
        p->SetValue((mode == 1 || mode == 2) && Param(29)->GetValue() < 2 ? 0.0f : x);
        break;
    }
    default:
        p->SetValue(x);
        break;
    }
    if (n == 37 && Round(old) == Rounded(37))
        return; // an unchanged multi-echo switch is not reported
    React(n, old, 0);
    Remote(n);
}

void CKamsel::SetThicknessFromRemote(float x)
{
    if (x < 0) {
        torvo::NotifyRemoteParameter(41, -1);
        if (Rounded(39) != 0)
            torvo::NotifyRemoteParameter(42, -1);
        SetUseThickness(0);
        return;
    }
    if (Rounded(38) == 0)
        SetUseThickness(1);
    Param(41)->SetValue(x);
    UpdateCurvedSurface();
    Remote(41);
}

void CKamsel::SetDiameterFromRemote(float x)
{
    if (x < 0) {
        torvo::NotifyRemoteParameter(42, -1);
        SetUseDiameter(0);
        return;
    }
    if (Rounded(38) == 0) {
        torvo::NotifyRemoteParameter(42, -1); // a diameter needs a wall thickness
        return;
    }
    if (Rounded(39) == 0)
        SetUseDiameter(1);
    const float thickness = Param(41)->GetValue();
    Param(42)->SetValue(x);
    UpdateCurvedSurface();
    if (std::fabs(Param(41)->GetValue() - thickness) > 0.001f) // held to half the diameter
        Remote(41);
    Remote(42);
}

void CKamsel::SetRange(float x)
{
    if (!std::isfinite(x))
        return;
    Param(8)->SetValue(x);
    SyncGates(3);
    RebuildMainCurve();
    SendRangeAndDelay();
    Live();
    if (units_ == 0)
        RebuildReadoutFormat();
    Remote(8);
}

void CKamsel::AddGain(float delta)
{
    if (!std::isfinite(delta))
        return;
    Param(4)->SetValue(Param(4)->GetValue() + delta);
    if (dgsModeActive_)
        Param(46)->SetValue(Param(4)->GetValue());
    Live();
    if (painter_)
        painter_->SetCaptionB(Param(4)->GetDisplayText());
    Remote(4);
}

void CKamsel::SetVelocityAndProbeDelay(float velocity, float probeDelay)
{
    if (!std::isfinite(velocity) || !std::isfinite(probeDelay))
        return;
    Param(7)->SetValue(velocity);
    Param(12)->SetValue(probeDelay);
    ApplyRangeLimits();
    SyncGates(3);
    SendGate(0, 3);
    SendGate(1, 3);
    BuildDacFromDbPerMm();
    RebuildMainCurve();
    UpdateMeasValueMask();
    SendRangeAndDelay();
    Live();
}

void CKamsel::DragDisplayDelay(float fraction)
{
    if (!std::isfinite(fraction))
        return;
    CKamselParam* delay = Param(9);
    float target = delayReference_[0] + delayReference_[1] * fraction;
    target = std::clamp(target, delay->GetMin(), delay->GetMax());
    if (std::fabs(target - delay->GetValue()) < 0.001f)
        return;
    delay->SetValue(target);
    SendRangeAndDelay();
    SyncGates(3);
    RebuildMainCurve();
    Live();
}

void CKamsel::RestoreDisplayDelay()
{
    Param(9)->SetValue(delayReference_[2]);
    SendRangeAndDelay();
    SyncGates(3);
    RebuildMainCurve();
    Live();
}

void CKamsel::SetGateFromScreen(int gate, float start, float width, float level)
{
    if ((gate != 0 && gate != 1) || !std::isfinite(start) || !std::isfinite(width) || !std::isfinite(level))
        return;
    const float v = Param(7)->GetValue() / 2000;
    if (!(v > 0))
        return;
    const int first = gate == 0 ? 13 : 17; // start, switch, width, threshold
    const float position =
        v * (Param(9)->GetValue() + Param(8)->GetValue() * start / v - Param(12)->GetValue());
    Param(first)->SetValue(std::max(position, 0.0f));
    if (width > -0.1f)
        Param(first + 2)->SetValue(Param(8)->GetValue() * width);
    const float oldLevel = Param(first + 3)->GetValue();
    Param(first + 3)->SetValue(level);
    if (Rounded(11) == kRf)
        SnapRfThreshold(gate, oldLevel, 0);
    SyncGates(gate == 0 ? 1u : 2u);
    SendGate(gate, 7);
    Remote(first);
    Remote(first + 2);
    Remote(first + 3);
    if (Rounded(11) == kRf)
        SendDisplayMode();
    Unfreeze();
}

int CKamsel::IsGateAlarm(int gate) const
{
    if (gate != 0 && gate != 1)
        return 0;
    const int alarmSwitch = gate == 0 ? 22 : 24; // its logic follows
    const int gateSwitch = gate == 0 ? 14 : 18;
    if (Rounded(alarmSwitch) == 0 || Rounded(gateSwitch) == 0)
        return 0;
    const bool echo = GetGateResult(gate).measuringPoint > -0.001f;
    return (Rounded(alarmSwitch + 1) == 0) == echo ? 1 : 0;
}

// --- Building blocks ----------------------------------------------------------------------------

void CKamsel::RunReactionStep(const ChangeContext& c, int op, int a, int b)
{
    switch (op) {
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
        NotifyParamChanged(c.n);
        break;
    case kGates:
        SyncGates(static_cast<uint32_t>(a));
        [[fallthrough]];
    case kSendGates:
        if (a & 1)
            SendGate(0, static_cast<uint32_t>(b));
        if (a & 2)
            SendGate(1, static_cast<uint32_t>(b));
        break;
    case kSyncGatesOnly:
        SyncGates(static_cast<uint32_t>(a));
        break;
    case kSendRangeDelay:
        SendRangeAndDelay();
        break;
    case kSendDisplay:
        SendDisplayMode();
        break;
    case kTcg:
        RebuildMainCurve();
        break;
    case kDbPerMm:
        BuildDacFromDbPerMm();
        break;
    case kRangeLimits:
        ApplyRangeLimits();
        break;
    case kMeasMask:
        UpdateMeasValueMask();
        break;
    case kCurvedSurface:
        UpdateCurvedSurface();
        break;
    case kCurveOffset:
        if (painter_)
            painter_->SetCurveOffsetDb(a, Rounded(c.n), 1);
        break;
    case kPulseWidth:
        if (IInstrumentPort* port = WritePort(InstrumentPort()))
            port->Queue(RegisterGroup::PulseWidth, Rounded(2));
        break;
    case kPulserMode:
        if (IInstrumentPort* port = WritePort(InstrumentPort()))
            port->Queue(RegisterGroup::PulserMode, Rounded(5) | (Rounded(21) * 2));
        break;
    case kFiringLevel:
        if (IInstrumentPort* port = WritePort(InstrumentPort()))
            port->Queue(RegisterGroup::FiringLevel, Rounded(32));
        break;
    case kMeasModeFlag:
        // Flank and Top both give 0: the flag is only set by items this program does not offer.
        if (IInstrumentPort* port = WritePort(InstrumentPort()))
            port->Queue(RegisterGroup::MeasModeFlag, Rounded(27) > 1 ? 1 : 0);
        break;
    case kCaptionB:
        if (painter_)
            painter_->SetCaptionB(Param(4)->GetDisplayText());
        break;
    case kDgsFollowsGain:
        if (dgsModeActive_)
            Param(46)->SetValue(Param(4)->GetValue());
        break;
    case kReadoutFormat:
        if (units_ == 0)
            RebuildReadoutFormat();
        break;
    case kLinkDelay:
        if (model_ == 0 && LinkDelayFollowsProbeDelay()) {
            CKamselParam* delay = Param(9);
            delay->SetEnabled(1);
            delay->SetValue(Param(12)->GetValue());
            delay->SetEnabled(0);
            Remote(9);
        }
        break;
    case kDacAvailability:
        ApplyDacPointsAvailability(c.direction);
        break;
    case kDgsDiameter:
        ApplyDGSDiameter();
        break;
    case kGainFromDgs:
        Param(4)->SetValue(Param(46)->GetValue());
        break;
    case kAlarmHelper: {
        if (Param(c.n)->GetKind() == CKamselParam::kUndefined)
            break; // the helpers exist only on the classic panel
        const int item = Rounded(c.n);
        Param(a)->SetValue(item == 0 ? 0.0f : 1.0f);
        if (item != 0)
            Param(a + 1)->SetValue(item == 2 ? 1.0f : 0.0f);
        break;
    }
    case kRfThreshold: {
        if (Rounded(11) != kRf)
            break;
        const int p = a == 0 ? 16 : 20;
        if (SnapRfThreshold(a, c.old, c.direction)) {
            SendDisplayMode();
            SendGate(a, 4);
        } else if ((Round(c.old) > 0) != (Rounded(p) > 0)) {
            // The display code tells the instrument which half-wave each gate looks at.
            SendDisplayMode();
        }
        break;
    }
    case kDisplay:
        ReactToDisplay(c.n, c.old, c.direction);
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
    default:
        break;
    }
}

bool CKamsel::SnapRfThreshold(int gate, float old, int direction)
{
    // Level 0 would leave the gate on the zero line: step past it, and keep the side the threshold
    // was on when it is set directly.
    CKamselParam* threshold = Param(gate == 0 ? 16 : 20);
    const float value = threshold->GetValue();
    const int rounded = Round(value);
    if (rounded < -4 || rounded > 4)
        return false;
    float target = 5;
    if (direction < 0)
        target = -5;
    else if (direction == 0)
        target = old < 0 ? -5.0f : old > 0 ? 5.0f : (value < 0 ? -5.0f : 5.0f);
    threshold->SetValue(target);
    return true;
}

void CKamsel::EnterRfReject()
{
    // Reject must be 0 in the instrument before the RF display code reaches it, and the link sends
    // the display code before the reject in one flush: so the reject goes out on its own, now.
    savedReject_ = Rounded(10);
    Param(10)->SetValue(0);
    ApplyParameterToInstrument(10, Param(10)->GetValue());
    if (IInstrumentPort* port = WritePort(InstrumentPort()))
        port->Flush();
}

void CKamsel::ReactToDisplay(int, float old, int direction)
{
    const int now = Rounded(11);
    const int was = Round(old);
    SendRangeAndDelay();
    if (now == kRf && was != kRf) {
        Param(16)->SetMin(-95);
        Param(20)->SetMin(-95);
        SyncGates(3);
        SendGate(0, 4);
        if (direction < 0)
            SendGate(1, 4);
        SetCurvesEnabled(0);
        Param(10)->SetValue(0);
        Param(10)->SetEnabled(0);
    } else if (now != kRf && was == kRf) {
        for (int p : {16, 20}) {
            if (Param(p)->GetValue() < 0) {
                Param(p)->SetValue(-Param(p)->GetValue());
                Remote(p);
            }
        }
        Param(16)->SetMin(5);
        Param(20)->SetMin(5);
        SyncGates(3);
        if (Rounded(30) == 1)
            SetCurvesEnabled(1);
        SendGate(0, 4);
        if (direction < 0)
            SendGate(1, 4);
        Param(10)->SetEnabled(1);
        Param(10)->SetValue(static_cast<float>(savedReject_));
    }
    Live();
    if (painter_)
        painter_->SetDisplayMode(now);
    SendDisplayMode();
    NotifyParamChanged(11);
}

void CKamsel::ReactToMultiecho(float old)
{
    const int now = Rounded(37);
    if (now == Round(old))
        return;
    if (now == 1) {
        Param(12)->SetValue(storedProbeDelay_);
    } else {
        storedProbeDelay_ = Param(12)->GetValue();
        Param(12)->SetValue(0);
    }
    SendRangeAndDelay();
    SyncGates(3);
    BuildDacFromDbPerMm();
    SendGate(0, 3);
    SendGate(1, 3);
    RebuildMainCurve();
    Live();
}

void CKamsel::ApplyRangeLimits()
{
    const float v = Param(7)->GetValue();
    const bool metric = units_ == 0;
    Param(8)->SetMin(std::max(v / 8000, metric ? 0.5f : 0.02f));
    Param(8)->SetMax(std::min(3.5f * v, metric ? 20000.0f : 787.4f));
}

void CKamsel::RebuildMainCurve()
{
    BuildTcgTable(Rounded(29), dacTables_[0].data(), referenceCurves_[0].data());
}

void CKamsel::ApplyDacPointsAvailability(int direction)
{
    CKamselParam* points = Param(29);
    switch (DacPointsAfterGateSwitch(torvo::ClassicLayout != 0, direction, Rounded(14) != 0,
                                     Param(33)->GetValue() < kDbmmOff, Rounded(30) == 2)) {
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
    for (int p : {31, 0, 1})
        Param(p)->SetEnabled(on);
}

void CKamsel::ClearParam(int n)
{
    Param(n)->SetEnabled(1);
    Param(n)->SetValue(0);
}

void CKamsel::ClearCurves()
{
    for (int p : {31, 0, 1}) {
        ClearParam(p);
        if (Rounded(11) == kRf)
            Param(p)->SetEnabled(0); // the offsets are not offered in the RF display
    }
}

void CKamsel::CurveOffsetsOff()
{
    if (!painter_)
        return;
    painter_->SetCurveOffsetDb(1, 0, 0);
    painter_->SetCurveOffsetDb(2, 0, 0);
    painter_->SetCurveOffsetDb(3, 0, 0);
    painter_->ShowCurves(0);
}

void CKamsel::Live()
{
    if (aScanMode_ != 0)
        SetAScanMode(0);
}

void CKamsel::Unfreeze()
{
    if (aScanMode_ == 1)
        SetAScanMode(0);
}

void CKamsel::Remote(int n)
{
    torvo::NotifyRemoteParameter(n, Param(n)->GetValue());
}
