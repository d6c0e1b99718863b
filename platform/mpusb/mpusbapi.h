#pragma once
// The seven entry points of the USB pipe library (libmpusbapi.so). Programs load the library at run
// time and bind these names with dlsym, so this header gives the function-pointer types as well.
//
// A device is found by its device string ("vid_04d8&pid_fe0b"); a pipe is one direction of one
// endpoint ("\MCHP_EP1", direction 0 = write to the device, 1 = read from it). One request packet of
// at most 64 bytes is written, one reply packet read back.
#include <cstdint>

using MpusbHandle = int32_t;
inline constexpr MpusbHandle kMpusbInvalidHandle = -1;
inline constexpr uint32_t kMpusbDirectionWrite = 0;
inline constexpr uint32_t kMpusbDirectionRead = 1;
inline constexpr uint32_t kMpusbPacketSize = 64;

extern "C" {
// Version of the library, as 0xMMmmpppp.
using MpusbGetDllVersionFn = uint32_t (*)();
// Number of attached devices that match the device string.
using MpusbGetDeviceCountFn = uint32_t (*)(const char* deviceString);
// Opens one pipe of device instance `instance` (0-based among the matching devices); the write and
// read pipe of one instance share the device. Returns kMpusbInvalidHandle on failure. `reserved` is 0.
using MpusbOpenFn = MpusbHandle (*)(uint32_t instance, const char* deviceString, const char* pipeName,
                                    uint32_t direction, uint32_t reserved);
// Writes one packet of `length` (1..64) bytes. Non-zero on success; `*sent` receives the bytes written.
using MpusbWriteFn = uint32_t (*)(MpusbHandle handle, const void* data, uint32_t length, uint32_t* sent,
                                  uint32_t timeoutMs);
// Reads one packet into `data`, storing at most `length` bytes. Non-zero when a packet arrived
// within the time-out; `*received` is the packet's length as the device sent it (at most 64), which
// differs from `length` when the reply was shorter or longer than asked for. 0 on time-out or when
// the device is gone, with `*received` = 0.
using MpusbReadFn = uint32_t (*)(MpusbHandle handle, void* data, uint32_t length, uint32_t* received,
                                 uint32_t timeoutMs);
// As MpusbReadFn, for an interrupt pipe.
using MpusbReadIntFn = MpusbReadFn;
// Releases the pipe. Non-zero when the handle was open.
using MpusbCloseFn = uint32_t (*)(MpusbHandle handle);

// Device arrival and removal, beyond the seven pipe entry points; a program that does not bind it
// simply hears nothing. `notify` is called on a thread of the library with kMpusbDeviceArrival or
// kMpusbDeviceRemoval whenever a device of `deviceString` comes or goes. One watch per process: a
// new call replaces the old one, a null `notify` ends it; once the call returns, the old callback is
// never called again. Non-zero when a watch is running afterwards.
using MpusbDeviceNotifyFn = void (*)(void* context, uint32_t event);
using MpusbWatchDevicesFn = uint32_t (*)(const char* deviceString, MpusbDeviceNotifyFn notify, void* context);

uint32_t _MPUSBGetDLLVersion();
uint32_t _MPUSBGetDeviceCount(const char* deviceString);
MpusbHandle _MPUSBOpen(uint32_t instance, const char* deviceString, const char* pipeName, uint32_t direction,
                       uint32_t reserved);
uint32_t _MPUSBWrite(MpusbHandle handle, const void* data, uint32_t length, uint32_t* sent,
                     uint32_t timeoutMs);
uint32_t _MPUSBRead(MpusbHandle handle, void* data, uint32_t length, uint32_t* received, uint32_t timeoutMs);
uint32_t _MPUSBReadInt(MpusbHandle handle, void* data, uint32_t length, uint32_t* received,
                       uint32_t timeoutMs);
uint32_t _MPUSBClose(MpusbHandle handle);
uint32_t _MPUSBWatchDevices(const char* deviceString, MpusbDeviceNotifyFn notify, void* context);
}

inline constexpr uint32_t kMpusbDeviceArrival = 0x8000;
inline constexpr uint32_t kMpusbDeviceRemoval = 0x8004;
inline constexpr const char* kMpusbWatchEntryPointName = "_MPUSBWatchDevices";

// Names under which the library exports the seven entry points, in the order above.
inline constexpr const char* kMpusbEntryPointNames[7] = {
    "_MPUSBGetDLLVersion", "_MPUSBGetDeviceCount", "_MPUSBOpen",  "_MPUSBWrite",
    "_MPUSBRead",          "_MPUSBReadInt",        "_MPUSBClose",
};

// Environment variable that selects the simulated instrument: one or more socket paths separated
// by ':', one instrument each, in that order. Unset or empty: a real instrument over libusb.
inline constexpr const char* kMpusbSimEnv = "TORVO_USB_SIM";
