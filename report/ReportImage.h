#pragma once
// A picture for a report, held without any window library: 32-bit pixels 0xAARRGGBB, row by row.
// A picture whose pixel count does not match its size is not drawn.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace torvo
{

struct ReportImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    bool IsValid() const
    {
        return width > 0 && height > 0 &&
               pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height);
    }
};

// A report's pictures are held shared: a picture printed on every page is kept once.
using SharedReportImage = std::shared_ptr<const ReportImage>;

} // namespace torvo
