#pragma once
// The refusals of remote-control peers as standard error tells them: the first in full, and while
// more keep coming, one line a minute with how many there were and the last of them, so that a
// flood of connections from another account cannot fill the log. A refusal is kept as the few
// numbers it was judged by; its words (the accounts' names above all, a look-up in the account
// database) are made only when a line that tells it is written, so that a refused connection costs
// little more than its accept and close.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

struct RemoteRefusal {
    enum class Reason {
        OtherAccount,   // the peer's program runs as `owner`, neither this program's account nor root
        UnknownAccount, // the peer's account cannot be told; `detail` says why
        NoLocalSocket,  // from this machine, yet no socket of it has the peer's ends
        Crowded,        // `waiting` other peers wait to be served
    };
    std::array<uint8_t, 16> address{}; // the peer's, IPv6 (IPv4 as ::ffff:a.b.c.d)
    uint32_t scope = 0;                // its interface, for a link-local address
    uint16_t port = 0;
    Reason reason = Reason::UnknownAccount;
    uint32_t owner = 0;   // OtherAccount: the peer's account
    uint32_t self = 0;    // this program's account
    uint32_t waiting = 0; // Crowded
    std::string detail;   // UnknownAccount
};

class RemoteRefusalLog
{
  public:
    static constexpr int64_t kPeriodMs = 60000;
    // "name (uid N)" for an account; the account database by default.
    using AccountNamer = std::function<std::string(uint32_t uid)>;

    RemoteRefusalLog();
    explicit RemoteRefusalLog(AccountNamer names);

    // A peer was refused at `nowMs`. The lines to print now, empty when it is only counted.
    std::string Refused(const RemoteRefusal& refusal, int64_t nowMs);
    // The count of the period that ended by `nowMs`, empty when none is due.
    std::string Due(int64_t nowMs);
    // When Due has a line next; -1 when nothing is counted.
    int64_t NextDueMs() const;

    // "refused a peer from ADDRESS port N: why", as a line tells it.
    std::string Text(const RemoteRefusal& refusal) const;

  private:
    AccountNamer m_names;
    int64_t m_since = -1; // start of the period in which refusals are counted; -1 for none
    uint64_t m_count = 0; // refusals counted in it
    RemoteRefusal m_last;
};
