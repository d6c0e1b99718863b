/*
 * Holds at most one subscriber peer. OnRequest and OnRequestBytes handle subscribe and unsubscribe
 * words, and every send first checks through Subscriber that the connection still exists. A peer
 * that is gone, or whose send fails, is forgotten.
 */
#include "screens/CMirrorHub.h"

#include "platform/LittleEndian.h"
#include "screens/MirrorPacket.h"

namespace torvo
{

void CMirrorHub::OnRequest(int peer, uint32_t wParam)
{
    if (wParam == 1) {
        // A live subscriber (the requester itself included) keeps its place.
        if (Subscriber() != 0) {
            // A second subscribe from the current subscriber is refused as well.
            m_transport.Send(peer, kMirrorRefused, nullptr, 0);
            return;
        }
        m_subscriber = peer;
        m_transport.Send(peer, kMirrorAccepted, nullptr, 0);
    } else if (wParam == 0) {
        // An unsubscribe from any other peer is ignored.
        if (peer == m_subscriber)
            m_subscriber = 0;
    }
}

size_t CMirrorHub::OnRequestBytes(int peer, const uint8_t* bytes, size_t size)
{
    size_t at = 0;
    // Only whole 4-byte words are handled; for example, 10 bytes handle two words and return 8,
    // leaving 2 to wait.
    for (; at + 4 <= size; at += 4) {
        OnRequest(peer, le::ReadU32(bytes + at));
        // When the peer is dropped while being answered, the loop stops and the word just handled
        // still counts as taken.
        if (!m_transport.IsPeer(peer))
            return at + 4;
    }
    return at;
}

void CMirrorHub::OnPeerGone(int peer)
{
    if (peer == m_subscriber)
        m_subscriber = 0;
}

int CMirrorHub::Subscriber()
{
    if (m_subscriber != 0 && !m_transport.IsPeer(m_subscriber))
        m_subscriber = 0;
    return m_subscriber;
}

void CMirrorHub::SendPacket(const uint8_t* data, size_t length)
{
    if (Subscriber() == 0)
        return;
    // A failed send forgets the subscriber, so later packets go nowhere until a new subscribe.
    if (!m_transport.Send(m_subscriber, kMirrorAScan, data, length))
        m_subscriber = 0;
}

void CMirrorHub::SendTeardown()
{
    if (Subscriber() != 0)
        m_transport.Send(m_subscriber, kMirrorTeardown, nullptr, 0);
}

} // namespace torvo
