#pragma once
// Geometry of the two A-scan views. The classic panel shows a smaller raster whose clip rectangle
// stops one row above the baseline; the main view clips at the row below it.
#include <cstdint>

namespace torvo
{

struct ClipRect {
    int left = 0;
    int top = 0;
    int right = 0;  // excluded
    int bottom = 0; // excluded
    bool Empty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

struct AScanView {
    bool classic = false;
    int width = 0;
    int height = 0;
    int baseline = 0; // B: the last plot row
    int centre = 0;   // C: the RF zero line
    ClipRect clip;

    static AScanView Main() { return {false, 800, 385, 374, 187, {0, 0, 800, 375}}; }
    static AScanView Classic() { return {true, 400, 210, 199, 99, {0, 0, 400, 199}}; }
};

} // namespace torvo
