#include "link/LogIniFile.h"

#include "link/InstrumentFileService.h"

#include <vector>

LogIniFile LogIniFile::Read(InstrumentFileService& files)
{
    LogIniFile file;
    std::vector<uint8_t> data;
    const int32_t size = files.ReadInstrumentFile(kName, data);
    if (size >= 1)
        file.m_flag = data[0];
    if (size >= 2)
        file.m_logNumber = data[1];
    return file;
}

int LogIniFile::Write(InstrumentFileService& files, uint8_t flag, uint8_t logNumber)
{
    // Replaced in one write: a delete first would leave no file when the write is cut off.
    const uint8_t data[2] = {flag, logNumber};
    return files.ReplaceInstrumentFile(kName, data, 2);
}
