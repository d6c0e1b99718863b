/*
 * Serves the USB library's entry points from one process-wide registry of simulated instruments,
 * each known by its registration index. The first pipe opened on an instance tells the instrument
 * the host connected; closing its last drops undelivered replies and tells it the host left. Write
 * hands the packet to the instrument's Exchange and queues the reply with the time it becomes
 * readable, one request after another. Read takes the front reply when it is due within the
 * time-out, moving the instrument's clock by the wait. The mutex is released while the instrument
 * exchanges.
 */
#include "sim/InProcessUsb.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace torvo::sim
{

namespace
{

// What a handle stands for: the instance index and the direction it was opened with, checked by
// Write and Read.
struct Pipe {
    uint32_t instance = 0;
    uint32_t direction = 0;
};

// A reply on its way to the host: it can be read from `readyAt` on (virtual clock).
struct Reply {
    std::vector<uint8_t> bytes;
    uint64_t readyAt = 0;
};

// Each instrument answers one request after the other, as the daemon does: a late reply comes
// before the replies to the requests sent after it, and one its reader gave up on is still read
// by the next read, unless it had arrived before the next request was sent (the library drops
// those).
struct Registry {
    std::mutex mutex;
    // The four vectors are indexed by instance and are grown and cleared together, by Register and
    // Reset.
    std::vector<std::shared_ptr<SimInstrument>> instruments;
    std::vector<int> openPipes;             // per instance
    std::vector<std::deque<Reply>> replies; // on their way to each instance's read pipe
    // With the clock at 100, busyUntil 150 and a reply delay of 20, the reply is readable at 170
    // and busyUntil becomes 170.
    std::vector<uint64_t> busyUntil;        // when each instrument takes the next request
    std::map<MpusbHandle, Pipe> pipes;
    // Only increases, Reset included, so a handle from before a reset is never handed out again.
    MpusbHandle nextHandle = 1;
};

// Process-wide like the library it stands in for: its entry points carry no context, and every
// handle of the process reaches the same simulated instruments.
Registry& Reg()
{
    static Registry registry;
    return registry;
}

std::string Lower(const char* s)
{
    std::string out = s != nullptr ? s : "";
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsOurDevice(const char* deviceString)
{
    return Lower(deviceString) == "vid_04d8&pid_fe0b";
}

} // namespace

uint32_t InProcessGetDLLVersion()
{
    return 0x01000000;
}

uint32_t InProcessGetDeviceCount(const char* deviceString)
{
    // Any other device string finds no instruments.
    if (!IsOurDevice(deviceString))
        return 0;
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    // Counts present instruments only, so an instance number can be higher than the count when an
    // earlier one is absent.
    return static_cast<uint32_t>(std::count_if(r.instruments.begin(), r.instruments.end(),
                                               [](const auto& i) { return i && i->IsPresent(); }));
}

MpusbHandle InProcessOpen(uint32_t instance, const char* deviceString, const char* pipeName,
                          uint32_t direction, uint32_t /*reserved*/)
{
    // Only the one pipe name and a direction of 0 or 1 are accepted.
    if (!IsOurDevice(deviceString) || Lower(pipeName) != "\\mchp_ep1" || direction > 1)
        return kMpusbInvalidHandle;
    Registry& r = Reg();
    std::shared_ptr<SimInstrument> instrument;
    bool first = false;
    MpusbHandle handle = kMpusbInvalidHandle;
    {
        std::lock_guard lock(r.mutex);
        if (instance >= r.instruments.size() || !r.instruments[instance] ||
            !r.instruments[instance]->IsPresent())
            return kMpusbInvalidHandle;
        instrument = r.instruments[instance];
        handle = r.nextHandle++;
        r.pipes[handle] = {instance, direction};
        // True when no pipe of the instance was open before; read and write pipes share the count,
        // so opening both connects once.
        first = r.openPipes[instance]++ == 0;
    }
    if (first)
        instrument->HostConnected();
    return handle;
}

uint32_t InProcessWrite(MpusbHandle handle, const void* data, uint32_t length, uint32_t* sent,
                        uint32_t /*timeoutMs*/)
{
    if (sent != nullptr)
        *sent = 0;
    Registry& r = Reg();
    std::shared_ptr<SimInstrument> instrument;
    uint32_t instance = 0;
    {
        std::lock_guard lock(r.mutex);
        const auto it = r.pipes.find(handle);
        if (it == r.pipes.end() || it->second.direction != kMpusbDirectionWrite || data == nullptr ||
            length == 0 || length > kMpusbPacketSize)
            return 0;
        instance = it->second.instance;
        instrument = r.instruments[instance];
        // Replies that came before this request and that nobody read are dropped.
        const uint64_t now = instrument->Clock().NowMs();
        auto& queue = r.replies[instance];
        // A reply ready at 120 when this write comes at 130 is dropped; one ready at 140 stays and
        // is read before this request's reply.
        while (!queue.empty() && queue.front().readyAt <= now)
            queue.pop_front();
    }
    if (!instrument->IsPresent())
        return 0; // the device is gone: the write fails at once
    const SimReply reply = instrument->Exchange(static_cast<const uint8_t*>(data), length);
    {
        std::lock_guard lock(r.mutex);
        // The request starts when the instrument is free, so readyAt never decreases along a queue
        // and its front is always the earliest.
        const uint64_t start = std::max(instrument->Clock().NowMs(), r.busyUntil[instance]);
        // A request that gets no reply still keeps the instrument busy for its delay.
        r.busyUntil[instance] = start + reply.delayMs;
        if (reply.sent)
            r.replies[instance].push_back({reply.bytes, start + reply.delayMs});
    }
    if (sent != nullptr)
        *sent = length;
    return 1;
}

uint32_t InProcessRead(MpusbHandle handle, void* data, uint32_t length, uint32_t* received,
                       uint32_t timeoutMs)
{
    if (received != nullptr)
        *received = 0;
    Registry& r = Reg();
    std::shared_ptr<SimInstrument> instrument;
    std::vector<uint8_t> bytes;
    uint64_t wait = 0;
    bool got = false;
    {
        std::lock_guard lock(r.mutex);
        const auto it = r.pipes.find(handle);
        if (it == r.pipes.end() || it->second.direction != kMpusbDirectionRead || data == nullptr)
            return 0;
        const uint32_t instance = it->second.instance;
        instrument = r.instruments[instance];
        const uint64_t now = instrument->Clock().NowMs();
        auto& queue = r.replies[instance];
        // Clock 100, time-out 50: a front reply ready at 160 stays queued and the read waits 50
        // and fails; one ready at 130 is taken after waiting 30.
        if (queue.empty() || queue.front().readyAt > now + timeoutMs) {
            wait = timeoutMs;
        } else {
            wait = queue.front().readyAt > now ? queue.front().readyAt - now : 0;
            bytes = std::move(queue.front().bytes);
            queue.pop_front();
            got = true;
        }
    }
    if (!got) {
        instrument->Clock().Elapse(wait); // virtual: the time-out costs no wall time
        return 0;
    }
    instrument->Clock().Elapse(wait);
    // Copies no more than the caller's buffer holds.
    std::memcpy(data, bytes.data(), std::min<size_t>(length, bytes.size()));
    if (received != nullptr)
        *received = static_cast<uint32_t>(bytes.size());
    return 1;
}

uint32_t InProcessReadInt(MpusbHandle handle, void* data, uint32_t length, uint32_t* received,
                          uint32_t timeoutMs)
{
    return InProcessRead(handle, data, length, received, timeoutMs);
}

uint32_t InProcessClose(MpusbHandle handle)
{
    Registry& r = Reg();
    std::shared_ptr<SimInstrument> instrument;
    {
        std::lock_guard lock(r.mutex);
        const auto it = r.pipes.find(handle);
        if (it == r.pipes.end())
            return 0;
        const uint32_t instance = it->second.instance;
        r.pipes.erase(it);
        // Only the last pipe of the instance disconnects it; its queued replies go so that a later
        // connection does not read them.
        if (--r.openPipes[instance] == 0) {
            instrument = r.instruments[instance];
            r.replies[instance].clear();
        }
    }
    if (instrument)
        instrument->HostDisconnected();
    return 1;
}

void* InProcessUsbSymbol(const char* name)
{
    // Names are matched exactly, case included, by a linear scan.
    static const struct {
        const char* name;
        void* fn;
    } table[] = {
        {"_MPUSBGetDLLVersion", reinterpret_cast<void*>(&InProcessGetDLLVersion)},
        {"_MPUSBGetDeviceCount", reinterpret_cast<void*>(&InProcessGetDeviceCount)},
        {"_MPUSBOpen", reinterpret_cast<void*>(&InProcessOpen)},
        {"_MPUSBWrite", reinterpret_cast<void*>(&InProcessWrite)},
        {"_MPUSBRead", reinterpret_cast<void*>(&InProcessRead)},
        {"_MPUSBReadInt", reinterpret_cast<void*>(&InProcessReadInt)},
        {"_MPUSBClose", reinterpret_cast<void*>(&InProcessClose)},
    };
    if (name == nullptr)
        return nullptr;
    for (const auto& row : table)
        if (std::strcmp(row.name, name) == 0)
            return row.fn;
    return nullptr;
}

uint32_t InProcessUsbRegister(std::shared_ptr<SimInstrument> instrument)
{
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    // The new instrument's index is its instance number; it starts with no open pipes, no replies
    // and no busy time.
    r.instruments.push_back(std::move(instrument));
    r.openPipes.push_back(0);
    r.replies.emplace_back();
    r.busyUntil.push_back(0);
    return static_cast<uint32_t>(r.instruments.size() - 1);
}

void InProcessUsbReset()
{
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    // Handles are forgotten along with the instruments, so any kept from before make Write, Read
    // and Close fail.
    r.instruments.clear();
    r.openPipes.clear();
    r.replies.clear();
    r.busyUntil.clear();
    r.pipes.clear();
}

std::shared_ptr<SimInstrument> InProcessUsbInstrument(uint32_t instance)
{
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    return instance < r.instruments.size() ? r.instruments[instance] : nullptr;
}

uint32_t InProcessUsbOpenHandles()
{
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    return static_cast<uint32_t>(r.pipes.size());
}

} // namespace torvo::sim
