/*
 * Opens USB devices with a given vendor and product, chosen by their index among the matches, and
 * moves bulk data on their endpoints. The libusb context is made on first use. m_devices maps an
 * instance number to an open, claimed handle with a user count, so several callers can pair
 * Acquire with Release. The last Release, or destruction, releases interface 0 and closes the
 * handle. Write and Read need a successful Acquire of that instance first.
 */
#include "platform/mpusb/LibusbBackend.h"

#include <libusb.h>

namespace torvo::mpusb
{

LibusbBackend::LibusbBackend(uint16_t vendor, uint16_t product) : m_vendor(vendor), m_product(product) {}

// Handles still held are released and closed whatever their user counts, before the context they
// belong to is exited.
LibusbBackend::~LibusbBackend()
{
    for (auto& [instance, d] : m_devices) {
        if (d.handle != nullptr) {
            libusb_release_interface(d.handle, 0);
            libusb_close(d.handle);
        }
    }
    if (m_context != nullptr)
        libusb_exit(m_context);
}

bool LibusbBackend::EnsureContext()
{
    // Once made, the context is kept until destruction.
    return m_context != nullptr || libusb_init(&m_context) == 0;
}

uint32_t LibusbBackend::DeviceCount()
{
    if (!EnsureContext())
        return 0;
    libusb_device** list = nullptr;
    // A negative n, a libusb error code, skips the loop and yields 0.
    const ssize_t n = libusb_get_device_list(m_context, &list);
    uint32_t count = 0;
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list[i], &desc) == 0 && desc.idVendor == m_vendor &&
            desc.idProduct == m_product)
            ++count;
    }
    if (list != nullptr)
        libusb_free_device_list(list, 1);
    return count;
}

bool LibusbBackend::Acquire(uint32_t instance, uint32_t endpoint)
{
    // Only endpoint numbers 1 to 15 pass; endpoint 0 is USB's control endpoint.
    if (endpoint < 1 || endpoint > 15 || !EnsureContext())
        return false;
    // operator[] creates an empty entry for a new instance. It is erased below when no device
    // opens, so a failed Acquire leaves no entry behind.
    Device& d = m_devices[instance];
    if (d.handle == nullptr) {
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(m_context, &list);
        uint32_t seen = 0;
        for (ssize_t i = 0; i < n && d.handle == nullptr; ++i) {
            libusb_device_descriptor desc{};
            if (libusb_get_device_descriptor(list[i], &desc) != 0 || desc.idVendor != m_vendor ||
                desc.idProduct != m_product)
                continue;
            // Instances count matching devices only, in list order. With matches at list positions
            // 0 and 3, instance 1 opens position 3.
            if (seen++ != instance)
                continue;
            libusb_device_handle* h = nullptr;
            if (libusb_open(list[i], &h) == 0) {
                // libusb detaches a kernel driver on claim and reattaches it on release, so the
                // claim can succeed while a driver holds the interface.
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
            m_devices.erase(instance);
            return false;
        }
    }
    // An instance that is already open only gains a user. The endpoint is not recorded, so one
    // handle serves every endpoint.
    ++d.users;
    return true;
}

void LibusbBackend::Release(uint32_t instance)
{
    const auto it = m_devices.find(instance);
    if (it == m_devices.end())
        return;
    // Releasing an instance that was never acquired does nothing; the handle closes only when the
    // count reaches zero.
    if (--it->second.users <= 0) {
        libusb_release_interface(it->second.handle, 0);
        libusb_close(it->second.handle);
        m_devices.erase(it);
    }
}

bool LibusbBackend::Write(uint32_t instance, uint32_t endpoint, const uint8_t* data, uint32_t length,
                          uint32_t timeoutMs)
{
    const auto it = m_devices.find(instance);
    if (it == m_devices.end())
        return false;
    int done = 0;
    const int rc =
        libusb_bulk_transfer(it->second.handle, static_cast<unsigned char>(endpoint & 0x0F),
                             const_cast<uint8_t*>(data), static_cast<int>(length), &done, timeoutMs);
    return rc == 0 && done == static_cast<int>(length);
}

int LibusbBackend::Read(uint32_t instance, uint32_t endpoint, uint8_t* packet, uint32_t timeoutMs)
{
    const auto it = m_devices.find(instance);
    if (it == m_devices.end())
        return -1;
    int done = 0;
    // Ask for a whole packet, so that a reply of any length ends the transfer.
    const int rc =
        libusb_bulk_transfer(it->second.handle, static_cast<unsigned char>(0x80 | (endpoint & 0x0F)), packet,
                             64, &done, timeoutMs);
    // Returns from 0 to 64 bytes received, or -1 on any libusb error, a timeout included.
    return rc == 0 ? done : -1;
}

} // namespace torvo::mpusb
