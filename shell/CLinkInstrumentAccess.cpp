/*
 * Forwards each instrument operation to the link object the program context holds, reading
 * linkOwner afresh at every call so that a link set or cleared later is seen at once. With no link
 * object, counts and numbers come back 0, queries false, setters do nothing and StoreOptions
 * reports NoAnswer.
 */
#include "shell/CLinkInstrumentAccess.h"

#include "link/CUSBInstrument.h"
#include "shell/ProgramContext.h"

int CLinkInstrumentAccess::EnumerateDevices()
{
    // No link means no instruments found: a count of 0.
    torvo::CUSBInstrument* link = m_program.linkOwner;
    return link ? link->EnumerateDevices() : 0;
}

void CLinkInstrumentAccess::LookAgain()
{
    if (torvo::CUSBInstrument* link = m_program.linkOwner)
        link->LookAgain();
}

int CLinkInstrumentAccess::OpenDevice(int entry)
{
    torvo::CUSBInstrument* link = m_program.linkOwner;
    // 0 without a link, the interface's "not opened".
    return link ? link->OpenDevice(entry) : 0;
}

void CLinkInstrumentAccess::CloseDevice()
{
    if (torvo::CUSBInstrument* link = m_program.linkOwner)
        link->CloseDevice();
}

int CLinkInstrumentAccess::ShutDown()
{
    torvo::CUSBInstrument* link = m_program.linkOwner;
    return link ? link->ShutDown() : 0;
}

bool CLinkInstrumentAccess::IsExtendedModel()
{
    torvo::CUSBInstrument* link = m_program.linkOwner;
    // The link answers with a number; any nonzero value counts as true.
    return link && link->IsExtendedModel() != 0;
}

bool CLinkInstrumentAccess::IsHardwareVariant1()
{
    torvo::CUSBInstrument* link = m_program.linkOwner;
    return link && link->IsHardwareVariant1() != 0;
}

bool CLinkInstrumentAccess::IsHardwareVariant2()
{
    torvo::CUSBInstrument* link = m_program.linkOwner;
    return link && link->IsHardwareVariant2() != 0;
}

bool CLinkInstrumentAccess::IsHardwareVariant3()
{
    torvo::CUSBInstrument* link = m_program.linkOwner;
    return link && link->IsHardwareVariant3() != 0;
}

int CLinkInstrumentAccess::FirmwareVersion()
{
    torvo::CUSBInstrument* link = m_program.linkOwner;
    // 0 without a link, the same value the interface's default gives.
    return link ? link->FirmwareVersion() : 0;
}

int CLinkInstrumentAccess::ModelByte()
{
    torvo::CUSBInstrument* link = m_program.linkOwner;
    return link ? link->ModelByte() : 0;
}

int CLinkInstrumentAccess::SleepTime()
{
    torvo::CUSBInstrument* link = m_program.linkOwner;
    return link ? link->SleepTime() : 0;
}

void CLinkInstrumentAccess::SetSleepTime(uint8_t minutes)
{
    // Without a link the new sleep time is dropped; nothing here keeps it.
    if (torvo::CUSBInstrument* link = m_program.linkOwner)
        link->SetSleepTime(minutes);
}

bool CLinkInstrumentAccess::LinkDelayOption()
{
    torvo::CUSBInstrument* link = m_program.linkOwner;
    return link && link->LinkDelayOption();
}

void CLinkInstrumentAccess::SetLinkDelayOption(bool on)
{
    if (torvo::CUSBInstrument* link = m_program.linkOwner)
        link->SetLinkDelayOption(on);
}

bool CLinkInstrumentAccess::BlankScreenOnConnect()
{
    torvo::CUSBInstrument* link = m_program.linkOwner;
    return link && link->BlankScreenOnConnect();
}

void CLinkInstrumentAccess::SetBlankScreenOnConnect(bool on)
{
    if (torvo::CUSBInstrument* link = m_program.linkOwner)
        link->SetBlankScreenOnConnect(on);
}

WriteFailure CLinkInstrumentAccess::StoreOptions()
{
    // Without a link the result is NoAnswer rather than None, so an option page does not take the
    // options as stored.
    torvo::CUSBInstrument* link = m_program.linkOwner;
    return link ? link->StoreSetupIni() : WriteFailure::NoAnswer;
}
