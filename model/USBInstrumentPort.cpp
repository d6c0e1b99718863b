#include "model/USBInstrumentPort.h"

#include "link/CUSBInstrument.h"

int USBInstrumentPort::IsHardwareVariant2() const
{
    return m_link.IsHardwareVariant2();
}

int USBInstrumentPort::IsHardwareVariant3() const
{
    return m_link.IsHardwareVariant3();
}

bool USBInstrumentPort::LinkDelayOption() const
{
    return m_link.LinkDelayOption();
}

int USBInstrumentPort::Set(RegisterGroup group, double value)
{
    return m_link.Set(group, value);
}

void USBInstrumentPort::Queue(RegisterGroup group, double value)
{
    m_link.Queue(group, value);
}

int USBInstrumentPort::Flush()
{
    return m_link.FlushPendingRegisters();
}

int USBInstrumentPort::SetAutoDelay(int32_t on)
{
    return m_link.SetAutoDelay(on != 0);
}
