/*
 * Holds the table of the four logger layouts, where each row's cell count is the product of its
 * four dimensions, and works out file sizes and names from it.
 */
#include "link/DataLoggerLayout.h"

namespace
{
constexpr DataLoggerGeometry kLayouts[] = {
    {1, "1D", {4000, 1, 1, 1}, {4, 0, 0, 0}, 4000},
    {2, "2D", {200, 200, 1, 1}, {3, 3, 0, 0}, 40000},
    {3, "3D", {80, 80, 40, 1}, {2, 2, 2, 0}, 256000},
    {4, "4D", {80, 80, 40, 5}, {2, 2, 2, 1}, 1280000},
};
} // namespace

namespace DataLogger
{
const DataLoggerGeometry* Geometry(int layout)
{
    return layout >= 1 && layout <= 4 ? &kLayouts[layout - 1] : nullptr;
}

int32_t IndexFileSize(int layout)
{
    const DataLoggerGeometry* g = Geometry(layout);
    // Layout 3 gives 1 + 4 × 256000 = 1024001 bytes.
    return g ? 1 + 4 * g->cells : 0;
}

int LayoutOfIndexSize(int64_t size)
{
    // Each row's size is worked out in 64 bits to match the 64-bit size it is compared with.
    for (const DataLoggerGeometry& g : kLayouts)
        if (size == 1 + 4 * int64_t(g.cells))
            return g.layout;
    return 0;
}

const char* IndexFileName(MeasuringFamily logger)
{
    // Only Thickness maps to the thickness files.
    return logger == MeasuringFamily::Thickness ? "ThIndex.DL" : "CorIndex.dl";
}

const char* DataFileName(MeasuringFamily logger)
{
    return logger == MeasuringFamily::Thickness ? "ThData.dl" : "CorData.dl";
}
} // namespace DataLogger
