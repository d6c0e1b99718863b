/*
 * Checks the report font cache: each ReportLayoutContext holds its own, and GetFont returns one
 * index for requests with the same slot and style whose sizes lie within a hundredth of a point.
 * Unknown slots fall back to slot 0; GetFontAt returns null outside 0 to Count() - 1 and after
 * Clear.
 */
#include "report/ReportLayoutContext.h"

#include <gtest/gtest.h>

using torvo::CFontCollection;

TEST(CFontCollection, EachReportHasACacheOfItsOwn)
{
    torvo::ReportLayoutContext one, other;
    EXPECT_EQ(one.fonts.Count(), 0);
    one.fonts.GetFont(0, 12.0f, 0);
    EXPECT_EQ(one.fonts.Count(), 1);
    EXPECT_EQ(other.fonts.Count(), 0);
}

TEST(CFontCollection, SharesEntriesWithinAHundredthOfAPoint)
{
    CFontCollection cache;
    const int a = cache.GetFont(0, 12.0f, 1);
    EXPECT_EQ(cache.GetFont(0, 12.005f, 1), a);
    EXPECT_NE(cache.GetFont(0, 12.02f, 1), a);
    EXPECT_NE(cache.GetFont(0, 12.0f, 2), a);
    EXPECT_EQ(cache.GetFont(5, 12.0f, 1), a); // unknown slots are slot 0
    EXPECT_EQ(cache.GetFont(-1, 12.0f, 1), a);
    // 12.005 is within 0.01 of 12 and shares its entry; 12.02 and style 2 each add one, giving
    // three.
    EXPECT_EQ(cache.Count(), 3);

    EXPECT_EQ(cache.GetFontAt(-1), nullptr);
    EXPECT_EQ(cache.GetFontAt(cache.Count()), nullptr);
    ASSERT_NE(cache.GetFontAt(a), nullptr);
    EXPECT_EQ(cache.GetFontAt(a)->style, 1);

    cache.Clear();
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.GetFontAt(a), nullptr);
}
