#pragma once
// The remote-control connection as the main window reports to it.
#include <cstdint>
#include <vector>

class IRemotePeer
{
  public:
    virtual ~IRemotePeer() = default;
    virtual bool IsConnected() const = 0;
    virtual void QueueMessage(uint32_t command, const std::vector<uint8_t>& payload) = 0;
};

// Remote command that carries the mode code of the page now shown.
inline constexpr uint32_t kRemoteReportMode = 0x1000;
