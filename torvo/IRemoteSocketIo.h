#pragma once
// The byte stream under the remote connection. The program binds a TCP socket; tests bind a
// scripted fake that accepts only part of what is offered.
#include <cstddef>
#include <cstdint>

class IRemoteSocketIo
{
  public:
    // Results of Receive and Send besides a byte count.
    static constexpr int64_t kWouldBlock = -1; // nothing can be moved now; wait for the next notice
    static constexpr int64_t kFailed = -2;     // the stream is broken

    virtual ~IRemoteSocketIo() = default;
    // Up to `max` bytes; 0 when the peer has closed its side.
    virtual int64_t Receive(uint8_t* buffer, size_t max) = 0;
    // How many of the `size` bytes were taken (at least 1 unless kWouldBlock or kFailed).
    virtual int64_t Send(const uint8_t* data, size_t size) = 0;
    // Ends the connection; the owner is told through CWorkSocket::OnClose.
    virtual void Close() = 0;
};
