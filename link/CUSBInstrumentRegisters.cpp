// Register setters of CUSBInstrument: physical values to register bytes, their deferred forms and
// the flush that sends what is queued.
#include "link/CUSBInstrument.h"

#include "platform/NumberFormat.h"

#include <algorithm>

namespace
{
// Index counts bytes from the least significant end: Byte(0x012345, 0) is 0x45 and Byte(0x012345,
// 2) is 0x01.
uint8_t Byte(uint32_t v, int index)
{
    return static_cast<uint8_t>((v >> (8 * index)) & 0xFF);
}
} // namespace

// A failed read and a register that holds 0 both give 0 here; TryReadRegister is the form that
// tells them apart.
uint8_t CUSBInstrument::ReadRegister(uint16_t reg)
{
    uint8_t value = 0;
    TryReadRegister(reg, value);
    return value;
}

bool CUSBInstrument::TryReadRegister(uint16_t reg, uint8_t& value)
{
    // The request puts the register number in bytes 2 and 3, low byte first, and the register's
    // value comes back in byte 4 of the reply.
    const int r =
        Exchange({static_cast<uint8_t>(InstrumentCommand::ReadRegister), 0, Byte(reg, 0), Byte(reg, 1), 0},
                 InstrumentPacket::kRegisterReply);
    // On failure the value is set to 0, so the caller never keeps a byte from an earlier read.
    value = r == 1 ? m_reply[4] : 0;
    return r == 1;
}

int CUSBInstrument::WriteRegister(uint16_t reg, uint8_t value)
{
    // The result is the exchange result, 1 on a complete reply.
    return Exchange(
        {static_cast<uint8_t>(InstrumentCommand::WriteRegister), 0, Byte(reg, 0), Byte(reg, 1), value},
        InstrumentPacket::kRegisterReply);
}

int CUSBInstrument::WriteRegisters(std::initializer_list<std::pair<uint16_t, uint8_t>> writes)
{
    // Every write is attempted even after one fails, and only the result of the last write is
    // returned; an empty list returns 0.
    int last = 0;
    for (const auto& [reg, value] : writes)
        last = WriteRegister(reg, value);
    return last;
}

int CUSBInstrument::SetRange(int32_t hundredthsUs)
{
    // A range below 320 is raised to 320, and the 24-bit value goes low byte first into registers
    // 1..3, so 1000 sends 0xE8, 0x03, 0x00.
    const auto v = static_cast<uint32_t>(std::max(hundredthsUs, 320));
    return WriteRegisters({{1, Byte(v, 0)}, {2, Byte(v, 1)}, {3, Byte(v, 2)}});
}

int CUSBInstrument::SetDelay(int32_t hundredthsUs)
{
    // Only the low 16 bits reach registers 4 and 5.
    const auto v = static_cast<uint32_t>(hundredthsUs);
    return WriteRegisters({{4, Byte(v, 0)}, {5, Byte(v, 1)}});
}

int CUSBInstrument::SetPrf(int32_t hz)
{
    // The register holds the period in microseconds: 1000 Hz gives 1000, and below 16 Hz the
    // quotient passes 16 bits and is held at 65535; a zero or negative rate sends 0.
    const uint32_t period = hz <= 0 ? 0 : std::min<uint32_t>(1000000u / static_cast<uint32_t>(hz), 65535u);
    return WriteRegisters({{6, Byte(period, 0)}, {7, Byte(period, 1)}});
}

int CUSBInstrument::SetFilter(int32_t index)
{
    // Only for model byte 18 is filter index 4 sent as 5; every other case sends the index as
    // given.
    const int32_t sent = (index == 4 && m_modelByte == 18) ? 5 : index;
    return WriteRegister(8, static_cast<uint8_t>(sent));
}

int CUSBInstrument::SetGain(float dB)
{
    // Half-dB steps; a value outside the register saturates rather than wrapping round.
    const int32_t code = std::clamp(torvo::RoundToInt32(2.0 * static_cast<double>(dB)), 0, 255);
    // Example: 20.5 dB gives code 41; any negative gain gives 0 and anything above 127.5 dB gives
    // 255.
    return WriteRegister(9, static_cast<uint8_t>(code));
}

