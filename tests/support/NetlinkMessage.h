#pragma once
// Builds the kernel's netlink replies for the tests and the fuzz target of the socket owner look-up.
#include <linux/netlink.h>

#include <cstdint>
#include <cstring>
#include <vector>

// Appends one message of `type` carrying `size` bytes of `payload`, padded as the kernel pads it.
inline void AppendNetlinkMessage(std::vector<uint8_t>& out, uint16_t type, uint32_t sequence,
                                 const void* payload, size_t size)
{
    nlmsghdr h{};
    h.nlmsg_len = uint32_t(sizeof h + size);
    h.nlmsg_type = type;
    h.nlmsg_seq = sequence;
    const size_t at = out.size();
    out.resize(at + NLMSG_ALIGN(h.nlmsg_len));
    std::memcpy(out.data() + at, &h, sizeof h);
    std::memcpy(out.data() + at + sizeof h, payload, size);
}
