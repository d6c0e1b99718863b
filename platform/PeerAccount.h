#pragma once
// Which local account holds the other end of a TCP connection. A connection over loopback (or to
// one of this machine's own addresses) has both ends on this machine, and the system's socket
// tables (/proc/net/tcp and tcp6, the ones `ss -e` reads) name the owner of the peer's socket; a
// server that only its own account may use refuses every other owner with that.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvo
{

// One end of a TCP connection: an IPv6 address (IPv4 as ::ffff:a.b.c.d) and a port.
struct TcpEnd {
    std::array<uint8_t, 16> address{};
    uint16_t port = 0;
    bool operator==(const TcpEnd&) const = default;
};

struct PeerOwner {
    enum class Result {
        Found,      // the peer's socket is on this machine; `uid` owns it
        NotLocal,   // no socket of this machine is the peer: it is on another machine
        Unreadable, // the tables could not be read or name more than one owner; `error` says why
    };
    Result result = Result::Unreadable;
    uint32_t uid = 0;
    std::string error;
};

// The owner of the socket at the other end of the connected TCP socket `descriptor`.
PeerOwner FindPeerOwner(intptr_t descriptor);

// The owner of the socket with local end `local` and remote end `remote` in one table in the
// format of /proc/net/tcp or /proc/net/tcp6; nothing when no such socket is there. Sockets that
// are gone but for their timer (TIME_WAIT) and listeners are not looked at; `ambiguous` is set
// when two sockets of different owners match.
std::optional<uint32_t> FindOwnerInTable(std::string_view table, const TcpEnd& local, const TcpEnd& remote,
                                         bool& ambiguous);

// "name (uid N)", or "uid N" when the account has no name.
std::string AccountName(uint32_t uid);

} // namespace torvo
