// The exported entry points of libmpusbapi.so. Everything else in the library is hidden.
#include "platform/mpusb/mpusbapi.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/mpusb/DeviceWatch.h"
#include "platform/mpusb/LibusbBackend.h"
#include "platform/mpusb/SimSocketBackend.h"

// C linkage keeps the names unmangled, so dlsym finds them exactly as kMpusbEntryPointNames spells
// them.
#define MPUSB_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

using torvo::mpusb::DeviceWatch;
using torvo::mpusb::LibusbBackend;
using torvo::mpusb::LibusbWatch;
using torvo::mpusb::MpusbBackend;
using torvo::mpusb::SimSocketBackend;
using torvo::mpusb::SimSocketWatch;

// One open handle's target: the device instance, the endpoint parsed from the pipe name, and
// direction 0 (write) or 1 (read), which the read and write calls check.
struct Pipe {
    uint32_t instance = 0;
    uint32_t endpoint = 1;
    uint32_t direction = 0;
};

// The mutex guards every field, and each pipe call holds it for its whole run, so backend calls
// never overlap.
struct Library {
    std::mutex mutex;
    std::unique_ptr<MpusbBackend> backend;
    std::string backendKey; // what the backend was made for: the simulator paths, or vid:pid
    std::map<MpusbHandle, Pipe> pipes;
    // Starts at 1, so a handle is always positive and never equals kMpusbInvalidHandle.
    MpusbHandle nextHandle = 1;
};

// Process-wide because the exported functions carry no context: a handle one call returns must
// reach its pipe in the next.
Library& Lib()
{
    static Library library;
    return library;
}

// The watch has a lock of its own: its notices may come while a pipe call holds the library's.
struct Watching {
    std::mutex mutex;
    std::unique_ptr<DeviceWatch> watch;
};

// One watch for the process, for the same reason as the library's state.
Watching& Watch()
{
    static Watching watching;
    return watching;
}

// A null string becomes empty, which then fails the length checks of both parsers.
std::string Lower(const char* s)
{
    std::string out = s != nullptr ? s : "";
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "vid_04d8&pid_fe0b" (any case) -> 0x04D8, 0xFE0B.
bool ParseDeviceString(const char* deviceString, uint16_t* vendor, uint16_t* product)
{
    const std::string s = Lower(deviceString);
    // Seventeen characters: "vid_" at 0, four hex digits at 4, "&pid_" at 8, four hex digits at
    // 13.
    if (s.size() != 17 || s.compare(0, 4, "vid_") != 0 || s.compare(8, 5, "&pid_") != 0)
        return false;
    auto hex = [](const std::string& t, uint16_t* out) {
        // Only plain hex digits pass, so strtoul cannot meet a sign or space and its result always
        // fits 16 bits.
        if (t.size() != 4 || t.find_first_not_of("0123456789abcdef") != std::string::npos)
            return false;
        *out = static_cast<uint16_t>(std::strtoul(t.c_str(), nullptr, 16));
        return true;
    };
    return hex(s.substr(4, 4), vendor) && hex(s.substr(13, 4), product);
}

// "\MCHP_EP1" -> 1.
bool ParsePipeName(const char* pipeName, uint32_t* endpoint)
{
    const std::string s = Lower(pipeName);
    // Eight characters of prefix (the backslash is one) plus one or two digits: "\mchp_ep1" gives
    // 1, "\mchp_ep15" gives 15, while "\mchp_ep0" and "\mchp_ep16" fail the range check.
    if (s.size() < 9 || s.size() > 10 || s.compare(0, 8, "\\mchp_ep") != 0)
        return false;
    const std::string digits = s.substr(8);
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long n = std::strtoul(digits.c_str(), nullptr, 10);
    if (n < 1 || n > 15)
        return false;
    *endpoint = static_cast<uint32_t>(n);
    return true;
}

// The backend for this device string, made anew when the environment changed and no pipe is open.
MpusbBackend* BackendFor(Library& lib, const char* deviceString)
{
    uint16_t vendor = 0;
    uint16_t product = 0;
    if (!ParseDeviceString(deviceString, &vendor, &product))
        return nullptr;
    const char* sim = std::getenv(kMpusbSimEnv);
    // An empty variable counts as unset, as the header promises.
    const bool simulated = sim != nullptr && *sim != '\0';
    if (simulated && (vendor != 0x04D8 || product != 0xFE0B))
        return nullptr; // the simulator is only ever that one instrument
    // For example vid 0x04D8, pid 0xFE0B gives "usb:1240:65035"; a changed simulator path list
    // gives a new key.
    const std::string key = simulated ? std::string("sim:") + sim
                                      : "usb:" + std::to_string(vendor) + ":" + std::to_string(product);
    // The same key keeps the backend, and with it every device it has open.
    if (lib.backend && lib.backendKey == key)
        return lib.backend.get();
    // Open pipes name instances of the current backend, so a different key gets no backend until
    // they are closed.
    if (!lib.pipes.empty())
        return lib.backendKey == key ? lib.backend.get() : nullptr;
    // Assigning the new backend destroys the old one, which here has no pipe left.
    if (simulated)
        lib.backend = std::make_unique<SimSocketBackend>(SimSocketBackend::SplitPaths(sim));
    else
        lib.backend = std::make_unique<LibusbBackend>(vendor, product);
    lib.backendKey = key;
    return lib.backend.get();
}

uint32_t ReadPacket(MpusbHandle handle, void* data, uint32_t length, uint32_t* received, uint32_t timeoutMs)
{
    // Cleared first, so every failure below reports 0 bytes.
    if (received != nullptr)
        *received = 0;
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    const auto it = lib.pipes.find(handle);
    if (it == lib.pipes.end() || it->second.direction != kMpusbDirectionRead || data == nullptr ||
        !lib.backend)
        return 0;
    // The backend may store a full 64-byte packet whatever length the caller gave, so it reads
    // into this buffer. If the device sends 10 bytes and 64 are asked, 10 are copied and received
    // is 10; if it sends 64 and 8 are asked, 8 are copied and received is 64.
    uint8_t packet[kMpusbPacketSize];
    const int n = lib.backend->Read(it->second.instance, it->second.endpoint, packet, timeoutMs);
    if (n < 0)
        return 0;
    // Never more than the caller asked for is stored; the count tells what the device sent.
    std::memcpy(data, packet, std::min<uint32_t>(length, static_cast<uint32_t>(n)));
    if (received != nullptr)
        *received = static_cast<uint32_t>(n);
    return 1;
}

} // namespace