int CUSBInstrument::SetPulserMode(int32_t value)
{
    // Only the low two bits are sent, so with mode and shape of 0 or 1 the value from
    // QueuePulserMode arrives as mode in bit 0 and shape in bit 1.
    return WriteRegister(10, static_cast<uint8_t>(value & 3));
}

int CUSBInstrument::SetPulseWidth(int32_t ns)
{
    // Nonzero widths go in 10 ns steps less 3: 100 ns gives 7, and 30 ns or less ends at 0 after
    // the clamp below.
    int32_t code = ns == 0 ? 0 : torvo::RoundToInt32(ns / 10.0) - 3;
    // Extended models take a 16-bit code in registers 11 and 12; others take one byte in register
    // 11 and saturate at 255.
    code = std::clamp(code, 0, m_extendedModel ? 65535 : 255);
    const auto v = static_cast<uint32_t>(code);
    if (m_extendedModel)
        return WriteRegisters({{11, Byte(v, 0)}, {12, Byte(v, 1)}});
    return WriteRegister(11, Byte(v, 0));
}

int CUSBInstrument::SetFiringLevel(int32_t level)
{
    // The level is pulled into 1..12 before indexing, so the index into m_firingLevels is always
    // 0..11.
    const uint16_t v = m_firingLevels[static_cast<size_t>(std::clamp(level, 1, 12) - 1)];
    return WriteRegisters({{14, Byte(v, 0)}, {15, Byte(v, 1)}});
}

int CUSBInstrument::SetDisplayMode(int32_t code)
{
    // Only the low byte of the code is sent.
    return WriteRegister(18, static_cast<uint8_t>(code & 0xFF));
}

int CUSBInstrument::SetGateAThreshold(int32_t code)
{
    const auto c = static_cast<uint8_t>(code & 0xFF);
    // The same threshold byte goes to registers 20 and 56, each followed by a 0 in the register
    // above it.
    return WriteRegisters({{20, c}, {21, 0}, {56, c}, {57, 0}});
}

int CUSBInstrument::SetGateAStart(int32_t hundredthsUs)
{
    const auto v = static_cast<uint32_t>(hundredthsUs);
    // The full 24-bit start goes to registers 22..24, and its low 16 bits are also written to
    // 62/63 and then 58/59.
    return WriteRegisters({{22, Byte(v, 0)},
                           {23, Byte(v, 1)},
                           {24, Byte(v, 2)},
                           {62, Byte(v, 0)},
                           {63, Byte(v, 1)},
                           {58, Byte(v, 0)},
                           {59, Byte(v, 1)}});
}

int CUSBInstrument::SetGateAEnd(int32_t hundredthsUs)
{
    const auto v = static_cast<uint32_t>(hundredthsUs);
    // The end follows the start's pattern: 24 bits in 25..27, and the low 16 bits again in 64/65
    // and 60/61.
    return WriteRegisters({{25, Byte(v, 0)},
                           {26, Byte(v, 1)},
                           {27, Byte(v, 2)},
                           {64, Byte(v, 0)},
                           {65, Byte(v, 1)},
                           {60, Byte(v, 0)},
                           {61, Byte(v, 1)}});
}

int CUSBInstrument::SetGateBThreshold(int32_t code)
{
    // Gate B takes one threshold byte, with 0 written to register 29.
    return WriteRegisters({{28, static_cast<uint8_t>(code & 0xFF)}, {29, 0}});
}

int CUSBInstrument::SetGateBStart(int32_t hundredthsUs)
{
    const auto v = static_cast<uint32_t>(hundredthsUs);
    // Gate B's start carries 16 bits, while its end below carries 24 bits in 33..35.
    return WriteRegisters({{30, Byte(v, 0)}, {31, Byte(v, 1)}});
}

int CUSBInstrument::SetGateBEnd(int32_t hundredthsUs)
{
    const auto v = static_cast<uint32_t>(hundredthsUs);
    return WriteRegisters({{33, Byte(v, 0)}, {34, Byte(v, 1)}, {35, Byte(v, 2)}});
}

