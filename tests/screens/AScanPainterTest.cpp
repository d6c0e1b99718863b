// Pixels of the painter computed from the geometry it must follow, not from its own output.
#include "screens/AScanFakes.h"
#include "screens/CAScanPainter.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <vector>

using namespace torvo;
using torvo::fakes::Rha;

namespace
{

// Rows of column x that hold exactly `index`, top to bottom.
std::vector<int> RowsLitInColumn(const AScanRaster& r, int x, uint8_t index)
{
    std::vector<int> rows;
    for (int y = 0; y < r.Height(); ++y)
        if (r.At(x, y) == index)
            rows.push_back(y);
    return rows;
}

std::vector<int16_t> Flat(int n, int16_t v)
{
    return std::vector<int16_t>(static_cast<size_t>(n), v);
}

// Every pixel of the display that differs from the background.
std::set<std::pair<int, int>> TracePixels(const CAScanPainter& p)
{
    std::set<std::pair<int, int>> out;
    const auto& d = p.Display();
    const auto& b = p.Background();
    for (int y = 0; y < d.Height(); ++y)
        for (int x = 0; x < d.Width(); ++x)
            if (d.At(x, y) != b.At(x, y))
                out.insert({x, y});
    return out;
}

// The display of a painter that draws `n` samples of `s` and nothing before them.
std::vector<uint8_t> DrawnAfresh(bool classic, int mode, const std::vector<int16_t>& s, int n)
{
    // A new painter, so no earlier trace or partial update affects the result; the incremental
    // tests compare against it.
    CAScanPainter fresh;
    fresh.Setup(classic);
    fresh.SetDisplayMode(DisplayModeFromNumber(mode));
    fresh.SetAScan(s.data(), n);
    return fresh.Display().Pixels();
}

} // namespace

