#include "platform/PeerAccount.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <sys/socket.h>
#include <vector>

namespace torvo
{

namespace
{

std::optional<TcpEnd> EndOf(const sockaddr_storage& s)
{
    TcpEnd end;
    if (s.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(s);
        end.address[10] = 0xFF;
        end.address[11] = 0xFF;
        std::memcpy(end.address.data() + 12, &a.sin_addr, 4);
        end.port = ntohs(a.sin_port);
        return end;
    }
    if (s.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(s);
        std::memcpy(end.address.data(), &a.sin6_addr, 16);
        end.port = ntohs(a.sin6_port);
        return end;
    }
    return std::nullopt;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A 32-bit word as the kernel prints it (%08X of the word as it lies in memory).
bool ParseWord(std::string_view text, uint8_t* out)
{
    if (text.size() != 8)
        return false;
    uint32_t value = 0;
    for (char c : text) {
        const int d = HexDigit(c);
        if (d < 0)
            return false;
        value = value << 4 | uint32_t(d);
    }
    std::memcpy(out, &value, 4);
    return true;
}

// "0100007F:1F90" or the 32-digit IPv6 form, with its port.
std::optional<TcpEnd> ParseEnd(std::string_view text)
{
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || text.size() - colon - 1 != 4)
        return std::nullopt;
    const std::string_view address = text.substr(0, colon);
    TcpEnd end;
    if (address.size() == 8) {
        end.address[10] = 0xFF;
        end.address[11] = 0xFF;
        if (!ParseWord(address, end.address.data() + 12))
            return std::nullopt;
    } else if (address.size() == 32) {
        for (int i = 0; i < 4; ++i)
            if (!ParseWord(address.substr(size_t(i) * 8, 8), end.address.data() + i * 4))
                return std::nullopt;
    } else {
        return std::nullopt;
    }
    uint32_t port = 0;
    for (char c : text.substr(colon + 1)) {
        const int d = HexDigit(c);
        if (d < 0)
            return std::nullopt;
        port = port << 4 | uint32_t(d);
    }
    end.port = uint16_t(port);
    return end;
}

std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        const size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t')
            ++at;
        if (at > start)
            out.push_back(line.substr(start, at - start));
    }
    return out;
}

} // namespace

std::optional<uint32_t> FindOwnerInTable(std::string_view table, const TcpEnd& local, const TcpEnd& remote,
                                         bool& ambiguous)
{
    std::optional<uint32_t> owner;
    size_t at = 0;
    while (at < table.size()) {
        size_t end = table.find('\n', at);
        if (end == std::string_view::npos)
            end = table.size();
        const std::vector<std::string_view> f = Fields(table.substr(at, end - at));
        at = end + 1;
        // sl local remote st tx:rx tr:when retrnsmt uid ...
        if (f.size() < 8 || f[3] == "06" || f[3] == "0A")
            continue;
        const auto l = ParseEnd(f[1]);
        const auto r = ParseEnd(f[2]);
        if (!l || !r || !(*l == local) || !(*r == remote))
            continue;
        uint32_t uid = 0;
        bool digits = !f[7].empty();
        for (char c : f[7]) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            uid = uid * 10 + uint32_t(c - '0');
        }
        if (!digits)
            continue;
        if (owner && *owner != uid)
            ambiguous = true;
        owner = uid;
    }
    return owner;
}

PeerOwner FindPeerOwner(intptr_t descriptor)
{
    PeerOwner out;
    sockaddr_storage self{}, peer{};
    socklen_t selfSize = sizeof self, peerSize = sizeof peer;
    if (::getsockname(int(descriptor), reinterpret_cast<sockaddr*>(&self), &selfSize) != 0 ||
        ::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
        out.error = std::string("the connection's ends cannot be read: ") + std::strerror(errno);
        return out;
    }
    const auto selfEnd = EndOf(self);
    const auto peerEnd = EndOf(peer);
    if (!selfEnd || !peerEnd) {
        out.error = "the connection is not over IP";
        return out;
    }
    // Seen from the peer's socket, its own end is local and ours remote. Its socket may be of
    // either family whatever ours is, so both tables are read.
    bool readAny = false;
    bool ambiguous = false;
    std::optional<uint32_t> owner;
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(path);
        if (!in)
            continue;
        std::stringstream text;
        text << in.rdbuf();
        readAny = true;
        const std::string table = text.str();
        if (const auto uid = FindOwnerInTable(table, *peerEnd, *selfEnd, ambiguous)) {
            if (owner && *owner != *uid)
                ambiguous = true;
            owner = uid;
        }
    }
    if (!readAny) {
        out.error = "the system's socket tables (/proc/net/tcp) cannot be read";
        return out;
    }
    if (ambiguous) {
        out.error = "the system's socket tables name more than one owner";
        return out;
    }
    if (!owner) {
        out.result = PeerOwner::Result::NotLocal;
        return out;
    }
    out.result = PeerOwner::Result::Found;
    out.uid = *owner;
    return out;
}

std::string AccountName(uint32_t uid)
{
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid_t(uid), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return std::string(found->pw_name) + " (uid " + std::to_string(uid) + ")";
    return "uid " + std::to_string(uid);
}

} // namespace torvo
