#pragma once
// Simulated instruments behind SOCK_SEQPACKET sockets: one datagram per USB packet.
#include <map>
#include <string>
#include <vector>

#include "platform/mpusb/MpusbBackend.h"

namespace torvo::mpusb
{

class SimSocketBackend final : public MpusbBackend
{
  public:
    explicit SimSocketBackend(std::vector<std::string> socketPaths);
    ~SimSocketBackend() override;

    uint32_t DeviceCount() override;
    bool Acquire(uint32_t instance, uint32_t endpoint) override;
    void Release(uint32_t instance) override;
    bool Write(uint32_t instance, uint32_t endpoint, const uint8_t* data, uint32_t length,
               uint32_t timeoutMs) override;
    int Read(uint32_t instance, uint32_t endpoint, uint8_t* packet, uint32_t timeoutMs) override;

    // "a:b:c" -> {"a", "b", "c"}, empty pieces dropped.
    static std::vector<std::string> SplitPaths(const std::string& list);
    // A connected SOCK_SEQPACKET socket to `path`, or -1.
    static int ConnectTo(const std::string& path);

  private:
    struct Connection {
        int fd = -1;
        int users = 0;
        // A request went out whose reply no read took (none asked, or it timed out): that reply
        // may still arrive and must not answer the next request.
        bool replyMayBeStale = false;
        // The socket's receive time-out as last set (0: not set yet).
        uint32_t receiveTimeoutMs = 0;
    };
    int Connect(uint32_t instance) const;
    static void SetReceiveTimeout(Connection& c, uint32_t timeoutMs);

    std::vector<std::string> m_paths;
    std::map<uint32_t, Connection> m_connections;
};

} // namespace torvo::mpusb