TEST(AScanPainter, MainGraticuleCrossesAndTicks)
{
    CAScanPainter p;
    p.Setup(false);
    const auto& g = p.Grid();
    // The plot covers rows 0 to 374; rows 375 to 384 hold the scale ticks below it.
    ASSERT_EQ(g.Width(), 800);
    ASSERT_EQ(g.Height(), 385);
    for (int i = 1; i <= 9; ++i)
        for (int j = 1; j <= 9; ++j) {
            // Crosses sit at tenths: i = 3, j = 7 gives x = Rha(239.7) = 240, y = Rha(261.8) =
            // 262. Each is a five-pixel plus, with its diagonals and the pixels two away left at
            // 0; the middle column and row use index 101.
            const int x = Rha(i * 799 / 10.0), y = Rha(j * 374 / 10.0);
            const uint8_t idx = (i == 5 || j == 5) ? 101 : 1;
            SCOPED_TRACE(testing::Message() << "cross " << i << "," << j << " at " << x << "," << y);
            for (auto [dx, dy] : {std::pair{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                EXPECT_EQ(g.At(x + dx, y + dy), idx);
            for (auto [dx, dy] : {std::pair{-1, -1}, {1, 1}, {2, 0}, {0, 2}})
                EXPECT_EQ(g.At(x + dx, y + dy), 0);
        }
    // The frame and the crosses' row 187 / column 400.
    EXPECT_EQ(g.At(400, 187), 101);
    // The frame corners use index 1.
    EXPECT_EQ(g.At(0, 0), 1);
    EXPECT_EQ(g.At(799, 374), 1);
    EXPECT_EQ(g.At(500, 374), 1);
    // Side ticks: three pixels, eleven on the middle row.
    const int y1 = Rha(374 / 10.0);
    EXPECT_EQ(g.At(2, y1), 1);
    EXPECT_EQ(g.At(3, y1), 0);
    EXPECT_EQ(g.At(797, y1), 1);
    EXPECT_EQ(g.At(796, y1), 0);
    EXPECT_EQ(g.At(10, 187), 1);
    EXPECT_EQ(g.At(11, 187), 0);
    EXPECT_EQ(g.At(789, 187), 1);
    EXPECT_EQ(g.At(788, 187), 0);
    // Scale ticks: short at odd 5 %, longer at 10 %, longest at 50 %.
    const struct {
        int p;
        std::vector<int> rows;
    } ticks[] = {{5, {0, 1, 2, 374, 375, 376, 377}},
                 {10, {0, 1, 2, 3, 4, 5, 374, 375, 376, 377, 378, 379}},
                 {50, {0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  365, 366, 367, 368, 369,
                       370, 371, 372, 373, 374, 375, 376, 377, 378, 379, 380, 381, 382, 383, 384}}};
    // The columns are Rha(39.95) = 40 for 5 %, 80 for 10 % and Rha(399.5) = 400 for 50 %; only
    // rows above 30 and below 340 are kept, so crosses in between do not count.
    for (const auto& t : ticks) {
        const int x = Rha(t.p / 100.0 * 799);
        std::vector<int> rows;
        for (int y : RowsLitInColumn(g, x, 1))
            if (y < 30 || y > 340)
                rows.push_back(y);
        EXPECT_EQ(rows, t.rows) << "tick " << t.p << " at column " << x;
    }
}

TEST(AScanPainter, HalfScreenGraticuleMarksTheEndOfTheNormalRange)
{
    CAScanPainter p;
    p.Setup(false);
    const auto& h = p.HalfGrid();
    // The half-screen scale spans 110 %, so 100 % falls at Rha(726.4) = 726, drawn three columns
    // wide in index 102 over all 385 rows.
    const int x100 = Rha(100 / 110.0 * 799);
    for (int c = x100 - 1; c <= x100 + 1; ++c)
        EXPECT_EQ(RowsLitInColumn(h, c, 102).size(), 385u) << c;
    // Ten columns of crosses, white only on the middle row.
    for (int i = 1; i <= 10; ++i) {
        // Crosses at elevenths; i = 10 lands on column 726 itself, which shows 102 instead.
        const int x = Rha(799 * i / 11.0);
        EXPECT_EQ(h.At(x, Rha(374 / 10.0)), x == x100 ? 102 : 1) << i;
        EXPECT_EQ(h.At(x, 187), x == x100 ? 102 : 101) << i;
    }
    // Rha(399.5) = 400, the 55 % tick.
    const int x55 = Rha(55 / 110.0 * 799);
    EXPECT_EQ(h.At(x55, 10), 1);
    EXPECT_EQ(h.At(x55, 384), 1);

    // The composed background uses it only while allowed and on.
    p.SetHalfScreen(1);
    EXPECT_FALSE(p.HalfScreenOn());
    p.AllowHalfScreen(1);
    p.SetHalfScreen(1);
    EXPECT_TRUE(p.HalfScreenOn());
    EXPECT_EQ(p.Background().At(x100, 100), 102);
    p.AllowHalfScreen(0);
    EXPECT_FALSE(p.HalfScreenOn());
    EXPECT_EQ(p.Background().At(x100, 100), 0);
}

TEST(AScanPainter, ClassicGraticule)
{
    CAScanPainter p;
    p.Setup(true);
    const auto& g = p.Grid();
    ASSERT_EQ(g.Width(), 400);
    ASSERT_EQ(g.Height(), 210);
    for (int i = 1; i <= 9; ++i)
        for (int j = 1; j <= 9; ++j) {
            // i = 3, j = 3 gives x = Rha(119.7) = 120, y = Rha(59.7) = 60; each cross reaches two
            // pixels each way.
            const int x = Rha(i / 10.0 * 399), y = Rha(j / 10.0 * 199);
            for (int d = -2; d <= 2; ++d) {
                EXPECT_EQ(g.At(x + d, y), 1) << i << "," << j;
                EXPECT_EQ(g.At(x, y + d), 1) << i << "," << j;
            }
            EXPECT_EQ(g.At(x + 3, y), 0);
        }
    // Edge ticks alternate: odd divisions long at the top, short at the sides.
    const int x1 = Rha(0.1 * 399), y1 = Rha(0.1 * 199), x2 = Rha(0.2 * 399), y2 = Rha(0.2 * 199);
    EXPECT_EQ(RowsLitInColumn(g, x1, 1).front(), 0);
    EXPECT_EQ(g.At(x1, 4), 1);
    EXPECT_EQ(g.At(x1, 5), 0);
    EXPECT_EQ(g.At(x2, 2), 1);
    EXPECT_EQ(g.At(x2, 3), 0);
    EXPECT_EQ(g.At(2, y1), 1);
    EXPECT_EQ(g.At(3, y1), 0);
    EXPECT_EQ(g.At(4, y2), 1);
    EXPECT_EQ(g.At(5, y2), 0);
    EXPECT_EQ(g.At(395, y2), 1);
    // Bottom ticks below and across the baseline.
    const struct {
        int p, first, last;
    } bottom[] = {{2, 199, 202}, {10, 198, 203}, {20, 197, 205}, {98, 199, 202}};
    // Columns are 8, 40, 80 and Rha(391.02) = 391; the baseline is row 199.
    for (const auto& b : bottom) {
        const int x = Rha(b.p / 100.0 * 399);
        std::vector<int> rows;
        for (int y : RowsLitInColumn(g, x, 1))
            if (y > 190)
                rows.push_back(y);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front(), b.first) << b.p;
        EXPECT_EQ(rows.back(), b.last) << b.p;
    }
}

TEST(AScanPainter, TraceRowsForKeySamples)
{
    // Two equal samples draw one row across the plot.
    const struct {
        bool classic;
        int mode;
        int16_t sample;
        int row; // -1: nothing drawn
    } cases[] = {
        {false, 0, 150, -1}, {false, 0, 149, 2},
        {false, 0, 0, 374},  {false, 1, 100, 374 - Rha(100 * 749 / 300.0)},
        {false, 3, 75, 187}, {false, 3, 150, 0},
        {false, 3, 0, 374},  {true, 0, 0, -1}, // row 199 is outside the clip
        {true, 0, 150, -1},  {true, 2, 149, Rha(199 - 149 * 399 / 300.0)},
        {true, 3, 75, 99},
    };
    // Two equal samples make one flat line, so every changed pixel must be on one row and that row
    // must be index 1 across the full width. In main mode 1, 100 lands on 374 - Rha(249.7) = 124;
    // in classic mode 2, 149 lands on Rha(0.83) = 1; in mode 3, 75 is the middle row.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "classic " << c.classic << " mode " << c.mode << " sample " << c.sample);
        CAScanPainter p;
        p.Setup(c.classic);
        p.SetDisplayMode(DisplayModeFromNumber(c.mode));
        const auto s = Flat(2, c.sample);
        p.SetAScan(s.data(), 2);
        const auto px = TracePixels(p);
        if (c.row < 0) {
            for (const auto& q : px)
                ADD_FAILURE() << "drawn at " << q.first << "," << q.second;
            continue;
        }
        for (int x = 0; x < p.View().width; ++x)
            EXPECT_EQ(p.Display().At(x, c.row), 1) << x;
        for (const auto& q : px)
            EXPECT_EQ(q.second, c.row);
    }
}

TEST(AScanPainter, TraceColumnsSpreadOverTheWidth)
{
    CAScanPainter p;
    p.Setup(false);
    // 0, 150, 0 ... : the peaks land at i * 799 / (n - 1).
    std::vector<int16_t> s(37, 0);
    for (size_t i = 1; i < s.size(); i += 2)
        s[i] = 149;
    p.SetAScan(s.data(), 37);
    for (int i = 1; i < 37; i += 2)
        EXPECT_EQ(p.Display().At(Rha(i * 799 / 36.0), 2), 1) << i;
    EXPECT_EQ(p.SampleCount(), 37);
}

TEST(AScanPainter, FewSamplesAndNoSamplesShowTheBackground)
{
    torvo::fakes::FakeHost host;
    CAScanPainter p(&host);
    p.Setup(false);
    const auto two = Flat(2, 100);
    p.SetAScan(two.data(), 2);
    EXPECT_FALSE(TracePixels(p).empty());
    const auto one = Flat(1, 100);
    p.SetAScan(one.data(), 1);
    EXPECT_EQ(p.SampleCount(), 1);
    // One sample is too few for a line, so only the background shows.
    EXPECT_TRUE(TracePixels(p).empty());
    p.SetAScan(two.data(), 2);
    // A null pointer counts as no samples whatever the count.
    p.SetAScan(nullptr, 5);
    EXPECT_EQ(p.SampleCount(), 0);
    EXPECT_TRUE(TracePixels(p).empty());
    p.SetAScan(two.data(), 0);
    EXPECT_EQ(p.SampleCount(), 0);
    p.SetAScan(two.data(), -3);
    EXPECT_EQ(p.SampleCount(), 0);
    // Each of the six SetAScan calls shows the display once, including those that draw nothing.
    EXPECT_EQ(host.shows, 6);
}

TEST(AScanPainter, KeepsAtMost1600Samples)
{
    CAScanPainter p;
    p.Setup(false);
    // The first 1600 samples sit on the baseline; what lies past them must not be drawn.
    std::vector<int16_t> s(2000, 149);
    std::fill(s.begin(), s.begin() + 1600, int16_t{0});
    p.SetAScan(s.data(), 2000);
    // Samples past the first 1600 are dropped.
    EXPECT_EQ(p.SampleCount(), 1600);
    for (const auto& q : TracePixels(p))
        ADD_FAILURE() << "drawn off the baseline at " << q.first << "," << q.second;
    // Samples 400 to 1999: the last 400 are 149, so column 799 reaches row 2.
    p.SetAScan(s.data() + 400, 1600); // the tail rises at the right-hand end
    EXPECT_EQ(p.Display().At(799, 2), 1);
}

TEST(AScanPainter, GateColumnsAndRows)
{
    const struct {
        float start, width;
        int16_t level;
        int mode;
        bool drawn;
        int x0, x1, y;
    } cases[] = {
        {-0.3f, 0.5f, 50, 0, true, 0, 160, 374 - Rha(0.5 * 374)},
        {1.2f, 0.1f, 50, 0, false, 0, 0, 0},
        {-0.6f, 0.5f, 50, 0, false, 0, 0, 0},
        {0.25f, 0.5f, 100, 0, true, Rha(0.25 * 799), Rha(0.75 * 799), 0},
        {0.25f, 0.5f, 101, 0, false, 0, 0, 0},
        {0.9f, 0.5f, 20, 0, true, Rha(0.9 * 799), 799, 374 - Rha(0.2 * 374)},
        {0.1f, 0.2f, -50, 3, true, Rha(0.1 * 799), Rha(0.3 * 799), 187 + Rha(0.5 * 187)},
    };
    // A gate is its level row plus the row above, clipped to columns 0 to 799: start -0.3, width
    // 0.5 covers 0 to Rha(159.8) = 160; 0.9 plus 0.5 stops at 799; gates wholly off either side
    // and level 101 draw nothing; level 100 keeps only row 0. In mode 3, level -50 is below the
    // middle, at 187 + Rha(93.5) = 281.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.width << " " << c.level);
        CAScanPainter p;
        p.Setup(false);
        p.SetDisplayMode(DisplayModeFromNumber(c.mode));
        p.SetGate(0, 1, c.start, c.width, c.level, 0);
        const auto& b = p.Background();
        std::set<std::pair<int, int>> lit;
        // Only index 2, the colour of gate 0, is collected.
        for (int y = 0; y < 375; ++y)
            for (int x = 0; x < 800; ++x)
                if (b.At(x, y) == 2)
                    lit.insert({x, y});
        if (!c.drawn) {
            EXPECT_TRUE(lit.empty());
            continue;
        }
        std::set<std::pair<int, int>> expected;
        for (int x = c.x0; x <= c.x1; ++x)
            for (int y : {c.y, c.y - 1})
                if (y >= 0)
                    expected.insert({x, y});
        EXPECT_EQ(lit, expected);
    }
}

