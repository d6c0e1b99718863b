/*
 * Adapts the instrument link to the model's register and file ports: every call forwards as it is
 * to the link, its register writer or its file service. The constructor fetches the writer and the
 * service once and keeps references to them, so the link must outlive the port.
 */
#include "model/USBInstrumentPort.h"

#include "link/CUSBInstrument.h"
#include "link/InstrumentFileService.h"
#include "link/RegisterWriter.h"

USBInstrumentPort::USBInstrumentPort(torvo::CUSBInstrument& link)
    : m_link(link), m_registers(link.Registers()), m_files(link.Files())
{
}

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
    return m_registers.Set(group, value);
}

void USBInstrumentPort::Queue(RegisterGroup group, double value)
{
    m_registers.Queue(group, value);
}

int USBInstrumentPort::Flush()
{
    return m_registers.FlushPendingRegisters();
}

int USBInstrumentPort::SetAutoDelay(int32_t on)
{
    // Any non-zero value turns auto delay on, e.g. 2 as well as 1.
    return m_registers.SetAutoDelay(on != 0);
}

int USBInstrumentPort::WriteFile(std::string_view name, const uint8_t* data, int32_t size)
{
    // Staged: the old file stays whole until the new one is complete, so a cut-off write never
    // leaves the operator without a stored set-up.
    return m_files.ReplaceInstrumentFile(name, data, size);
}

int32_t USBInstrumentPort::ReadFile(std::string_view name, std::vector<uint8_t>& out)
{
    return m_files.ReadInstrumentFile(name, out);
}

int USBInstrumentPort::DeleteFile(std::string_view name)
{
    return m_files.DeleteInstrumentFile(name);
}
