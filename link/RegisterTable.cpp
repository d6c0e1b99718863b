/*
 * Turns a setting's value into the byte writes that carry it to the instrument's registers. Each
 * row of kRows names a group, its pending bit, an encoder and the (register, byte-of-word) pairs
 * to write. EncodeRegisterGroup finds the row, encodes the value into one 32-bit word and slices
 * that word into bytes, one per pair. The compile-time checks keep row i for group i, each write
 * list within kMaxGroupWrites, and one power-of-two pending bit per row.
 */
#include "link/RegisterTable.h"

#include "platform/InstrumentProtocol.h"
#include "platform/NumberFormat.h"

#include <algorithm>
#include <array>

namespace
{
namespace R = InstrumentRegister;

// The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2. Every encoder below starts from
// this integer.
int32_t Int(double v)
{
    return static_cast<int32_t>(v);
}

// Values below 320 are raised to 320, so 100 encodes as 320.
uint32_t Range(double v, const InstrumentModel&)
{
    return static_cast<uint32_t>(std::max(Int(v), 320));
}

uint32_t Plain(double v, const InstrumentModel&)
{
    return static_cast<uint32_t>(Int(v));
}

uint32_t LowByte(double v, const InstrumentModel&)
{
    return static_cast<uint32_t>(Int(v) & 0xFF);
}

// Gives a period of 1000000 / hz, capped at 65535. For example, 1000 gives 1000, 10 gives 100000
// and is capped at 65535, and 0 or less gives 0 rather than dividing by zero.
uint32_t Prf(double v, const InstrumentModel&)
{
    const int32_t hz = Int(v);
    return hz <= 0 ? 0 : std::min<uint32_t>(1000000u / static_cast<uint32_t>(hz), 65535u);
}

// Index 4 becomes 5 only when the model byte is 18. The uint8_t cast keeps only the low byte, so
// 260 gives 4 without the remap.
uint32_t Filter(double v, const InstrumentModel& m)
{
    const int32_t index = Int(v);
    return static_cast<uint8_t>((index == 4 && m.modelByte == 18) ? 5 : index);
}

// For example, 12.5 dB gives 25 and -3 gives 0.
uint32_t Gain(double v, const InstrumentModel&)
{
    // Half-dB steps; a value outside the register saturates rather than wrapping round.
    return static_cast<uint32_t>(std::clamp(torvo::RoundToInt32(2.0 * v), 0, 255));
}

uint32_t PulserMode(double v, const InstrumentModel&)
{
    return static_cast<uint32_t>(Int(v) & 3);
}

// A width of 0 stays 0. Otherwise it is tens of ns less 3: 100 gives 7, and 20 gives -1, clamped
// to 0. Plain models clamp to 255 because only the low byte is sent for them.
uint32_t PulseWidth(double v, const InstrumentModel& m)
{
    const int32_t ns = Int(v);
    const int32_t code = ns == 0 ? 0 : torvo::RoundToInt32(ns / 10.0) - 3;
    return static_cast<uint32_t>(std::clamp(code, 0, m.extended ? 65535 : 255));
}

// Level 1 gives 23 and level 12 gives 606, which is why kFiringLevel writes two bytes.
uint32_t FiringLevel(double v, const InstrumentModel&)
{
    // Twelve levels, 23 and then 53 further per step.
    return static_cast<uint32_t>(23 + 53 * (std::clamp(Int(v), 1, 12) - 1));
}

// Odd values give 3 and even values give 0.
uint32_t MeasModeFlag(double v, const InstrumentModel&)
{
    return (Int(v) & 1) ? 3 : 0;
}

// Scales 0..100 onto 0..255, so 100 gives 255; results outside that range are clamped.
uint32_t Reject(double v, const InstrumentModel&)
{
    return static_cast<uint32_t>(std::clamp(torvo::RoundToInt32(v * 2.55), 0, 255));
}

// Each pair names a register and the byte of the encoded word it receives, with 0 as the low byte.
// Range fills three consecutive registers, low byte first.
constexpr RegisterByte kRange[] = {{R::kRange, 0}, {R::kRange + 1, 1}, {R::kRange + 2, 2}};
constexpr RegisterByte kDelay[] = {{R::kDelay, 0}, {R::kDelay + 1, 1}};
constexpr RegisterByte kPrf[] = {{R::kPrfPeriod, 0}, {R::kPrfPeriod + 1, 1}};
constexpr RegisterByte kFilter[] = {{R::kFilter, 0}};
constexpr RegisterByte kGain[] = {{R::kGain, 0}};
constexpr RegisterByte kPulserMode[] = {{R::kPulserMode, 0}};
constexpr RegisterByte kPulseWidth[] = {{R::kPulseWidth, 0}, {R::kPulseWidthHigh, 1}};
constexpr RegisterByte kFiringLevel[] = {{R::kFiringLevel, 0}, {R::kFiringLevel + 1, 1}};
constexpr RegisterByte kDisplayMode[] = {{R::kDisplayMode, 0}};
// Thresholds below 256 leave their high bytes 0.
constexpr RegisterByte kGateAThreshold[] = {{R::kGateAThreshold, 0},
                                            {R::kGateAThreshold + 1, 1},
                                            {R::kGateAThresholdCopy, 0},
                                            {R::kGateAThresholdCopy + 1, 1}};
// Start goes to three places: all three bytes to the main registers and the low two bytes to each
// copy.
constexpr RegisterByte kGateAStart[] = {{R::kGateAStart, 0},          {R::kGateAStart + 1, 1},
                                        {R::kGateAStart + 2, 2},      {R::kGateAStartCopy2, 0},
                                        {R::kGateAStartCopy2 + 1, 1}, {R::kGateAStartCopy, 0},
                                        {R::kGateAStartCopy + 1, 1}};
constexpr RegisterByte kGateAEnd[] = {
    {R::kGateAEnd, 0},          {R::kGateAEnd + 1, 1}, {R::kGateAEnd + 2, 2},    {R::kGateAEndCopy2, 0},
    {R::kGateAEndCopy2 + 1, 1}, {R::kGateAEndCopy, 0}, {R::kGateAEndCopy + 1, 1}};
constexpr RegisterByte kGateBThreshold[] = {{R::kGateBThreshold, 0}, {R::kGateBThreshold + 1, 1}};
constexpr RegisterByte kGateBStart[] = {{R::kGateBStart, 0}, {R::kGateBStart + 1, 1}};
constexpr RegisterByte kGateBEnd[] = {{R::kGateBEnd, 0}, {R::kGateBEnd + 1, 1}, {R::kGateBEnd + 2, 2}};
constexpr RegisterByte kMeasModeFlag[] = {{R::kMeasModeFlag, 0}};
constexpr RegisterByte kReject[] = {{R::kReject, 0}, {R::kReject + 1, 1}};

using G = RegisterGroup;
// PulseWidth is the only row flagged, so a plain model gets only kPulseWidth and not
// kPulseWidthHigh.
constexpr RegisterGroupRow kRows[] = {
    {G::Gain, "Gain", 0x1, kGain, Gain, false},
    {G::Range, "Range", 0x40, kRange, Range, false},
    {G::Delay, "Delay", 0x80, kDelay, Plain, false},
    {G::PulserMode, "PulserMode", 0x8, kPulserMode, PulserMode, false},
    {G::Filter, "Filter", 0x2, kFilter, Filter, false},
    {G::Prf, "Prf", 0x10, kPrf, Prf, false},
    {G::DisplayMode, "DisplayMode", 0x20, kDisplayMode, LowByte, false},
    {G::PulseWidth, "PulseWidth", 0x4, kPulseWidth, PulseWidth, true},
    {G::GateAStart, "GateAStart", 0x100, kGateAStart, Plain, false},
    {G::GateAEnd, "GateAEnd", 0x200, kGateAEnd, Plain, false},
    {G::GateAThreshold, "GateAThreshold", 0x400, kGateAThreshold, LowByte, false},
    {G::GateBStart, "GateBStart", 0x1000, kGateBStart, Plain, false},
    {G::GateBEnd, "GateBEnd", 0x2000, kGateBEnd, Plain, false},
    {G::GateBThreshold, "GateBThreshold", 0x4000, kGateBThreshold, LowByte, false},
    {G::MeasModeFlag, "MeasModeFlag", 0x800, kMeasModeFlag, MeasModeFlag, false},
    {G::FiringLevel, "FiringLevel", 0x8000, kFiringLevel, FiringLevel, false},
    {G::Reject, "Reject", 0x10000, kReject, Reject, false},
};
static_assert(std::size(kRows) == kRegisterGroupCount, "one row per register group");

// RegisterGroupOf indexes kRows by the enum value, so a row out of order would encode the wrong
// group.
constexpr bool RowsInGroupOrder()
{
    for (size_t i = 0; i < std::size(kRows); ++i)
        if (static_cast<size_t>(kRows[i].group) != i || kRows[i].writes.size() > kMaxGroupWrites)
            return false;
    return true;
}
static_assert(RowsInGroupOrder());

// A flush sends each group whose bit is pending: a bit shared by two rows would send the other
// group's stale value with it.
constexpr bool PendingBitsDistinct()
{
    uint32_t seen = 0;
    for (const RegisterGroupRow& row : kRows) {
        // n & (n - 1) is zero only for a single set bit: 0x400 & 0x3FF is 0, while 0x3 & 0x2 is
        // not.
        if (row.pendingBit == 0 || (row.pendingBit & (row.pendingBit - 1)) != 0 ||
            (seen & row.pendingBit) != 0)
            return false;
        seen |= row.pendingBit;
    }
    return true;
}
static_assert(PendingBitsDistinct(), "every group has a pending bit of its own");
} // namespace

std::span<const RegisterGroupRow> RegisterGroups()
{
    return kRows;
}

const RegisterGroupRow& RegisterGroupOf(RegisterGroup group)
{
    return kRows[static_cast<size_t>(group)];
}

// For example, Range 1000 encodes as 0x3E8, so kRange gets 0xE8, kRange+1 gets 0x03 and kRange+2
// gets 0. The return value is how many entries of `out` were filled.
size_t EncodeRegisterGroup(RegisterGroup group, double value, const InstrumentModel& model,
                           std::span<RegisterWrite, kMaxGroupWrites> out)
{
    const RegisterGroupRow& row = RegisterGroupOf(group);
    const uint32_t word = row.encode(value, model);
    const size_t count = row.firstByteOnlyOnPlainModels && !model.extended ? 1 : row.writes.size();
    for (size_t i = 0; i < count; ++i)
        out[i] = {row.writes[i].reg, static_cast<uint8_t>(word >> (8 * row.writes[i].byte))};
    return count;
}
