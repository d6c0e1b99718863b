// The kernel's answer about the socket at the other end of a remote-control connection, as the
// owner look-up reads it. The first byte picks: answers built from records (each socket's family,
// state, ends, owner and inode, errors, ends of answer, answers to other questions, the last one
// perhaps cut), whose true owner the target works out itself and checks; or raw bytes, which may
// name nobody but never an owner without a live socket of exactly the peer's ends.
#include "platform/PeerAccount.h"
#include "tests/support/NetlinkMessage.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <set>
#include <vector>

namespace
{

constexpr uint32_t kSequence = 7;

torvo::TcpEnd V4(uint8_t last, uint16_t port)
{
    torvo::TcpEnd e;
    e.address[10] = e.address[11] = 0xFF;
    e.address[12] = 127;
    e.address[15] = last;
    e.port = port;
    return e;
}

const torvo::TcpEnd kPeer = V4(1, 0x8592), kServer = V4(1, 0x7212);

void Append(std::vector<uint8_t>& out, uint16_t type, uint32_t sequence, const void* payload, size_t size)
{
    AppendNetlinkMessage(out, type, sequence, payload, size);
}

uint32_t Word(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// What the look-up must make of records [0, count): the owner, NotLocal, or Unknown.
struct Truth {
    std::set<uint32_t> owners;
    bool unknown = false, answered = false;
};

Truth TruthOf(const uint8_t* records, size_t count)
{
    Truth t;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = records + i * 12;
        if (r[0] & 0x10)
            continue; // an answer to another question
        const uint32_t uid = Word(r + 4), inode = Word(r + 8);
        switch (r[0] & 3) {
        case 0:
            t.answered = true;
            if ((r[3] & 7) != 0 || r[1] == 10)
                break; // not the peer's ends, or a listener
            if (r[1] == 6 || r[1] == 12 || inode == 0 || uid == uint32_t(-1))
                t.unknown = true;
            else
                t.owners.insert(uid);
            break;
        case 1:
            t.answered = true;
            t.unknown |= r[4] % 8 != 0 && r[4] % 8 != 1;
            break;
        case 2:
            t.answered = true;
            return t; // the end of the answer
        default:
            break;
        }
    }
    return t;
}

// Records of 12 bytes: kind and sequence, state, family, which ends, uid or error, inode.
void Built(const uint8_t* data, size_t size)
{
    const uint8_t* records = data + 1;
    const size_t count = (size - 1) / 12;
    std::vector<uint8_t> answer;
    size_t lastStart = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = records + i * 12;
        const uint32_t sequence = (r[0] & 0x10) ? kSequence - 1 : kSequence;
        lastStart = answer.size();
        switch (r[0] & 3) {
        case 0: { // a socket
            inet_diag_msg m{};
            m.idiag_family = (r[2] & 1) ? AF_INET6 : AF_INET;
            m.idiag_state = r[1];
            m.idiag_uid = Word(r + 4);
            m.idiag_inode = Word(r + 8);
            torvo::TcpEnd local = kPeer, remote = kServer;
            if (r[3] & 1)
                local.port ^= 1;
            if (r[3] & 2)
                remote = V4(0, 0); // a listener's
            if (r[3] & 4)
                local.address[15] = 2;
            m.id.idiag_sport = htons(local.port);
            m.id.idiag_dport = htons(remote.port);
            const int word = m.idiag_family == AF_INET6 ? 3 : 0;
            std::memcpy(&m.id.idiag_src[word], local.address.data() + 12, 4);
            std::memcpy(&m.id.idiag_dst[word], remote.address.data() + 12, 4);
            if (word == 3) {
                // The same ends as an IPv6 socket talking IPv4 names them.
                m.id.idiag_src[2] = htonl(0xFFFF);
                m.id.idiag_dst[2] = htonl(0xFFFF);
            }
            Append(answer, SOCK_DIAG_BY_FAMILY, sequence, &m, sizeof m);
            break;
        }
        case 1: { // an error, or an acknowledgement
            nlmsgerr e{};
            // 0: an acknowledgement; 1: no such socket; the rest, other errors.
            static constexpr int kErrors[] = {0, ENOENT, EPERM, EACCES, EINVAL, ENOMEM, EIO, EBUSY};
            e.error = -kErrors[r[4] % 8];
            Append(answer, NLMSG_ERROR, sequence, &e, sizeof e);
            break;
        }
        case 2:
            Append(answer, NLMSG_DONE, sequence, r, 4);
            break;
        default: // a message of no concern
            Append(answer, uint16_t(0x100 + r[1]), sequence, r + 4, 8);
            break;
        }
    }
    Truth truth = TruthOf(records, count);
    if ((data[0] & 0x80) && !answer.empty()) {
        // The last message cut: past its header the answer cannot be read, unless it ended
        // before; within its header the message is not there at all.
        const size_t length = answer.size() - lastStart;
        const size_t keep = lastStart + size_t(data[0] & 0x3F) % length;
        answer.resize(keep);
        const Truth before = TruthOf(records, count - 1);
        bool endedBefore = false;
        for (size_t i = 0; i + 1 < count; ++i)
            endedBefore |= (records[i * 12] & 0x13) == 2;
        truth = before;
        if (keep - lastStart >= sizeof(nlmsghdr) && !endedBefore)
            truth.unknown = true;
    }
    const torvo::PeerOwner owner =
        torvo::ReadOwnerAnswer(answer.data(), answer.size(), kPeer, kServer, kSequence);
    using R = torvo::PeerOwner::Result;
    R expected = R::Unknown;
    if (!truth.unknown && truth.owners.size() == 1)
        expected = R::Found;
    else if (!truth.unknown && truth.owners.empty() && truth.answered)
        expected = R::NotLocal;
    if (owner.result != expected)
        std::abort();
    if (expected == R::Found && owner.uid != *truth.owners.begin())
        std::abort();
    if (expected == R::Unknown && owner.error.empty())
        std::abort();
}

void Raw(const uint8_t* data, size_t size)
{
    const torvo::PeerOwner owner = torvo::ReadOwnerAnswer(data, size, kPeer, kServer, kSequence);
    if (owner.result == torvo::PeerOwner::Result::Unknown && owner.error.empty())
        std::abort();
    if (owner.result != torvo::PeerOwner::Result::Found)
        return;
    // An owner is named only from a live socket with exactly the peer's ends that says so.
    bool seen = false;
    for (size_t at = 0; at + sizeof(nlmsghdr) + sizeof(inet_diag_msg) <= size; ++at) {
        inet_diag_msg m;
        std::memcpy(&m, data + at + sizeof(nlmsghdr), sizeof m);
        seen |= m.idiag_uid == owner.uid && m.idiag_inode != 0 && m.id.idiag_sport == htons(kPeer.port) &&
                m.id.idiag_dport == htons(kServer.port);
    }
    if (!seen)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 0x40)
        Raw(data + 1, size - 1);
    else
        Built(data, size);
    return 0;
}
