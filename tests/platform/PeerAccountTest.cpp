#include "platform/PeerAccount.h"
#include "support/NetlinkMessage.h"
#include "support/TestAccounts.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

torvo::TcpEnd V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port)
{
    torvo::TcpEnd e;
    e.address[10] = e.address[11] = 0xFF;
    e.address[12] = a;
    e.address[13] = b;
    e.address[14] = c;
    e.address[15] = d;
    e.port = port;
    return e;
}

torvo::TcpEnd V6Loopback(uint16_t port)
{
    torvo::TcpEnd e;
    e.address[15] = 1;
    e.port = port;
    return e;
}

// One socket of the kernel's answer: its family, state, ends, owner and inode.
struct Socket {
    uint8_t family = AF_INET;
    uint8_t state = 1;
    torvo::TcpEnd local, remote;
    uint32_t uid = 0;
    uint32_t inode = 0;
};

void Append(std::vector<uint8_t>& out, uint16_t type, uint32_t sequence, const void* payload, size_t size)
{
    AppendNetlinkMessage(out, type, sequence, payload, size);
}

void Append(std::vector<uint8_t>& out, const Socket& s, uint32_t sequence = 7)
{
    inet_diag_msg m{};
    m.idiag_family = s.family;
    m.idiag_state = s.state;
    m.idiag_uid = s.uid;
    m.idiag_inode = s.inode;
    m.id.idiag_sport = htons(s.local.port);
    m.id.idiag_dport = htons(s.remote.port);
    const size_t at = s.family == AF_INET ? 12 : 0, n = s.family == AF_INET ? 4 : 16;
    std::memcpy(m.id.idiag_src, s.local.address.data() + at, n);
    std::memcpy(m.id.idiag_dst, s.remote.address.data() + at, n);
    Append(out, SOCK_DIAG_BY_FAMILY, sequence, &m, sizeof m);
}

void AppendError(std::vector<uint8_t>& out, int error, uint32_t sequence = 7)
{
    nlmsgerr e{};
    e.error = -error;
    Append(out, NLMSG_ERROR, sequence, &e, sizeof e);
}

} // namespace

// The kernel's answers as they come for each state a peer's socket may be in: only a socket that
// a process still holds names an owner; one its program closed never reads as root's.
TEST(PeerAccount, OnlyALiveSocketWithExactlyThePeersEndsNamesAnOwner)
{
    const torvo::TcpEnd peer = V4(127, 0, 0, 1, 0x8592), server = V4(127, 0, 0, 1, 0x7212);
    using R = torvo::PeerOwner::Result;
    struct Case {
        const char* what;
        std::vector<uint8_t> answer;
        R result;
        uint32_t uid;
    };
    auto one = [](const Socket& s) {
        std::vector<uint8_t> out;
        Append(out, s);
        return out;
    };
    auto error = [](int e, uint32_t sequence = 7) {
        std::vector<uint8_t> out;
        AppendError(out, e, sequence);
        return out;
    };
    std::vector<uint8_t> twoOwners = one({AF_INET, 1, peer, server, 1000, 11});
    Append(twoOwners, {AF_INET, 1, peer, server, 65534, 12});
    // An answer to an earlier question, naming root, before this one's.
    std::vector<uint8_t> lateThenNow = one({AF_INET, 1, peer, server, 0, 9});
    reinterpret_cast<nlmsghdr*>(lateThenNow.data())->nlmsg_seq = 6;
    Append(lateThenNow, {AF_INET, 1, peer, server, 1000, 9});
    std::vector<uint8_t> cut = one({AF_INET, 1, peer, server, 1000, 9});
    cut.resize(cut.size() - 1);
    std::vector<uint8_t> overlong = one({AF_INET, 1, peer, server, 1000, 9});
    reinterpret_cast<nlmsghdr*>(overlong.data())->nlmsg_len += 4;
    const Case cases[] = {
        {"established", one({AF_INET, 1, peer, server, 1000, 9}), R::Found, 1000},
        {"root's own, established", one({AF_INET, 1, peer, server, 0, 9}), R::Found, 0},
        {"half closed by a live program (FIN_WAIT2)", one({AF_INET, 5, peer, server, 1000, 9}), R::Found,
         1000},
        {"an IPv6 socket talking IPv4", one({AF_INET6, 1, peer, server, 1000, 9}), R::Found, 1000},
        {"FIN_WAIT2 orphan: uid 0, inode 0", one({AF_INET, 5, peer, server, 0, 0}), R::Unknown, 0},
        {"FIN_WAIT1 orphan", one({AF_INET, 4, peer, server, 0, 0}), R::Unknown, 0},
        {"CLOSING orphan", one({AF_INET, 11, peer, server, 0, 0}), R::Unknown, 0},
        {"LAST_ACK orphan", one({AF_INET, 9, peer, server, 0, 0}), R::Unknown, 0},
        {"TIME_WAIT", one({AF_INET, 6, peer, server, 0, 0}), R::Unknown, 0},
        {"a request not yet accepted", one({AF_INET, 12, peer, server, 0, 0}), R::Unknown, 0},
        {"an inode without owner (uid -1)", one({AF_INET, 1, peer, server, uint32_t(-1), 9}), R::Unknown, 0},
        {"two owners", twoOwners, R::Unknown, 0},
        {"a listener on the peer's port",
         one({AF_INET, 10, V4(127, 0, 0, 1, 0x8592), V4(0, 0, 0, 0, 0), 0, 3}), R::NotLocal, 0},
        {"another socket's ends", one({AF_INET, 1, V4(127, 0, 0, 2, 0x8592), server, 0, 9}), R::NotLocal, 0},
        {"no such socket", error(ENOENT), R::NotLocal, 0},
        {"not allowed to ask", error(EPERM), R::Unknown, 0},
        {"an error of another question", error(ENOENT, 6), R::Unknown, 0},
        {"a late answer before this one", lateThenNow, R::Found, 1000},
        {"cut short", cut, R::Unknown, 0},
        {"longer than what came", overlong, R::Unknown, 0},
        {"nothing", {}, R::Unknown, 0},
    };
    for (const Case& c : cases) {
        const torvo::PeerOwner owner =
            torvo::ReadOwnerAnswer(c.answer.data(), c.answer.size(), peer, server, 7);
        EXPECT_EQ(owner.result, c.result) << c.what;
        if (c.result == R::Found)
            EXPECT_EQ(owner.uid, c.uid) << c.what;
        else
            EXPECT_EQ(owner.result == R::Unknown, !owner.error.empty()) << c.what;
    }
    // IPv6 ends are matched whole.
    const torvo::TcpEnd peer6 = V6Loopback(0xA000), server6 = V6Loopback(0x7212);
    std::vector<uint8_t> v6;
    Append(v6, {AF_INET6, 1, peer6, server6, 1001, 4});
    EXPECT_EQ(torvo::ReadOwnerAnswer(v6.data(), v6.size(), peer6, server6, 7).uid, 1001u);
    EXPECT_EQ(torvo::ReadOwnerAnswer(v6.data(), v6.size(), peer6, V6Loopback(0x7213), 7).result, R::NotLocal);
}

