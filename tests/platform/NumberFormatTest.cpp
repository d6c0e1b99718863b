#include "platform/NumberFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

// The slow reference: every digit of the exact binary value (glibc prints them all when asked for
// enough places), then halves away from zero by hand.
std::string ExactFormatFixed(double value, int decimals)
{
    const int extra = 1080;
    std::vector<char> buf(static_cast<size_t>(extra + decimals + 330));
    std::snprintf(buf.data(), buf.size(), "%.*f", extra + decimals, std::fabs(value));
    const std::string digits(buf.data());
    const size_t point = digits.find('.');
    const std::string frac = digits.substr(point + 1);
    std::string kept = digits.substr(0, point) + frac.substr(0, static_cast<size_t>(decimals));
    if (frac[static_cast<size_t>(decimals)] >= '5') {
        int i = static_cast<int>(kept.size()) - 1;
        for (; i >= 0 && kept[static_cast<size_t>(i)] == '9'; --i)
            kept[static_cast<size_t>(i)] = '0';
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[static_cast<size_t>(i)];
    }
    const size_t intLen = kept.size() - static_cast<size_t>(decimals);
    std::string out = kept.substr(0, intLen);
    if (decimals > 0)
        out += "." + kept.substr(intLen);
    if (value < 0 && out.find_first_not_of("0.") != std::string::npos)
        out.insert(out.begin(), '-');
    return out;
}

// Every value with its two neighbours, at every number of places.
void ExpectSameAsExact(double v)
{
    for (const double x : {std::nextafter(v, -INFINITY), v, std::nextafter(v, INFINITY)})
        for (int d = 0; std::isfinite(x) && d <= 15; ++d)
            ASSERT_EQ(torvo::FormatFixed(x, d), ExactFormatFixed(x, d)) << std::hexfloat << x << " at " << d;
}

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

TEST(NumberFormat, ThePointStaysAPointWhateverTheLocale)
{
    // Qt sets the locale from the environment at start: a German desktop's decimal comma must
    // not reach what is shown or sent.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale here (scripts/install-deps builds it)";
    const std::string shown[] = {torvo::FormatFixed(2.5, 1), torvo::FormatFixed(-1234.125, 2),
                                 torvo::FormatFixed(0.125, 2)};
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(shown[0], "2.5");
    EXPECT_EQ(shown[1], "-1234.13");
    EXPECT_EQ(shown[2], "0.13");
}

TEST(NumberFormat, BoundedPathMatchesTheExactExpansion)
{
    std::vector<double> values = {0.0,
                                  1.0,
                                  9.5,
                                  99.5,
                                  999.5,
                                  0.95,
                                  9.995,
                                  2.675,
                                  1.005,
                                  1e15,
                                  1e22,
                                  1e300,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min()};
    // Exact binary ties at every number of places: odd multiples of 2^-(d + 1), small and near 2^53.
    for (int d = 0; d <= 15; ++d)
        for (const double odd : {1.0, 3.0, 5.0, 19.0, 199.0, 1999.0, 9007199254740991.0})
            values.push_back(std::ldexp(odd, -(d + 1)));
    // Decimal ties: the doubles nearest to (10k + 5) / 10^(d + 1), stored just above or below the tie.
    for (int d = 0; d <= 15; ++d)
        for (const double k : {0.0, 1.0, 26.0, 267.0, 999.0, 12345.0})
            values.push_back((10 * k + 5) / std::pow(10.0, d + 1));
    std::mt19937_64 random(33);
    for (int i = 0; i < 500; ++i) {
        const uint64_t bits = random();
        double x = 0;
        std::memcpy(&x, &bits, sizeof x);
        if (std::isfinite(x))
            values.push_back(x);
        values.push_back(std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 70)));
    }
    for (const double v : values) {
        ExpectSameAsExact(v);
        ExpectSameAsExact(-v);
    }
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
