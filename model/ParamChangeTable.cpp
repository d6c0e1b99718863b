#include "model/ParamChangeTable.h"

#include <iterator>

namespace
{

using enum ChangeStep;

// A parameter without a reaction has only its own notification (and its own send, if it has one).
// Thickness and Diameter, and the value checks of Gain, Display, MeasValue and DACMode, are set
// apart before the set-value reaction runs (CKamsel::SetValue).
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
    {.id = ParamId::Display, .afterStep = {{kDisplay}, {kRemote}}, .afterSet = {{kDisplay}}},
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
    {.id = ParamId::MeasValue, .afterStep = {{kNotify}}},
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
    {.id = ParamId::DACPoints, .afterStep = {{kDacPoints}}},
    {.id = ParamId::DACMode, .afterStep = {{kDacMode}}, .afterSet = {{kDacMode}}},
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
    {.id = ParamId::Multiecho, .afterSet = {{kMultiecho}}},
    {.id = ParamId::UseThickness},
    {.id = ParamId::UseDiameter},
    {.id = ParamId::xVal},
    {.id = ParamId::Thickness, .afterStep = {{kCurvedSurface}}},
    {.id = ParamId::Diameter, .afterStep = {{kCurvedSurface}}},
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

const ParamSend* FindParamSend(ParamId id)
{
    if (!InTable(id) || kChanges[Number(id)].send.by == SentBy::kNothing)
        return nullptr;
    return &kChanges[Number(id)].send;
}