TEST(AScanPainter, GateAIsDrawnOverGateBAndDisabledGatesNot)
{
    CAScanPainter p;
    p.Setup(false);
    p.SetGate(1, 1, 0.1f, 0.5f, 45, 0);
    p.SetGate(0, 1, 0.3f, 0.5f, 45, 0);
    // y = 374 - Rha(168.3) = 206; column 160 lies only in gate B (index 3), column 400 in both,
    // where gate A (index 2) wins.
    const int y = 374 - Rha(0.45 * 374);
    EXPECT_EQ(p.Background().At(Rha(0.2 * 799), y), 3);
    EXPECT_EQ(p.Background().At(Rha(0.5 * 799), y), 2);
    p.SetGate(0, 0, 0.3f, 0.5f, 45, 0);
    EXPECT_EQ(p.Background().At(Rha(0.5 * 799), y), 3);
    p.SetGate(2, 1, 0.3f, 0.5f, 45, 0); // no third gate
    // Column 559 is past gate B's end at 0.6, so nothing shows there.
    EXPECT_EQ(p.Background().At(Rha(0.7 * 799), y), 0);
}

TEST(AScanPainter, CurveOffsetsDeriveFromCurveZero)
{
    CAScanPainter p;
    p.Setup(false);
    std::array<int16_t, 400> c0{};
    for (int i = 0; i < 400; ++i)
        c0[static_cast<size_t>(i)] = static_cast<int16_t>(100 + i);
    p.SetCurve(0, c0.data(), 0);
    p.SetCurveOffsetDb(1, 6, 0);
    p.SetCurveOffsetDb(2, -12, 0);
    p.SetCurveOffsetDb(3, 40, 0);
    // +6 dB is a factor of about 1.995 and -12 dB about 0.251: at i = 199, 299 becomes 597 and 75.
    const float f6 = static_cast<float>(std::pow(10.0, 6 / 20.0)),
                f12 = static_cast<float>(std::pow(10.0, -12 / 20.0));
    for (int i : {0, 1, 199, 399}) {
        EXPECT_EQ(p.CurvePoints(1)[i], Rha(f6 * static_cast<float>(c0[static_cast<size_t>(i)]))) << i;
        EXPECT_EQ(p.CurvePoints(2)[i], Rha(f12 * static_cast<float>(c0[static_cast<size_t>(i)]))) << i;
    }
    EXPECT_EQ(p.CurvePoints(3)[399], 32767); // 100 x 499 does not fit: it saturates
    EXPECT_TRUE(p.CurveEnabled(1));

    // Offset 0 hides curve 1 but keeps its points; a new curve 0 then leaves it alone.
    const int16_t kept = p.CurvePoints(1)[10];
    // An offset of 0 disables the curve but keeps its points, and later curve-0 updates leave a
    // disabled curve's points as they were.
    p.SetCurveOffsetDb(1, 0, 0);
    EXPECT_FALSE(p.CurveEnabled(1));
    c0.fill(50);
    p.SetCurve(0, c0.data(), 0);
    EXPECT_EQ(p.CurvePoints(1)[10], kept);
    EXPECT_EQ(p.CurvePoints(2)[10], Rha(f12 * 50.0f));
    // 4 is beyond curves 0 to 3.
    p.SetCurveOffsetDb(4, 6, 0); // ignored
    p.SetCurve(4, c0.data(), 0);
}

