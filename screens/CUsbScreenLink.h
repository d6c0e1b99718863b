#pragma once
// The tick's instrument operations on the program's one instrument link, the one the program
// context holds at each call.
#include "screens/CScreenTick.h"

namespace torvo
{

struct ProgramContext;

class CUsbScreenLink final : public IScreenLink
{
  public:
    explicit CUsbScreenLink(ProgramContext& program) : m_program(program) {}

    int FlushPendingRegisters() override;
    int AcquireFrame(AcquisitionFrame& frame, MeasuringFamily family) override;
    bool IsLost() override;
    int SetAlarmOutputs(bool a, bool b) override;
    int WriteRegister(uint16_t reg, uint8_t value) override;
    bool TakeFailingNotice() override;

  private:
    ProgramContext& m_program;
};

} // namespace torvo
