/*
 * Passes each tick operation to the register writer, frame reader or transport that the program
 * context holds at the time of the call. When a part is missing, the write and read calls return 0
 * and TakeFailingNotice returns false.
 */
#include "screens/CUsbScreenLink.h"

#include "link/FrameReader.h"
#include "link/InstrumentTransport.h"
#include "link/RegisterWriter.h"
#include "shell/ProgramContext.h"

namespace torvo
{

int CUsbScreenLink::FlushPendingRegisters()
{
    RegisterWriter* registers = m_program.link.registers;
    return registers ? registers->FlushPendingRegisters() : 0;
}

int CUsbScreenLink::AcquireFrame(AcquisitionFrame& frame, MeasuringFamily family)
{
    FrameReader* frames = m_program.link.frames;
    return frames ? frames->AcquireFrame(frame, family) : 0;
}

bool CUsbScreenLink::IsLost()
{
    // Without an open link no frame will ever come.
    const InstrumentTransport* transport = m_program.link.transport;
    // A missing or closed transport counts as lost as well, so Tick stops rather than skipping
    // frames.
    return !transport || !transport->IsOpen() || transport->IsLost();
}

int CUsbScreenLink::SetAlarmOutputs(bool a, bool b)
{
    RegisterWriter* registers = m_program.link.registers;
    return registers ? registers->SetAlarmOutputs(a, b) : 0;
}

int CUsbScreenLink::WriteRegister(uint16_t reg, uint8_t value)
{
    RegisterWriter* registers = m_program.link.registers;
    return registers ? registers->WriteRegister(reg, value) : 0;
}

bool CUsbScreenLink::TakeFailingNotice()
{
    InstrumentTransport* transport = m_program.link.transport;
    return transport && transport->TakeFailingNotice();
}

} // namespace torvo
