/*
 * Checks the DGS block caption: the probe range picks the block texts and the two picture numbers,
 * and the correction is written with a sign and a unit.
 */
#include "screens/DgsBlockCaption.h"

#include <gtest/gtest.h>

#include <limits>

using torvo::MakeDgsBlockCaption;

// The range bands are: below 200 gives K2 with pictures 181/186; 200 to below 300 gives K1(1,5)
// with 182/188; 300 and above gives K1 with 183/187. Corrections of 0.089 and -0.05 read as "0",
// 0.09 reads as "+0.1", and NaN reads as "0".
TEST(DgsBlockCaption, BlockFollowsTheRangeAndSmallCorrectionsReadZero)
{
    struct Case {
        float range, correction;
        int normal, disabled;
        std::u16string block, variant, correction_text;
    };
    const Case cases[] = {
        {100, 10, 181, 186, u"K2 \u0394V", u"K2", u"= +10 dB"},
        {199.9f, -2, 181, 186, u"K2 \u0394V", u"K2", u"= -2 dB"},
        {200, 0.089f, 182, 188, u"K1 \u0394V", u"K1(1,5)", u"= 0 dB"},
        {299, -0.05f, 182, 188, u"K1 \u0394V", u"K1(1,5)", u"= 0 dB"},
        {300, -23.5f, 183, 187, u"K1 \u0394V", u"K1", u"= -23.5 dB"},
        {300, 0.09f, 183, 187, u"K1 \u0394V", u"K1", u"= +0.1 dB"},
        {300, std::numeric_limits<float>::quiet_NaN(), 183, 187, u"K1 \u0394V", u"K1", u"= 0 dB"},
    };
    // The unit passed in is added after the number, separated by a space.
    for (const Case& c : cases) {
        const auto caption = MakeDgsBlockCaption(c.range, c.correction, u"dB");
        EXPECT_EQ(caption.normalPicture, c.normal) << c.range;
        EXPECT_EQ(caption.disabledPicture, c.disabled) << c.range;
        EXPECT_EQ(caption.block, c.block) << c.range;
        EXPECT_EQ(caption.variant, c.variant) << c.range;
        EXPECT_EQ(caption.correction, c.correction_text) << c.range << " " << c.correction;
    }
}
