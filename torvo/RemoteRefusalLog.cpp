#include "torvo/RemoteRefusalLog.h"

namespace
{
const std::string kPrefix = "Torvo: remote control: ";
}

std::string RemoteRefusalLog::Refused(const std::string& why, int64_t nowMs)
{
    std::string due = Due(nowMs);
    if (m_since < 0) {
        // The first after a quiet period: in full, and the next minute's are counted.
        m_since = nowMs;
        return due + kPrefix + why + "\n";
    }
    ++m_count;
    m_last = why;
    return due;
}

std::string RemoteRefusalLog::Due(int64_t nowMs)
{
    if (m_since < 0 || nowMs - m_since < kPeriodMs)
        return {};
    if (m_count == 0) {
        m_since = -1; // a quiet minute: the next refusal is told in full
        return {};
    }
    std::string line = kPrefix + "refused " + std::to_string(m_count) + " more peer" +
                       (m_count == 1 ? "" : "s") + " in the last minute; the last: " + m_last + "\n";
    m_since = nowMs;
    m_count = 0;
    m_last.clear();
    return line;
}

int64_t RemoteRefusalLog::NextDueMs() const
{
    return m_since < 0 ? -1 : m_since + kPeriodMs;
}
