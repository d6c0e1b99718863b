#include "model/USBInstrumentPort.h"

#include "link/CUSBInstrument.h"

int USBInstrumentPort::IsHardwareVariant2() const
{
    return link_.IsHardwareVariant2();
}

int USBInstrumentPort::IsHardwareVariant3() const
{
    return link_.IsHardwareVariant3();
}

bool USBInstrumentPort::LinkDelayOption() const
{
    return link_.LinkDelayOption();
}

int USBInstrumentPort::Set(RegisterGroup group, double value)
{
    return link_.Set(group, value);
}

void USBInstrumentPort::Queue(RegisterGroup group, double value)
{
    link_.Queue(group, value);
}

int USBInstrumentPort::Flush()
{
    return link_.FlushPendingRegisters();
}

int USBInstrumentPort::SetAutoDelay(int32_t on)
{
    return link_.SetAutoDelay(on != 0);
}
