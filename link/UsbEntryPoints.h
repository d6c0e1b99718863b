#pragma once
// The seven entry points of the USB pipe library as the link binds them: dlopen in LoadUsbLibrary,
// or an in-process instrument in tests.
#include "platform/mpusb/mpusbapi.h"

using UsbHandle = MpusbHandle;
inline constexpr UsbHandle kInvalidUsbHandle = kMpusbInvalidHandle;

struct UsbEntryPoints {
    MpusbGetDllVersionFn getDllVersion = nullptr;
    MpusbGetDeviceCountFn getDeviceCount = nullptr;
    MpusbOpenFn open = nullptr;
    MpusbWriteFn write = nullptr;
    MpusbReadFn read = nullptr;
    MpusbReadIntFn readInt = nullptr;
    MpusbCloseFn close = nullptr;

    bool Complete() const
    {
        return getDllVersion && getDeviceCount && open && write && read && readInt && close;
    }
};
