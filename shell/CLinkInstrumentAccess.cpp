#include "shell/CLinkInstrumentAccess.h"

#include "link/CUSBInstrument.h"
#include "shell/ProgramContext.h"

int CLinkInstrumentAccess::EnumerateDevices()
{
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
    return link ? link->OpenDevice(entry) : 0;
}

void CLinkInstrumentAccess::CloseDevice()
{
    if (torvo::CUSBInstrument* link = m_program.linkOwner)
        link->CloseDevice();
}

void CLinkInstrumentAccess::SetTofMode(int on)
{
    if (RegisterWriter* registers = m_program.link.registers)
        registers->SetTofMode(on != 0);
}

int CLinkInstrumentAccess::ShutDown()
{
    torvo::CUSBInstrument* link = m_program.linkOwner;
    return link ? link->ShutDown() : 0;
}

bool CLinkInstrumentAccess::FileExists(const std::string& name)
{
    InstrumentFileService* files = m_program.link.files;
    return files && files->FileExists(name) == 1;
}

bool CLinkInstrumentAccess::ReadInstrumentFile(const std::string& name, std::vector<uint8_t>& data)
{
    data.clear();
    InstrumentFileService* files = m_program.link.files;
    // A files failure must not read as an absent file: the lock file, above all, depends on it.
    return files && files->ReadInstrumentFileStrict(name, data) >= 0;
}

bool CLinkInstrumentAccess::WriteInstrumentFile(const std::string& name, const std::vector<uint8_t>& data)
{
    InstrumentFileService* files = m_program.link.files;
    return files && files->WriteInstrumentFile(name, data.data(), int32_t(data.size())) == 1;
}

bool CLinkInstrumentAccess::ReplaceInstrumentFile(const std::string& name, const std::vector<uint8_t>& data)
{
    InstrumentFileService* files = m_program.link.files;
    return files && files->ReplaceInstrumentFile(name, data.data(), int32_t(data.size())) == 1;
}

bool CLinkInstrumentAccess::IsExtendedModel()
{
    torvo::CUSBInstrument* link = m_program.linkOwner;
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
    return link ? link->FirmwareVersion() : 0;
}

int CLinkInstrumentAccess::CheckRegister85()
{
    torvo::CUSBInstrument* link = m_program.linkOwner;
    return link ? link->CheckRegister85() : 0;
}

bool CLinkInstrumentAccess::DeleteInstrumentFile(const std::string& name)
{
    InstrumentFileService* files = m_program.link.files;
    return files && files->DeleteInstrumentFile(name) == 1;
}

void CLinkInstrumentAccess::BlankScreen()
{
    if (torvo::CUSBInstrument* link = m_program.linkOwner)
        link->BlankScreen();
}

void CLinkInstrumentAccess::UnblankScreen()
{
    if (torvo::CUSBInstrument* link = m_program.linkOwner)
        link->UnblankScreen();
}

int CLinkInstrumentAccess::ReadSensorId()
{
    torvo::CUSBInstrument* link = m_program.linkOwner;
    return link ? link->ReadSensorId() : 0;
}

int CLinkInstrumentAccess::WriteSensorId(uint8_t id)
{
    torvo::CUSBInstrument* link = m_program.linkOwner;
    return link ? link->WriteSensorId(id) : 0;
}

bool CLinkInstrumentAccess::AlarmOutputsOff()
{
    RegisterWriter* registers = m_program.link.registers;
    return registers && registers->AlarmOutputsOff();
}

void CLinkInstrumentAccess::SetAlarmOutputsOff(bool off)
{
    if (RegisterWriter* registers = m_program.link.registers)
        registers->SetAlarmOutputsOff(off);
}

int CLinkInstrumentAccess::SleepTime()
{
    torvo::CUSBInstrument* link = m_program.linkOwner;
    return link ? link->SleepTime() : 0;
}

void CLinkInstrumentAccess::SetSleepTime(uint8_t minutes)
{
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

int CLinkInstrumentAccess::ListFilesOfType(const std::string& type, std::vector<std::string>& names)
{
    names.clear();
    InstrumentFileService* files = m_program.link.files;
    return files ? files->ListFilesOfType(type, names) : -1;
}

int CLinkInstrumentAccess::ListInstrumentFiles(const std::string& pattern, std::vector<std::string>& names)
{
    names.clear();
    InstrumentFileService* files = m_program.link.files;
    return files ? files->ListInstrumentFiles(names, pattern) : -1;
}

int CLinkInstrumentAccess::GetNextFileNumber(const std::string& type)
{
    InstrumentFileService* files = m_program.link.files;
    return files ? files->GetNextFileNumber(type) : -1;
}

int32_t CLinkInstrumentAccess::OpenInstrumentFile(const std::string& name, int mode)
{
    InstrumentFileService* files = m_program.link.files;
    return files ? files->OpenInstrumentFile(name, mode) : -1;
}

int32_t CLinkInstrumentAccess::ReadInstrumentFileAt(int32_t offset, int32_t count, std::vector<uint8_t>& out)
{
    out.clear();
    InstrumentFileService* files = m_program.link.files;
    return files ? files->ReadInstrumentFileAt(offset, count, out) : 0;
}

int CLinkInstrumentAccess::CloseInstrumentFile()
{
    InstrumentFileService* files = m_program.link.files;
    return files ? files->CloseInstrumentFile() : 0;
}
