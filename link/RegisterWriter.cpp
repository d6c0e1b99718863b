#include "link/RegisterWriter.h"

namespace
{
uint8_t Byte(uint32_t v, int index)
{
    return static_cast<uint8_t>((v >> (8 * index)) & 0xFF);
}
} // namespace

uint8_t RegisterWriter::ReadRegister(uint16_t reg)
{
    uint8_t value = 0;
    TryReadRegister(reg, value);
    return value;
}

bool RegisterWriter::TryReadRegister(uint16_t reg, uint8_t& value)
{
    const ReplyResult r = m_transport.Exchange(
        {static_cast<uint8_t>(InstrumentCommand::ReadRegister), 0, Byte(reg, 0), Byte(reg, 1), 0},
        InstrumentPacket::kRegisterReply);
    value = r == ReplyResult::Full ? m_transport.Reply()[4] : 0;
    return r == ReplyResult::Full;
}

int RegisterWriter::WriteRegister(uint16_t reg, uint8_t value)
{
    return static_cast<int>(m_transport.Exchange(
        {static_cast<uint8_t>(InstrumentCommand::WriteRegister), 0, Byte(reg, 0), Byte(reg, 1), value},
        InstrumentPacket::kRegisterReply));
}

int RegisterWriter::ReadModifyWrite(uint16_t reg, uint8_t setMask, uint8_t clearMask)
{
    uint8_t value = 0;
    if (!TryReadRegister(reg, value))
        return 0;
    return WriteRegister(reg, static_cast<uint8_t>((value | setMask) & ~clearMask));
}

int RegisterWriter::Set(RegisterGroup group, double value)
{
    std::array<RegisterWrite, kMaxGroupWrites> writes;
    const size_t count = EncodeRegisterGroup(group, value, m_model, writes);
    int last = 0;
    for (size_t i = 0; i < count; ++i)
        last = WriteRegister(writes[i].reg, writes[i].value);
    return last;
}

void RegisterWriter::Queue(RegisterGroup group, double value)
{
    m_queued[static_cast<size_t>(group)] = value;
    m_pendingMask |= RegisterGroupOf(group).pendingBit;
}

int RegisterWriter::Flush()
{
    if (m_pendingMask == 0)
        return 0;
    int last = 0;
    for (const RegisterGroupRow& row : RegisterGroups())
        if (m_pendingMask & row.pendingBit)
            last = Set(row.group, m_queued[static_cast<size_t>(row.group)]);
    m_pendingMask = 0;
    return last;
}
