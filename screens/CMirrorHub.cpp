#include "screens/CMirrorHub.h"

#include "screens/MirrorPacket.h"

namespace torvo
{

namespace
{
CMirrorHub* g_hub = nullptr;
}

CMirrorHub* MirrorHub()
{
    return g_hub;
}
void SetMirrorHub(CMirrorHub* hub)
{
    g_hub = hub;
}

void CMirrorHub::OnRequest(int peer, uint32_t wParam)
{
    if (wParam == 1) {
        // A live subscriber (the requester itself included) keeps its place.
        if (Subscriber() != 0) {
            transport_.Send(peer, kMirrorRefused, nullptr, 0);
            return;
        }
        subscriber_ = peer;
        transport_.Send(peer, kMirrorAccepted, nullptr, 0);
    } else if (wParam == 0) {
        if (peer == subscriber_)
            subscriber_ = 0;
    }
}

size_t CMirrorHub::OnRequestBytes(int peer, const uint8_t* bytes, size_t size)
{
    size_t at = 0;
    for (; at + 4 <= size; at += 4) {
        const uint8_t* b = bytes + at;
        OnRequest(peer, uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
        if (!transport_.IsPeer(peer))
            return at + 4;
    }
    return at;
}

void CMirrorHub::OnPeerGone(int peer)
{
    if (peer == subscriber_)
        subscriber_ = 0;
}

int CMirrorHub::Subscriber()
{
    if (subscriber_ != 0 && !transport_.IsPeer(subscriber_))
        subscriber_ = 0;
    return subscriber_;
}

void CMirrorHub::SendPacket(const uint8_t* data, size_t length)
{
    if (Subscriber() == 0)
        return;
    if (!transport_.Send(subscriber_, kMirrorAScan, data, length))
        subscriber_ = 0;
}

void CMirrorHub::SendTeardown()
{
    if (Subscriber() != 0)
        transport_.Send(subscriber_, kMirrorTeardown, nullptr, 0);
}

} // namespace torvo
