#pragma once
// One 8-bit raster of palette indices, rows top-down without padding, with the clipped line
// drawing that every part of the A-scan picture is made of.
#include "screens/AScanView.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace torvo
{

// Per column, the rows that a drawing touched (none: top > bottom), and the columns touched at
// all, so that only those pixels need restoring or showing again.
class ColumnSpans
{
  public:
    void Reset(int width);
    // Rows y0..y1 (y0 <= y1) of column x.
    void AddColumn(int x, int y0, int y1)
    {
        AddRows(x, y0, y1);
        AddColumns(x, x);
    }
    // AddColumn in two halves, for a walk that notes each column's rows as it goes and the
    // columns it covered once at the end.
    void AddRows(int x, int y0, int y1)
    {
        int16_t& t = m_top[static_cast<size_t>(x)];
        int16_t& b = m_bottom[static_cast<size_t>(x)];
        t = std::min(t, static_cast<int16_t>(y0));
        b = std::max(b, static_cast<int16_t>(y1));
    }
    void AddColumns(int x0, int x1)
    {
        m_left = std::min(m_left, x0);
        m_right = std::max(m_right, x1);
    }
    // Columns x0..x1 of one row.
    void AddRow(int x0, int x1, int y);
    // Column x touched no rows (it still counts among the columns between Left() and Right()).
    void ClearColumn(int x)
    {
        m_top[static_cast<size_t>(x)] = INT16_MAX;
        m_bottom[static_cast<size_t>(x)] = -1;
    }

    int Width() const { return static_cast<int>(m_top.size()); }
    bool Empty() const { return m_left > m_right; }
    int Top(int x) const { return m_top[static_cast<size_t>(x)]; }
    int Bottom(int x) const { return m_bottom[static_cast<size_t>(x)]; }
    // The first and the last column touched; meaningless when Empty().
    int Left() const { return m_left; }
    int Right() const { return m_right; }

  private:
    std::vector<int16_t> m_top, m_bottom;
    int m_left = 0, m_right = -1;
};

// Rows top..bottom of one column.
struct RowRun {
    int top, bottom;
};

// The rows of column x in `spans` but not in `except` (of the same width) into `out`: none, the
// whole span, or the parts above and below `except`'s rows; returns how many runs.
inline int RowsOutside(const ColumnSpans& spans, const ColumnSpans& except, int x, RowRun* out)
{
    const int top = spans.Top(x), bottom = spans.Bottom(x);
    if (top > bottom)
        return 0;
    const int keepTop = except.Top(x), keepBottom = except.Bottom(x);
    if (keepTop > bottom || keepBottom < top) { // also where `except` has no rows there
        out[0] = {top, bottom};
        return 1;
    }
    int n = 0;
    if (top < keepTop)
        out[n++] = {top, keepTop - 1};
    if (keepBottom < bottom)
        out[n++] = {keepBottom + 1, bottom};
    return n;
}

class AScanRaster
{
  public:
    AScanRaster() = default;
    AScanRaster(int width, int height) { Resize(width, height); }

    void Resize(int width, int height);
    void Clear(uint8_t index = 0);
    void CopyFrom(const AScanRaster& other); // same size; never reallocates

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    uint8_t* Data() { return m_pixels.data(); }
    const uint8_t* Data() const { return m_pixels.data(); }
    const std::vector<uint8_t>& Pixels() const { return m_pixels; }
    uint8_t At(int x, int y) const { return m_pixels[static_cast<size_t>(y) * m_width + x]; }

    // An empty clip rectangle means the whole raster.
    void SetClip(const ClipRect& clip) { m_clip = clip; }
    const ClipRect& Clip() const { return m_clip; }

    // A solid one-pixel line in one palette index, clipped to the clip rectangle (both ends
    // included when inside).
    void DrawLine(int x0, int y0, int x1, int y1, uint8_t index);
    // While set, every pixel that DrawLine sets is noted in `spans` (of this raster's width).
    void SetSpanRecorder(ColumnSpans* spans) { m_spans = spans; }
    // Rows spans.Top(x)..spans.Bottom(x) of every column copied from `other` (same size), but for
    // those in `keep`: a line drawn there since needs no restoring under it.
    void RestoreSpans(const AScanRaster& other, const ColumnSpans& spans, const ColumnSpans& keep);

  private:
    ClipRect EffectiveClip() const;

    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_pixels;
    ClipRect m_clip;
    ColumnSpans* m_spans = nullptr;
};

} // namespace torvo
