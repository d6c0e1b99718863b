// Arbitrary bytes from the A-scan mirror's peers: request words split across reads, from several
// connections that come and go. One subscriber at most, always a connection that is still there.
#include "screens/CMirrorHub.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

struct Transport : torvo::IMirrorTransport {
    std::array<bool, 4> open{false, true, true, true}; // peers 1 to 3
    bool IsPeer(int peer) const override { return peer > 0 && peer < 4 && open[size_t(peer)]; }
    bool Send(int peer, uint32_t, const uint8_t*, size_t) override { return IsPeer(peer); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Transport transport;
    torvo::CMirrorHub hub(transport);
    std::array<std::vector<uint8_t>, 4> input;
    // Each piece: a control byte (peer, length, whether the peer closes after it), then its bytes.
    size_t at = 0;
    while (at < size) {
        const uint8_t control = data[at++];
        const int peer = 1 + control % 3;
        const size_t n = std::min<size_t>((control >> 2) % 16, size - at);
        if (!transport.IsPeer(peer)) {
            at += n;
            continue;
        }
        std::vector<uint8_t>& buffer = input[size_t(peer)];
        buffer.insert(buffer.end(), data + at, data + at + n);
        at += n;
        const size_t used = hub.OnRequestBytes(peer, buffer.data(), buffer.size());
        if (used > buffer.size() || used % 4 != 0)
            std::abort();
        buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(used));
        if (control & 0x80) {
            transport.open[size_t(peer)] = false;
            hub.OnPeerGone(peer);
        }
        const int subscriber = hub.Subscriber();
        if (subscriber != 0 && !transport.IsPeer(subscriber))
            std::abort();
        const uint8_t packet[4] = {1, 2, 3, 4};
        hub.SendPacket(packet, sizeof packet);
    }
    return 0;
}
