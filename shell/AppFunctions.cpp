/*
 * Holds small shared helpers: wrappers over platform routines for rounding, free file names and
 * tree deletion, plus self-contained computations. Absolute value is clamped at the 32-bit
 * minimum. Decimal-zero trimming serves narrow and UTF-16 strings through one template. Length
 * conversion goes through a per-inch table, encoder lookup goes by MIME type, and the lock state
 * comes from one byte. No function keeps state between calls.
 */
#include "shell/AppFunctions.h"

#include "platform/DeleteTree.h"
#include "platform/NextFileName.h"
#include "platform/NumberFormat.h"

#include <array>
#include <filesystem>
#include <limits>

namespace torvo
{
namespace
{

template <typename Str> void TrimZeros(Str& text)
{
    // Without a point, trailing zeros belong to an integer, so "120" must stay as it is.
    if (text.find('.') == Str::npos)
        return;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    // Strips any run of points left after the zeros, e.g. "5.00" -> "5." -> "5".
    while (!text.empty() && text.back() == '.')
        text.pop_back();
}

// How many of the unit make one inch; 0 for a unit we do not know or a surface without resolution.
float UnitsPerInch(int unit, float dpi)
{
    switch (unit) {
    case UnitPixel:
        // Pixels depend on the surface; a zero or negative dpi returns 0, so ConvertLength hands
        // the value back unchanged.
        return dpi > 0 ? dpi : 0.0f;
    case UnitPoint:
        return 72.0f;
    case UnitInch:
        return 1.0f;
    case UnitMillimeter:
        return 25.4f;
    default:
        return 0.0f;
    }
}
} // namespace

int32_t RoundHalfAway(double x)
{
    return RoundToInt32(x);
}

int32_t AbsValue(int32_t v)
{
    if (v == std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::max();
    return v < 0 ? -v : v;
}

void TrimDecimalZeros(std::string& text)
{
    TrimZeros(text);
}

void TrimDecimalZeros(std::u16string& text)
{
    TrimZeros(text);
}

float ConvertLength(float value, const GraphicsResolution& graphics, int from, int to, bool vertical)
{
    if (from == to)
        return value;
    const float dpi = vertical ? graphics.dpiY : graphics.dpiX;
    const float fromPerInch = UnitsPerInch(from, dpi);
    const float toPerInch = UnitsPerInch(to, dpi);
    // An unknown unit on either side leaves the value as it was. Example at 96 dpi: 48 px to
    // points is 48 / 96 * 72 = 36 pt.
    if (fromPerInch == 0.0f || toPerInch == 0.0f)
        return value;
    // Divide first, by the exact unit size: 25.4 mm gives exactly 72 pt.
    return value / fromPerInch * toPerInch;
}

std::string MakeNextFileName(const std::string& folder, const std::string& prefix,
                             const std::string& extension)
{
    return NextFreeFileName(folder, prefix, extension);
}

bool DeleteFolderTree(const std::string& folder, bool removeFolder)
{
    return DeleteTree(folder, removeFolder).ok;
}

int GetEncoderClsid(std::string_view mimeType, std::string* format)
{
    // The array position is the returned index, so reordering entries changes the results callers
    // see.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kEncoders = {{
        {"image/bmp", "BMP"},
        {"image/png", "PNG"},
        {"image/jpeg", "JPEG"},
    }};
    for (size_t i = 0; i < kEncoders.size(); ++i) {
        if (kEncoders[i].first == mimeType) {
            if (format)
                *format = kEncoders[i].second;
            return static_cast<int>(i);
        }
    }
    return -1;
}

int ReadLockState(ILockStateSource* source, int& instrumentLocked)
{
    const std::optional<uint8_t> first = source ? source->ReadLockFileFirstByte() : std::nullopt;
    // Only a byte equal to exactly 1 counts as locked.
    instrumentLocked = first && *first == 1 ? 1 : 0;
    return instrumentLocked;
}

} // namespace torvo
