#pragma once
// The refusals of remote-control peers as standard error tells them: the first in full, and while
// more keep coming, one line a minute with how many there were and the last of them, so that a
// flood of connections from another account cannot fill the log.
#include <cstdint>
#include <string>

class RemoteRefusalLog
{
  public:
    static constexpr int64_t kPeriodMs = 60000;

    // A peer was refused at `nowMs`; `why` says which and why ("refused a peer from ..."). The
    // lines to print now, empty when it is only counted.
    std::string Refused(const std::string& why, int64_t nowMs);
    // The count of the period that ended by `nowMs`, empty when none is due.
    std::string Due(int64_t nowMs);
    // When Due has a line next; -1 when nothing is counted.
    int64_t NextDueMs() const;

  private:
    int64_t m_since = -1; // start of the period in which refusals are counted; -1 for none
    uint64_t m_count = 0; // refusals counted in it
    std::string m_last;
};
