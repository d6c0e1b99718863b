#pragma once
// The model's register port over the instrument link.
#include "model/IInstrumentPort.h"

namespace torvo
{
class CUSBInstrument;
}

class USBInstrumentPort final : public IInstrumentPort
{
  public:
    explicit USBInstrumentPort(torvo::CUSBInstrument& link) : m_link(link) {}

    int IsHardwareVariant2() const override;
    int IsHardwareVariant3() const override;
    bool LinkDelayOption() const override;
    int Set(RegisterGroup group, double value) override;
    void Queue(RegisterGroup group, double value) override;
    int Flush() override;
    int SetAutoDelay(int32_t on) override;

  private:
    torvo::CUSBInstrument& m_link;
};
