/*
 * Forwards each instrument operation to the link object that Instrument() returns, and gives a
 * fixed fallback when there is none, so callers never test for it themselves. Without a link, int
 * queries give 0, the listing, file-number and open calls give -1, bool queries give false, and
 * setters do nothing. Link results become bools by exact comparison: existence, writes, replaces
 * and deletes succeed only when the link returns 1, and the model and variant queries are true on
 * any nonzero answer. Output vectors are cleared before the call, so after a failure the caller
 * sees them empty.
 */
#include "shell/base/CLinkInstrumentAccess.h"

#include "link/CUSBInstrument.h"
#include "link/UsbLibrary.h"

// The link object exists from start-up to exit; without it every operation fails quietly.

int CLinkInstrumentAccess::EnumerateDevices()
{
    CUSBInstrument* link = Instrument();
    return link ? link->EnumerateDevices() : 0;
}

int CLinkInstrumentAccess::OpenDevice(int entry)
{
    CUSBInstrument* link = Instrument();
    // The link's own result is passed on; 0 stands both for no link and for whatever the link
    // returns as 0, so a caller cannot tell them apart.
    return link ? link->OpenDevice(entry) : 0;
}

void CLinkInstrumentAccess::CloseDevice()
{
    if (CUSBInstrument* link = Instrument())
        link->CloseDevice();
}

void CLinkInstrumentAccess::SetTofMode(int on)
{
    if (CUSBInstrument* link = Instrument())
        link->SetTofMode(on != 0);
}

int CLinkInstrumentAccess::ShutDown()
{
    CUSBInstrument* link = Instrument();
    return link ? link->ShutDown() : 0;
}

bool CLinkInstrumentAccess::FileExists(const std::string& name)
{
    CUSBInstrument* link = Instrument();
    // Only an answer of exactly 1 counts as present; 0, negative or any other value reads as
    // absent.
    return link && link->FileExists(name) == 1;
}

bool CLinkInstrumentAccess::ReadInstrumentFile(const std::string& name, std::vector<uint8_t>& data)
{
    // Cleared first, so a missing link or a failed read never leaves bytes from an earlier use in
    // the caller's buffer.
    data.clear();
    CUSBInstrument* link = Instrument();
    // A link failure must not read as an absent file: the lock file, above all, depends on it.
    return link && link->ReadInstrumentFileStrict(name, data) >= 0;
}

bool CLinkInstrumentAccess::WriteInstrumentFile(const std::string& name, const std::vector<uint8_t>& data)
{
    CUSBInstrument* link = Instrument();
    // Success only when the link answers exactly 1; the byte count is passed as int32_t.
    return link && link->WriteInstrumentFile(name, data.data(), int32_t(data.size())) == 1;
}

bool CLinkInstrumentAccess::ReplaceInstrumentFile(const std::string& name, const std::vector<uint8_t>& data)
{
    CUSBInstrument* link = Instrument();
    // Same rule as writing: true only on an answer of exactly 1.
    return link && link->ReplaceInstrumentFile(name, data.data(), int32_t(data.size())) == 1;
}

bool CLinkInstrumentAccess::IsExtendedModel()
{
    CUSBInstrument* link = Instrument();
    return link && link->IsExtendedModel() != 0;
}

// Like the other hardware queries, any nonzero answer means yes, and a missing link reads as no.
bool CLinkInstrumentAccess::IsHardwareVariant1()
{
    CUSBInstrument* link = Instrument();
    return link && link->IsHardwareVariant1() != 0;
}

bool CLinkInstrumentAccess::IsHardwareVariant2()
{
    CUSBInstrument* link = Instrument();
    return link && link->IsHardwareVariant2() != 0;
}

bool CLinkInstrumentAccess::IsHardwareVariant3()
{
    CUSBInstrument* link = Instrument();
    return link && link->IsHardwareVariant3() != 0;
}

int CLinkInstrumentAccess::FirmwareVersion()
{
    CUSBInstrument* link = Instrument();
    return link ? link->FirmwareVersion() : 0;
}

int CLinkInstrumentAccess::CheckRegister85()
{
    CUSBInstrument* link = Instrument();
    return link ? link->CheckRegister85() : 0;
}

