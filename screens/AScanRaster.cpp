#include "screens/AScanRaster.h"

#include "platform/NumberFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace torvo
{

void AScanRaster::Resize(int width, int height)
{
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    m_pixels.assign(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), 0);
}

void AScanRaster::Clear(uint8_t index)
{
    std::fill(m_pixels.begin(), m_pixels.end(), index);
}

void AScanRaster::CopyFrom(const AScanRaster& other)
{
    if (other.m_pixels.size() == m_pixels.size())
        std::memcpy(m_pixels.data(), other.m_pixels.data(), m_pixels.size());
}

void ColumnSpans::Reset(int width)
{
    const auto size = static_cast<size_t>(std::max(0, width));
    if (size == m_top.size() && !Empty()) {
        // Rows are noted in the columns between Left() and Right() only: the rest are clear.
        std::fill(m_top.begin() + m_left, m_top.begin() + m_right + 1, INT16_MAX);
        std::fill(m_bottom.begin() + m_left, m_bottom.begin() + m_right + 1, int16_t{-1});
    } else if (size != m_top.size()) {
        m_top.assign(size, INT16_MAX);
        m_bottom.assign(size, -1);
    }
    m_left = INT32_MAX;
    m_right = -1;
}

void ColumnSpans::AddRow(int x0, int x1, int y)
{
    const auto row = static_cast<int16_t>(y);
    int16_t* top = m_top.data();
    int16_t* bottom = m_bottom.data();
    for (int x = x0; x <= x1; ++x) {
        top[x] = std::min(top[x], row);
        bottom[x] = std::max(bottom[x], row);
    }
    AddColumns(x0, x1);
}

void AScanRaster::RestoreSpans(const AScanRaster& other, const ColumnSpans& spans, const ColumnSpans& keep)
{
    if (spans.Empty() || other.m_pixels.size() != m_pixels.size() || spans.Width() != m_width ||
        keep.Width() != m_width)
        return;
    const uint8_t* from = other.m_pixels.data();
    uint8_t* to = m_pixels.data();
    const auto stride = static_cast<size_t>(m_width);
    RowRun runs[2];
    for (int x = spans.Left(); x <= spans.Right(); ++x)
        for (int k = RowsOutside(spans, keep, x, runs); k-- > 0;) {
            const size_t first = static_cast<size_t>(runs[k].top) * stride + static_cast<size_t>(x);
            const size_t end = first + static_cast<size_t>(runs[k].bottom - runs[k].top + 1) * stride;
            for (size_t i = first; i != end; i += stride)
                to[i] = from[i];
        }
}

ClipRect AScanRaster::EffectiveClip() const
{
    ClipRect whole{0, 0, m_width, m_height};
    if (m_clip.Empty())
        return whole;
    return {std::max(m_clip.left, 0), std::max(m_clip.top, 0), std::min(m_clip.right, m_width),
            std::min(m_clip.bottom, m_height)};
}

namespace
{

// y on the line through (x0, y0) and (x1, y1) at x, rounded half away from zero (x0 != x1).
int OnLine(int x, int x0, int y0, int x1, int y1)
{
    const double t = static_cast<double>(x - x0) * (y1 - y0) / static_cast<double>(x1 - x0);
    return RoundToInt32(y0 + t);
}

// start + j * rise / run for j = 0, 1, 2, ... (|rise| <= run), rounded half up, kept exactly as a
// value and a remainder: a step is an add and one carry test. Half up is half away from zero for
// every value a pixel inside the raster can have.
class NearestWalk
{
  public:
    NearestWalk(int start, int64_t rise, int64_t run)
        : m_value(start), m_error(run), m_rise(2 * rise), m_whole(2 * run)
    {
    }

    int Value() const { return m_value; }
    // How many steps on Value() first moves (never, for a rise of 0: more than any walk takes).
    int64_t StepsToMove() const
    {
        if (m_rise > 0)
            return (m_whole - m_error + m_rise - 1) / m_rise;
        if (m_rise < 0)
            return m_error / -m_rise + 1;
        return INT64_MAX;
    }
    // `steps` steps on at once, StepsToMove() of them at most: Value() moves once at most.
    void Advance(int64_t steps)
    {
        m_error += steps * m_rise;
        if (m_error >= m_whole) {
            m_error -= m_whole;
            ++m_value;
        } else if (m_error < 0) {
            m_error += m_whole;
            --m_value;
        }
    }
    // One step on; true when Value() moved (towards the sign of rise).
    bool Next()
    {
        m_error += m_rise;
        if (m_error >= m_whole) {
            m_error -= m_whole;
            ++m_value;
            return true;
        }
        if (m_error < 0) {
            m_error += m_whole;
            --m_value;
            return true;
        }
        return false;
    }

  private:
    int m_value;
    int64_t m_error; // 0 <= m_error < m_whole
    int64_t m_rise;
    int64_t m_whole;
};

// How many steps a walk from `start` (inside low..high) by rise / run per step takes before its
// rounded value leaves low..high: it leaves upwards where the exact value reaches high + 1/2, and
// downwards below low - 1/2, or at -1/2 itself when low is 0 (half away from zero rounds -1/2 to -1).
int64_t StepsInside(int start, int64_t rise, int64_t run, int low, int high)
{
    if (rise == 0)
        return run;
    if (rise > 0)
        return ((2 * int64_t{high - start} + 1) * run - 1) / (2 * rise);
    const int64_t reach = (2 * int64_t{start - low} + 1) * run;
    return (low > 0 ? reach : reach - 1) / (-2 * rise);
}

} // namespace

