#pragma once
// The seven entry points of the USB pipe library, as the link binds them at run time (dlopen in
// LoadUsbLibrary, or an in-process instrument in tests). Only these types are known to the link;
// how the library reaches the device is its own business.
#include <cstdint>

using UsbHandle = void*;
// A pipe that is not open. The library returns it when a pipe cannot be opened.
inline UsbHandle const kInvalidUsbHandle = reinterpret_cast<UsbHandle>(static_cast<intptr_t>(-1));

extern "C" {
using MPUSBGetDLLVersionFn = uint32_t (*)(void);
using MPUSBGetDeviceCountFn = uint32_t (*)(const char* vidPid);
using MPUSBOpenFn = UsbHandle (*)(uint32_t instance, const char* vidPid, const char* endpoint, uint32_t direction,
                                  uint32_t reserved);
using MPUSBWriteFn = uint32_t (*)(UsbHandle handle, const void* data, uint32_t length, uint32_t* sent,
                                  uint32_t timeoutMs);
using MPUSBReadFn = uint32_t (*)(UsbHandle handle, void* data, uint32_t length, uint32_t* received,
                                 uint32_t timeoutMs);
using MPUSBReadIntFn = uint32_t (*)(UsbHandle handle, void* data, uint32_t length, uint32_t* received,
                                    uint32_t timeoutMs);
using MPUSBCloseFn = int (*)(UsbHandle handle);
}

struct UsbEntryPoints {
    MPUSBGetDLLVersionFn getDllVersion = nullptr;
    MPUSBGetDeviceCountFn getDeviceCount = nullptr;
    MPUSBOpenFn open = nullptr;
    MPUSBWriteFn write = nullptr;
    MPUSBReadFn read = nullptr;
    MPUSBReadIntFn readInt = nullptr;
    MPUSBCloseFn close = nullptr;

    bool Complete() const
    {
        return getDllVersion && getDeviceCount && open && write && read && readInt && close;
    }
};
