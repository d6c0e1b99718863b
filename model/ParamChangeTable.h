#pragma once
// What a change of each parameter sends to the instrument and what it recomputes: one row per
// parameter, in parameter order. The send names the register group that carries the parameter, how
// its value is formed and who sends it; the reactions are the steps the model runs after an
// operator's step and after a set value (CKamselChange.cpp runs them). Range, delay, display code
// and gates are formed from several parameters by ModelGates and go out through reaction steps of
// their own. Nothing is sent while a set-up is loading. A row also says what stands in for a step
// and how a value set directly is taken; and the whole set-up, pushed at once, is every send of
// the table and every computed group, in an order of its own.
#include "link/RegisterTable.h"
#include "model/ParamId.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Who sends a parameter's register group when its value changes.
enum class SentBy : uint8_t {
    kNothing,              // no register group of its own
    kParameter,            // the parameter itself, on every change of its value (the catalogue's "sends")
    kReaction,             // the model's reaction (ChangeStep::kSend), in each of the reactions
    kParameterAndReaction, // both: the reaction sends it again, also when a step left the value as it was
};

enum class SendForm : uint8_t {
    kValue,        // as it is (the link rounds dB x 2 itself)
    kRounded,      // rounded half away from zero
    kPulser,       // PulserMode in bit 0, PulseShape in bit 1
    kAboveOne,     // 1 for a value above 1, else 0
    kAutoDelayBit, // the control register's auto-delay bit, written at once (no group)
};

struct ParamSend {
    RegisterGroup group = RegisterGroup::Gain; // unused for kNothing and kAutoDelayBit
    SendForm form = SendForm::kValue;
    SentBy by = SentBy::kNothing;
};

// What stands in for an operator's step before the parameter moves (the step's limits and the
// parameter's enabled state are checked first, for every parameter).
enum class StepGuard : uint8_t {
    kNone,
    kEnterRf,            // a step that lands on RF first takes the reject out of the instrument
    kNextMeasurable,     // moves to the next (previous) item that can be measured now, not one on
    kDacPointCapture,    // needs a curve made of points (DBMM off); a step up captures gate A's echo
    kCurveNeedsTwoPoints // DAC or TCG cannot be chosen with fewer than two DAC points
};

// How a value set directly (not stepped) is taken.
enum class SetRule : uint8_t {
    kPlain,
    kHalfDecibel,         // rounded to half-decibel steps
    kDisplayItem,         // clamped to the list; entering RF first takes the reject out
    kMeasurableItem,      // only an item that can be measured now is taken
    kCurveNeedsTwoPoints, // DAC or TCG without two DAC points falls back to off
    kReportsChangesOnly,  // an unchanged value runs no reaction and is not reported
    kRemoteThickness,     // its own path: a negative value switches the wall thickness off
    kRemoteDiameter,      // its own path: a negative value switches the diameter off
};

// The building blocks of a reaction, run in the order the row gives them.
enum class ChangeStep : uint8_t {
    kEnd = 0,         // the reaction ends here
    kLive,            // a held or frozen A-scan returns to live
    kUnfreeze,        // only a frozen A-scan returns to live; peak hold stays
    kRemote,          // report the parameter's value to the remote peer
    kNotify,          // tell the model's notify window
    kGates,           // SyncGates(a), then SendGate of each gate in mask a with parts b
    kSyncGatesOnly,   // SyncGates(a)
    kSendGates,       // SendGate of each gate in mask a with parts b
    kSendRangeDelay,  // SendRangeAndDelay
    kSendDisplay,     // SendDisplayMode
    kTcg,             // rebuild the DAC curve and TCG factors from the current points
    kDbPerMm,         // the synthetic DAC curve (nothing while DBMM is off)
    kRangeLimits,     // Range limits follow the velocity
    kMeasMask,        // UpdateMeasValueMask
    kCurvedSurface,   // UpdateCurvedSurface
    kCurveOffset,     // painter offset of curve a (1..3) from this parameter, redrawn
    kSend,            // queue the parameter's register group as its send forms it
    kCaptionB,        // painter caption B := gain display text
    kDgsFollowsGain,  // in DGS mode DGSGain follows Gain
    kReadoutFormat,   // metric readout format after a range change
    kLinkDelay,       // flaw detection with "Display Delay=Probe Delay": the delay follows
    kDacAvailability, // DACPoints availability after a gate A switch
    kDgsDiameter,     // recompute the DGS curves
    kGainFromDgs,     // Gain := DGSGain
    kAlarmHelper,     // alarm switch numbered a and its logic (a + 1) from the helper's item
    kRfThreshold,     // RF display: keep the threshold of gate a (0, 1) off the zero line
    kDisplay,         // display (rectification) changes
    kDacPoints,       // DAC point count changes
    kDacMode,         // DAC mode changes
    kDbmmChange,      // DBMM changes
    kMultiecho,       // multi-echo switch
};

struct ChangeBlock {
    ChangeStep step = ChangeStep::kEnd;
    uint8_t a = 0;
    uint8_t b = 0;
};

inline constexpr size_t kMaxChangeSteps = 9;

struct ParamChange {
    ParamId id;
    ParamSend send{};
    StepGuard beforeStep = StepGuard::kNone;
    SetRule set = SetRule::kPlain;
    ChangeBlock afterStep[kMaxChangeSteps]{};     // after a step up, and down unless afterStepDown says
    ChangeBlock afterStepDown[kMaxChangeSteps]{}; // empty: as afterStep
    ChangeBlock afterSet[kMaxChangeSteps]{};      // after a set value, before its report to the peer
};

// Every row, in parameter order.
std::span<const ParamChange> ParamChanges();
// The reaction after a change of `id`: `direction` +1 a step up, -1 a step down, 0 a set value. It
// ends at the first kEnd; empty for an id that has no row.
std::span<const ChangeBlock> StepsAfter(ParamId id, int direction);
// The send of a parameter; none for a parameter that sends nothing.
const ParamSend* FindParamSend(ParamId id);
// What stands in for a step of `id`, and how a value set directly is taken.
StepGuard StepGuardOf(ParamId id);
SetRule SetRuleOf(ParamId id);

// One write of the whole set-up at once (PushAllToDevice). `from` names the parameter whose send
// forms the value (for the auto-delay bit the bit itself, `group` unused); without it the value is
// one ModelGates computed from several parameters (window, display code, gates).
struct SetupPushItem {
    RegisterGroup group = RegisterGroup::Gain;
    std::optional<ParamId> from;
};
// Every register group once and the auto-delay bit, in the order they go out.
std::span<const SetupPushItem> SetupPush();