namespace
{

// A listener on loopback and the accepted end of a connection to it from a process that runs as
// `uid` (this process when it is ours), which first sends a byte and then, as `close` says, keeps
// its end, half closes it or closes it at once; -1 when something failed.
enum class PeerEnd { Keep, HalfClose, Close };

struct Accepted {
    int listener = -1;
    int fd = -1;
    pid_t child = -1;
    int release[2] = {-1, -1}; // the child lives until this pipe closes
    ~Accepted()
    {
        if (release[1] >= 0)
            ::close(release[1]);
        if (child > 0)
            ::waitpid(child, nullptr, 0);
        for (int f : {fd, listener, release[0]})
            if (f >= 0)
                ::close(f);
    }
};

void ConnectAs(Accepted& a, uint32_t uid, PeerEnd end, int family = AF_INET)
{
    a.listener = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address{};
    socklen_t size = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    address.ss_family = sa_family_t(family);
    if (family == AF_INET)
        reinterpret_cast<sockaddr_in&>(address).sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    else
        reinterpret_cast<sockaddr_in6&>(address).sin6_addr = in6addr_loopback;
    ASSERT_EQ(::bind(a.listener, reinterpret_cast<sockaddr*>(&address), size), 0) << std::strerror(errno);
    ASSERT_EQ(::listen(a.listener, 1), 0);
    ASSERT_EQ(::getsockname(a.listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    int done[2];
    ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(a.release, O_CLOEXEC), 0);
    a.child = ::fork();
    ASSERT_GE(a.child, 0);
    if (a.child == 0) {
        // Only system calls from here on: the parent has threads.
        ::close(a.release[1]);
        if (uid != uint32_t(::geteuid()) && !torvo::test::BecomeAccount(uid, 65534))
            ::_exit(2);
        const int s = ::socket(family, SOCK_STREAM, 0);
        if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&address), size) != 0)
            ::_exit(3);
        ::send(s, "x", 1, MSG_NOSIGNAL);
        if (end == PeerEnd::HalfClose)
            ::shutdown(s, SHUT_WR);
        else if (end == PeerEnd::Close)
            ::close(s);
        ::close(done[1]);
        char byte;
        while (::read(a.release[0], &byte, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(done[1]);
    ::close(a.release[0]);
    a.release[0] = -1;
    char byte;
    while (::read(done[0], &byte, 1) > 0) {
    }
    ::close(done[0]);
    // The peer's FIN, when it sent one, is in before its socket is looked at.
    a.fd = ::accept4(a.listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(a.fd, 0) << std::strerror(errno);
    if (end != PeerEnd::Keep) {
        pollfd p{a.fd, POLLRDHUP, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
    }
}

} // namespace

// Real connections over loopback: this process's own, and ones made by a process that runs as
// user nobody and keeps, half closes or closes its end at once (the last leaves an orphan that the
// kernel lists with uid 0).
TEST(PeerAccount, TheOwnerOfALivePeerOnThisMachineIsFoundAndAClosedOneIsUnknown)
{
    const uint32_t self = uint32_t(::geteuid());
    for (int family : {AF_INET, AF_INET6}) {
        SCOPED_TRACE(family == AF_INET ? "IPv4" : "IPv6");
        Accepted own;
        ConnectAs(own, self, PeerEnd::Keep, family);
        if (::testing::Test::HasFatalFailure())
            return;
        const torvo::PeerOwner owner = torvo::FindPeerOwner(own.fd);
        EXPECT_EQ(owner.result, torvo::PeerOwner::Result::Found) << owner.error;
        EXPECT_EQ(owner.uid, self);
    }
    if (self != 0)
        GTEST_SKIP() << "acting as user nobody needs root";
    struct Case {
        const char* what;
        PeerEnd end;
        torvo::PeerOwner::Result result;
    };
    const Case cases[] = {
        {"keeps its end", PeerEnd::Keep, torvo::PeerOwner::Result::Found},
        {"half closes it", PeerEnd::HalfClose, torvo::PeerOwner::Result::Found},
        {"closes it at once", PeerEnd::Close, torvo::PeerOwner::Result::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Accepted nobody;
        ConnectAs(nobody, 65534, c.end);
        if (::testing::Test::HasFatalFailure())
            return;
        const torvo::PeerOwner owner = torvo::FindPeerOwner(nobody.fd);
        EXPECT_EQ(owner.result, c.result) << owner.error;
        if (owner.result == torvo::PeerOwner::Result::Found)
            EXPECT_EQ(owner.uid, 65534u);
        else
            EXPECT_NE(owner.error.find("closed"), std::string::npos) << owner.error;
    }
    EXPECT_NE(torvo::AccountName(65534).find("uid 65534"), std::string::npos);
}

namespace
{

// A link-local address of an interface that is up, with the interface's index; false when this
// machine has none.
bool FindLinkLocal(in6_addr& address, unsigned& index)
{
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0)
        return false;
    bool found = false;
    for (const ifaddrs* i = all; i && !found; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET6 || !(i->ifa_flags & IFF_UP))
            continue;
        const auto* a = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
        if (!IN6_IS_ADDR_LINKLOCAL(&a->sin6_addr))
            continue;
        address = a->sin6_addr;
        index = ::if_nametoindex(i->ifa_name);
        found = index != 0;
    }
    ::freeifaddrs(all);
    return found;
}

// Connects to a listener on `address` of interface `index` and looks up the owner of the peer of
// the accepted end; empty when it is this process's account, else what went wrong.
std::string OwnerOverLinkLocal(const in6_addr& address, unsigned index)
{
    sockaddr_in6 at{};
    at.sin6_family = AF_INET6;
    at.sin6_addr = address;
    at.sin6_scope_id = index;
    socklen_t size = sizeof at;
    const int listener = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int client = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::string problem;
    int accepted = -1;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&at), size) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0 ||
        ::connect(client, reinterpret_cast<sockaddr*>(&at), size) != 0 ||
        (accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) < 0) {
        problem = std::string("no connection over the link-local address: ") + std::strerror(errno);
    } else {
        const torvo::PeerOwner owner = torvo::FindPeerOwner(accepted);
        if (owner.result != torvo::PeerOwner::Result::Found)
            problem = "the owner was not found: " + (owner.error.empty() ? "not local" : owner.error);
        else if (owner.uid != uint32_t(::geteuid()))
            problem = "the owner found is uid " + std::to_string(owner.uid);
    }
    for (int fd : {accepted, client, listener})
        if (fd >= 0)
            ::close(fd);
    return problem;
}

