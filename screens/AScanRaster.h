#pragma once
// One 8-bit raster of palette indices, rows top-down without padding, with the clipped line
// drawing that every part of the A-scan picture is made of.
#include "screens/AScanView.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace torvo
{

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

  private:
    ClipRect EffectiveClip() const;

    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_pixels;
    ClipRect m_clip;
};

} // namespace torvo