bool CLinkInstrumentAccess::DeleteInstrumentFile(const std::string& name)
{
    CUSBInstrument* link = Instrument();
    // True only when the link answers exactly 1, so a missing file or a link error both read as
    // false.
    return link && link->DeleteInstrumentFile(name) == 1;
}

void CLinkInstrumentAccess::BlankScreen()
{
    if (CUSBInstrument* link = Instrument())
        link->BlankScreen();
}

void CLinkInstrumentAccess::UnblankScreen()
{
    if (CUSBInstrument* link = Instrument())
        link->UnblankScreen();
}

int CLinkInstrumentAccess::ReadSensorId()
{
    CUSBInstrument* link = Instrument();
    return link ? link->ReadSensorId() : 0;
}

int CLinkInstrumentAccess::WriteSensorId(uint8_t id)
{
    CUSBInstrument* link = Instrument();
    return link ? link->WriteSensorId(id) : 0;
}

bool CLinkInstrumentAccess::AlarmOutputsOff()
{
    CUSBInstrument* link = Instrument();
    // With no link the outputs are reported as not switched off.
    return link && link->AlarmOutputsOff();
}

void CLinkInstrumentAccess::SetAlarmOutputsOff(bool off)
{
    if (CUSBInstrument* link = Instrument())
        link->SetAlarmOutputsOff(off);
}

int CLinkInstrumentAccess::SleepTime()
{
    CUSBInstrument* link = Instrument();
    return link ? link->SleepTime() : 0;
}

void CLinkInstrumentAccess::SetSleepTime(uint8_t minutes)
{
    if (CUSBInstrument* link = Instrument())
        link->SetSleepTime(minutes);
}

bool CLinkInstrumentAccess::LinkDelayOption()
{
    CUSBInstrument* link = Instrument();
    return link && link->LinkDelayOption();
}

void CLinkInstrumentAccess::SetLinkDelayOption(bool on)
{
    if (CUSBInstrument* link = Instrument())
        link->SetLinkDelayOption(on);
}

bool CLinkInstrumentAccess::BlankScreenOnConnect()
{
    CUSBInstrument* link = Instrument();
    return link && link->BlankScreenOnConnect();
}

void CLinkInstrumentAccess::SetBlankScreenOnConnect(bool on)
{
    if (CUSBInstrument* link = Instrument())
        link->SetBlankScreenOnConnect(on);
}

int CLinkInstrumentAccess::ListFilesOfType(const std::string& type, std::vector<std::string>& names)
{
    // Unlike the int queries above, a missing link gives -1 here and not 0, and the name list is
    // left empty.
    names.clear();
    CUSBInstrument* link = Instrument();
    return link ? link->ListFilesOfType(type, names) : -1;
}

int CLinkInstrumentAccess::ListInstrumentFiles(const std::string& pattern, std::vector<std::string>& names)
{
    names.clear();
    CUSBInstrument* link = Instrument();
    // The link takes the list first and the pattern second, the reverse of this method's own
    // order.
    return link ? link->ListInstrumentFiles(names, pattern) : -1;
}

int CLinkInstrumentAccess::GetNextFileNumber(const std::string& type)
{
    CUSBInstrument* link = Instrument();
    // -1 without a link, which a caller can tell from a real file number.
    return link ? link->GetNextFileNumber(type) : -1;
}

int32_t CLinkInstrumentAccess::OpenInstrumentFile(const std::string& name, int mode)
{
    CUSBInstrument* link = Instrument();
    // -1 without a link; the offset reads and the close below each have their own fallback and do
    // not depend on this one.
    return link ? link->OpenInstrumentFile(name, mode) : -1;
}

int32_t CLinkInstrumentAccess::ReadInstrumentFileAt(int32_t offset, int32_t count, std::vector<uint8_t>& out)
{
    // Cleared first; without a link 0 is returned with the buffer empty.
    out.clear();
    CUSBInstrument* link = Instrument();
    return link ? link->ReadInstrumentFileAt(offset, count, out) : 0;
}

int CLinkInstrumentAccess::CloseInstrumentFile()
{
    CUSBInstrument* link = Instrument();
    return link ? link->CloseInstrumentFile() : 0;
}