void AScanRaster::DrawLine(int x0, int y0, int x1, int y1, uint8_t index)
{
    const ClipRect r = EffectiveClip();
    if (r.Empty())
        return;
    const int lastX = r.right - 1;
    const int lastY = r.bottom - 1;

    const bool in0 = r.Contains(x0, y0);
    const bool in1 = r.Contains(x1, y1);
    if (!in0 && in1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    if (!in0 && !in1) {
        if ((x0 < r.left && x1 < r.left) || (x0 > lastX && x1 > lastX) || (y0 < r.top && y1 < r.top) ||
            (y0 > lastY && y1 > lastY))
            return;
        if (x0 == x1) {
            y0 = std::clamp(y0, r.top, lastY);
            y1 = std::clamp(y1, r.top, lastY);
        } else if (y0 == y1) {
            x0 = std::clamp(x0, r.left, lastX);
            x1 = std::clamp(x1, r.left, lastX);
        } else {
            // Where the segment crosses the rectangle's edges; exactly two distinct points make
            // the visible part, anything else (a corner graze) draws nothing.
            int px[4], py[4], n = 0;
            auto add = [&](int x, int y) {
                for (int i = 0; i < n; ++i)
                    if (px[i] == x && py[i] == y)
                        return;
                if (n < 4) {
                    px[n] = x;
                    py[n] = y;
                    ++n;
                }
            };
            const int minX = std::min(x0, x1), maxX = std::max(x0, x1);
            const int minY = std::min(y0, y1), maxY = std::max(y0, y1);
            for (int ex : {r.left, lastX}) {
                if (ex < minX || ex > maxX)
                    continue;
                const int y = OnLine(ex, x0, y0, x1, y1);
                if (y >= r.top && y <= lastY)
                    add(ex, y);
            }
            for (int ey : {r.top, lastY}) {
                if (ey < minY || ey > maxY)
                    continue;
                const int x = OnLine(ey, y0, x0, y1, x1);
                if (x >= r.left && x <= lastX)
                    add(x, ey);
            }
            if (n != 2)
                return;
            x0 = px[0];
            y0 = py[0];
            x1 = px[1];
            y1 = py[1];
        }
        if (!r.Contains(x0, y0))
            return;
    }

    // With both ends inside, every pixel between them is; otherwise the walk is cut where it
    // would leave the rectangle.
    const bool bothInside = r.Contains(x1, y1);
    uint8_t* pixels = m_pixels.data();

    if (y0 == y1) {
        const int from = std::max(std::min(x0, x1), r.left);
        const int to = std::min(std::max(x0, x1), lastX);
        if (to >= from) {
            std::memset(pixels + static_cast<size_t>(y0) * m_width + from, index,
                        static_cast<size_t>(to - from + 1));
            if (m_spans)
                m_spans->AddRow(from, to, y0);
        }
        return;
    }
    if (x0 == x1) {
        // The start is inside, so the whole column is; the line stops at the rectangle's edge.
        const int end = std::clamp(y1, r.top, lastY);
        const int top = std::min(y0, end), bottom = std::max(y0, end);
        uint8_t* p = pixels + static_cast<size_t>(top) * m_width + x0;
        for (int y = top; y <= bottom; ++y, p += m_width)
            *p = index;
        if (m_spans)
            m_spans->AddColumn(x0, top, bottom);
        return;
    }
    const int64_t runX = std::abs(int64_t{x1} - x0);
    const int64_t runY = std::abs(int64_t{y1} - y0);
    const int stepX = x1 > x0 ? 1 : -1;
    const int stepY = y1 > y0 ? 1 : -1;
    const ptrdiff_t rowStep = stepY * static_cast<ptrdiff_t>(m_width);
    uint8_t* p = pixels + static_cast<size_t>(y0) * m_width + x0;
    if (runX >= runY) {
        int64_t steps = runX;
        if (!bothInside)
            steps = std::min({steps, int64_t{stepX > 0 ? lastX - x0 : x0 - r.left},
                              StepsInside(y0, int64_t{y1} - y0, runX, r.top, lastY)});
        NearestWalk walk(y0, int64_t{y1} - y0, runX);
        int x = x0;
        for (int64_t j = 0;; ++j, x += stepX) {
            *p = index;
            if (m_spans)
                m_spans->AddRows(x, walk.Value(), walk.Value());
            if (j == steps)
                break;
            p += stepX;
            if (walk.Next())
                p += rowStep;
        }
        if (m_spans)
            m_spans->AddColumns(std::min(x0, x), std::max(x0, x));
        return;
    }
    int64_t steps = runY;
    if (!bothInside)
        steps = std::min({steps, int64_t{stepY > 0 ? lastY - y0 : y0 - r.top},
                          StepsInside(x0, int64_t{x1} - x0, runY, r.left, lastX)});
    // Steep: each column a run of rows, its length worked out at once; the run is filled and noted
    // as one.
    NearestWalk walk(x0, int64_t{x1} - x0, runY);
    int64_t j = 0;
    int y = y0;
    for (;;) {
        const int64_t run = std::min(walk.StepsToMove(), steps - j + 1);
        const int last = y + static_cast<int>(run - 1) * stepY;
        *p = index;
        for (const uint8_t* end = p + (run - 1) * rowStep; p != end;)
            *(p += rowStep) = index;
        if (m_spans)
            m_spans->AddRows(walk.Value(), std::min(y, last), std::max(y, last));
        j += run;
        if (j > steps)
            break;
        walk.Advance(run);
        p += rowStep + stepX;
        y = last + stepY;
    }
    if (m_spans)
        m_spans->AddColumns(std::min(x0, walk.Value()), std::max(x0, walk.Value()));
}

} // namespace torvo
