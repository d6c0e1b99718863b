#pragma once
// Tells a program when an instrument is plugged in or pulled out: libusb hotplug for a real one, the
// simulator's socket starting or stopping to accept connections for a simulated one. The notice
// comes on a thread of the watch; the program queues it to its own thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct libusb_context;

namespace torvo::mpusb
{

class DeviceWatch
{
  public:
    using Notify = std::function<void(uint32_t event)>;
    virtual ~DeviceWatch() = default;
};

// Polls every socket path; an instrument is there while its daemon accepts a connection (a
// connection without an exchange is only a presence check for the daemon).
class SimSocketWatch final : public DeviceWatch
{
  public:
    SimSocketWatch(std::vector<std::string> paths, Notify notify, uint32_t periodMs = 250);
    ~SimSocketWatch() override;

    // Instruments that accept a connection now.
    static uint32_t CountPresent(const std::vector<std::string>& paths);

  private:
    void Run();

    std::vector<std::string> m_paths;
    Notify m_notify;
    uint32_t m_periodMs;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

// libusb's hotplug notices for one vendor and product, on a context of the watch's own.
class LibusbWatch final : public DeviceWatch
{
  public:
    LibusbWatch(uint16_t vendor, uint16_t product, Notify notify);
    ~LibusbWatch() override;
    // False when the platform's libusb has no hotplug support or the context cannot be made.
    bool Active() const { return m_thread.joinable(); }

    // From libusb's event thread.
    void Deliver(bool arrived);

  private:
    Notify m_notify;
    libusb_context* m_context = nullptr;
    int m_handle = 0;
    std::atomic<int> m_stop{0};
    std::thread m_thread;
};

} // namespace torvo::mpusb
