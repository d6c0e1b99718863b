#include "link/LogIniFile.h"

#include "link/CUSBInstrument.h"

#include <vector>

LogIniFile LogIniFile::Read(torvo::CUSBInstrument& link)
{
    LogIniFile file;
    std::vector<uint8_t> data;
    const int32_t size = link.ReadInstrumentFile(kName, data);
    if (size >= 1)
        file.m_flag = data[0];
    if (size >= 2)
        file.m_logNumber = data[1];
    return file;
}

int LogIniFile::Write(torvo::CUSBInstrument& link, uint8_t flag, uint8_t logNumber)
{
    link.DeleteInstrumentFile(kName);
    const uint8_t data[2] = {flag, logNumber};
    return link.WriteInstrumentFileStrict(kName, data, 2);
}
