#pragma once
// What the library's entry points need from a way of reaching instruments: the simulated
// instrument over sockets, or a real one over libusb.
#include <cstdint>

namespace torvo::mpusb
{

class MpusbBackend
{
  public:
    virtual ~MpusbBackend() = default;
    // Devices present now; instance numbers run from 0 to (at least) count - 1.
    virtual uint32_t DeviceCount() = 0;
    // Opens the device of `instance` for one more pipe (the two pipes share it). `endpoint` 1..15.
    virtual bool Acquire(uint32_t instance, uint32_t endpoint) = 0;
    virtual void Release(uint32_t instance) = 0;
    virtual bool Write(uint32_t instance, uint32_t endpoint, const uint8_t* data, uint32_t length,
                       uint32_t timeoutMs) = 0;
    // One packet of at most 64 bytes into `packet`; its length, or -1 on time-out or failure.
    virtual int Read(uint32_t instance, uint32_t endpoint, uint8_t* packet, uint32_t timeoutMs) = 0;
};

} // namespace torvo::mpusb
