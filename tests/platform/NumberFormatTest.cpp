#include "platform/NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

struct FormatCase {
    double value;
    int decimals;
    const char* text;
};

TEST(NumberFormat, RoundsHalvesAwayFromZeroOnTheExactValue)
{
    const FormatCase cases[] = {
        {11392.5, 0, "11393"},
        {0.125, 2, "0.13"},
        {-2.5, 0, "-3"},
        {2.5, 0, "3"},
        {0.5, 0, "1"},
        {-0.5, 0, "-1"},
        {1.49999, 0, "1"},
        {0.0, 2, "0.00"},
        // 2.675 is stored just below the tie, so it rounds down like the exact value does.
        {2.675, 2, "2.67"},
        {-0.001, 2, "0.00"},
        {9.995, 2, "9.99"},
        {99.5, 0, "100"},
        {5920.0, 0, "5920"},
        {0.05, 1, "0.1"},
        {1e15, 0, "1000000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(torvo::FormatFixed(c.value, c.decimals), c.text) << c.value << " at " << c.decimals;
}

TEST(NumberFormat, NonFiniteValuesHaveTexts)
{
    EXPECT_EQ(torvo::FormatFixed(std::nan(""), 2), "nan");
    EXPECT_EQ(torvo::FormatFixed(-std::numeric_limits<double>::infinity(), 1), "-inf");
}

TEST(NumberFormat, RoundToInt32SaturatesAndMapsNaNToZero)
{
    EXPECT_EQ(torvo::RoundToInt32(-1.5), -2);
    EXPECT_EQ(torvo::RoundToInt32(1.49999), 1);
    EXPECT_EQ(torvo::RoundToInt32(std::nan("")), 0);
    EXPECT_EQ(torvo::RoundToInt32(1e300), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(torvo::RoundToInt32(-1e300), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(torvo::RoundToInt32(std::numeric_limits<double>::infinity()),
              std::numeric_limits<int32_t>::max());
}

} // namespace
