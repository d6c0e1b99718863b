/*
 * Two device watchers call a Notify callback with kMpusbDeviceArrival or kMpusbDeviceRemoval from
 * a thread each one owns. SimSocketWatch polls the simulator's socket paths on a
 * condition-variable timeout and reports only changes in how many accept a connection. LibusbWatch
 * pumps events on its own libusb context, and the hotplug callback forwards them to Deliver. Each
 * destructor stops and joins its thread before returning.
 */
#include "platform/mpusb/DeviceWatch.h"

#include "platform/mpusb/SimSocketBackend.h"
#include "platform/mpusb/mpusbapi.h"

#include <libusb.h>
#include <unistd.h>

#include <chrono>

namespace torvo::mpusb
{

SimSocketWatch::SimSocketWatch(std::vector<std::string> paths, Notify notify, uint32_t periodMs)
    : m_paths(std::move(paths)), m_notify(std::move(notify)), m_periodMs(periodMs)
{
    // The thread starts last, after every member that Run reads has been set.
    m_thread = std::thread([this] { Run(); });
}

SimSocketWatch::~SimSocketWatch()
{
    {
        std::lock_guard lock(m_mutex);
        // Setting the flag under the mutex keeps Run from checking the predicate and then missing
        // this notify.
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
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
    uint32_t present = CountPresent(m_paths);
    std::unique_lock lock(m_mutex);
    // wait_for returns true only once m_stop holds, which ends the loop; each timeout runs one
    // poll. The mutex is not held across the poll, so the destructor can set m_stop meanwhile.
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(m_periodMs), [this] { return m_stop; })) {
        lock.unlock();
        const uint32_t now = CountPresent(m_paths);
        // One notice per poll, whatever the size of the change: a count going from 0 to 2 sends a
        // single arrival.
        if (now > present)
            m_notify(kMpusbDeviceArrival);
        else if (now < present)
            m_notify(kMpusbDeviceRemoval);
        present = now;
        lock.lock();
    }
}

namespace
{

// Runs on the watch's event thread, inside libusb_handle_events_timeout_completed; the user data
// is the LibusbWatch that registered it.
int OnHotplug(libusb_context* /*ctx*/, libusb_device* /*device*/, libusb_hotplug_event event, void* self)
{
    static_cast<LibusbWatch*>(self)->Deliver(event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
    return 0; // stay registered
}

} // namespace

LibusbWatch::LibusbWatch(uint16_t vendor, uint16_t product, Notify notify) : m_notify(std::move(notify))
{
    if (libusb_init(&m_context) != 0) {
        m_context = nullptr;
        return;
    }
    // Without hotplug support, or when registration fails, the context is freed and no thread
    // starts, so Active() is false and the destructor returns at once.
    if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) ||
        libusb_hotplug_register_callback(
            m_context,
            static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                              LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            static_cast<libusb_hotplug_flag>(0), vendor, product, LIBUSB_HOTPLUG_MATCH_ANY, &OnHotplug, this,
            &m_handle) != LIBUSB_SUCCESS) {
        libusb_exit(m_context);
        m_context = nullptr;
        return;
    }
    m_thread = std::thread([this] {
        while (!m_stop) {
            // The quarter-second timeout bounds how long the loop can take to see m_stop.
            timeval tv{0, 250000};
            libusb_handle_events_timeout_completed(m_context, &tv, nullptr);
        }
    });
}

LibusbWatch::~LibusbWatch()
{
    if (!m_context)
        return;
    // Set first, so that an event still in flight is dropped by Deliver and the loop leaves at its
    // next check.
    m_stop = 1;
    // Deregistering wakes the event loop, which then sees the stop flag.
    libusb_hotplug_deregister_callback(m_context, m_handle);
    if (m_thread.joinable())
        m_thread.join();
    libusb_exit(m_context);
}

void LibusbWatch::Deliver(bool arrived)
{
    if (!m_stop)
        m_notify(arrived ? kMpusbDeviceArrival : kMpusbDeviceRemoval);
}

} // namespace torvo::mpusb
