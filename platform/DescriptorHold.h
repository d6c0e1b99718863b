#pragma once
// A second handle on an open socket. While it is held the connection stays open on the wire
// whatever becomes of the first handle; the other end sees it end only when the last handle goes.
// The remote-control server asks it what the peer has not acknowledged yet.
#include <cstdint>

namespace torvo
{

class DescriptorHold
{
  public:
    DescriptorHold() = default;
    // Holds a duplicate of `descriptor`; holds nothing when it cannot be duplicated.
    explicit DescriptorHold(intptr_t descriptor);
    ~DescriptorHold() { Release(); }
    DescriptorHold(DescriptorHold&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    DescriptorHold& operator=(DescriptorHold&& other) noexcept;
    DescriptorHold(const DescriptorHold&) = delete;
    DescriptorHold& operator=(const DescriptorHold&) = delete;

    bool Held() const { return m_fd >= 0; }
    // Bytes handed to the connection that the other end has not acknowledged yet (what waits in
    // the system for a peer that does not read); -1 when the system cannot say.
    int64_t Unacknowledged() const;
    // Lets the handle go now.
    void Release();

  private:
    int m_fd = -1;
};

} // namespace torvo
