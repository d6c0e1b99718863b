#include "platform/mpusb/DeviceWatch.h"

#include "platform/mpusb/SimSocketBackend.h"
#include "platform/mpusb/mpusbapi.h"

#include <libusb.h>
#include <unistd.h>

#include <chrono>

namespace torvo::mpusb
{

SimSocketWatch::SimSocketWatch(std::vector<std::string> paths, Notify notify, uint32_t periodMs)
    : paths_(std::move(paths)), notify_(std::move(notify)), periodMs_(periodMs)
{
    thread_ = std::thread([this] { Run(); });
}

SimSocketWatch::~SimSocketWatch()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

uint32_t SimSocketWatch::CountPresent(const std::vector<std::string>& paths)
{
    uint32_t count = 0;
    for (const std::string& path : paths) {
        const int fd = SimSocketBackend::ConnectTo(path);
        if (fd >= 0) {
            ++count;
            ::close(fd);
        }
    }
    return count;
}

void SimSocketWatch::Run()
{
    // Only changes are told: what is there when the watch starts the program found by itself.
    uint32_t present = CountPresent(paths_);
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(periodMs_), [this] { return stop_; })) {
        lock.unlock();
        const uint32_t now = CountPresent(paths_);
        if (now > present)
            notify_(kMpusbDeviceArrival);
        else if (now < present)
            notify_(kMpusbDeviceRemoval);
        present = now;
        lock.lock();
    }
}

namespace
{

int OnHotplug(libusb_context* /*ctx*/, libusb_device* /*device*/, libusb_hotplug_event event, void* self)
{
    static_cast<LibusbWatch*>(self)->Deliver(event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
    return 0; // stay registered
}

} // namespace

LibusbWatch::LibusbWatch(uint16_t vendor, uint16_t product, Notify notify) : notify_(std::move(notify))
{
    if (libusb_init(&context_) != 0) {
        context_ = nullptr;
        return;
    }
    if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) ||
        libusb_hotplug_register_callback(
            context_,
            static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                              LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            static_cast<libusb_hotplug_flag>(0), vendor, product, LIBUSB_HOTPLUG_MATCH_ANY, &OnHotplug, this,
            &handle_) != LIBUSB_SUCCESS) {
        libusb_exit(context_);
        context_ = nullptr;
        return;
    }
    thread_ = std::thread([this] {
        while (!stop_) {
            timeval tv{0, 250000};
            libusb_handle_events_timeout_completed(context_, &tv, nullptr);
        }
    });
}

LibusbWatch::~LibusbWatch()
{
    if (!context_)
        return;
    stop_ = 1;
    // Deregistering wakes the event loop, which then sees the stop flag.
    libusb_hotplug_deregister_callback(context_, handle_);
    if (thread_.joinable())
        thread_.join();
    libusb_exit(context_);
}

void LibusbWatch::Deliver(bool arrived)
{
    if (!stop_)
        notify_(arrived ? kMpusbDeviceArrival : kMpusbDeviceRemoval);
}

} // namespace torvo::mpusb
