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
    return m_link.Registers().Set(group, value);
}

void USBInstrumentPort::Queue(RegisterGroup group, double value)
{
    m_link.Registers().Queue(group, value);
}

int USBInstrumentPort::Flush()
{
    return m_link.Registers().FlushPendingRegisters();
}

int USBInstrumentPort::SetAutoDelay(int32_t on)
{
    return m_link.Registers().SetAutoDelay(on != 0);
}

int USBInstrumentPort::WriteFile(std::string_view name, const uint8_t* data, int32_t size)
{
    // Staged: the old file stays whole until the new one is complete, so a cut-off write never
    // leaves the operator without a stored set-up.
    return m_link.Files().ReplaceInstrumentFile(name, data, size);
}

int32_t USBInstrumentPort::ReadFile(std::string_view name, std::vector<uint8_t>& out)
{
    return m_link.Files().ReadInstrumentFile(name, out);
}

int USBInstrumentPort::DeleteFile(std::string_view name)
{
    return m_link.Files().DeleteInstrumentFile(name);
}
