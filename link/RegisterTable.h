#pragma once
// The register groups the set-up writes: which registers each one fills, from which bytes of its
// encoded value, and the encoder that turns the physical value into that number. The rows stand in
// the order a flush sends queued groups; each carries its bit of the pending mask.
#include <cstddef>
#include <cstdint>
#include <span>

enum class RegisterGroup : uint8_t {
    Gain,           // dB (float), half-dB steps
    Range,          // 0.01 µs
    Delay,          // 0.01 µs
    PulserMode,     // mode in bit 0, shape in bit 1
    Filter,         // filter index
    Prf,            // Hz
    DisplayMode,    // display code
    PulseWidth,     // ns
    GateAStart,     // 0.01 µs
    GateAEnd,       // 0.01 µs
    GateAThreshold, // level code
    GateBStart,     // 0.01 µs
    GateBEnd,       // 0.01 µs
    GateBThreshold, // level code
    MeasModeFlag,   // measuring mode above 1 sets it
    FiringLevel,    // 1..12
    Reject,         // percent
    Count,          // not a group: stays last, so that the count follows the list
};
inline constexpr size_t kRegisterGroupCount = static_cast<size_t>(RegisterGroup::Count);

// What of the attached instrument changes an encoding.
struct InstrumentModel {
    uint8_t modelByte = 0;
    bool extended = false;        // model byte 100 and above: wider pulse-width register
    uint16_t firmwareVersion = 0; // read at every opening
};

// One register of a group and the byte of the encoded value it receives.
struct RegisterByte {
    uint16_t reg;
    uint8_t byte;
};

struct RegisterGroupRow {
    RegisterGroup group;
    const char* name; // for logs
    uint32_t pendingBit;
    std::span<const RegisterByte> writes; // in the order they go out
    uint32_t (*encode)(double value, const InstrumentModel& model);
    bool firstByteOnlyOnPlainModels; // the pulse width is one byte wide except on extended models
};

// The rows in flush order; row i describes RegisterGroup(i).
std::span<const RegisterGroupRow> RegisterGroups();
const RegisterGroupRow& RegisterGroupOf(RegisterGroup group);
// The register writes of `group` set to `value`, in sending order; returns how many were filled.
struct RegisterWrite {
    uint16_t reg;
    uint8_t value;
};
inline constexpr size_t kMaxGroupWrites = 7;
size_t EncodeRegisterGroup(RegisterGroup group, double value, const InstrumentModel& model,
                           std::span<RegisterWrite, kMaxGroupWrites> out);
