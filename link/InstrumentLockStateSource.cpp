#include "link/InstrumentLockStateSource.h"

#include "link/CUSBInstrument.h"

#include <vector>

std::optional<uint8_t> InstrumentLockStateSource::ReadLockFileFirstByte()
{
    if (!m_link || m_link->EnumerateDevices() <= 0 || m_link->OpenDevice(0) != 1)
        return std::nullopt;
    std::vector<uint8_t> data;
    const int32_t size = m_link->ReadInstrumentFile(kLockFileName, data);
    m_link->CloseDevice();
    if (size <= 0)
        return std::nullopt;
    return data[0];
}
