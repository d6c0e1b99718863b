#include "torvo/RemoteRefusalLog.h"

#include <gtest/gtest.h>

// A flood of refusals is told as its first one and then a count a minute; after a quiet minute
// the next refusal is told in full again.
TEST(RemoteRefusalLog, TellsTheFirstInFullThenACountAMinute)
{
    RemoteRefusalLog log;
    const int64_t minute = RemoteRefusalLog::kPeriodMs;
    EXPECT_EQ(log.Refused("a", 1000), "Torvo: remote control: a\n");
    EXPECT_EQ(log.NextDueMs(), 1000 + minute);
    for (int i = 0; i < 5000; ++i)
        EXPECT_EQ(log.Refused("b" + std::to_string(i), 1001 + i), "");
    EXPECT_EQ(log.Due(minute), "");
    EXPECT_EQ(log.Due(1000 + minute),
              "Torvo: remote control: refused 5000 more peers in the last minute; the last: b4999\n");
    EXPECT_EQ(log.Due(1000 + minute), "");
    // A refusal that finds a count due brings it out before it is counted.
    EXPECT_EQ(log.Refused("c", 1000 + minute + 10), "");
    EXPECT_EQ(log.Refused("d", 1000 + 2 * minute + 5),
              "Torvo: remote control: refused 1 more peer in the last minute; the last: c\n");
    EXPECT_EQ(log.Due(1000 + 3 * minute + 5),
              "Torvo: remote control: refused 1 more peer in the last minute; the last: d\n");
    // A minute without any: quiet again.
    EXPECT_EQ(log.Due(1000 + 4 * minute + 5), "");
    EXPECT_EQ(log.NextDueMs(), -1);
    EXPECT_EQ(log.Refused("e", 1000 + 10 * minute), "Torvo: remote control: e\n");
}
