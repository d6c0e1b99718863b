#include "platform/NumberFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace torvo
{

namespace
{

// True when `magnitude` lies exactly halfway between two neighbours at `decimals` places. With
// magnitude = odd * 2^p, magnitude * 10^d * 2 = odd * 5^d * 2^(p + d + 1), an odd integer exactly
// when p == -(d + 1); no decimal expansion is needed to see a tie.
bool IsExactTie(double magnitude, int decimals)
{
    if (magnitude == 0)
        return false;
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent); // magnitude = fraction * 2^exponent
    auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    int p = exponent - 53;
    while ((mantissa & 1u) == 0) {
        mantissa >>= 1;
        ++p;
    }
    return p == -(decimals + 1);
}

} // namespace

std::string FormatFixed(double value, int decimals)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    decimals = std::clamp(decimals, 0, 15);
    const double magnitude = std::fabs(value);

    // to_chars rounds correctly on the exact binary value, ties to even, and knows no locale; only
    // an exact tie needs the other direction. A tie has exactly decimals + 1 places, the last a 5,
    // so that print is exact. 309 integer digits, the point and 16 places fit.
    std::array<char, 340> buf{};
    const bool tie = IsExactTie(magnitude, decimals);
    const std::to_chars_result printed = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude,
                                                       std::chars_format::fixed, decimals + (tie ? 1 : 0));
    std::string out(buf.data(), printed.ptr);
    if (tie) {
        out.pop_back(); // the 5
        if (decimals == 0)
            out.pop_back(); // the point
        // Round away from zero: carry through the nines, skipping the point.
        int i = static_cast<int>(out.size()) - 1;
        for (; i >= 0; --i) {
            char& c = out[static_cast<size_t>(i)];
            if (c == '.')
                continue;
            if (c != '9') {
                ++c;
                break;
            }
            c = '0';
        }
        if (i < 0)
            out.insert(out.begin(), '1');
    }
    const bool isZero = out.find_first_not_of("0.") == std::string::npos;
    if (value < 0 && !isZero)
        out.insert(out.begin(), '-');
    return out;
}

int32_t RoundToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(value);
    double r = t;
    if (value < 0 && t - value >= 0.5)
        r = t - 1;
    else if (value >= 0 && value - t >= 0.5)
        r = t + 1;
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

} // namespace torvo
