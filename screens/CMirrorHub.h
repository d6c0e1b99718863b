#pragma once
// The A-scan mirror's subscription: at most one peer receives the packets. A peer is one
// connection of the transport (a window of the peer program); it subscribes with wParam 1 and
// unsubscribes with 0. The transport carries the framed messages and says which peers are still
// there; it never blocks, and it drops a peer whose data does not drain.
#include <cstddef>
#include <cstdint>

namespace torvo
{

class IMirrorTransport
{
  public:
    virtual ~IMirrorTransport() = default;
    // The peer's connection is still open (the peer window still exists).
    virtual bool IsPeer(int peer) const = 0;
    // Queues one message (kind, length, bytes) without waiting. False when the peer is gone or
    // was dropped because its earlier data did not drain in time.
    virtual bool Send(int peer, uint32_t kind, const uint8_t* data, size_t length) = 0;
};

class CMirrorHub
{
  public:
    explicit CMirrorHub(IMirrorTransport& transport) : m_transport(transport) {}

    // A request word from `peer`: 1 subscribe, 0 unsubscribe, anything else nothing.
    void OnRequest(int peer, uint32_t wParam);
    // Request words as they arrive on a connection, 32-bit little-endian each. Returns the bytes
    // taken (whole words); the rest waits for more. Stops when the peer is dropped while answering.
    size_t OnRequestBytes(int peer, const uint8_t* bytes, size_t size);
    // The peer's connection closed.
    void OnPeerGone(int peer);

    // The subscriber, 0 when none. Forgets one whose connection has gone.
    int Subscriber();
    // One A-scan packet to the subscriber; a subscriber whose send fails is forgotten.
    void SendPacket(const uint8_t* data, size_t length);
    // The current screen is going away; the subscriber stays subscribed.
    void SendTeardown();

  private:
    IMirrorTransport& m_transport;
    int m_subscriber = 0;
};

} // namespace torvo
