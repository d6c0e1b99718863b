#pragma once
// The tick's instrument operations on the program's one instrument link.
#include "screens/CScreenTick.h"

namespace torvo
{

class CUsbScreenLink final : public IScreenLink
{
  public:
    int FlushPendingRegisters() override;
    int AcquireFrame(AcquisitionFrame& frame, int family) override;
    int SetAlarmOutputs(bool a, bool b) override;
    int WriteRegister(uint16_t reg, uint8_t value) override;
};

} // namespace torvo
