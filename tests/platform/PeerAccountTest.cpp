#include "platform/PeerAccount.h"
#include "support/TestAccounts.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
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

// A listener on loopback and the accepted end of a connection to it from a process that runs as
// `uid` (this process when it is ours); -1 when something failed.
struct Accepted {
    int listener = -1;
    int fd = -1;
    pid_t child = -1;
    int release[2] = {-1, -1}; // the child holds its connection until this pipe closes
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

void ConnectAs(Accepted& a, uint32_t uid)
{
    a.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(a.listener, reinterpret_cast<sockaddr*>(&address), size), 0) << std::strerror(errno);
    ASSERT_EQ(::listen(a.listener, 1), 0);
    ASSERT_EQ(::getsockname(a.listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    ASSERT_EQ(::pipe2(a.release, O_CLOEXEC), 0);
    a.child = ::fork();
    ASSERT_GE(a.child, 0);
    if (a.child == 0) {
        // Only system calls from here on: the parent has threads.
        ::close(a.release[1]);
        if (uid != uint32_t(::geteuid()) && !torvo::test::BecomeAccount(uid, 65534))
            ::_exit(2);
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(3);
        char byte;
        while (::read(a.release[0], &byte, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(a.release[0]);
    a.release[0] = -1;
    a.fd = ::accept4(a.listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(a.fd, 0) << std::strerror(errno);
}

} // namespace

TEST(PeerAccount, TheTableNamesTheOwnerOfTheSocketWithBothEnds)
{
    // Both ends of one loopback connection, a listener, a socket of the same ends gone but for its
    // timer, IPv6 (plain and v4-mapped), and a line that is not a socket.
    const std::string table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:7212 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
        "   1: 0100007F:D431 0100007F:7212 06 00000000:00000000 03:00000E8D 00000000     0        0 0 3\n"
        "   2: 0100007F:D431 0100007F:7212 01 00000000:00000000 00:00000000 00000000 65534        0 2 1\n"
        "   3: 0100007F:7212 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000        0 3 1\n"
        "   4: 00000000000000000000000001000000:A000 00000000000000000000000001000000:7212 01 0:0 0:0 0 1001 "
        "0 4\n"
        "   5: 0000000000000000FFFF00000200007F:A001 0000000000000000FFFF00000100007F:7212 08 0:0 0:0 0 1002 "
        "0 5\n"
        "   6: garbage\n";
    struct Case {
        const char* what;
        torvo::TcpEnd local, remote;
        std::optional<uint32_t> owner;
    };
    const Case cases[] = {
        {"the peer's end, past its own gone socket", V4(127, 0, 0, 1, 0xD431), V4(127, 0, 0, 1, 0x7212),
         65534},
        {"the server's end", V4(127, 0, 0, 1, 0x7212), V4(127, 0, 0, 1, 0xD431), 1000},
        {"IPv6 loopback", V6Loopback(0xA000), V6Loopback(0x7212), 1001},
        {"v4-mapped, closing", V4(127, 0, 0, 2, 0xA001), V4(127, 0, 0, 1, 0x7212), 1002},
        {"another port", V4(127, 0, 0, 1, 0xD432), V4(127, 0, 0, 1, 0x7212), std::nullopt},
        {"only the listener matches", V4(127, 0, 0, 1, 0x7212), V4(0, 0, 0, 0, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        bool ambiguous = false;
        EXPECT_EQ(torvo::FindOwnerInTable(table, c.local, c.remote, ambiguous), c.owner) << c.what;
        EXPECT_FALSE(ambiguous) << c.what;
    }
    // Two live sockets of different owners with the same ends: nobody can be sure which.
    bool ambiguous = false;
    torvo::FindOwnerInTable(table + "   7: 0100007F:D431 0100007F:7212 01 0:0 0:0 0 0 0 7\n",
                            V4(127, 0, 0, 1, 0xD431), V4(127, 0, 0, 1, 0x7212), ambiguous);
    EXPECT_TRUE(ambiguous);
}

// Real connections over loopback: this process's own, and one made by a process that runs as
// user nobody.
TEST(PeerAccount, TheOwnerOfAPeerOnThisMachineIsFound)
{
    const uint32_t self = uint32_t(::geteuid());
    {
        Accepted own;
        ConnectAs(own, self);
        if (::testing::Test::HasFatalFailure())
            return;
        const torvo::PeerOwner owner = torvo::FindPeerOwner(own.fd);
        EXPECT_EQ(owner.result, torvo::PeerOwner::Result::Found) << owner.error;
        EXPECT_EQ(owner.uid, self);
    }
    if (self != 0)
        GTEST_SKIP() << "acting as user nobody needs root";
    Accepted nobody;
    ConnectAs(nobody, 65534);
    if (::testing::Test::HasFatalFailure())
        return;
    const torvo::PeerOwner owner = torvo::FindPeerOwner(nobody.fd);
    EXPECT_EQ(owner.result, torvo::PeerOwner::Result::Found) << owner.error;
    EXPECT_EQ(owner.uid, 65534u);
    EXPECT_NE(torvo::AccountName(65534).find("uid 65534"), std::string::npos);
}