TEST(AScanPainter, CurvesAreDrawnOnlyWhenShownAndRfDrawsCurveZeroThreeTimes)
{
    CAScanPainter p;
    p.Setup(false);
    std::array<int16_t, 400> full;
    full.fill(511);
    std::array<int16_t, 400> half;
    half.fill(200);
    // Curve 0 is drawn in index 5 and curve 2 in index 7; 511 reaches row 0 and 200 lands on 374 -
    // Rha(146.4) = 228.
    p.SetCurve(0, full.data(), 1);
    p.SetCurve(2, half.data(), 1);
    EXPECT_TRUE(RowsLitInColumn(p.Background(), 300, 5).empty()); // hidden
    p.ShowCurves(1);
    EXPECT_EQ(RowsLitInColumn(p.Background(), 300, 5), std::vector<int>{0});
    EXPECT_EQ(RowsLitInColumn(p.Background(), 300, 7), std::vector<int>{374 - Rha(374 * 200 / 511.0)});

    // Disabling curve 0 removes it in the normal modes.
    p.EnableCurve(0, 0, 1);
    EXPECT_TRUE(RowsLitInColumn(p.Background(), 300, 5).empty());
    p.SetCurve(0, half.data(), 0);
    p.SetDisplayMode(DisplayModeFromNumber(3)); // RF: curve 0 even when disabled, never curves 1 to 3
    // Rha(73.2) = 73, so the mirrored copies sit on rows 114 (index 6) and 260 (index 7), and
    // index 8 stays unused.
    const int up = Rha(187 * 200 / 511.0);
    EXPECT_EQ(RowsLitInColumn(p.Background(), 300, 5), std::vector<int>{374 - Rha(374 * 200 / 511.0)});
    EXPECT_EQ(RowsLitInColumn(p.Background(), 300, 6), std::vector<int>{187 - up});
    EXPECT_EQ(RowsLitInColumn(p.Background(), 300, 7), std::vector<int>{187 + up});
    EXPECT_TRUE(RowsLitInColumn(p.Background(), 300, 8).empty());
}

