#pragma once
// Log.ini on the instrument: [1, log number] while it records a real-time log, [0, 0] otherwise.
#include <cstdint>

class InstrumentFileService;

class LogIniFile
{
  public:
    static constexpr const char* kName = "Log.ini";

    // Reads the file; absent, empty or unreadable reads as not recording.
    static LogIniFile Read(InstrumentFileService& files);
    // Replaces the file with [flag, number]; 1 when it holds them whole.
    static int Write(InstrumentFileService& files, uint8_t flag, uint8_t logNumber);

    bool Recording() const { return m_flag == 1; }
    uint8_t Flag() const { return m_flag; }
    uint8_t LogNumber() const { return m_logNumber; }

  private:
    uint8_t m_flag = 0;
    uint8_t m_logNumber = 0;
};
