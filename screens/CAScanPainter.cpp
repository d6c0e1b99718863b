/*
 * Draws the A-scan picture as palette indices into same-sized rasters: a graticule (m_grid, or
 * m_halfGrid for the half-screen range), a background with curves, gates and the marker bar over
 * it, and the display with the trace over that. Setup must run first, since it picks the view
 * geometry, sizes every raster and builds the palette and graticules. Recompose rebuilds the
 * background and marks the display as stale. RedrawTrace then puts the trace on the display,
 * restoring only pixels the previous trace covered when it can. Mouse and timer handlers step the
 * gain and place or drag gates, reporting through the model and asking the host for repaints,
 * pointer confinement and parent messages.
 */
#include "screens/CAScanPainter.h"

#include "model/ParamId.h"
#include "platform/ISettingsStore.h"
#include "platform/NumberFormat.h"
#include "screens/AScanMessages.h"
#include "shell/AppFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace torvo
{

namespace
{

int R(double v)
{
    return RoundHalfAway(v);
}

// Clamps rather than wraps: a derived curve point of 30000 scaled by about 1.41 becomes 32767, not
// a negative value.
int16_t SaturateInt16(int v)
{
    return static_cast<int16_t>(
        std::clamp(v, int{std::numeric_limits<int16_t>::min()}, int{std::numeric_limits<int16_t>::max()}));
}

bool InRect(int x, int y, int l, int t, int r, int b)
{
    return x >= l && x < r && y >= t && y < b;
}

// Each byte becomes one UTF-16 unit unchanged, which keeps ASCII text such as a formatted number
// as it is.
std::u16string Ascii(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

} // namespace

// A null host is replaced by m_nullHost, so every m_host call elsewhere needs no check; without a
// settings store there is no colour reader and Setup falls back to scheme 0.
CAScanPainter::CAScanPainter(IAScanPainterHost* host, const ISettingsStore* settings)
    : m_host(host ? host : &m_nullHost)
{
    if (settings)
        m_readColour = [settings] { return settings->GetInt("", "AScanColor"); };
    // Until a text source is set, every text lookup gives an empty string, so the gain readout
    // shows only the value and separators.
    m_text = [](int) { return std::u16string(); };
}

void CAScanPainter::SetHost(IAScanPainterHost* host)
{
    m_host = host ? host : &m_nullHost;
}

// ---------------------------------------------------------------------------------------------
// Set-up and graticules

void CAScanPainter::Setup(bool classicLayout)
{
    // Every interaction, overlay, curve, gate and marker state goes back to its default, so a
    // second Setup starts like the first.
    m_bigTextOn = false;
    m_overlay.clear();
    m_overlay.shrink_to_fit();
    m_halfOn = false;
    m_halfAllowed = false;
    m_editLock = false;
    m_thicknessScreen = false;
    m_bigColour = {255, 255, 255};
    m_readoutUp = false;
    m_direction = 0;
    m_held = false;
    m_placing = m_selected = 0;
    m_buttonDown = false;
    m_hoverGate = m_hoverPart = 0;
    m_dragActive = false;
    for (auto& c : m_curves)
        c.fill(0);
    m_curveEnabled = {true, false, false, false};
    m_curveOffset.fill(0);
    m_showCurves = false;
    m_state = AScanMode::Live;
    m_gates = {};
    m_marker = {};
    m_count = 0;
    m_host->KillRepeatTimer();
    m_host->SetStatusIcon(0);

    m_view = classicLayout ? AScanView::Classic() : AScanView::Main();
    // A missing reader gives nullopt, which AScanSchemeFromSetting turns into scheme 0; Setup and
    // SetDefaultColourScheme both increment m_paletteGeneration whenever they change the palette.
    m_palette = BuildAScanPalette(AScanSchemeFromSetting(m_readColour ? m_readColour() : std::nullopt));
    ++m_paletteGeneration;

    const int w = m_view.width, h = m_view.height;
    // The graticules are drawn with no clip because the main view's tick marks go down to rows 375
    // to 384, below its clip rectangle that ends at row 375.
    for (AScanRaster* r : {&m_grid, &m_halfGrid, &m_background, &m_display, &m_scratch}) {
        r->Resize(w, h);
        r->SetClip({}); // the graticule is clipped to the whole raster only
    }
    if (classicLayout) {
        BuildClassicGrid(m_grid);
    } else {
        BuildMainGrid(m_grid);
        BuildHalfGrid(m_halfGrid);
    }
    // The view's clip is set only after the graticules are built; CopyFrom copies pixels alone, so
    // each raster keeps its own clip.
    for (AScanRaster* r : {&m_background, &m_display, &m_scratch})
        r->SetClip(m_view.clip);
    // CopyFrom copies only between rasters of the same size, which holds here since all of them
    // were just resized to w by h.
    m_background.CopyFrom(m_grid);
    m_display.CopyFrom(m_grid);
    // The display now equals the background, so no trace pixels are recorded and the next trace
    // takes the full path.
    ShowingBackground();
}

void CAScanPainter::BuildMainGrid(AScanRaster& r)
{
    // The frame, then crosses at every tenth: for W = 800, i = 1 gives x = R(79.9) = 80; for B =
    // 374, j = 5 gives y = 187. Crosses on the fifth row or column take the cross colour.
    const int W = m_view.width, B = m_view.baseline;
    r.DrawLine(0, 0, W - 1, 0, kIdxTrace);
    r.DrawLine(0, B, W - 1, B, kIdxTrace);
    r.DrawLine(0, 0, 0, B, kIdxTrace);
    r.DrawLine(W - 1, 0, W - 1, B, kIdxTrace);
    for (int i = 1; i <= 9; ++i) {
        for (int j = 1; j <= 9; ++j) {
            const int x = R(i / 10.0 * (W - 1)), y = R(j / 10.0 * B);
            const uint8_t idx = (i == 5 || j == 5) ? kIdxCross : kIdxTrace;
            r.DrawLine(x - 1, y, x + 1, y, idx);
            r.DrawLine(x, y - 1, x, y + 1, idx);
        }
    }
    for (int j = 1; j <= 9; ++j) {
        const int y = R(j / 10.0 * B), len = j == 5 ? 10 : 2;
        r.DrawLine(0, y, len, y, kIdxTrace);
        r.DrawLine(W - 1 - len, y, W - 1, y, kIdxTrace);
    }
    // Ticks every 5 %: odd fives are 3 rows long at top and bottom, tens 6 at the top and 5 below,
    // and 50 % runs 11 rows at the top and rows 365 to 384 at the bottom.
    for (int p = 5; p <= 95; p += 5) {
        const int x = R(p / 100.0 * (W - 1));
        if (p % 10 != 0) {
            r.DrawLine(x, 0, x, 2, kIdxTrace);
            r.DrawLine(x, 375, x, 377, kIdxTrace);
        } else if (p == 50) {
            r.DrawLine(x, 0, x, 10, kIdxTrace);
            r.DrawLine(x, 365, x, 384, kIdxTrace);
        } else {
            r.DrawLine(x, 0, x, 5, kIdxTrace);
            r.DrawLine(x, 375, x, 379, kIdxTrace);
        }
    }
}

// The half-screen view shows 110 % of the normal range; an orange band marks where it ends.
void CAScanPainter::BuildHalfGrid(AScanRaster& r)
{
    // The same frame, with crosses at elevenths of the width, so ten columns cover 110 %: for W =
    // 800, i = 1 gives x = R(72.6) = 73.
    const int W = m_view.width, B = m_view.baseline, H = m_view.height;
    r.DrawLine(0, 0, W - 1, 0, kIdxTrace);
    r.DrawLine(0, B, W - 1, B, kIdxTrace);
    r.DrawLine(0, 0, 0, B, kIdxTrace);
    r.DrawLine(W - 1, 0, W - 1, B, kIdxTrace);
    for (int i = 1; i <= 10; ++i) {
        for (int j = 1; j <= 9; ++j) {
            const int x = R((W - 1) * i / 11.0), y = R(j / 10.0 * B);
            const uint8_t idx = j == 5 ? kIdxCross : kIdxTrace;
            r.DrawLine(x - 1, y, x + 1, y, idx);
            r.DrawLine(x, y - 1, x, y + 1, idx);
        }
    }
    // Unlike the normal graticule, j runs to 10, so the side ticks include one on the baseline
    // itself.
    for (int j = 1; j <= 10; ++j) {
        const int y = R(B * j / 10.0), len = j == 5 ? 10 : 2;
        r.DrawLine(0, y, len, y, kIdxTrace);
        r.DrawLine(W - 1 - len, y, W - 1, y, kIdxTrace);
    }
    for (int p = 5; p <= 105; p += 5) {
        const int x = R(p / 110.0 * (W - 1));
        // 55 is tested before the odd-five case, since it is odd too; it marks the middle of the
        // 110 % range.
        if (p == 55) {
            r.DrawLine(x, 0, x, 10, kIdxTrace);
            r.DrawLine(x, 365, x, 384, kIdxTrace);
        } else if (p % 10 != 0) {
            r.DrawLine(x, 0, x, 2, kIdxTrace);
            r.DrawLine(x, 375, x, 377, kIdxTrace);
        } else {
            r.DrawLine(x, 0, x, 5, kIdxTrace);
            r.DrawLine(x, 375, x, 379, kIdxTrace);
            // At 100 % of the normal range, x = R(726.4) = 726 for W = 800, three full-height
            // columns 725 to 727 form the orange band.
            if (p == 100)
                for (int c = x - 1; c <= x + 1; ++c)
                    r.DrawLine(c, 0, c, H - 1, kIdxHalfLine);
        }
    }
}

void CAScanPainter::BuildClassicGrid(AScanRaster& r)
{
    // Five-pixel crosses at tenths, with no separate cross colour in the classic view.
    const int W = m_view.width, B = m_view.baseline, H = m_view.height;
    r.DrawLine(0, 0, W - 1, 0, kIdxTrace);
    r.DrawLine(0, B, W - 1, B, kIdxTrace);
    r.DrawLine(0, 0, 0, B, kIdxTrace);
    r.DrawLine(W - 1, 0, W - 1, B, kIdxTrace);
    for (int i = 1; i <= 9; ++i) {
        for (int j = 1; j <= 9; ++j) {
            const int x = R(i / 10.0 * (W - 1)), y = R(j / 10.0 * B);
            r.DrawLine(x - 2, y, x + 2, y, kIdxTrace);
            r.DrawLine(x, y - 2, x, y + 2, kIdxTrace);
        }
    }
    for (int i = 1; i <= 9; ++i) {
        const int x = R(i / 10.0 * (W - 1)), y = R(i / 10.0 * B);
        // Odd tenths get a 4-row top tick and 2-column side ticks, even tenths the reverse.
        const int len = i % 2 == 0 ? 2 : 4;  // top tick
        const int side = i % 2 == 0 ? 4 : 2; // left and right ticks
        r.DrawLine(x, 0, x, len, kIdxTrace);
        r.DrawLine(0, y, side, y, kIdxTrace);
        r.DrawLine(W - 1 - side, y, W - 1, y, kIdxTrace);
    }
    // A scale every 2 % near the bottom: multiples of 20 run rows H-13 to H-5, other tens H-12 to
    // H-7, the rest H-11 to H-8; with H = 210 that is rows 197 to 205 at most.
    for (int p = 2; p <= 98; p += 2) {
        const int x = R(p / 100.0 * (W - 1));
        if (p % 20 == 0)
            r.DrawLine(x, H - 13, x, H - 5, kIdxTrace);
        else if (p % 10 == 0)
            r.DrawLine(x, H - 12, x, H - 7, kIdxTrace);
        else
            r.DrawLine(x, H - 11, x, H - 8, kIdxTrace);
    }
}

// ---------------------------------------------------------------------------------------------
// Composition

void CAScanPainter::Recompose()
{
    // The background is rebuilt from the graticule, so the display no longer stands over it and
    // its recorded trace is stale; the next RedrawTrace copies the whole background first.
    // Recompose itself never touches the display.
    const bool half = m_halfAllowed && m_halfOn && !m_view.classic;
    m_background.CopyFrom(half ? m_halfGrid : m_grid);
    m_displayOverBackground = false;
    m_drawnCount = -1;
    if (m_showCurves)
        DrawCurves();
    // Gate B is drawn before gate A, so A's bar lies on top where they overlap.
    DrawGate(m_gates[1], kIdxGateB);
    DrawGate(m_gates[0], kIdxGateA);

    // The marker's fractions and level are the values the mouse handlers send to the model on
    // release. With W = 800, start 80 and end 160 give startFraction 80/799 and widthFraction
    // 80/800 = 0.1.
    if (m_marker.on) {
        const int W = m_view.width, B = m_view.baseline;
        const bool rf = m_displayMode == DisplayMode::Rf;
        const int L = rf ? m_view.centre : B;
        m_marker.startFraction = static_cast<float>(static_cast<double>(m_marker.start) / (W - 1));
        m_marker.widthFraction = static_cast<float>(static_cast<double>(m_marker.end - m_marker.start) / W);
        // The level is the row's height above L in percent: with L = B = 374, row 187 gives 50.
        int level = R(static_cast<double>(L - m_marker.row) * 100 / L);
        // In RF the level is kept at least 5 away from zero and within ±95, so a row on the zero
        // line gives 5; otherwise it is kept within 5 to 95.
        if (rf) {
            if (level >= -4 && level <= -1)
                level = -5;
            else if (level >= 0 && level <= 4)
                level = 5;
            level = std::clamp(level, -95, 95);
        } else {
            level = std::clamp(level, 5, 95);
        }
        m_marker.level = level;
        // A marker row above the top or below the baseline still gets its level but draws no bar.
        if (m_marker.row >= 0 && m_marker.row <= B)
            DrawBar(m_marker.start, m_marker.end, m_marker.row,
                    m_view.classic ? kIdxMarkerClassic : kIdxMarkerMain);
    }
}

void CAScanPainter::DrawCurves()
{
    const int W = m_view.width, B = m_view.baseline, C = m_view.centre;
    // Curve point j goes to column R(j * (W - 1) / 399), so point 399 lands on the last column W -
    // 1.
    auto column = [W](int j) { return R(static_cast<double>(j) * (W - 1) / 399.0); };
    auto polyline = [&](const std::array<int16_t, kCurvePoints>& pts, int base, int scale, int sign,
                        uint8_t idx) {
        // A point of 511 reaches `scale` rows from `base`: with B = 374, a point of 255 gives
        // R(186.6) = 187 rows up, row 187.
        int px = column(0), py = base - sign * R(static_cast<double>(scale) * pts[0] / 511.0);
        for (int j = 1; j < kCurvePoints; ++j) {
            const int x = column(j), y = base - sign * R(static_cast<double>(scale) * pts[j] / 511.0);
            m_background.DrawLine(px, py, x, y, idx);
            px = x;
            py = y;
        }
    };
    // The early return means enabled curves 1 to 3 are not drawn in RF mode.
    if (m_displayMode == DisplayMode::Rf) {
        // RF: curve 0 only, above the baseline scale and mirrored about the zero line.
        polyline(m_curves[0], B, B, 1, kIdxCurve0);
        polyline(m_curves[0], C, C, 1, kIdxCurve0 + 1);
        polyline(m_curves[0], C, C, -1, kIdxCurve0 + 2);
        return;
    }
    for (int k = 0; k < 4; ++k)
        if (m_curveEnabled[static_cast<size_t>(k)])
            polyline(m_curves[static_cast<size_t>(k)], B, B, 1, static_cast<uint8_t>(kIdxCurve0 + k));
}

void CAScanPainter::DrawGate(Gate& g, uint8_t index)
{
    // drawn is cleared first so the classic hover test ignores a gate that ends up not drawn.
    g.drawn = false;
    // A gate lying wholly left of 0 or right of 1 in width fractions is skipped.
    if (!g.enabled || g.start + g.width < 0 || g.start > 1)
        return;
    const int W = m_view.width;
    const int L = m_displayMode == DisplayMode::Rf ? m_view.centre : m_view.baseline;
    g.x0 = R(static_cast<double>(g.start) * (W - 1));
    g.x1 = R(static_cast<double>(g.start + g.width) * (W - 1));
    // The level is percent of L: level 50 with L = B = 374 gives row 187; in RF, L is the centre,
    // so level -40 with C = 187 gives R(-74.8) = -75 and row 262, below the zero line.
    g.y = L - R(static_cast<double>(g.level) * L / 100.0);
    // A row outside 0 to B leaves the gate undrawn, with its columns and row still stored.
    if (g.y < 0 || g.y > m_view.baseline)
        return;
    g.drawn = true;
    DrawBar(g.x0, g.x1, g.y, index);
}

void CAScanPainter::DrawBar(int x0, int x1, int y, uint8_t index)
{
    AScanRaster& r = m_background;
    r.DrawLine(x0, y, x1, y, index);
    // The main view's bar is two rows thick, y and y - 1; the classic bar is one row with
    // two-pixel diagonal arrow strokes.
    if (!m_view.classic) {
        r.DrawLine(x0, y - 1, x1, y - 1, index);
        return;
    }
    // Arrow heads at both ends.
    r.DrawLine(x0 - 2, y - 2, x0, y, index);
    r.DrawLine(x0 - 2, y + 2, x0, y, index);
    r.DrawLine(x1, y, x1 + 2, y - 2, index);
    r.DrawLine(x1, y, x1 + 2, y + 2, index);
}

namespace
{

// R() of num / den, in integers: the trace's products are exact in doubles and no quotient lies
// near enough a half to round otherwise, so the result is the same without the conversions.
int RoundedQuotient(int64_t num, int64_t den)
{
    // Half away from zero for a positive denominator: 7 / 2 gives (14 + 2) / 4 = 4 and -7 / 2
    // gives -((2 + 14) / 4) = -4.
    return static_cast<int>(num >= 0 ? (2 * num + den) / (2 * den) : -((den - 2 * num) / (2 * den)));
}

} // namespace

int CAScanPainter::TraceColumn(int i) const
{
    // The first sample lands on column 0 and the last on W - 1; with 401 samples and W = 800,
    // sample 1 goes to R(799 / 400) = 2. m_count must be at least 2, as both callers ensure.
    return RoundedQuotient(int64_t{i} * (m_view.width - 1), m_count - 1);
}

int CAScanPainter::TraceRow(int i) const
{
    const int B = m_view.baseline, C = m_view.centre;
    const int s = m_samples[static_cast<size_t>(i)];
    // In RF, sample 75 sits on the centre: with B = 374 and C = 187, sample 150 gives row 0 and
    // sample 0 gives row 374. Otherwise sample 100 gives R(100 * 749 / 300) = R(249.7) = 250, so
    // row 124.
    return m_displayMode == DisplayMode::Rf ? C - RoundedQuotient(int64_t{s - 75} * B, 150)
                                            : B - RoundedQuotient(int64_t{s} * (2 * B + 1), 300);
}

void CAScanPainter::TracePoint(int i, int& x, int& y) const
{
    x = TraceColumn(i);
    y = TraceRow(i);
}

void CAScanPainter::DrawTrace(AScanRaster& target) const
{
    const int n = m_count;
    // Fewer than two samples make no segment, so nothing is drawn.
    if (n < 2)
        return;
    int px, py;
    TracePoint(0, px, py);
    for (int i = 1; i < n; ++i) {
        int x, y;
        TracePoint(i, x, y);
        target.DrawLine(px, py, x, y, kIdxTrace);
        px = x;
        py = y;
    }
}

// Called whenever the display has just become equal to the background: no trace pixels are
// recorded, and the next frame has nothing to compare its samples with.
void CAScanPainter::ShowingBackground()
{
    m_traceSpans.Reset(m_view.width);
    m_displayOverBackground = true;
    m_traceOnlyChange = false;
    m_drawnCount = -1;
    ++m_displayVersion;
}

// The fast path needs the display to still hold the last drawn trace over the current background,
// with the same sample count and width; otherwise it returns false and RedrawTrace draws the whole
// trace.
bool CAScanPainter::RedrawChangedColumns()
{
    const int n = m_count, W = m_view.width;
    if (!m_displayOverBackground || m_drawnCount != n || n < 2 || m_traceSpans.Width() != W)
        return false;
    // Each point's column depends on the sample count and the width alone: worked out once for
    // them, so that a frame looks at the rows of the segments it draws only.
    if (m_columnsCount != n || m_columnsWidth != W) {
        m_columnOf.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            m_columnOf[static_cast<size_t>(i)] = TraceColumn(i);
        m_columnsCount = n;
        m_columnsWidth = W;
    }
    const int* column = m_columnOf.data();
    // The columns of every segment with a changed end, and the first and last of them.
    m_columnChanged.assign(static_cast<size_t>(W), 0);
    int first = W, last = -1;
    for (int i = 1; i < n; ++i) {
        const auto k = static_cast<size_t>(i);
        // A segment is unchanged when both its end samples equal what was drawn.
        if (m_samples[k - 1] == m_drawnSamples[k - 1] && m_samples[k] == m_drawnSamples[k])
            continue;
        const int left = std::max(std::min(column[i - 1], column[i]), 0);
        const int right = std::min(std::max(column[i - 1], column[i]), W - 1);
        for (int c = left; c <= right; ++c)
            m_columnChanged[static_cast<size_t>(c)] = 1;
        first = std::min(first, left);
        last = std::max(last, right);
    }
    // Every segment with a pixel in one of those columns is drawn again (in the columns that
    // stayed, it sets the pixels it set before), and their rows that it leaves go back to the
    // background.
    m_previousSpans.Reset(W);
    m_redrawnSpans.Reset(W);
    if (first <= last) {
        // In each changed column the old trace's rows move into m_previousSpans and leave
        // m_traceSpans; the redrawn rows are added back below.
        for (int c = first; c <= last; ++c) {
            if (!m_columnChanged[static_cast<size_t>(c)] || m_traceSpans.Top(c) > m_traceSpans.Bottom(c))
                continue;
            m_previousSpans.AddColumn(c, m_traceSpans.Top(c), m_traceSpans.Bottom(c));
            m_traceSpans.ClearColumn(c);
        }
        // A prefix count of changed columns: a segment over left..right touches one when
        // m_changedUpTo[right + 1] exceeds m_changedUpTo[left]. With columns 5 and 6 changed, a
        // segment over 3 to 4 gives 0 and is skipped, one over 4 to 5 gives 1 and is drawn.
        m_changedUpTo.assign(static_cast<size_t>(W) + 1, 0);
        for (int c = 0; c < W; ++c)
            m_changedUpTo[static_cast<size_t>(c) + 1] =
                m_changedUpTo[static_cast<size_t>(c)] + m_columnChanged[static_cast<size_t>(c)];
        m_display.SetSpanRecorder(&m_redrawnSpans);
        for (int i = 1; i < n; ++i) {
            const int px = column[i - 1], x = column[i];
            const int left = std::max(std::min(px, x), 0), right = std::min(std::max(px, x), W - 1);
            if (left <= right &&
                m_changedUpTo[static_cast<size_t>(right) + 1] > m_changedUpTo[static_cast<size_t>(left)])
                m_display.DrawLine(px, TraceRow(i - 1), x, TraceRow(i), kIdxTrace);
        }
        m_display.SetSpanRecorder(nullptr);
        // Old rows in the changed columns go back to the background, except those the redrawn
        // segments cover.
        m_display.RestoreSpans(m_background, m_previousSpans, m_redrawnSpans);
        if (!m_redrawnSpans.Empty())
            for (int c = m_redrawnSpans.Left(); c <= m_redrawnSpans.Right(); ++c)
                if (m_redrawnSpans.Top(c) <= m_redrawnSpans.Bottom(c))
                    m_traceSpans.AddColumn(c, m_redrawnSpans.Top(c), m_redrawnSpans.Bottom(c));
    }
    // Also when no sample changed (first > last): nothing was drawn, and the display already shows
    // this trace.
    m_changedColumnsOnly = true;
    return true;
}

void CAScanPainter::RedrawTrace()
{
    // While the background stands, the display differs from it only where the previous trace
    // lies: putting back those of its pixels that the new trace does not cover is all the clearing
    // a new trace needs, and only where the samples changed. Every column's rows of a trace are one
    // run, so the rows of both runs stay trace.
    m_traceOnlyChange = m_displayOverBackground;
    // The full path: a stale display first takes the whole background. The old trace's spans
    // become m_previousSpans, the new trace records into fresh ones, and over a standing
    // background only old rows outside the new trace are restored.
    if (!RedrawChangedColumns()) {
        m_changedColumnsOnly = false;
        if (!m_displayOverBackground)
            m_display.CopyFrom(m_background);
        std::swap(m_previousSpans, m_traceSpans);
        m_traceSpans.Reset(m_view.width);
        m_display.SetSpanRecorder(&m_traceSpans);
        DrawTrace(m_display);
        m_display.SetSpanRecorder(nullptr);
        if (m_displayOverBackground)
            m_display.RestoreSpans(m_background, m_previousSpans, m_traceSpans);
    }
    // The samples just drawn are kept so the next frame can find the segments that changed.
    std::copy_n(m_samples.begin(), m_count, m_drawnSamples.begin());
    m_drawnCount = m_count;
    m_displayOverBackground = true;
    ++m_displayVersion;
    // While the big-text overlay is up the host is not told; ShowBigText(0) shows the whole
    // display when the overlay goes.
    if (!m_bigTextOn)
        m_host->ShowDisplay();
}

// Only a frozen trace is redrawn here; in the other states the next SetAScan draws it again.
void CAScanPainter::RedrawIfFrozen()
{
    if (m_state == AScanMode::Frozen)
        RedrawTrace();
}

void CAScanPainter::DeriveCurve(int k)
{
    // Curve k is curve 0 scaled by its offset in decibels, 10^(dB / 20): +6 dB gives about 1.995,
    // so a point of 200 becomes 399.
    const float factor = static_cast<float>(std::pow(10.0, m_curveOffset[static_cast<size_t>(k)] / 20.0));
    auto& dst = m_curves[static_cast<size_t>(k)];
    const auto& src = m_curves[0];
    for (int i = 0; i < kCurvePoints; ++i)
        dst[static_cast<size_t>(i)] =
            SaturateInt16(R(factor * static_cast<float>(src[static_cast<size_t>(i)])));
}

// ---------------------------------------------------------------------------------------------
// Operations of the parameter model

void CAScanPainter::SetDisplayMode(DisplayMode mode)
{
    m_displayMode = mode;
    // In the classic view a mode change ends any drag in progress, turning the marker off and
    // releasing the pointer, before the host is given the control height.
    if (m_view.classic) {
        if (m_dragActive) {
            m_dragActive = false;
            m_marker.on = false;
            m_host->ReleasePointer();
        }
        m_host->SetControlHeight(m_view.height);
    }
    Recompose();
}

void CAScanPainter::SetAScan(const int16_t* samples, int count)
{
    // No samples leaves count 0 and the bare background on the display.
    if (!samples || count <= 0) {
        m_count = 0;
        m_display.CopyFrom(m_background);
        ShowingBackground();
        if (!m_bigTextOn)
            m_host->ShowDisplay();
        return;
    }
    // More than the painter keeps is cut to what it keeps.
    count = std::min(count, kMaxSamples);
    m_count = static_cast<int16_t>(count);
    // memmove lets the samples lie within m_samples itself; the same pointer is not copied at all.
    if (samples != m_samples.data())
        std::memmove(m_samples.data(), samples, static_cast<size_t>(count) * sizeof(int16_t));
    RedrawTrace();
}

void CAScanPainter::SetGate(unsigned gate, int enabled, float start, float width, int16_t level, int redraw)
{
    if (gate > 1)
        return;
    Gate& g = m_gates[gate];
    g.enabled = enabled;
    g.start = start;
    g.width = width;
    g.level = level;
    // The background is always rebuilt; `redraw` decides whether the trace goes over it now or
    // with the next frame.
    Recompose();
    if (redraw)
        RedrawTrace();
}

void CAScanPainter::SetCurve(unsigned curve, const int16_t* points, int redraw)
{
    if (curve > 3 || !points)
        return;
    std::memcpy(m_curves[curve].data(), points, kCurvePoints * sizeof(int16_t));
    // Setting curve 1, 2 or 3 enables it; setting curve 0 derives again every curve with a nonzero
    // offset, since those are scaled copies of curve 0.
    if (curve >= 1)
        m_curveEnabled[curve] = true;
    else
        for (int k = 1; k <= 3; ++k)
            if (m_curveOffset[static_cast<size_t>(k)] != 0)
                DeriveCurve(k);
    if (redraw) {
        Recompose();
        RedrawIfFrozen();
    }
}

void CAScanPainter::SetCurveOffsetDb(unsigned curve, int16_t offsetDb, int redraw)
{
    if (curve < 1 || curve > 3)
        return;
    m_curveOffset[curve] = offsetDb;
    // A nonzero offset enables the curve and derives it from curve 0; an offset of 0 disables it.
    if (offsetDb != 0) {
        m_curveEnabled[curve] = true;
        DeriveCurve(static_cast<int>(curve));
    } else {
        m_curveEnabled[curve] = false;
    }
    if (redraw) {
        Recompose();
        RedrawIfFrozen();
    }
}

void CAScanPainter::EnableCurve(unsigned curve, int enabled, int redraw)
{
    if (curve > 3)
        return;
    m_curveEnabled[curve] = enabled != 0;
    if (redraw) {
        Recompose();
        RedrawIfFrozen();
    }
}

void CAScanPainter::ShowCurves(int show)
{
    m_showCurves = show != 0;
    Recompose();
    RedrawIfFrozen();
}

void CAScanPainter::SetState(AScanMode state)
{
    m_state = state;
    // Live only clears the status icon. Any other state in the main view stops the gain readout
    // and releases a held button before the state's icon is shown; Frozen also redraws the trace
    // now.
    if (state == AScanMode::Live) {
        m_host->SetStatusIcon(0);
        return;
    }
    if (!m_view.classic) {
        m_host->KillRepeatTimer();
        m_readoutUp = false;
        m_direction = 0;
        ReleaseHeldButton();
        m_host->Repaint();
    }
    m_host->SetStatusIcon(state == AScanMode::Frozen     ? kIconFrozen
                          : state == AScanMode::PeakHold ? kIconPeakHold
                                                         : kIconHeldEvaluation);
    if (state == AScanMode::Frozen)
        RedrawTrace();
}

// ---------------------------------------------------------------------------------------------
// Operations of the measurement screen

void CAScanPainter::ShowBigText(int on)
{
    const bool want = on != 0;
    // Asking for the state already shown does nothing.
    if (want == m_bigTextOn)
        return;
    m_bigTextOn = want;
    if (want) {
        // The overlay buffer exists only while big text is shown and is freed when it goes.
        m_overlay.assign(static_cast<size_t>(kOverlayWidth) * kOverlayHeight, 0xFF000000u);
        RenderOverlay();
        m_host->Repaint();
    } else {
        m_overlay.clear();
        m_overlay.shrink_to_fit();
        // Frames kept arriving under the overlay: show the raster as it is now, all of it, since
        // the overlay covered more than the traces a single frame changes.
        m_host->ShowDisplay();
        m_host->Repaint();
    }
}

void CAScanPainter::SetBigText(const std::u16string& text, int highlight)
{
    m_bigText = text;
    SetBigTextHighlight(highlight);
}

void CAScanPainter::SetBigTextHighlight(int highlight)
{
    m_bigHighlight = highlight ? 1 : 0;
    m_bigColour = highlight ? Rgb{255, 255, 0} : Rgb{255, 255, 255};
    if (m_bigTextOn) {
        RenderOverlay();
        m_host->Repaint();
    }
}

void CAScanPainter::RenderOverlay()
{
    const int W = kOverlayWidth, H = kOverlayHeight;
    uint32_t* px = m_overlay.data();
    std::fill(m_overlay.begin(), m_overlay.end(), 0xFF000000u);
    // A two-pixel green frame round the picture's edge, black inside.
    const uint32_t green = 0xFF00FF00u;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (x < 2 || x >= W - 2 || y < 2 || y >= H - 2)
                px[y * W + x] = green;
    // Without a text renderer or text, only the frame is drawn; the text is centred at size 72
    // inside the frame's inner rectangle.
    if (m_textRenderer && !m_bigText.empty())
        m_textRenderer->DrawTextCentred({px, W, H, W}, {2, 2, 798, 383}, m_bigText, m_bigColour, 72, true);
}

void CAScanPainter::AllowHalfScreen(int allow)
{
    m_halfAllowed = allow != 0;
    // Forbidding half-screen while it is on turns it off and tells the parent with WM_HALF_SCREEN
    // 0.
    if (!m_halfAllowed && m_halfOn) {
        m_halfOn = false;
        m_host->PostToParent(WM_HALF_SCREEN, 0, 0);
        Recompose();
    }
}

void CAScanPainter::SetHalfScreen(int on)
{
    // A request for the state already in force returns early, so the parent is told only of real
    // changes.
    if (on) {
        // The classic view has no half-screen graticule.
        if (!m_halfAllowed || m_halfOn || m_view.classic)
            return;
    } else if (!m_halfOn) {
        return;
    }
    m_halfOn = on != 0;
    m_host->PostToParent(WM_HALF_SCREEN, m_halfOn ? 1 : 0, 0);
    Recompose();
}

void CAScanPainter::StopGainReadout()
{
    m_host->KillRepeatTimer();
    m_readoutUp = false;
}

void CAScanPainter::ReleaseHeldButton()
{
    if (m_held) {
        m_held = false;
        m_host->ReleaseMouse();
    }
}

void CAScanPainter::BeginGateDrag(int gate)
{
    // Gates are numbered 1 and 2 here; m_placing holds the number until the left button is pressed
    // and released, with the pointer centred and kept inside the view.
    if (m_view.classic || (gate != 1 && gate != 2))
        return;
    StopGainReadout();
    m_host->Repaint();
    m_placing = gate;
    m_buttonDown = false;
    m_marker.on = false;
    m_host->MovePointerToCentre();
    m_host->ConfinePointer({0, 0, m_view.width, m_view.height});
}

void CAScanPainter::SelectGate(int gate)
{
    // Any other value clears the selection; the next left press turns a selected gate into one
    // being placed.
    if (gate == 1 || gate == 2) {
        StopGainReadout();
        m_selected = gate;
        m_host->Repaint();
    } else {
        m_selected = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Review window

void CAScanPainter::SetDefaultColourScheme()
{
    ApplyAScanScheme(m_palette, 0);
    ++m_paletteGeneration;
}

std::vector<uint8_t> CAScanPainter::GetPrintImage()
{
    // The trace is composed into m_scratch, leaving the display alone, then turned into three
    // bytes per pixel, rows top-down: 800 by 385 gives 924000 bytes.
    m_scratch.CopyFrom(m_background);
    DrawTrace(m_scratch);
    AScanPalette p = m_palette;
    // Entry 0 prints white and entries 1 to 7 black; the other entries keep their screen colours.
    p[0] = {255, 255, 255};
    for (int i = 1; i <= 7; ++i)
        p[static_cast<size_t>(i)] = {0, 0, 0};
    const auto& src = m_scratch.Pixels();
    std::vector<uint8_t> rgb(src.size() * 3);
    for (size_t i = 0; i < src.size(); ++i) {
        const Rgb c = p[src[i]];
        rgb[3 * i] = c.r;
        rgb[3 * i + 1] = c.g;
        rgb[3 * i + 2] = c.b;
    }
    return rgb;
}

// ---------------------------------------------------------------------------------------------
// Mouse, timer and status icon

bool CAScanPainter::InGainArea(int x, int y) const
{
    // The minus square 0..94, the plus square 705..799 and the readout strip columns 240..559,
    // rows 1..50.
    return InRect(x, y, 0, 0, 95, 95) || InRect(x, y, 705, 0, 800, 95) || InRect(x, y, 240, 1, 560, 51);
}

void CAScanPainter::OnLeftDown(int x, int y)
{
    if (m_view.classic) {
        // A classic drag starts only on a hovered gate part; the marker starts as a copy of that
        // gate's bar, and the press values are kept so moves apply relative to the anchor.
        if (m_dragActive || m_hoverGate == 0 || m_hoverPart == 0)
            return;
        const Gate& g = m_gates[static_cast<size_t>(m_hoverGate - 1)];
        m_host->ConfinePointer({0, 0, 400, 199});
        m_marker.start = m_pressStart = g.x0;
        m_marker.end = m_pressEnd = g.x1;
        m_marker.row = m_pressRow = g.y;
        m_marker.on = true;
        m_anchorX = x;
        m_anchorY = y;
        m_dragActive = true;
        Recompose();
        RedrawIfFrozen();
        return;
    }

    // A selected gate becomes the one being placed on the first press, with the pointer then kept
    // inside the view.
    if (m_selected && !m_placing) {
        m_placing = m_selected;
        m_host->ConfinePointer({0, 0, m_view.width, m_view.height});
    }
    // The marker starts one column wide at the press point.
    if (m_placing) {
        m_anchorX = x;
        m_anchorY = y;
        m_marker.start = x;
        m_marker.end = x + 1;
        m_marker.row = y;
        m_marker.on = true;
        m_buttonDown = true;
        Recompose();
        RedrawIfFrozen();
        return;
    }
    // Gain buttons work only live, without the overlay and without the edit lock.
    if (m_state != AScanMode::Live || m_bigTextOn || m_editLock)
        return;

    const bool plus = InRect(x, y, 705, 0, 800, 95);
    const bool minus = InRect(x, y, 0, 0, 95, 95);
    if (!plus && !minus && !InRect(x, y, 240, 1, 560, 51))
        return;
    m_host->KillRepeatTimer();
    m_readoutUp = true;
    // Direction 1 is plus and 2 minus; a press in the readout strip gives 0, which shows the
    // readout without a step. The timer repeats every 200 ms.
    m_direction = plus ? 1 : minus ? 2 : 0;
    m_host->StartRepeatTimer(200);
    m_lastStepMs = m_host->NowMs();
    m_held = true;
    if (m_model && m_direction != 0)
        m_model->AddGain(plus ? 0.5f : -0.5f);
    m_host->CaptureMouse();
    m_host->Repaint();
}

void CAScanPainter::OnMouseMove(int x, int y)
{
    if (m_view.classic) {
        if (m_dragActive) {
            const int dx = x - m_anchorX;
            int s = m_pressStart, e = m_pressEnd, row = m_pressRow;
            // Part 1 moves the whole bar, columns and row; part 2 moves the start only, part 3 the
            // end only.
            if (m_hoverPart == 1) {
                s += dx;
                e += dx;
                row += y - m_anchorY;
            } else if (m_hoverPart == 2) {
                s += dx;
            } else {
                e += dx;
            }
            // Crossed ends swap: start 80, end 160 and part 2 moved by 100 give 160 to 180.
            if (m_hoverPart != 1 && s > e)
                std::swap(s, e);
            m_marker.start = s;
            m_marker.end = e;
            m_marker.row = row;
            Recompose();
            RedrawIfFrozen();
            return;
        }
        m_hoverGate = m_hoverPart = 0;
        for (int gi = 0; gi < 2; ++gi) {
            const Gate& g = m_gates[static_cast<size_t>(gi)];
            // A gate is hovered within one row of its bar; an end within 2 columns wins over the
            // middle, and the start wins when both ends are that close.
            if (!g.drawn || std::abs(y - g.y) > 1)
                continue;
            int part = 0;
            if (std::abs(x - g.x0) <= 2)
                part = 2;
            else if (std::abs(x - g.x1) <= 2)
                part = 3;
            else if (x >= g.x0 && x <= g.x1)
                part = 1;
            if (part) {
                m_hoverGate = gi + 1;
                m_hoverPart = part;
                return;
            }
        }
        return;
    }

    if (m_placing && m_buttonDown) {
        m_marker.start = std::min(x, m_anchorX);
        // The marker spans the anchor and the pointer, at least one column wide, at the pointer's
        // row.
        m_marker.end = x == m_anchorX ? x + 1 : std::max(x, m_anchorX);
        m_marker.row = y;
        Recompose();
        RedrawIfFrozen();
        return;
    }
    if (!m_held)
        return;
    const bool inPlus = InRect(x, y, 705, 0, 800, 95);
    const bool inMinus = InRect(x, y, 0, 0, 95, 95);
    // Leaving the held button's square stops stepping but keeps the mouse captured; coming back
    // into either square restarts the timer in that square's direction.
    if ((m_direction == 1 && !inPlus) || (m_direction == 2 && !inMinus)) {
        m_direction = 0;
        m_host->Repaint();
    } else if (m_direction == 0 && (inPlus || inMinus)) {
        m_host->KillRepeatTimer();
        m_host->StartRepeatTimer(200);
        m_direction = inPlus ? 1 : 2;
        m_lastStepMs = m_host->NowMs();
        m_host->Repaint();
    }
}

void CAScanPainter::OnLeftUp(int, int)
{
    if (m_view.classic) {
        if (!m_dragActive)
            return;
        m_host->ReleasePointer();
        m_marker.on = false;
        m_dragActive = false;
        // The fractions and level come from the last Recompose while the marker was on; turning it
        // off does not change them.
        const Marker m = m_marker;
        const int gate = m_hoverGate - 1;
        if (m_model)
            m_model->SetGateFromScreen(gate, m.startFraction, m_hoverPart == 1 ? -1.0f : m.widthFraction,
                                       m.level);
        Recompose();
        RedrawIfFrozen();
        return;
    }
    if (m_placing && m_buttonDown) {
        m_host->ReleasePointer();
        m_marker.on = false;
        m_buttonDown = false;
        const Marker m = m_marker;
        const int gate = m_placing - 1;
        if (m_model)
            m_model->SetGateFromScreen(gate, m.startFraction, m.widthFraction, m.level);
        Recompose();
        // m_placing is cleared only after the gate was sent and the background rebuilt.
        m_placing = 0;
        RedrawIfFrozen();
        return;
    }
    if (m_held) {
        m_direction = 0;
        ReleaseHeldButton();
        m_host->Repaint();
    }
}

void CAScanPainter::OnRightUp(int, int)
{
    // A right release cancels placing without sending anything to the model.
    if (m_view.classic || !m_placing)
        return;
    m_host->ReleasePointer();
    m_placing = 0;
    m_buttonDown = false;
    m_marker.on = false;
    Recompose();
    RedrawIfFrozen();
    m_host->SetCursorShape(kCursorNormal);
}

void CAScanPainter::OnDoubleClick(int x, int y)
{
    if (m_view.classic) {
        m_host->PostToParent(WM_PANEL_CLOSE, 0, 0);
        return;
    }
    if (m_selected || m_placing || InGainArea(x, y))
        return;
    const int W = m_view.width;
    if (m_halfOn) {
        // With W = 800, the last eleventh starts at x = 728; a double click elsewhere does nothing
        // while half-screen is on.
        if (x * 11 > W * 10) { // the last eleventh
            m_halfOn = false;
            m_host->PostToParent(WM_HALF_SCREEN, 0, 0);
            Recompose();
        }
        return;
    }
    // With W = 800, the last tenth starts at x = 721; a double click anywhere else closes the
    // panel.
    if (m_halfAllowed && x * 10 > W * 9) { // the last tenth
        m_halfOn = true;
        m_host->PostToParent(WM_HALF_SCREEN, 1, 0);
        Recompose();
        return;
    }
    m_host->PostToParent(WM_PANEL_CLOSE, 0, 0);
}

void CAScanPainter::OnTimer()
{
    // While a button is held in a direction, each tick steps the gain by 0.5; otherwise the
    // readout comes down once more than 3000 ms have passed since the last step.
    if (m_direction == 1 || m_direction == 2) {
        if (m_model)
            m_model->AddGain(m_direction == 1 ? 0.5f : -0.5f);
        m_lastStepMs = m_host->NowMs();
        m_host->Repaint();
        return;
    }
    if (m_host->NowMs() - m_lastStepMs > 3000) {
        m_host->KillRepeatTimer();
        m_readoutUp = false;
        ReleaseHeldButton();
        m_direction = 0;
        m_host->Repaint();
    }
}

void CAScanPainter::OnStatusIconClick()
{
    // Only outside Live and RF, off the thickness screen and with a model: frozen or held switches
    // to peak hold, peak hold to held; any other state is left alone.
    if (m_state == AScanMode::Live || m_displayMode == DisplayMode::Rf || m_thicknessScreen || !m_model)
        return;
    if (m_state == AScanMode::Frozen || m_state == AScanMode::Held)
        m_model->SetAScanMode(AScanMode::PeakHold);
    else if (m_state == AScanMode::PeakHold)
        m_model->SetAScanMode(AScanMode::Held);
}

int CAScanPainter::CursorAt(int x, int y) const
{
    // In the classic view the cursor follows the hovered part alone: none, the bar, or an end.
    if (m_view.classic) {
        if (m_hoverPart == 0)
            return kCursorNormal;
        return m_hoverPart == 1 ? kCursorBar : kCursorEnd;
    }
    if (m_placing || m_selected)
        return kCursorPlace;
    if (m_state != AScanMode::Live || m_bigTextOn || m_editLock)
        return kCursorNormal;
    return InGainArea(x, y) ? kCursorButton : kCursorNormal;
}

std::u16string CAScanPainter::GainReadoutText()
{
    // The gain is formatted with one decimal and trimmed by TrimDecimalZeros, then set between
    // texts 23 and 14; without a model it reads 0.
    const float gain = m_model ? m_model->GetParamValue(ParamId::Gain) : 0.0f;
    std::string value = FormatFixed(gain, 1);
    TrimDecimalZeros(value);
    return m_text(23) + u" = " + Ascii(value) + u" " + m_text(14);
}

} // namespace torvo