TEST(AScanPainter, OnlyThePaletteEntriesInUseAndNothingOutsideTheClip)
{
    // With everything off-scale, the display may use only palette entries 0 to 8 and 100 to 102,
    // and outside the clip it must equal the graticule in use.
    for (bool classic : {false, true}) {
        for (int mode = 0; mode <= 3; ++mode) {
            SCOPED_TRACE(testing::Message() << "classic " << classic << " mode " << mode);
            CAScanPainter p;
            p.Setup(classic);
            p.AllowHalfScreen(1);
            p.SetHalfScreen(1);
            p.SetDisplayMode(DisplayModeFromNumber(mode));
            std::array<int16_t, 400> c;
            for (int i = 0; i < 400; ++i)
                c[static_cast<size_t>(i)] = static_cast<int16_t>(i * 7 - 600); // far above and below
            p.SetCurve(0, c.data(), 0);
            p.SetCurveOffsetDb(1, 20, 0);
            p.SetCurveOffsetDb(2, -6, 0);
            p.SetCurveOffsetDb(3, 3, 0);
            p.ShowCurves(1);
            p.SetGate(0, 1, -0.5f, 2.0f, 100, 0);
            p.SetGate(1, 1, 0.5f, 0.9f, 0, 0);
            std::vector<int16_t> s(320);
            for (size_t i = 0; i < s.size(); ++i)
                s[i] = static_cast<int16_t>((i % 3 == 0) ? 32000 : (i % 3 == 1) ? -32000 : 75);
            p.SetAScan(s.data(), 320);

            const ClipRect clip = p.View().clip;
            std::set<int> used;
            for (int y = 0; y < p.View().height; ++y)
                for (int x = 0; x < p.View().width; ++x) {
                    used.insert(p.Display().At(x, y));
                    if (!clip.Contains(x, y)) {
                        const auto& grid = (p.HalfScreenOn() ? p.HalfGrid() : p.Grid());
                        ASSERT_EQ(p.Display().At(x, y), grid.At(x, y)) << x << "," << y;
                    }
                }
            const std::set<int> allowed{0, 1, 2, 3, 4, 5, 6, 7, 8, 100, 101, 102};
            for (int u : used)
                EXPECT_TRUE(allowed.count(u)) << u;
        }
    }
}

