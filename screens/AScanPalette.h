#pragma once
// The A-scan palette: five colours of the chosen scheme spread over the few entries the painter
// draws with, plus the fixed marker, cross and half-screen colours.
#include <array>
#include <cstdint>
#include <optional>

namespace torvo
{

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

using AScanPalette = std::array<Rgb, 256>;

// Palette entries the painter draws with.
enum AScanIndex : uint8_t {
    kIdxBackground = 0,
    kIdxTrace = 1, // also the graticule
    kIdxGateA = 2,
    kIdxGateB = 3,
    kIdxMarkerClassic = 4,
    kIdxCurve0 = 5, // curves 1 to 3 follow
    kIdxMarkerMain = 100,
    kIdxCross = 101,
    kIdxHalfLine = 102,
};

inline constexpr int kAScanSchemeCount = 4;

// The five scheme colours C0 to C4 (background, trace, gate B, curve 2, curve 3).
const std::array<Rgb, 5>& AScanSchemeColours(int scheme);

// The stored "AScanColor" value as a scheme number: missing, negative or above 3 gives 0.
int AScanSchemeFromSetting(std::optional<int64_t> value);

// The full palette of a scheme (entries not drawn with stay black).
AScanPalette BuildAScanPalette(int scheme);

// Only scheme-dependent entries change; 101 and 102 keep what the palette had.
void ApplyAScanScheme(AScanPalette& palette, int scheme);

} // namespace torvo
