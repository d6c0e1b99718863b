#pragma once
// Which local account holds the other end of a TCP connection. A connection over loopback (or to
// one of this machine's own addresses) has both ends on this machine; the kernel's socket
// diagnostics, asked for the one socket with exactly the peer's ends, name its owner. Only a live
// socket that a process still holds has one: a socket its program has closed (an orphan that
// lingers in FIN_WAIT2, say, or TIME_WAIT) is reported with uid 0 and no inode, which says nothing
// of who sent what came over it, so it counts as unknown, never as root's.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace torvo
{

// One end of a TCP connection: an IPv6 address (IPv4 as ::ffff:a.b.c.d) and a port.
struct TcpEnd {
    std::array<uint8_t, 16> address{};
    uint16_t port = 0;
    bool operator==(const TcpEnd&) const = default;
    bool IsV4() const;
};

struct PeerOwner {
    enum class Result {
        Found,    // the peer's socket is a live one on this machine; `uid` owns it
        NotLocal, // no socket of this machine has the peer's ends: it is on another machine
        Unknown,  // a socket with those ends has no owner (its program closed it), or the system
                  // could not be asked; `error` says which
    };
    Result result = Result::Unknown;
    uint32_t uid = 0;
    std::string error;
};

// The owner of the socket at the other end of the connected TCP socket `descriptor`: one
// question to the kernel about that socket alone, whatever else is open.
PeerOwner FindPeerOwner(intptr_t descriptor);

// The netlink question (sock_diag) for the TCP socket whose own end is `local` and whose remote
// end is `remote`, with sequence number `sequence`. `interfaceIndex` is the interface the ends are
// on when they are IPv6 link-local addresses (the scope of fe80::1%eth0): the same address may be on
// several interfaces, so the kernel finds a socket bound to one only when it is named; 0 otherwise.
std::vector<uint8_t> OwnerQuestion(const TcpEnd& local, const TcpEnd& remote, uint32_t sequence,
                                   uint32_t interfaceIndex = 0);

// Reads the kernel's answer to OwnerQuestion(local, remote, sequence). A socket counts only when
// it has exactly those ends, is neither a listener nor gone but for its timer, and is held by a
// process (an inode); anything else in the answer makes the owner unknown.
PeerOwner ReadOwnerAnswer(const uint8_t* data, size_t size, const TcpEnd& local, const TcpEnd& remote,
                          uint32_t sequence);

// "name (uid N)", or "uid N" when the account has no name.
std::string AccountName(uint32_t uid);

} // namespace torvo
