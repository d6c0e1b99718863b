#pragma once
// The USB library's seven entry points served in-process by simulated instruments, so that tests
// of the PC side bind these exactly as they would bind the library's exports. Instrument instance i
// is the i-th registered one. Time-outs and delayed replies cost no wall time: they move the
// instrument's virtual clock.
#include <cstdint>
#include <memory>

#include "platform/mpusb/mpusbapi.h"
#include "sim/SimInstrument.h"

namespace torvo::sim
{

uint32_t InProcessGetDLLVersion();
uint32_t InProcessGetDeviceCount(const char* deviceString);
MpusbHandle InProcessOpen(uint32_t instance, const char* deviceString, const char* pipeName,
                          uint32_t direction, uint32_t reserved);
uint32_t InProcessWrite(MpusbHandle handle, const void* data, uint32_t length, uint32_t* sent,
                        uint32_t timeoutMs);
uint32_t InProcessRead(MpusbHandle handle, void* data, uint32_t length, uint32_t* received,
                       uint32_t timeoutMs);
uint32_t InProcessReadInt(MpusbHandle handle, void* data, uint32_t length, uint32_t* received,
                          uint32_t timeoutMs);
uint32_t InProcessClose(MpusbHandle handle);

// Like dlsym on the library: the in-process function for one of the seven export names
// ("_MPUSBOpen" ...), nullptr for any other name.
void* InProcessUsbSymbol(const char* name);

// Control API. Registering returns the instance number; reset forgets every instrument and handle.
uint32_t InProcessUsbRegister(std::shared_ptr<SimInstrument> instrument);
void InProcessUsbReset();
std::shared_ptr<SimInstrument> InProcessUsbInstrument(uint32_t instance);
// Open pipe handles, for tests that check that everything was closed.
uint32_t InProcessUsbOpenHandles();

} // namespace torvo::sim