int CUSBInstrument::SetMeasModeFlag(int32_t value)
{
    // Any odd value writes 3 and any even value writes 0.
    return WriteRegister(36, (value & 1) ? 3 : 0);
}

int CUSBInstrument::SetReject(double percent)
{
    // The percent maps onto 0..255 at 2.55 codes per percent: 40 % gives 102, and values outside
    // 0..100 saturate.
    const int32_t code = std::clamp(torvo::RoundToInt32(percent * 2.55), 0, 255);
    return WriteRegisters({{53, static_cast<uint8_t>(code)}, {54, 0}});
}

int CUSBInstrument::SetAlarmOutputs(bool first, bool second)
{
    // While m_alarmOutputsOff is set, 0 is written whatever is asked; otherwise bit 0 carries
    // first and bit 1 second.
    const uint8_t v = m_alarmOutputsOff ? 0 : static_cast<uint8_t>((first ? 1 : 0) | (second ? 2 : 0));
    return WriteRegister(48, v);
}

int CUSBInstrument::ReadModifyWrite55(uint8_t setMask, uint8_t clearMask)
{
    uint8_t value = 0;
    // Writing back a value that was never read would clear the other bits.
    if (!TryReadRegister(55, value))
        return 0;
    // The clear mask is applied after the set mask, so a bit named in both ends up cleared.
    return WriteRegister(55, static_cast<uint8_t>((value | setMask) & ~clearMask));
}

int CUSBInstrument::SetTofMode(bool on)
{
    // With the link closed nothing is read or written, and 0 is returned.
    if (!m_linkOpen)
        return 0;
    // The time-of-flight mode is bit 0 of register 55.
    return on ? ReadModifyWrite55(0x01, 0) : ReadModifyWrite55(0, 0x01);
}

int CUSBInstrument::SetAutoDelay(bool on)
{
    if (!m_linkOpen)
        return 0;
    // The auto-delay setting is bit 2 of register 55.
    return on ? ReadModifyWrite55(0x04, 0) : ReadModifyWrite55(0, 0x04);
}

void CUSBInstrument::QueueGain(float dB)
{
    // Queueing only stores the value and marks its group; nothing is sent until
    // FlushPendingRegisters, and queueing the same setting twice keeps the later value.
    m_queuedGain = dB;
    m_pendingMask |= kPendingGain;
}
void CUSBInstrument::QueueFilter(int32_t index)
{
    m_queuedFilter = index;
    m_pendingMask |= kPendingFilter;
}
void CUSBInstrument::QueuePulseWidth(int32_t ns)
{
    m_queuedPulseWidth = ns;
    m_pendingMask |= kPendingPulseWidth;
}
void CUSBInstrument::QueuePulserMode(int32_t mode, int32_t shape)
{
    // The shape is shifted to bit 1 beside the mode in bit 0: mode 1 with shape 1 stores 3.
    m_queuedPulserMode = mode | (shape * 2);
    m_pendingMask |= kPendingPulserMode;
}
void CUSBInstrument::QueuePrf(int32_t hz)
{
    m_queuedPrf = hz;
    m_pendingMask |= kPendingPrf;
}
void CUSBInstrument::QueueDisplayMode(int32_t code)
{
    m_queuedDisplayMode = code & 0xFF;
    m_pendingMask |= kPendingDisplayMode;
}
void CUSBInstrument::QueueRange(int32_t hundredthsUs)
{
    m_queuedRange = hundredthsUs;
    m_pendingMask |= kPendingRange;
}
void CUSBInstrument::QueueDelay(int32_t hundredthsUs)
{
    m_queuedDelay = hundredthsUs;
    m_pendingMask |= kPendingDelay;
}
void CUSBInstrument::QueueGateAStart(int32_t hundredthsUs)
{
    m_queuedGateAStart = hundredthsUs;
    m_pendingMask |= kPendingGateAStart;
}
void CUSBInstrument::QueueGateAEnd(int32_t hundredthsUs)
{
    m_queuedGateAEnd = hundredthsUs;
    m_pendingMask |= kPendingGateAEnd;
}
void CUSBInstrument::QueueGateAThreshold(int32_t code)
{
    m_queuedGateAThreshold = code;
    m_pendingMask |= kPendingGateAThreshold;
}
void CUSBInstrument::QueueMeasModeFlag(int32_t value)
{
    m_queuedMeasModeFlag = value;
    m_pendingMask |= kPendingMeasModeFlag;
}
void CUSBInstrument::QueueGateBStart(int32_t hundredthsUs)
{
    m_queuedGateBStart = hundredthsUs;
    m_pendingMask |= kPendingGateBStart;
}
void CUSBInstrument::QueueGateBEnd(int32_t hundredthsUs)
{
    m_queuedGateBEnd = hundredthsUs;
    m_pendingMask |= kPendingGateBEnd;
}
void CUSBInstrument::QueueGateBThreshold(int32_t code)
{
    m_queuedGateBThreshold = code;
    m_pendingMask |= kPendingGateBThreshold;
}
void CUSBInstrument::QueueFiringLevel(int32_t level)
{
    m_queuedFiringLevel = level;
    m_pendingMask |= kPendingFiringLevel;
}
void CUSBInstrument::QueueReject(double percent)
{
    m_queuedReject = percent;
    m_pendingMask |= kPendingReject;
}

