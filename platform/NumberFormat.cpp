#include "platform/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace torvo
{

std::string FormatFixed(double value, int decimals)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    decimals = std::clamp(decimals, 0, 15);

    // glibc prints the exact decimal expansion of a double when asked for enough digits (at most
    // 1074 after the point), so the tie test below sees the true value, not a rounded print.
    const int extra = 1080;
    std::vector<char> buf(static_cast<size_t>(extra + decimals + 330));
    const double magnitude = std::fabs(value);
    std::snprintf(buf.data(), buf.size(), "%.*f", extra + decimals, magnitude);
    std::string digits(buf.data());
    const size_t point = digits.find('.');
    std::string intPart = digits.substr(0, point);
    std::string frac = digits.substr(point + 1);

    std::string kept = intPart + frac.substr(0, static_cast<size_t>(decimals));
    const bool roundUp = frac[static_cast<size_t>(decimals)] >= '5';
    if (roundUp) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0) {
            if (kept[static_cast<size_t>(i)] == '9') {
                kept[static_cast<size_t>(i)] = '0';
                --i;
            } else {
                ++kept[static_cast<size_t>(i)];
                break;
            }
        }
        if (i < 0)
            kept.insert(kept.begin(), '1');
    }
    const size_t intLen = kept.size() - static_cast<size_t>(decimals);
    std::string out = kept.substr(0, intLen);
    if (decimals > 0)
        out += "." + kept.substr(intLen);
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
