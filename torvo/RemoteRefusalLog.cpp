/*
 * Turns refusals of remote-control peers into lines for standard error, throttled to one summary a
 * minute. Refused prints the first refusal of a quiet spell in full and opens a counting period;
 * later ones only raise the count and keep the latest refusal. Due closes a period once a minute
 * has passed, either printing the count with the last refusal or, when nothing was counted, ending
 * the spell so the next refusal is printed in full again.
 */
#include "torvo/RemoteRefusalLog.h"

#include "platform/PeerAccount.h"

#include <arpa/inet.h>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>

namespace
{
const std::string kPrefix = "Torvo: remote control: ";

// The address as people write it: a.b.c.d for IPv4, else IPv6 with its interface when it has one.
std::string AddressText(const RemoteRefusal& r)
{
    // The IPv4-mapped prefix ::ffff:0:0/96; an address that starts with it is written from its
    // last four bytes.
    static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    // Room for the longest address text, a percent sign and an interface name.
    char text[INET6_ADDRSTRLEN + IF_NAMESIZE + 2] = {};
    if (std::memcmp(r.address.data(), kMapped, sizeof kMapped) == 0) {
        ::inet_ntop(AF_INET, r.address.data() + 12, text, sizeof text);
        return text;
    }
    ::inet_ntop(AF_INET6, r.address.data(), text, sizeof text);
    std::string out = text;
    if (r.scope != 0) {
        char name[IF_NAMESIZE] = {};
        out += '%';
        // The interface's name while it still exists, else its number: fe80::1%eth0, or fe80::1%3.
        out += ::if_indextoname(r.scope, name) ? std::string(name) : std::to_string(r.scope);
    }
    return out;
}
} // namespace

RemoteRefusalLog::RemoteRefusalLog() : RemoteRefusalLog(torvo::AccountName) {}

RemoteRefusalLog::RemoteRefusalLog(AccountNamer names) : m_names(std::move(names)) {}

std::string RemoteRefusalLog::Text(const RemoteRefusal& r) const
{
    std::string why;
    switch (r.reason) {
    case RemoteRefusal::Reason::OtherAccount:
        // When self is 0 this program already runs as root, so root is not named a second time.
        why = "its program runs as " + m_names(r.owner) + "; only programs of " + m_names(r.self) +
              (r.self == 0 ? "" : " and of root") + " may connect";
        break;
    case RemoteRefusal::Reason::UnknownAccount:
        why = "the account it runs as cannot be told: " + r.detail;
        break;
    case RemoteRefusal::Reason::NoLocalSocket:
        why = "the account it runs as cannot be told: no socket of this machine has its ends";
        break;
    case RemoteRefusal::Reason::Crowded:
        why = std::to_string(r.waiting) + " other peers wait to be served";
        break;
    }
    return "refused a peer from " + AddressText(r) + " port " + std::to_string(r.port) + ": " + why;
}

std::string RemoteRefusalLog::Refused(const RemoteRefusal& refusal, int64_t nowMs)
{
    // Due runs first, so a quiet period that has ended resets m_since to -1 and this refusal opens
    // a new spell in full.
    std::string due = Due(nowMs);
    if (m_since < 0) {
        // The first after a quiet period: in full, and the next minute's are counted.
        m_since = nowMs;
        return due + kPrefix + Text(refusal) + "\n";
    }
    ++m_count;
    m_last = refusal;
    return due;
}

std::string RemoteRefusalLog::Due(int64_t nowMs)
{
    // With m_since at 1000, a call at 60999 returns nothing and one at 61000 closes the period.
    if (m_since < 0 || nowMs - m_since < kPeriodMs)
        return {};
    if (m_count == 0) {
        m_since = -1; // a quiet minute: the next refusal is told in full
        return {};
    }
    std::string line = kPrefix + "refused " + std::to_string(m_count) + " more peer" +
                       (m_count == 1 ? "" : "s") + " in the last minute; the last: " + Text(m_last) + "\n";
    // The next period starts at this call, not at the old period's end, so a late call stretches
    // it.
    m_since = nowMs;
    m_count = 0;
    return line;
}

int64_t RemoteRefusalLog::NextDueMs() const
{
    return m_since < 0 ? -1 : m_since + kPeriodMs;
}