int CUSBInstrument::FlushPendingRegisters()
{
    // With nothing queued no exchange is made and 0 is returned.
    if (m_pendingMask == 0)
        return 0;
    // The fixed order in which queued groups go out, whatever the order they were queued in.
    struct Group {
        uint32_t bit;
        // Captureless lambdas convert to these plain function pointers, which lets the table below
        // be constexpr.
        int (*send)(CUSBInstrument&);
    };
    static constexpr Group kOrder[] = {
        {kPendingGain, [](CUSBInstrument& u) { return u.SetGain(u.m_queuedGain); }},
        {kPendingRange, [](CUSBInstrument& u) { return u.SetRange(u.m_queuedRange); }},
        {kPendingDelay, [](CUSBInstrument& u) { return u.SetDelay(u.m_queuedDelay); }},
        {kPendingPulserMode, [](CUSBInstrument& u) { return u.SetPulserMode(u.m_queuedPulserMode); }},
        {kPendingFilter, [](CUSBInstrument& u) { return u.SetFilter(u.m_queuedFilter); }},
        {kPendingPrf, [](CUSBInstrument& u) { return u.SetPrf(u.m_queuedPrf); }},
        {kPendingDisplayMode, [](CUSBInstrument& u) { return u.SetDisplayMode(u.m_queuedDisplayMode); }},
        {kPendingPulseWidth, [](CUSBInstrument& u) { return u.SetPulseWidth(u.m_queuedPulseWidth); }},
        {kPendingGateAStart, [](CUSBInstrument& u) { return u.SetGateAStart(u.m_queuedGateAStart); }},
        {kPendingGateAEnd, [](CUSBInstrument& u) { return u.SetGateAEnd(u.m_queuedGateAEnd); }},
        {kPendingGateAThreshold,
         [](CUSBInstrument& u) { return u.SetGateAThreshold(u.m_queuedGateAThreshold); }},
        {kPendingGateBStart, [](CUSBInstrument& u) { return u.SetGateBStart(u.m_queuedGateBStart); }},
        {kPendingGateBEnd, [](CUSBInstrument& u) { return u.SetGateBEnd(u.m_queuedGateBEnd); }},
        {kPendingGateBThreshold,
         [](CUSBInstrument& u) { return u.SetGateBThreshold(u.m_queuedGateBThreshold); }},
        {kPendingMeasModeFlag, [](CUSBInstrument& u) { return u.SetMeasModeFlag(u.m_queuedMeasModeFlag); }},
        {kPendingFiringLevel, [](CUSBInstrument& u) { return u.SetFiringLevel(u.m_queuedFiringLevel); }},
        {kPendingReject, [](CUSBInstrument& u) { return u.SetReject(u.m_queuedReject); }},
    };
    // Only the result of the last group sent is returned; earlier results are dropped.
    int last = 0;
    for (const Group& g : kOrder)
        if (m_pendingMask & g.bit)
            last = g.send(*this);
    // The mask is cleared even when a send failed, so the next flush does not send that group
    // again unless it is queued again.
    m_pendingMask = 0;
    return last;
}
