#include "screens/CUsbScreenLink.h"

#include "link/CUSBInstrument.h"
#include "shell/ProgramContext.h"

namespace torvo
{

int CUsbScreenLink::FlushPendingRegisters()
{
    torvo::CUSBInstrument* link = m_program.link;
    return link ? link->FlushPendingRegisters() : 0;
}

int CUsbScreenLink::AcquireFrame(AcquisitionFrame& frame, int family)
{
    torvo::CUSBInstrument* link = m_program.link;
    return link ? link->AcquireFrame(frame, family) : 0;
}

int CUsbScreenLink::SetAlarmOutputs(bool a, bool b)
{
    torvo::CUSBInstrument* link = m_program.link;
    return link ? link->SetAlarmOutputs(a, b) : 0;
}

int CUsbScreenLink::WriteRegister(uint16_t reg, uint8_t value)
{
    torvo::CUSBInstrument* link = m_program.link;
    return link ? link->WriteRegister(reg, value) : 0;
}

bool CUsbScreenLink::TakeFailingNotice()
{
    torvo::CUSBInstrument* link = m_program.link;
    return link && link->TakeFailingNotice();
}

} // namespace torvo
