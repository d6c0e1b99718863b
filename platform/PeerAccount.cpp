/*
 * Finds the local account that owns the far end of a connected TCP socket by asking the kernel's
 * socket diagnostics over netlink. FindPeerOwner reads the connection's two ends as TcpEnd values,
 * builds one request with OwnerQuestion (the peer's end as local), sends it and hands the kernel's
 * datagram to ReadOwnerAnswer. IPv4 ends are kept in the IPv4-mapped IPv6 form throughout, so ends
 * from getsockname and ends from the kernel's answer compare with ==. AccountName turns a found
 * uid into text.
 */
#include "platform/PeerAccount.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace torvo
{

bool TcpEnd::IsV4() const
{
    // The ::ffff: prefix is ten zero bytes and two 0xFF bytes; only the last four bytes then hold
    // the IPv4 address.
    static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::memcmp(address.data(), kMapped, sizeof kMapped) == 0;
}

namespace
{

constexpr size_t kHeaderSize = sizeof(nlmsghdr);
// The request and the answer are copied whole into and out of these structs, so their sizes are
// pinned here.
static_assert(kHeaderSize == 16 && sizeof(inet_diag_req_v2) == 56 && sizeof(inet_diag_msg) == 72);

// A TCP state the kernel names in its answers (the values of include/net/tcp_states.h).
enum : uint8_t { kTimeWait = 6, kListen = 10, kNewSynRecv = 12 };

// Any family but IPv4 and IPv6 gives no end, e.g. a Unix socket, which FindPeerOwner reports as
// not over IP.
std::optional<TcpEnd> EndOf(const sockaddr_storage& s)
{
    TcpEnd end;
    if (s.ss_family == AF_INET) {
        sockaddr_in a;
        std::memcpy(&a, &s, sizeof a);
        // An IPv4 end is stored mapped, so that it equals what TakeAddress builds from the
        // kernel's IPv4 answer.
        end.address[10] = 0xFF;
        end.address[11] = 0xFF;
        std::memcpy(end.address.data() + 12, &a.sin_addr, 4);
        end.port = ntohs(a.sin_port);
        return end;
    }
    if (s.ss_family == AF_INET6) {
        sockaddr_in6 a;
        std::memcpy(&a, &s, sizeof a);
        std::memcpy(end.address.data(), &a.sin6_addr, 16);
        end.port = ntohs(a.sin6_port);
        return end;
    }
    return std::nullopt;
}

// An address as the kernel's socket id holds it: four 32-bit words, IPv4 in the first alone.
void PutAddress(const TcpEnd& end, bool v4, __be32 (&out)[4])
{
    // Cleared first so that the three unused words of an IPv4 address are zero.
    std::memset(out, 0, sizeof out);
    if (v4)
        std::memcpy(out, end.address.data() + 12, 4);
    else
        std::memcpy(out, end.address.data(), 16);
}

// The family of the kernel's message, not the address bytes, tells whether one word or four hold
// the address.
TcpEnd TakeAddress(const __be32 (&words)[4], __be16 port, uint8_t family)
{
    TcpEnd end;
    if (family == AF_INET) {
        end.address[10] = 0xFF;
        end.address[11] = 0xFF;
        std::memcpy(end.address.data() + 12, words, 4);
    } else {
        std::memcpy(end.address.data(), words, 16);
    }
    end.port = ntohs(port);
    return end;
}

PeerOwner Unknown(std::string why)
{
    PeerOwner out;
    out.result = PeerOwner::Result::Unknown;
    out.error = std::move(why);
    return out;
}

} // namespace

std::vector<uint8_t> OwnerQuestion(const TcpEnd& local, const TcpEnd& remote, uint32_t sequence,
                                   uint32_t interfaceIndex)
{
    // Both ends are of one family; an IPv6 socket that talks IPv4 is found by its IPv4 ends too.
    const bool v4 = local.IsV4() && remote.IsV4();
    nlmsghdr header{};
    header.nlmsg_len = uint32_t(kHeaderSize + sizeof(inet_diag_req_v2));
    header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    header.nlmsg_flags = NLM_F_REQUEST; // one socket, looked up by its ends: no walk over the rest
    header.nlmsg_seq = sequence;
    inet_diag_req_v2 request{};
    request.sdiag_family = v4 ? AF_INET : AF_INET6;
    request.sdiag_protocol = IPPROTO_TCP;
    // Every state is asked for, so that a TIME_WAIT or orphaned socket still comes back and is
    // judged unknown rather than counted as absent.
    request.idiag_states = ~0u;
    request.id.idiag_sport = htons(local.port);
    request.id.idiag_dport = htons(remote.port);
    PutAddress(local, v4, request.id.idiag_src);
    PutAddress(remote, v4, request.id.idiag_dst);
    // The interface matters only for IPv6 link-local ends; an IPv4 look-up names none.
    request.id.idiag_if = v4 ? 0 : interfaceIndex;
    // No cookie: the socket is matched by its ends alone.
    request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    // 16 header bytes plus 56 request bytes make a 72-byte message.
    std::vector<uint8_t> out(header.nlmsg_len);
    std::memcpy(out.data(), &header, kHeaderSize);
    std::memcpy(out.data() + kHeaderSize, &request, sizeof request);
    return out;
}

PeerOwner ReadOwnerAnswer(const uint8_t* data, size_t size, const TcpEnd& local, const TcpEnd& remote,
                          uint32_t sequence)
{
    std::optional<uint32_t> owner;
    bool absent = false;   // the kernel has no socket with these ends
    bool answered = false; // the kernel answered this question
    std::string problem;   // why the owner cannot be told, when it cannot
    size_t at = 0;
    while (size - at >= kHeaderSize) {
        nlmsghdr header;
        std::memcpy(&header, data + at, kHeaderSize);
        // A length shorter than a header or past the received bytes leaves the rest unreadable, so
        // the whole answer is refused.
        if (header.nlmsg_len < kHeaderSize || header.nlmsg_len > size - at)
            return Unknown("the system's answer about the socket is cut short");
        const uint8_t* payload = data + at + kHeaderSize;
        const size_t payloadSize = header.nlmsg_len - kHeaderSize;
        // Clamped so that `at` never passes `size`; otherwise `size - at` in the loop test would
        // wrap around.
        at += std::min<size_t>(NLMSG_ALIGN(header.nlmsg_len), size - at);
        if (header.nlmsg_seq != sequence)
            continue; // a late answer to an earlier question
        if (header.nlmsg_type == NLMSG_DONE) {
            answered = true;
            break;
        }
        if (header.nlmsg_type == NLMSG_ERROR) {
            answered = true;
            int32_t error = 0;
            if (payloadSize < sizeof error)
                return Unknown("the system's answer about the socket is cut short");
            std::memcpy(&error, payload, sizeof error);
            // ENOENT is the kernel saying no socket has these ends, which makes the peer not
            // local.
            if (error == -ENOENT)
                absent = true;
            else if (error != 0)
                problem = std::string("the system cannot tell the socket's owner: ") +
                          std::strerror(error < 0 && error > -4096 ? -error : EINVAL);
            continue;
        }
        if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY)
            continue;
        answered = true;
        inet_diag_msg message;
        if (payloadSize < sizeof message)
            return Unknown("the system's answer about the socket is cut short");
        std::memcpy(&message, payload, sizeof message);
        if (message.idiag_family != AF_INET && message.idiag_family != AF_INET6)
            continue;
        // The kernel falls back to a listener on the peer's port when no connected socket has
        // the ends: that is not the peer.
        if (TakeAddress(message.id.idiag_src, message.id.idiag_sport, message.idiag_family) != local ||
            TakeAddress(message.id.idiag_dst, message.id.idiag_dport, message.idiag_family) != remote)
            continue;
        // A listener is the kernel's fallback match, not the peer's socket.
        if (message.idiag_state == kListen)
            continue;
        if (message.idiag_state == kTimeWait || message.idiag_state == kNewSynRecv ||
            message.idiag_inode == 0) {
            problem = "its program has already closed its end";
            continue;
        }
        // A uid of all ones is no account at all.
        if (message.idiag_uid == uint32_t(-1)) {
            problem = "the system names no account for it";
            continue;
        }
        // Two live sockets with different uids leave no single owner; the last uid is kept but the
        // problem wins below.
        if (owner && *owner != message.idiag_uid)
            problem = "the system names more than one owner for it";
        owner = message.idiag_uid;
    }
    // Any problem outweighs an owner found elsewhere in the same answer.
    if (!problem.empty())
        return Unknown(problem);
    if (owner) {
        PeerOwner out;
        out.result = PeerOwner::Result::Found;
        out.uid = *owner;
        return out;
    }
    // Answered with nothing that counts, e.g. only a listener on the peer's port, means no such
    // connected socket here: NotLocal.
    if (absent || answered) {
        PeerOwner out;
        out.result = PeerOwner::Result::NotLocal;
        return out;
    }
    return Unknown("the system did not answer about the socket");
}

