/*
 * Forwards each IInstrumentAccess call to the link returned by Instrument() and turns its integer
 * results into the interface's types. When Instrument() yields null, counts and status results are
 * 0 and the boolean queries return false.
 */
#include "shell/app/CLinkInstrumentAccess.h"

#include "link/CUSBInstrument.h"
#include "link/UsbLibrary.h"

// Without a link object (it exists from start-up to exit) every operation fails quietly.

int CLinkInstrumentAccess::EnumerateDevices() {
  CUSBInstrument* link = Instrument();
  return link ? link->EnumerateDevices() : 0;
}

int CLinkInstrumentAccess::OpenDevice(int entry) {
  CUSBInstrument* link = Instrument();
  return link ? link->OpenDevice(entry) : 0;
}

void CLinkInstrumentAccess::CloseDevice() {
  if (CUSBInstrument* link = Instrument()) link->CloseDevice();
}

void CLinkInstrumentAccess::SetTofMode(int on) {
  if (CUSBInstrument* link = Instrument()) link->SetTofMode(on != 0);
}

int CLinkInstrumentAccess::ShutDown() {
  CUSBInstrument* link = Instrument();
  return link ? link->ShutDown() : 0;
}

bool CLinkInstrumentAccess::FileExists(const std::string& name) {
  CUSBInstrument* link = Instrument();
  // Only a result of exactly 1 counts as present; any other value reads as absent.
  return link && link->FileExists(name) == 1;
}

bool CLinkInstrumentAccess::ReadInstrumentFile(const std::string& name, std::vector<uint8_t>& data) {
  // Cleared first so that without a link the caller gets an empty vector instead of old contents;
  // any result of zero or more counts as success.
  data.clear();
  CUSBInstrument* link = Instrument();
  return link && link->ReadInstrumentFile(name, data) >= 0;
}

bool CLinkInstrumentAccess::WriteInstrumentFile(const std::string& name,
                                                const std::vector<uint8_t>& data) {
  CUSBInstrument* link = Instrument();
  // Unlike reading, writing succeeds only on exactly 1; the byte count is narrowed to int32_t for
  // the link.
  return link && link->WriteInstrumentFile(name, data.data(), int32_t(data.size())) == 1;
}

bool CLinkInstrumentAccess::IsExtendedModel() {
  CUSBInstrument* link = Instrument();
  return link && link->IsExtendedModel() != 0;
}

bool CLinkInstrumentAccess::IsHardwareVariant2() {
  CUSBInstrument* link = Instrument();
  return link && link->IsHardwareVariant2() != 0;
}

bool CLinkInstrumentAccess::IsHardwareVariant3() {
  CUSBInstrument* link = Instrument();
  return link && link->IsHardwareVariant3() != 0;
}
