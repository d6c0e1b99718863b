#pragma once
// A real instrument over libusb-1.0: bulk endpoint n out and n in (n from the pipe name), packets
// of at most 64 bytes, interface 0.
#include <cstdint>
#include <map>

#include "platform/mpusb/MpusbBackend.h"

struct libusb_context;
struct libusb_device_handle;

namespace torvo::mpusb
{

class LibusbBackend final : public MpusbBackend
{
  public:
    LibusbBackend(uint16_t vendor, uint16_t product);
    ~LibusbBackend() override;

    uint32_t DeviceCount() override;
    bool Acquire(uint32_t instance, uint32_t endpoint) override;
    void Release(uint32_t instance) override;
    bool Write(uint32_t instance, uint32_t endpoint, const uint8_t* data, uint32_t length,
               uint32_t timeoutMs) override;
    int Read(uint32_t instance, uint32_t endpoint, uint8_t* packet, uint32_t timeoutMs) override;

  private:
    struct Device {
        libusb_device_handle* handle = nullptr;
        int users = 0;
    };
    bool EnsureContext();

    uint16_t m_vendor;
    uint16_t m_product;
    libusb_context* m_context = nullptr;
    std::map<uint32_t, Device> m_devices;
};

} // namespace torvo::mpusb