PeerOwner FindPeerOwner(intptr_t descriptor)
{
    sockaddr_storage self{}, peer{};
    socklen_t selfSize = sizeof self, peerSize = sizeof peer;
    if (::getsockname(int(descriptor), reinterpret_cast<sockaddr*>(&self), &selfSize) != 0 ||
        ::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
        return Unknown(std::string("the connection's ends cannot be read: ") + std::strerror(errno));
    const auto selfEnd = EndOf(self);
    const auto peerEnd = EndOf(peer);
    if (!selfEnd || !peerEnd)
        return Unknown("the connection is not over IP");
    // Over a link-local address both sockets are bound to the interface the kernel gives as the
    // addresses' scope, and the look-up must name it.
    uint32_t interfaceIndex = 0;
    // The peer's scope is taken first; the own end's is used only when the peer gives no nonzero
    // scope.
    for (const sockaddr_storage* s : {&peer, &self}) {
        if (s->ss_family != AF_INET6 || interfaceIndex != 0)
            continue;
        sockaddr_in6 a;
        std::memcpy(&a, s, sizeof a);
        interfaceIndex = a.sin6_scope_id;
    }

    // Close-on-exec so the netlink socket does not leak into a program started meanwhile.
    const int link = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (link < 0)
        return Unknown(std::string("the system's socket diagnostics cannot be asked: ") +
                       std::strerror(errno));
    // Closes the netlink socket on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{link};
    // Seen from the peer's socket, its own end is local and ours remote.
    static constexpr uint32_t kSequence = 1;
    const std::vector<uint8_t> question = OwnerQuestion(*peerEnd, *selfEnd, kSequence, interfaceIndex);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    // A zeroed netlink address with AF_NETLINK sends to the kernel itself.
    if (::sendto(link, question.data(), question.size(), 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) != ssize_t(question.size()))
        return Unknown(std::string("the system's socket diagnostics cannot be asked: ") +
                       std::strerror(errno));
    alignas(nlmsghdr) uint8_t answer[8192];
    for (;;) {
        pollfd p{link, POLLIN, 0};
        // One second per wait; an interrupted poll waits again.
        const int ready = ::poll(&p, 1, 1000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready != 1)
            return Unknown("the system's socket diagnostics did not answer");
        sockaddr_nl from{};
        socklen_t fromSize = sizeof from;
        // With MSG_TRUNC the full datagram length comes back even when it did not fit, so the
        // check below can see a cut answer.
        const ssize_t n =
            ::recvfrom(link, answer, sizeof answer, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Unknown(std::string("the system's socket diagnostics did not answer: ") +
                           std::strerror(errno));
        if (size_t(n) > sizeof answer)
            return Unknown("the system's answer about the socket is too long");
        // A datagram from another process on the netlink socket is skipped and the wait goes on.
        if (from.nl_pid != 0)
            continue; // only the kernel answers
        // The first datagram from the kernel is read as the whole answer.
        return ReadOwnerAnswer(answer, size_t(n), *peerEnd, *selfEnd, kSequence);
    }
}

std::string AccountName(uint32_t uid)
{
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r fills its strings into this buffer; a missing entry returns 0 with `found` null
    // and falls through.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid_t(uid), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return std::string(found->pw_name) + " (uid " + std::to_string(uid) + ")";
    return "uid " + std::to_string(uid);
}

} // namespace torvo
