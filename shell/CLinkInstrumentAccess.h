#pragma once
// The instrument operations of the main window and its pages over the program's one instrument
// link, the one the program context holds at each call. Without a link object every operation
// fails quietly.
#include "shell/IInstrumentAccess.h"

namespace torvo
{
struct ProgramContext;
}

class CLinkInstrumentAccess : public IInstrumentAccess
{
  public:
    explicit CLinkInstrumentAccess(torvo::ProgramContext& program) : m_program(program) {}

    int EnumerateDevices() override;
    void LookAgain() override;
    int OpenDevice(int entry) override;
    void CloseDevice() override;
    void SetTofMode(int on) override;
    int ShutDown() override;
    bool FileExists(const std::string& name) override;
    bool ReadInstrumentFile(const std::string& name, std::vector<uint8_t>& data) override;
    bool WriteInstrumentFile(const std::string& name, const std::vector<uint8_t>& data) override;
    bool ReplaceInstrumentFile(const std::string& name, const std::vector<uint8_t>& data) override;
    bool IsExtendedModel() override;
    bool IsHardwareVariant2() override;
    bool IsHardwareVariant3() override;

    bool IsHardwareVariant1() override;
    int FirmwareVersion() override;
    int CheckRegister85() override;
    bool DeleteInstrumentFile(const std::string& name) override;
    void BlankScreen() override;
    void UnblankScreen() override;
    int ReadSensorId() override;
    int WriteSensorId(uint8_t id) override;
    bool AlarmOutputsOff() override;
    void SetAlarmOutputsOff(bool off) override;
    int SleepTime() override;
    void SetSleepTime(uint8_t minutes) override;
    bool LinkDelayOption() override;
    void SetLinkDelayOption(bool on) override;
    bool BlankScreenOnConnect() override;
    void SetBlankScreenOnConnect(bool on) override;
    int ListFilesOfType(const std::string& type, std::vector<std::string>& names) override;
    int ListInstrumentFiles(const std::string& pattern, std::vector<std::string>& names) override;
    int GetNextFileNumber(const std::string& type) override;
    int32_t OpenInstrumentFile(const std::string& name, int mode) override;
    int32_t ReadInstrumentFileAt(int32_t offset, int32_t count, std::vector<uint8_t>& out) override;
    int CloseInstrumentFile() override;

  private:
    torvo::ProgramContext& m_program;
};
