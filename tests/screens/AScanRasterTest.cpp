#include "screens/AScanRaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

using namespace torvo;

namespace
{

std::set<std::pair<int, int>> Lit(const AScanRaster& r)
{
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x)
            if (r.At(x, y))
                out.insert({x, y});
    return out;
}

} // namespace

TEST(AScanRaster, LinesStayInsideTheClipRectangle)
{
    // Lines from every direction into, across and past a small clip rectangle.
    const int ends[][4] = {{-5, -5, 30, 30},  {25, -3, -7, 12}, {-10, 5, 40, 5}, {8, -10, 8, 40},
                           {-20, 22, 40, -2}, {5, 5, 5, 5},     {29, 19, 0, 0},  {-3, 30, 33, -8}};
    for (const auto& e : ends) {
        AScanRaster r(30, 20);
        r.SetClip({4, 3, 26, 17});
        r.DrawLine(e[0], e[1], e[2], e[3], 7);
        for (const auto& [x, y] : Lit(r))
            EXPECT_TRUE(r.Clip().Contains(x, y)) << x << "," << y << " from line " << e[0] << "," << e[1];
    }
}

TEST(AScanRaster, ClippedPartsMatchTheUnclippedLine)
{
    // A line with an end inside is walked from that end: what survives lies on the unclipped line.
    const int ends[][4] = {{6, 5, 29, 19}, {20, 13, 2, -5}, {10, 14, 12, -10}, {23, 4, 0, 19}};
    for (const auto& e : ends) {
        AScanRaster full(30, 20), clipped(30, 20);
        full.DrawLine(e[0], e[1], e[2], e[3], 1);
        clipped.SetClip({5, 4, 24, 15});
        clipped.DrawLine(e[0], e[1], e[2], e[3], 1);
        const auto a = Lit(full), b = Lit(clipped);
        EXPECT_FALSE(b.empty());
        for (const auto& p : b)
            EXPECT_TRUE(a.count(p)) << p.first << "," << p.second;
    }
}

TEST(AScanRaster, WalkLightsTheLineEquationRoundedHalfAwayFromZero)
{
    // Every step of the walk against y0 + (x - x0) * (y1 - y0) / (x1 - x0) (or the same in y),
    // rounded in doubles, over random segments of every slope and direction, also leaving the clip
    // (the whole raster, or a rectangle inside it, where a half below the top or left edge stays
    // in); and what the span recorder notes of them.
    std::mt19937 random(33);
    std::uniform_int_distribution<int> coordinate(-40, 240);
    ColumnSpans spans; // one for all, as the painter keeps them: a reset clears what came before
    for (int i = 0; i < 3000; ++i) {
        const ClipRect clip = i % 2 == 0 ? ClipRect{0, 0, 200, 150} : ClipRect{7, 4, 190, 141};
        const int x0 = coordinate(random) / 2 + 50,
                  y0 = std::clamp(coordinate(random) / 2 + 20, 4, 140); // inside
        const int x1 = coordinate(random), y1 = coordinate(random);
        AScanRaster drawn(200, 150);
        drawn.SetClip(clip);
        spans.Reset(200);
        drawn.SetSpanRecorder(&spans);
        drawn.DrawLine(x0, y0, x1, y1, 1);
        std::set<std::pair<int, int>> expected;
        const bool alongX = std::abs(x1 - x0) >= std::abs(y1 - y0);
        const int from = alongX ? x0 : y0, to = alongX ? x1 : y1, step = to >= from ? 1 : -1;
        for (int a = from;; a += step) {
            int b = alongX ? y0 : x0;
            if (from != to) {
                const double rise = alongX ? y1 - y0 : x1 - x0;
                const double v = b + static_cast<double>(a - from) * rise / (to - from);
                b = static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
            }
            const std::pair<int, int> p = alongX ? std::pair(a, b) : std::pair(b, a);
            if (!clip.Contains(p.first, p.second))
                break;
            expected.insert(p);
            if (a == to)
                break;
        }
        ASSERT_EQ(Lit(drawn), expected) << x0 << "," << y0 << " to " << x1 << "," << y1;
        // The recorder notes, per column, exactly the rows from the first to the last lit one.
        std::vector<int> top(200, INT16_MAX), bottom(200, -1);
        for (const auto& [px, py] : expected) {
            top[static_cast<size_t>(px)] = std::min(top[static_cast<size_t>(px)], py);
            bottom[static_cast<size_t>(px)] = std::max(bottom[static_cast<size_t>(px)], py);
        }
        for (int x = 0; x < 200; ++x) {
            ASSERT_EQ(spans.Top(x), top[static_cast<size_t>(x)])
                << x << " in " << x0 << "," << y0 << " to " << x1 << "," << y1;
            ASSERT_EQ(spans.Bottom(x), bottom[static_cast<size_t>(x)])
                << x << " in " << x0 << "," << y0 << " to " << x1 << "," << y1;
        }
        ASSERT_EQ(spans.Empty(), expected.empty());
        if (!expected.empty()) {
            EXPECT_EQ(spans.Left(), expected.begin()->first);
            EXPECT_EQ(spans.Right(), expected.rbegin()->first);
        }
    }
}

TEST(AScanRaster, WalkRoundsHalvesAwayFromZero)
{
    AScanRaster r(10, 10);
    r.DrawLine(0, 0, 4, 2, 1); // y = x / 2: 0, 0.5 -> 1, 1, 1.5 -> 2, 2
    const std::set<std::pair<int, int>> expected{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}};
    EXPECT_EQ(Lit(r), expected);
}

TEST(AScanRaster, HorizontalAndVerticalLinesAreCutToTheSpan)
{
    AScanRaster r(20, 10);
    r.SetClip({2, 2, 18, 8});
    r.DrawLine(-100, 5, 100, 5, 3);
    r.DrawLine(10, -50, 10, 50, 4);
    r.DrawLine(-100, 0, 100, 0, 5); // outside: no row of it survives
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(r.At(x, 5), (x >= 2 && x < 18) ? (x == 10 ? 4 : 3) : 0) << x;
    for (int y = 0; y < 10; ++y) {
        if (y == 5)
            continue;
        EXPECT_EQ(r.At(10, y), (y >= 2 && y < 8) ? 4 : 0) << y;
    }
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(r.At(x, 0), 0);
}

TEST(AScanRaster, EmptyClipMeansTheWholeRaster)
{
    AScanRaster r(8, 8);
    r.DrawLine(0, 7, 7, 0, 2);
    EXPECT_EQ(r.At(0, 7), 2);
    EXPECT_EQ(r.At(7, 0), 2);
}