// Runs `program` with `arguments` and waits for it; true when it ended with status 0.
bool RunProgram(const char* program, std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), program);
    arguments.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(program, const_cast<char* const*>(arguments.data()));
        ::_exit(127);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace

// The owner's own client over an IPv6 link-local address (fe80::…%interface) is found: both sockets
// are bound to the interface, and the kernel finds them only when the look-up names it. On a
// machine with no link-local address the loopback of a network namespace of the test's own gets one.
TEST(PeerAccount, TheOwnerOfAPeerOverALinkLocalAddressIsFound)
{
    in6_addr address{};
    unsigned index = 0;
    if (FindLinkLocal(address, index)) {
        EXPECT_EQ(OwnerOverLinkLocal(address, index), "");
        return;
    }
    constexpr int kCannot = 77;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNET) != 0 || !RunProgram("ip", {"link", "set", "lo", "up"}) ||
            !RunProgram("ip", {"-6", "addr", "add", "fe80::1/64", "dev", "lo", "nodad"}))
            ::_exit(kCannot);
        in6_addr own{};
        ::inet_pton(AF_INET6, "fe80::1", &own);
        const std::string problem = OwnerOverLinkLocal(own, ::if_nametoindex("lo"));
        if (!problem.empty())
            std::fprintf(stderr, "%s\n", problem.c_str());
        ::_exit(problem.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannot)
        GTEST_SKIP() << "this machine has no IPv6 link-local address, and no network namespace with one "
                        "can be made here (it needs root or user namespaces, and the ip command)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the problem on standard error";
}
