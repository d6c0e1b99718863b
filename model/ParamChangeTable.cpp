#include "model/ParamChangeTable.h"

#include <iterator>

namespace
{

using enum ChangeStep;

// A parameter without a reaction has only its own notification (and its own send, if it has one).
constexpr ParamChange kChanges[] = {
    {.id = ParamId::Curve2, .afterStep = {{kCurveOffset, 2}}},
    {.id = ParamId::Curve3, .afterStep = {{kCurveOffset, 3}}},
    {.id = ParamId::PulseWidth,
     .send = {RegisterGroup::PulseWidth, SendForm::kRounded, SentBy::kReaction},
     .afterStep = {{kSend}, {kLive}, {kRemote}},
     .afterSet = {{kSend}, {kLive}}},
    // PRF goes out again after the notice, also when a step at its limit or an equal value left it
    // unchanged (and unsent by the parameter itself).
    {.id = ParamId::PRF,
     .send = {RegisterGroup::Prf, SendForm::kRounded, SentBy::kParameterAndReaction},
     .afterStep = {{kNotify}, {kSend}, {kLive}, {kRemote}},
     .afterSet = {{kNotify}, {kSend}, {kLive}}},
    {.id = ParamId::Gain,
     .send = {RegisterGroup::Gain, SendForm::kValue, SentBy::kParameter},
     .set = SetRule::kHalfDecibel,
     .afterStep = {{kDgsFollowsGain}, {kLive}, {kCaptionB}, {kRemote}},
     .afterSet = {{kDgsFollowsGain}, {kLive}, {kCaptionB}}},
    {.id = ParamId::PulserMode,
     .send = {RegisterGroup::PulserMode, SendForm::kPulser, SentBy::kReaction},
     .afterStep = {{kSend}, {kLive}, {kNotify}, {kRemote}},
     .afterSet = {{kSend}, {kLive}, {kNotify}}},
    {.id = ParamId::Filter,
     .send = {RegisterGroup::Filter, SendForm::kRounded, SentBy::kParameter},
     .afterStep = {{kLive}, {kRemote}},
     .afterSet = {{kLive}}},
    {.id = ParamId::USVelocity,
     .afterStep = {{kRangeLimits},
                   {kGates, 3, 3},
                   {kDbPerMm},
                   {kTcg},
                   {kMeasMask},
                   {kSendRangeDelay},
                   {kLive},
                   {kRemote}},
     .afterSet =
         {{kRangeLimits}, {kGates, 3, 3}, {kDbPerMm}, {kTcg}, {kMeasMask}, {kSendRangeDelay}, {kLive}}},
    {.id = ParamId::Range,
     .afterStep = {{kGates, 3, 3}, {kTcg}, {kSendRangeDelay}, {kLive}, {kReadoutFormat}, {kRemote}},
     .afterSet = {{kGates, 3, 3}, {kTcg}, {kSendRangeDelay}, {kLive}, {kReadoutFormat}}},
    {.id = ParamId::DisplayDelay,
     .afterStep = {{kSendRangeDelay}, {kGates, 3, 3}, {kTcg}, {kLive}, {kRemote}},
     .afterSet = {{kSendRangeDelay}, {kSyncGatesOnly, 3}, {kSendGates, 3, 3}, {kTcg}, {kLive}}},
    {.id = ParamId::Reject,
     .send = {RegisterGroup::Reject, SendForm::kRounded, SentBy::kParameter},
     .afterStep = {{kLive}}},
    // Reject must be 0 in the instrument before the RF display code reaches it.
    {.id = ParamId::Display,
     .beforeStep = StepGuard::kEnterRf,
     .set = SetRule::kDisplayItem,
     .afterStep = {{kDisplay}, {kRemote}},
     .afterSet = {{kDisplay}}},
    {.id = ParamId::ProbeDelay,
     .afterStep = {{kLinkDelay},
                   {kSendRangeDelay},
                   {kSyncGatesOnly, 3},
                   {kDbPerMm},
                   {kSendGates, 3, 3},
                   {kTcg},
                   {kLive},
                   {kRemote}},
     .afterSet = {{kLinkDelay},
                  {kSendRangeDelay},
                  {kSyncGatesOnly, 3},
                  {kDbPerMm},
                  {kSendGates, 3, 3},
                  {kTcg},
                  {kLive}}},
    {.id = ParamId::aStart,
     .afterStep = {{kGates, 1, 1}, {kUnfreeze}, {kRemote}},
     .afterSet = {{kGates, 1, 1}, {kUnfreeze}}},
    {.id = ParamId::aSwitch,
     .afterStep = {{kMeasMask}, {kDacAvailability}, {kUnfreeze}, {kGates, 1, 7}, {kRemote}},
     .afterSet = {{kDacAvailability}, {kMeasMask}, {kUnfreeze}, {kGates, 1, 7}, {kNotify}}},
    {.id = ParamId::aWidth,
     .afterStep = {{kGates, 1, 2}, {kUnfreeze}, {kRemote}},
     .afterSet = {{kGates, 1, 2}, {kUnfreeze}}},
    {.id = ParamId::aThreshold,
     .afterStep = {{kRfThreshold, 0}, {kGates, 1, 4}, {kUnfreeze}, {kRemote}},
     .afterSet = {{kRfThreshold, 0}, {kGates, 1, 4}, {kUnfreeze}}},
    {.id = ParamId::bStart,
     .afterStep = {{kGates, 2, 1}, {kUnfreeze}, {kRemote}},
     .afterSet = {{kGates, 2, 1}, {kUnfreeze}}},
    {.id = ParamId::bSwitch,
     .afterStep = {{kMeasMask}, {kUnfreeze}, {kGates, 2, 7}, {kRemote}},
     .afterSet = {{kMeasMask}, {kUnfreeze}, {kGates, 2, 7}, {kNotify}}},
    {.id = ParamId::bWidth,
     .afterStep = {{kGates, 2, 2}, {kUnfreeze}, {kRemote}},
     .afterSet = {{kGates, 2, 2}, {kUnfreeze}}},
    {.id = ParamId::bThreshold,
     .afterStep = {{kRfThreshold, 1}, {kGates, 2, 4}, {kUnfreeze}, {kRemote}},
     .afterSet = {{kRfThreshold, 1}, {kGates, 2, 4}, {kUnfreeze}}},
    // The shape shares the pulser register with the mode; a set value sends it as a step does.
    {.id = ParamId::PulseShape,
     .send = {RegisterGroup::PulserMode, SendForm::kPulser, SentBy::kReaction},
     .afterStep = {{kSend}, {kLive}},
     .afterSet = {{kSend}, {kLive}}},
    {.id = ParamId::AlarmSwitchA, .afterStep = {{kNotify}}},
    {.id = ParamId::AlarmLogicA, .afterStep = {{kNotify}}},
    {.id = ParamId::AlarmSwitchB, .afterStep = {{kNotify}}},
    {.id = ParamId::AlarmLogicB, .afterStep = {{kNotify}}},
    {.id = ParamId::MeasValue,
     .beforeStep = StepGuard::kNextMeasurable,
     .set = SetRule::kMeasurableItem,
     .afterStep = {{kNotify}}},
    // Flank and Top both give 0: the flag is only set by items this program does not offer. A step
    // down returns the A-scan to live before the flag goes out.
    {.id = ParamId::MeasMode,
     .send = {RegisterGroup::MeasModeFlag, SendForm::kAboveOne, SentBy::kReaction},
     .afterStep = {{kSend}, {kUnfreeze}, {kMeasMask}, {kSendDisplay}, {kSendGates, 3, 4}, {kRemote}},
     .afterStepDown = {{kUnfreeze}, {kSend}, {kMeasMask}, {kSendDisplay}, {kSendGates, 3, 4}, {kRemote}},
     .afterSet = {{kSend}, {kUnfreeze}, {kMeasMask}, {kSendDisplay}, {kSendGates, 3, 4}}},
    // The angle moves the measured-value choices and the beam geometry, also from the remote peer.
    {.id = ParamId::Angle,
     .afterStep = {{kMeasMask}, {kCurvedSurface}, {kRemote}},
     .afterSet = {{kMeasMask}, {kCurvedSurface}}},
    {.id = ParamId::DACPoints, .beforeStep = StepGuard::kDacPointCapture, .afterStep = {{kDacPoints}}},
    // A curve needs two points: DAC or TCG without them would act on an empty curve.
    {.id = ParamId::DACMode,
     .beforeStep = StepGuard::kCurveNeedsTwoPoints,
     .set = SetRule::kCurveNeedsTwoPoints,
     .afterStep = {{kDacMode}},
     .afterSet = {{kDacMode}}},
    {.id = ParamId::Curve1, .afterStep = {{kCurveOffset, 1}}},
    {.id = ParamId::FiringLevel,
     .send = {RegisterGroup::FiringLevel, SendForm::kRounded, SentBy::kReaction},
     .afterStep = {{kNotify}, {kSend}, {kLive}, {kRemote}},
     .afterSet = {{kNotify}, {kSend}, {kLive}}},
    {.id = ParamId::DBMM, .afterStep = {{kDbmmChange}}},
    {.id = ParamId::APIDR},
    {.id = ParamId::AutoDelay,
     .send = {RegisterGroup::Gain, SendForm::kAutoDelayBit, SentBy::kParameter},
     .afterSet = {{kUnfreeze}}},
    {.id = ParamId::APIK},
    {.id = ParamId::Multiecho, .set = SetRule::kReportsChangesOnly, .afterSet = {{kMultiecho}}},
    {.id = ParamId::UseThickness},
    {.id = ParamId::UseDiameter},
    {.id = ParamId::xVal},
    // Set directly (by the remote peer), the wall thickness and the diameter take their own path:
    // a negative value switches them off.
    {.id = ParamId::Thickness, .set = SetRule::kRemoteThickness, .afterStep = {{kCurvedSurface}}},
    {.id = ParamId::Diameter, .set = SetRule::kRemoteDiameter, .afterStep = {{kCurvedSurface}}},
    {.id = ParamId::TransLoss},
    {.id = ParamId::MatAtten, .afterStep = {{kDgsDiameter}}},
    {.id = ParamId::RefAtten, .afterStep = {{kDgsDiameter}}},
    {.id = ParamId::DGSGain, .afterStep = {{kGainFromDgs}}},
    {.id = ParamId::AlarmHelperA, .afterStep = {{kAlarmHelper, Number(ParamId::AlarmSwitchA)}}},
    {.id = ParamId::AlarmHelperB, .afterStep = {{kAlarmHelper, Number(ParamId::AlarmSwitchB)}}},
    {.id = ParamId::Undefined49},
    {.id = ParamId::PDThickness},
    {.id = ParamId::S1},
    {.id = ParamId::S2},
};

// The whole set-up at once. A group that a parameter sends goes out as that parameter's send forms it.
constexpr SetupPushItem SentAs(ParamId id)
{
    return {kChanges[static_cast<size_t>(Number(id))].send.group, id};
}

constexpr SetupPushItem Computed(RegisterGroup group)
{
    return {group, std::nullopt};
}

constexpr SetupPushItem kSetupPush[] = {
    Computed(RegisterGroup::Range),
    Computed(RegisterGroup::Delay),
    SentAs(ParamId::PulseWidth),
    SentAs(ParamId::FiringLevel),
    SentAs(ParamId::Filter),
    SentAs(ParamId::Gain),
    SentAs(ParamId::PRF),
    SentAs(ParamId::PulserMode), // PulseShape's send forms the same register
    Computed(RegisterGroup::DisplayMode),
    SentAs(ParamId::MeasMode),
    Computed(RegisterGroup::GateAStart),
    Computed(RegisterGroup::GateAEnd),
    Computed(RegisterGroup::GateAThreshold),
    Computed(RegisterGroup::GateBStart),
    Computed(RegisterGroup::GateBEnd),
    Computed(RegisterGroup::GateBThreshold),
    SentAs(ParamId::Reject),
    SentAs(ParamId::AutoDelay),
};

// --- What makes a row well formed ----------------------------------------------------------------

using Steps = ChangeBlock[kMaxChangeSteps];

constexpr bool InParameterOrder()
{
    if (std::size(kChanges) != static_cast<size_t>(kParamIdCount))
        return false;
    for (size_t i = 0; i < std::size(kChanges); ++i)
        if (static_cast<size_t>(Number(kChanges[i].id)) != i)
            return false;
    return true;
}

constexpr bool Empty(const Steps& steps)
{
    return steps[0].step == kEnd;
}

constexpr bool Has(const Steps& steps, ChangeStep wanted)
{
    for (const ChangeBlock& b : steps)
        if (b.step == wanted)
            return true;
    return false;
}

constexpr bool SentByReaction(const ParamSend& send)
{
    return send.by == SentBy::kReaction || send.by == SentBy::kParameterAndReaction;
}

// A parameter that the reaction sends has the send in each of its reactions (a step either way and a
// set value), so that no way of changing it leaves the instrument behind; no other parameter has one.
// The auto-delay bit is written by the parameter at once and has no group to queue.
constexpr bool SendsInEveryReaction(const ParamChange& row)
{
    const bool sends = SentByReaction(row.send);
    if (sends && row.send.form == SendForm::kAutoDelayBit)
        return false;
    if (Has(row.afterStep, kSend) != sends || Has(row.afterSet, kSend) != sends)
        return false;
    return Empty(row.afterStepDown) || Has(row.afterStepDown, kSend) == sends;
}

// A step after the end would never run; the arguments must name what the step uses.
constexpr bool StepsFit(const Steps& steps)
{
    bool ended = false;
    for (const ChangeBlock& b : steps) {
        if (b.step == kEnd) {
            ended = true;
            continue;
        }
        if (ended)
            return false;
        const bool gateMask = b.a >= 1 && b.a <= 3;
        switch (b.step) {
        case kGates:
        case kSendGates:
            if (!gateMask || b.b < 1 || b.b > 7)
                return false;
            break;
        case kSyncGatesOnly:
        case kCurveOffset:
            if (!gateMask || b.b != 0)
                return false;
            break;
        case kRfThreshold:
            if (b.a > 1 || b.b != 0)
                return false;
            break;
        case kAlarmHelper:
            if ((b.a != Number(ParamId::AlarmSwitchA) && b.a != Number(ParamId::AlarmSwitchB)) || b.b != 0)
                return false;
            break;
        default:
            if (b.a != 0 || b.b != 0)
                return false;
            break;
        }
    }
    return true;
}

constexpr bool EveryRow(bool (*ok)(const ParamChange&))
{
    for (const ParamChange& row : kChanges)
        if (!ok(row))
            return false;
    return true;
}

static_assert(InParameterOrder(), "one row per parameter, in the order of ParamId");
static_assert(EveryRow(SendsInEveryReaction),
              "a parameter sent by its reaction sends in each reaction it has, and no other sends there");
static_assert(EveryRow([](const ParamChange& row) {
                  return StepsFit(row.afterStep) && StepsFit(row.afterStepDown) && StepsFit(row.afterSet);
              }),
              "a reaction step after its end, or arguments that do not fit the step");

constexpr const ParamSend& SendOf(ParamId id)
{
    return kChanges[static_cast<size_t>(Number(id))].send;
}

// The full push carries the row's value: it pushes the parameter itself, or a register that its send
// forms from both parameters (the pulser register).
constexpr bool Pushed(const ParamChange& row)
{
    if (row.send.by == SentBy::kNothing)
        return true;
    for (const SetupPushItem& item : kSetupPush) {
        if (!item.from)
            continue;
        const ParamSend& pushed = SendOf(*item.from);
        if (*item.from == row.id || (row.send.form == SendForm::kPulser && pushed.form == SendForm::kPulser &&
                                     pushed.group == row.send.group))
            return true;
    }
    return false;
}

// Each register group goes out once; one that a parameter sends is formed by that send (a value
// computed from other parameters would leave it out), one that no parameter sends is computed.
constexpr bool EveryGroupPushedOnce()
{
    for (size_t g = 0; g < kRegisterGroupCount; ++g) {
        const auto group = static_cast<RegisterGroup>(g);
        bool sent = false;
        for (const ParamChange& row : kChanges)
            sent = sent || (row.send.by != SentBy::kNothing && row.send.form != SendForm::kAutoDelayBit &&
                            row.send.group == group);
        int times = 0;
        for (const SetupPushItem& item : kSetupPush) {
            if (item.from && SendOf(*item.from).form == SendForm::kAutoDelayBit)
                continue;
            if (item.group != group)
                continue;
            ++times;
            if (item.from.has_value() != sent)
                return false;
            if (item.from && SendOf(*item.from).by == SentBy::kNothing)
                return false;
        }
        if (times != 1)
            return false;
    }
    return true;
}

static_assert(EveryRow(Pushed), "a parameter that sends its register group must be part of the full push");
static_assert(EveryGroupPushedOnce(),
              "the full push writes each register group once, from its parameter's send or computed");

bool InTable(ParamId id)
{
    return static_cast<size_t>(Number(id)) < std::size(kChanges);
}

} // namespace

std::span<const ParamChange> ParamChanges()
{
    return kChanges;
}

std::span<const ChangeBlock> StepsAfter(ParamId id, int direction)
{
    if (!InTable(id))
        return {};
    const ParamChange& row = kChanges[Number(id)];
    if (direction < 0 && !Empty(row.afterStepDown))
        return row.afterStepDown;
    return direction != 0 ? row.afterStep : row.afterSet;
}

StepGuard StepGuardOf(ParamId id)
{
    return InTable(id) ? kChanges[Number(id)].beforeStep : StepGuard::kNone;
}

SetRule SetRuleOf(ParamId id)
{
    return InTable(id) ? kChanges[Number(id)].set : SetRule::kPlain;
}

std::span<const SetupPushItem> SetupPush()
{
    return kSetupPush;
}

const ParamSend* FindParamSend(ParamId id)
{
    if (!InTable(id) || kChanges[Number(id)].send.by == SentBy::kNothing)
        return nullptr;
    return &kChanges[Number(id)].send;
}
