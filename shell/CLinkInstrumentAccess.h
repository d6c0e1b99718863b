#pragma once
// The link's own operations for the main window and its pages over the program's one instrument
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
    int ShutDown() override;
    bool IsExtendedModel() override;
    bool IsHardwareVariant2() override;
    bool IsHardwareVariant3() override;

    bool IsHardwareVariant1() override;
    int FirmwareVersion() override;
    int ModelByte() override;
    int SleepTime() override;
    void SetSleepTime(uint8_t minutes) override;
    bool LinkDelayOption() override;
    void SetLinkDelayOption(bool on) override;
    bool BlankScreenOnConnect() override;
    void SetBlankScreenOnConnect(bool on) override;
    WriteFailure StoreOptions() override;

  private:
    torvo::ProgramContext& m_program;
};
