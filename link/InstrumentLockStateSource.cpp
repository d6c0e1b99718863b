#include "link/InstrumentLockStateSource.h"

#include <vector>

#include "link/CUSBInstrument.h"

std::optional<uint8_t> InstrumentLockStateSource::ReadLockFileFirstByte()
{
    if (!m_link || m_link->EnumerateDevices() <= 0 || m_link->OpenDevice(0) != 1)
        return std::nullopt;
    std::vector<uint8_t> data;
    const int32_t size = m_link->Files().ReadInstrumentFileStrict(kLockFileName, data);
    m_link->CloseDevice();
    // An instrument that answers but whose lock file cannot be read counts as locked: a failing
    // link must not open the settings of a locked instrument.
    if (size < 0)
        return uint8_t{1};
    if (size == 0)
        return std::nullopt;
    return data[0];
}