MPUSB_EXPORT uint32_t _MPUSBGetDLLVersion()
{
    // In the 0xMMmmpppp form: version 1.0.0.
    return 0x01000000;
}

MPUSB_EXPORT uint32_t _MPUSBGetDeviceCount(const char* deviceString)
{
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    MpusbBackend* backend = BackendFor(lib, deviceString);
    // An unparseable string, or in simulation any other vendor or product, counts no devices.
    return backend != nullptr ? backend->DeviceCount() : 0;
}

MPUSB_EXPORT MpusbHandle _MPUSBOpen(uint32_t instance, const char* deviceString, const char* pipeName,
                                    uint32_t direction, uint32_t /*reserved*/)
{
    uint32_t endpoint = 0;
    // The arguments are checked before the lock is taken.
    if (direction > 1 || !ParsePipeName(pipeName, &endpoint))
        return kMpusbInvalidHandle;
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    MpusbBackend* backend = BackendFor(lib, deviceString);
    // A failed Acquire leaves no pipe entry behind, so nothing needs undoing.
    if (backend == nullptr || !backend->Acquire(instance, endpoint))
        return kMpusbInvalidHandle;
    // Wraps before nextHandle++ could overflow a 32-bit signed handle.
    if (lib.nextHandle == INT32_MAX)
        lib.nextHandle = 1;
    const MpusbHandle handle = lib.nextHandle++;
    lib.pipes[handle] = {instance, endpoint, direction};
    return handle;
}

MPUSB_EXPORT uint32_t _MPUSBWrite(MpusbHandle handle, const void* data, uint32_t length, uint32_t* sent,
                                  uint32_t timeoutMs)
{
    if (sent != nullptr)
        *sent = 0;
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    const auto it = lib.pipes.find(handle);
    if (it == lib.pipes.end() || it->second.direction != kMpusbDirectionWrite || data == nullptr ||
        length == 0 || length > kMpusbPacketSize || !lib.backend)
        return 0;
    if (!lib.backend->Write(it->second.instance, it->second.endpoint, static_cast<const uint8_t*>(data),
                            length, timeoutMs))
        return 0;
    // The backend sends the whole packet or fails, so success means length bytes went out.
    if (sent != nullptr)
        *sent = length;
    return 1;
}

MPUSB_EXPORT uint32_t _MPUSBRead(MpusbHandle handle, void* data, uint32_t length, uint32_t* received,
                                 uint32_t timeoutMs)
{
    return ReadPacket(handle, data, length, received, timeoutMs);
}

// Both reads take the same path; the backend is not told which one was called.
MPUSB_EXPORT uint32_t _MPUSBReadInt(MpusbHandle handle, void* data, uint32_t length, uint32_t* received,
                                    uint32_t timeoutMs)
{
    return ReadPacket(handle, data, length, received, timeoutMs);
}

MPUSB_EXPORT uint32_t _MPUSBClose(MpusbHandle handle)
{
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    const auto it = lib.pipes.find(handle);
    if (it == lib.pipes.end())
        return 0;
    if (lib.backend)
        lib.backend->Release(it->second.instance);
    // The backend itself stays; only a later BackendFor with another key replaces it.
    lib.pipes.erase(it);
    return 1;
}

MPUSB_EXPORT uint32_t _MPUSBWatchDevices(const char* deviceString, MpusbDeviceNotifyFn notify, void* context)
{
    Watching& w = Watch();
    // The watch's own lock, never the library's, so a notice can come while a pipe call is
    // running.
    std::lock_guard lock(w.mutex);
    w.watch.reset(); // joins the old watch's thread: no notice of it comes after this
    uint16_t vendor = 0;
    uint16_t product = 0;
    // The old watch is already gone, so a failing call, a null notify included, leaves no watch
    // running.
    if (notify == nullptr || !ParseDeviceString(deviceString, &vendor, &product))
        return 0;
    // Binds the C callback to its context, so a watch only needs to pass the event.
    auto tell = [notify, context](uint32_t event) { notify(context, event); };
    const char* sim = std::getenv(kMpusbSimEnv);
    if (sim != nullptr && *sim != '\0') {
        if (vendor != 0x04D8 || product != 0xFE0B)
            return 0;
        w.watch = std::make_unique<SimSocketWatch>(SimSocketBackend::SplitPaths(sim), tell);
        return 1;
    }
    auto usb = std::make_unique<LibusbWatch>(vendor, product, tell);
    // A libusb watch that could not start is dropped, and 0 reports that no watch runs.
    if (!usb->Active())
        return 0;
    w.watch = std::move(usb);
    return 1;
}
