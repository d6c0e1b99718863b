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
int USBInstrumentPort::SetRange(int32_t ticks)
{
    return link_.SetRange(ticks);
}
int USBInstrumentPort::SetDelay(int32_t ticks)
{
    return link_.SetDelay(ticks);
}
int USBInstrumentPort::SetPulseWidth(int32_t ns)
{
    return link_.SetPulseWidth(ns);
}
int USBInstrumentPort::SetFiringLevel(int32_t level)
{
    return link_.SetFiringLevel(level);
}
int USBInstrumentPort::SetFilter(int32_t index)
{
    return link_.SetFilter(index);
}
int USBInstrumentPort::SetGain(float db)
{
    return link_.SetGain(db);
}
int USBInstrumentPort::SetPrf(int32_t hz)
{
    return link_.SetPrf(hz);
}
int USBInstrumentPort::SetPulserMode(int32_t value)
{
    return link_.SetPulserMode(value);
}
int USBInstrumentPort::SetDisplayMode(int32_t code)
{
    return link_.SetDisplayMode(code);
}
int USBInstrumentPort::SetMeasModeFlag(int32_t flag)
{
    return link_.SetMeasModeFlag(flag);
}
int USBInstrumentPort::SetGateAStart(int32_t ticks)
{
    return link_.SetGateAStart(ticks);
}
int USBInstrumentPort::SetGateAEnd(int32_t ticks)
{
    return link_.SetGateAEnd(ticks);
}
int USBInstrumentPort::SetGateAThreshold(int32_t level)
{
    return link_.SetGateAThreshold(level);
}
int USBInstrumentPort::SetGateBStart(int32_t ticks)
{
    return link_.SetGateBStart(ticks);
}
int USBInstrumentPort::SetGateBEnd(int32_t ticks)
{
    return link_.SetGateBEnd(ticks);
}
int USBInstrumentPort::SetGateBThreshold(int32_t level)
{
    return link_.SetGateBThreshold(level);
}
int USBInstrumentPort::SetReject(int32_t percent)
{
    return link_.SetReject(static_cast<double>(percent));
}
int USBInstrumentPort::SetAutoDelay(int32_t on)
{
    return link_.SetAutoDelay(on != 0);
}
void USBInstrumentPort::QueueGain(float db)
{
    link_.QueueGain(db);
}
void USBInstrumentPort::QueueFilter(int32_t index)
{
    link_.QueueFilter(index);
}
void USBInstrumentPort::QueuePulseWidth(int32_t ns)
{
    link_.QueuePulseWidth(ns);
}
void USBInstrumentPort::QueuePulserMode(int32_t mode, int32_t shape)
{
    link_.QueuePulserMode(mode, shape);
}
void USBInstrumentPort::QueuePrf(int32_t hz)
{
    link_.QueuePrf(hz);
}
void USBInstrumentPort::QueueDisplayMode(int32_t code)
{
    link_.QueueDisplayMode(code);
}
void USBInstrumentPort::QueueRange(int32_t ticks)
{
    link_.QueueRange(ticks);
}
void USBInstrumentPort::QueueDelay(int32_t ticks)
{
    link_.QueueDelay(ticks);
}
void USBInstrumentPort::QueueGateAStart(int32_t ticks)
{
    link_.QueueGateAStart(ticks);
}
void USBInstrumentPort::QueueGateAEnd(int32_t ticks)
{
    link_.QueueGateAEnd(ticks);
}
void USBInstrumentPort::QueueGateAThreshold(int32_t level)
{
    link_.QueueGateAThreshold(level);
}
void USBInstrumentPort::QueueMeasModeFlag(int32_t flag)
{
    link_.QueueMeasModeFlag(flag);
}
void USBInstrumentPort::QueueGateBStart(int32_t ticks)
{
    link_.QueueGateBStart(ticks);
}
void USBInstrumentPort::QueueGateBEnd(int32_t ticks)
{
    link_.QueueGateBEnd(ticks);
}
void USBInstrumentPort::QueueGateBThreshold(int32_t level)
{
    link_.QueueGateBThreshold(level);
}
void USBInstrumentPort::QueueFiringLevel(int32_t level)
{
    link_.QueueFiringLevel(level);
}
void USBInstrumentPort::QueueReject(int32_t percent)
{
    link_.QueueReject(static_cast<double>(percent));
}
int USBInstrumentPort::FlushPendingRegisters()
{
    return link_.FlushPendingRegisters();
}
