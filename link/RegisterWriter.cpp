/*
 * Turns register reads and writes into five-byte exchanges over the transport, with the register
 * number split little-endian into bytes 2 and 3 and the value in byte 4. Set encodes a group
 * through the register table and writes its registers in sending order. Queue keeps a value and
 * sets the group's pending bit, and FlushPendingRegisters walks the table's rows and calls Set for
 * each pending one. The quieting state (m_pulserQuiet, m_quietRegisters) is shared with
 * WriteRegister, which drops it as soon as one of the quieted registers is written again.
 */
#include "link/RegisterWriter.h"
#include "link/InstrumentFileService.h"

#include "platform/LittleEndian.h"

#include <algorithm>
#include <utility>

namespace
{
namespace Reg = InstrumentRegister;
} // namespace

// Gives 0 when the exchange is not full, so a register that truly holds 0 reads the same as a
// failed read; TryReadRegister tells them apart.
uint8_t RegisterWriter::ReadRegister(uint16_t reg)
{
    uint8_t value = 0;
    TryReadRegister(reg, value);
    return value;
}

bool RegisterWriter::TryReadRegister(uint16_t reg, uint8_t& value)
{
    const ReplyResult r = m_transport.Exchange(
        {static_cast<uint8_t>(InstrumentCommand::ReadRegister), 0, le::Byte(reg, 0), le::Byte(reg, 1), 0},
        InstrumentPacket::kRegisterReply);
    value = r == ReplyResult::Full ? m_transport.Reply()[4] : 0;
    return r == ReplyResult::Full;
}

int RegisterWriter::WriteRegister(uint16_t reg, uint8_t value)
{
    // A write to a register the quieting set may wake the pulser again.
    if (m_pulserQuiet &&
        std::find(m_quietRegisters.begin(), m_quietRegisters.end(), reg) != m_quietRegisters.end())
        m_pulserQuiet = false;
    return static_cast<int>(m_transport.Exchange({static_cast<uint8_t>(InstrumentCommand::WriteRegister), 0,
                                                  le::Byte(reg, 0), le::Byte(reg, 1), value},
                                                 InstrumentPacket::kRegisterReply));
}

int RegisterWriter::ReadModifyWrite(uint16_t reg, uint8_t setMask, uint8_t clearMask)
{
    uint8_t value = 0;
    if (!TryReadRegister(reg, value))
        return 0;
    // Clearing comes after setting, so a bit in both masks ends cleared; value 0x05, setMask 0x02,
    // clearMask 0x01 gives (0x05 | 0x02) & ~0x01 = 0x06.
    return WriteRegister(reg, static_cast<uint8_t>((value | setMask) & ~clearMask));
}

bool RegisterWriter::QuietPulser()
{
    // Already quiet on an open link returns without any exchange; a closed link forces a fresh
    // send.
    if (m_pulserQuiet && m_transport.IsOpen())
        return true;
    // Cleared before sending, so an attempt that fails partway leaves nothing marked quiet.
    m_pulserQuiet = false;
    m_quietRegisters.clear();
    static constexpr std::pair<RegisterGroup, double> kQuiet[] = {
        {RegisterGroup::PulseWidth, 0}, {RegisterGroup::Prf, 0}, {RegisterGroup::FiringLevel, 1}};
    bool answered = true;
    for (const auto& [group, value] : kQuiet) {
        std::array<RegisterWrite, kMaxGroupWrites> writes;
        const size_t count = EncodeRegisterGroup(group, value, m_model, writes);
        for (size_t i = 0; i < count; ++i) {
            // The write stands before the &&, so one failed write does not skip the others; every
            // register is still sent and recorded.
            answered = WriteRegister(writes[i].reg, writes[i].value) == int(ReplyResult::Full) && answered;
            m_quietRegisters.push_back(writes[i].reg);
        }
    }
    m_pulserQuiet = answered;
    return answered;
}

int RegisterWriter::Set(RegisterGroup group, double value)
{
    std::array<RegisterWrite, kMaxGroupWrites> writes;
    const size_t count = EncodeRegisterGroup(group, value, m_model, writes);
    // Stays 0 when the group encodes to no writes.
    int last = 0;
    for (size_t i = 0; i < count; ++i)
        last = WriteRegister(writes[i].reg, writes[i].value);
    return last;
}

void RegisterWriter::Queue(RegisterGroup group, double value)
{
    // One slot per group, so a second Queue of the same group before a flush overwrites the first
    // value.
    m_queued[static_cast<size_t>(group)] = value;
    m_pendingMask |= RegisterGroupOf(group).pendingBit;
}

int RegisterWriter::FlushPendingRegisters()
{
    if (m_pendingMask == 0)
        return 0;
    int last = 0;
    // Groups go out in the table's row order, not in the order they were queued.
    for (const RegisterGroupRow& row : RegisterGroups())
        if (m_pendingMask & row.pendingBit)
            last = Set(row.group, m_queued[static_cast<size_t>(row.group)]);
    m_pendingMask = 0;
    return last;
}

int RegisterWriter::SetAlarmOutputs(bool first, bool second)
{
    // first alone gives 1, second alone 2, both 3; the option forces 0 whatever is asked.
    const uint8_t v = m_alarmOutputsOff ? 0 : static_cast<uint8_t>((first ? 1 : 0) | (second ? 2 : 0));
    return WriteRegister(Reg::kAlarmOutputs, v);
}

int RegisterWriter::SetTofMode(bool on)
{
    if (!m_transport.IsOpen())
        return 0;
    // Goes through ReadModifyWrite so the other control bits survive; a failed read writes nothing
    // and gives 0.
    return on ? ReadModifyWrite(Reg::kControl, Reg::kControlTofMode, 0)
              : ReadModifyWrite(Reg::kControl, 0, Reg::kControlTofMode);
}

int RegisterWriter::SetAutoDelay(bool on)
{
    if (!m_transport.IsOpen())
        return 0;
    return on ? ReadModifyWrite(Reg::kControl, Reg::kControlAutoDelay, 0)
              : ReadModifyWrite(Reg::kControl, 0, Reg::kControlAutoDelay);
}

int RegisterWriter::CheckRegister85()
{
    // Older firmware gives 0 without touching the register.
    if (m_model.firmwareVersion < InstrumentFileService::kFirmwareCatalog)
        return 0;
    // Read before the write of 13, so the result reflects what the register held beforehand; a
    // failed read counts as 0 and 13 is still written.
    const uint8_t value = ReadRegister(Reg::kCapability85);
    WriteRegister(Reg::kCapability85, 13);
    return value == 1 ? 1 : 0;
}