TEST(AScanPainter, PrintImageIsBlackOnWhite)
{
    CAScanPainter p;
    p.Setup(false);
    const auto s = Flat(2, 149);
    p.SetAScan(s.data(), 2);
    // Three bytes per pixel in rows of 800; only the first channel is checked.
    const auto rgb = p.GetPrintImage();
    ASSERT_EQ(rgb.size(), 800u * 385u * 3u);
    auto at = [&](int x, int y) { return rgb[(static_cast<size_t>(y) * 800 + x) * 3]; };
    EXPECT_EQ(at(300, 2), 0); // trace
    EXPECT_EQ(at(300, 100), 255);
    EXPECT_EQ(at(0, 100), 0);                                        // frame
    // The centre cross keeps index 101 and prints white, while the index-1 frame prints black.
    EXPECT_EQ(rgb[(static_cast<size_t>(187) * 800 + 400) * 3], 255); // entry 101 keeps its white
}

TEST(AScanPainter, ANewTraceRedrawsOnlyTheColumnsWhereItChanged)
{
    // Traces of 1200 and 400 samples (several samples a column, several columns a sample) with
    // local changes: each display must equal the last trace drawn afresh on the background, and
    // what changed must lie in the changed samples' columns and the segments sharing them.
    for (const int n : {1200, 400}) {
        for (const int mode : {0, 3}) {
            SCOPED_TRACE(testing::Message() << n << " samples, mode " << mode);
            CAScanPainter p;
            p.Setup(false);
            p.SetDisplayMode(DisplayModeFromNumber(mode));
            std::vector<int16_t> s(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                s[static_cast<size_t>(i)] = static_cast<int16_t>(40 + (i * 37) % 90);
            p.SetAScan(s.data(), n);
            struct Change {
                int first, last;
                int16_t value;
            };
            // The third change repeats the first, so that frame has nothing new, but the version
            // still advances.
            for (const Change& c :
                 {Change{n / 2, n / 2, 149}, Change{10, 30, 0}, Change{n / 2, n / 2, 149}, Change{0, 0, 5},
                  Change{n - 1, n - 1, 140}, Change{n / 3, n / 3 + 3, 60}}) {
                for (int i = c.first; i <= c.last; ++i)
                    s[static_cast<size_t>(i)] = c.value;
                const unsigned version = p.DisplayVersion();
                p.SetAScan(s.data(), n);
                ASSERT_EQ(p.Display().Pixels(), DrawnAfresh(false, mode, s, n)) << "change at " << c.first;
                EXPECT_EQ(p.DisplayVersion(), version + 1);
                EXPECT_TRUE(p.TraceOnlyChange());
                // The columns of the changed samples' neighbours, and a column either side.
                const int left = std::max(0, (c.first - 1) * 799 / (n - 1) - 1);
                const int right = std::min(799, ((c.last + 1) * 799 + n - 2) / (n - 1) + 1);
                // Both the new trace's spans and the old one's must stay near the change, since
                // the old rows are the ones erased.
                for (const ColumnSpans* spans : {&p.TraceSpans(), &p.PreviousTraceSpans()}) {
                    if (spans->Empty())
                        continue;
                    for (int x = spans->Left(); x <= spans->Right(); ++x)
                        if (spans->Top(x) <= spans->Bottom(x)) {
                            EXPECT_GE(x, left - 2) << "change at " << c.first;
                            EXPECT_LE(x, right + 2) << "change at " << c.first;
                        }
                }
            }
            // The same frame again changes no pixel.
            p.SetAScan(s.data(), n);
            // Identical samples leave both span sets empty.
            EXPECT_TRUE(p.TraceSpans().Empty());
            EXPECT_TRUE(p.PreviousTraceSpans().Empty());
        }
    }
}

TEST(AScanPainter, NoisyTracesLeaveNoStalePixel)
{
    // Noise that takes most of the last trace's rows again, over part of the frame or all of it,
    // spikes that leave the picture on either side and a sample count that changes: each display
    // must equal the trace drawn afresh, and every pixel that changed must lie in the rows of one
    // of the two traces' spans but not of both (the window updates only those).
    std::mt19937 random(5);
    const auto in = [](const ColumnSpans& spans, int x, int y) {
        // Columns beyond the spans' width count as outside.
        return x < spans.Width() && spans.Top(x) <= y && y <= spans.Bottom(x);
    };
    for (const bool classic : {false, true}) {
        for (const int mode : {0, 3}) {
            SCOPED_TRACE(testing::Message() << (classic ? "classic" : "main") << ", mode " << mode);
            CAScanPainter p;
            p.Setup(classic);
            p.SetDisplayMode(DisplayModeFromNumber(mode));
            std::vector<int16_t> s(1200, 0);
            for (int frame = 0; frame < 30; ++frame) {
                // Frames 6, 13, 20 and 27 use 500 samples, changing the count.
                const int n = frame % 7 == 6 ? 500 : 1200;
                // Every third frame rewrites all samples; the others rewrite only n/3 to n/2.
                const int from = frame % 3 == 0 ? 0 : n / 3, to = frame % 3 == 0 ? n : n / 2;
                for (int i = from; i < to; ++i) {
                    const int echo = i % 200 < 30 ? 110 : 15;
                    // About one sample in 97 becomes a spike of 400 or -200, leaving the picture.
                    const int spike = random() % 97 == 0 ? (random() % 2 ? 400 : -200) : 0;
                    s[static_cast<size_t>(i)] = static_cast<int16_t>(
                        spike != 0 ? spike : echo + static_cast<int>(random() % 21) - 10);
                }
                // Taken by value, so it still holds the old picture after SetAScan.
                const AScanRaster before = p.Display();
                p.SetAScan(s.data(), n);
                ASSERT_EQ(p.Display().Pixels(), DrawnAfresh(classic, mode, s, n)) << "frame " << frame;
                if (frame == 0)
                    continue; // the first trace over a new background
                ASSERT_TRUE(p.TraceOnlyChange());
                const AScanRaster& after = p.Display();
                for (int y = 0; y < after.Height(); ++y) {
                    for (int x = 0; x < after.Width(); ++x) {
                        if (after.At(x, y) != before.At(x, y)) {
                            // A changed pixel must lie in exactly one of the two traces' spans;
                            // pixels in both or in neither must not change.
                            ASSERT_NE(in(p.TraceSpans(), x, y), in(p.PreviousTraceSpans(), x, y))
                                << x << "," << y << " frame " << frame;
                        }
                    }
                }
            }
        }
    }
}
