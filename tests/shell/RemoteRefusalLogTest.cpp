#include "torvo/RemoteRefusalLog.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace
{

RemoteRefusal FromV4(const char* address, uint16_t port, RemoteRefusal::Reason reason)
{
    RemoteRefusal r;
    r.address[10] = r.address[11] = 0xFF;
    ::inet_pton(AF_INET, address, r.address.data() + 12);
    r.port = port;
    r.reason = reason;
    return r;
}

RemoteRefusal Crowded(uint16_t port)
{
    RemoteRefusal r = FromV4("127.0.0.1", port, RemoteRefusal::Reason::Crowded);
    r.waiting = 4;
    return r;
}

std::string Line(uint16_t port)
{
    return "refused a peer from 127.0.0.1 port " + std::to_string(port) + ": 4 other peers wait to be served";
}

} // namespace

// A flood of refusals is told as its first one and then a count a minute; after a quiet minute
// the next refusal is told in full again.
TEST(RemoteRefusalLog, TellsTheFirstInFullThenACountAMinute)
{
    RemoteRefusalLog log;
    const int64_t minute = RemoteRefusalLog::kPeriodMs;
    const std::string prefix = "Torvo: remote control: ";
    EXPECT_EQ(log.Refused(Crowded(1), 1000), prefix + Line(1) + "\n");
    EXPECT_EQ(log.NextDueMs(), 1000 + minute);
    for (int i = 0; i < 5000; ++i)
        EXPECT_EQ(log.Refused(Crowded(uint16_t(10000 + i)), 1001 + i), "");
    EXPECT_EQ(log.Due(minute), "");
    EXPECT_EQ(log.Due(1000 + minute),
              prefix + "refused 5000 more peers in the last minute; the last: " + Line(14999) + "\n");
    EXPECT_EQ(log.Due(1000 + minute), "");
    // A refusal that finds a count due brings it out before it is counted.
    EXPECT_EQ(log.Refused(Crowded(3), 1000 + minute + 10), "");
    EXPECT_EQ(log.Refused(Crowded(4), 1000 + 2 * minute + 5),
              prefix + "refused 1 more peer in the last minute; the last: " + Line(3) + "\n");
    EXPECT_EQ(log.Due(1000 + 3 * minute + 5),
              prefix + "refused 1 more peer in the last minute; the last: " + Line(4) + "\n");
    // A minute without any: quiet again.
    EXPECT_EQ(log.Due(1000 + 4 * minute + 5), "");
    EXPECT_EQ(log.NextDueMs(), -1);
    EXPECT_EQ(log.Refused(Crowded(5), 1000 + 10 * minute), prefix + Line(5) + "\n");
}

// Each reason in the words of the line, the peer's address as people write it.
TEST(RemoteRefusalLog, TellsEachReasonWithThePeersAddress)
{
    const RemoteRefusalLog log([](uint32_t uid) { return "user" + std::to_string(uid); });
    RemoteRefusal other = FromV4("127.0.0.2", 40000, RemoteRefusal::Reason::OtherAccount);
    other.owner = 65534;
    other.self = 1000;
    RemoteRefusal byRoot = other;
    byRoot.self = 0;
    RemoteRefusal unknown = FromV4("10.1.2.3", 7, RemoteRefusal::Reason::UnknownAccount);
    unknown.detail = "its program has already closed its end";
    RemoteRefusal linkLocal;
    ::inet_pton(AF_INET6, "fe80::1", linkLocal.address.data());
    linkLocal.scope = 1; // the loopback's index on Linux
    linkLocal.port = 9;
    linkLocal.reason = RemoteRefusal::Reason::NoLocalSocket;
    struct Case {
        RemoteRefusal refusal;
        std::string text;
    };
    const Case cases[] = {
        {other, "refused a peer from 127.0.0.2 port 40000: its program runs as user65534; only programs of "
                "user1000 and of root may connect"},
        {byRoot, "refused a peer from 127.0.0.2 port 40000: its program runs as user65534; only programs of "
                 "user0 may connect"},
        {unknown, "refused a peer from 10.1.2.3 port 7: the account it runs as cannot be told: its program "
                  "has already closed its end"},
        {linkLocal, "refused a peer from fe80::1%lo port 9: the account it runs as cannot be told: no socket "
                    "of this machine has its ends"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(log.Text(c.refusal), c.text);
}

// The accounts' names are looked up for the lines written alone, never for each refused peer: a
// flood of another account's connections costs no look-ups but those of a line a minute.
TEST(RemoteRefusalLog, LooksUpAccountNamesOnlyForTheLinesItWrites)
{
    int lookUps = 0;
    RemoteRefusalLog log([&](uint32_t uid) {
        ++lookUps;
        return "uid " + std::to_string(uid);
    });
    RemoteRefusal r = FromV4("127.0.0.1", 1, RemoteRefusal::Reason::OtherAccount);
    r.owner = 65534;
    r.self = 1000;
    EXPECT_NE(log.Refused(r, 0), "");
    EXPECT_EQ(lookUps, 2); // the peer's account and this program's
    for (int i = 1; i <= 100000; ++i)
        log.Refused(r, i % 1000);
    EXPECT_EQ(lookUps, 2);
    EXPECT_NE(log.Due(RemoteRefusalLog::kPeriodMs), "");
    EXPECT_EQ(lookUps, 4);
}
