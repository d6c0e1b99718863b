#include "platform/mpusb/LibusbBackend.h"

#include <libusb.h>

namespace torvo::mpusb
{

LibusbBackend::LibusbBackend(uint16_t vendor, uint16_t product) : vendor_(vendor), product_(product) {}

LibusbBackend::~LibusbBackend()
{
    for (auto& [instance, d] : devices_) {
        if (d.handle != nullptr) {
            libusb_release_interface(d.handle, 0);
            libusb_close(d.handle);
        }
    }
    if (context_ != nullptr)
        libusb_exit(context_);
}

bool LibusbBackend::EnsureContext()
{
    return context_ != nullptr || libusb_init(&context_) == 0;
}

uint32_t LibusbBackend::DeviceCount()
{
    if (!EnsureContext())
        return 0;
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(context_, &list);
    uint32_t count = 0;
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list[i], &desc) == 0 && desc.idVendor == vendor_ &&
            desc.idProduct == product_)
            ++count;
    }
    if (list != nullptr)
        libusb_free_device_list(list, 1);
    return count;
}

bool LibusbBackend::Acquire(uint32_t instance, uint32_t endpoint)
{
    if (endpoint < 1 || endpoint > 15 || !EnsureContext())
        return false;
    Device& d = devices_[instance];
    if (d.handle == nullptr) {
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(context_, &list);
        uint32_t seen = 0;
        for (ssize_t i = 0; i < n && d.handle == nullptr; ++i) {
            libusb_device_descriptor desc{};
            if (libusb_get_device_descriptor(list[i], &desc) != 0 || desc.idVendor != vendor_ ||
                desc.idProduct != product_)
                continue;
            if (seen++ != instance)
                continue;
            libusb_device_handle* h = nullptr;
            if (libusb_open(list[i], &h) == 0) {
                libusb_set_auto_detach_kernel_driver(h, 1);
                if (libusb_claim_interface(h, 0) == 0)
                    d.handle = h;
                else
                    libusb_close(h);
            }
        }
        if (list != nullptr)
            libusb_free_device_list(list, 1);
        if (d.handle == nullptr) {
            devices_.erase(instance);
            return false;
        }
    }
    ++d.users;
    return true;
}

void LibusbBackend::Release(uint32_t instance)
{
    const auto it = devices_.find(instance);
    if (it == devices_.end())
        return;
    if (--it->second.users <= 0) {
        libusb_release_interface(it->second.handle, 0);
        libusb_close(it->second.handle);
        devices_.erase(it);
    }
}

bool LibusbBackend::Write(uint32_t instance, uint32_t endpoint, const uint8_t* data, uint32_t length,
                          uint32_t timeoutMs)
{
    const auto it = devices_.find(instance);
    if (it == devices_.end())
        return false;
    int done = 0;
    const int rc =
        libusb_bulk_transfer(it->second.handle, static_cast<unsigned char>(endpoint & 0x0F),
                             const_cast<uint8_t*>(data), static_cast<int>(length), &done, timeoutMs);
    return rc == 0 && done == static_cast<int>(length);
}

int LibusbBackend::Read(uint32_t instance, uint32_t endpoint, uint8_t* packet, uint32_t timeoutMs)
{
    const auto it = devices_.find(instance);
    if (it == devices_.end())
        return -1;
    int done = 0;
    // Ask for a whole packet, so that a reply of any length ends the transfer.
    const int rc =
        libusb_bulk_transfer(it->second.handle, static_cast<unsigned char>(0x80 | (endpoint & 0x0F)), packet,
                             64, &done, timeoutMs);
    return rc == 0 ? done : -1;
}

} // namespace torvo::mpusb
