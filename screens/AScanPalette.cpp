/*
 * Maps a scheme number to its five colours and spreads them over the palette entries the painter
 * draws with. An out-of-range scheme or stored setting falls back to scheme 0. BuildAScanPalette
 * starts from an all-black palette, applies the scheme, then adds the fixed cross and half-screen
 * colours, which ApplyAScanScheme leaves alone.
 */
#include "screens/AScanPalette.h"

namespace torvo
{

namespace
{

// C0 background, C1 trace/grid/gate A, C2 gate B/curve 1, C3 curve 2, C4 curve 3.
constexpr std::array<std::array<Rgb, 5>, kAScanSchemeCount> kSchemes{{
    {{{0, 0, 0}, {0, 255, 0}, {64, 64, 255}, {255, 255, 255}, {255, 0, 255}}},
    {{{128, 128, 128}, {255, 255, 0}, {255, 0, 255}, {255, 255, 255}, {0, 255, 0}}},
    {{{0, 0, 176}, {255, 255, 0}, {255, 128, 0}, {255, 255, 255}, {255, 0, 255}}},
    {{{255, 255, 255}, {0, 0, 0}, {0, 0, 255}, {0, 0, 0}, {255, 0, 255}}},
}};

} // namespace

const std::array<Rgb, 5>& AScanSchemeColours(int scheme)
{
    if (scheme < 0 || scheme >= kAScanSchemeCount)
        scheme = 0;
    return kSchemes[static_cast<size_t>(scheme)];
}

int AScanSchemeFromSetting(std::optional<int64_t> value)
{
    if (!value || *value < 0 || *value >= kAScanSchemeCount)
        return 0;
    return static_cast<int>(*value);
}

void ApplyAScanScheme(AScanPalette& p, int scheme)
{
    const auto& c = AScanSchemeColours(scheme);
    p[kIdxBackground] = c[0];
    p[kIdxTrace] = c[1];
    p[kIdxGateA] = c[1];
    p[kIdxGateB] = c[2];
    // Scheme 1's background, {128, 128, 128}, is the default classic-marker grey, so that scheme
    // takes a lighter grey instead.
    p[kIdxMarkerClassic] = scheme == 1 ? Rgb{192, 192, 192} : Rgb{128, 128, 128};
    p[kIdxCurve0] = {255, 0, 0};
    p[kIdxCurve0 + 1] = c[2];
    p[kIdxCurve0 + 2] = c[3];
    p[kIdxCurve0 + 3] = c[4];
    p[kIdxMarkerMain] = {255, 255, 0};
}

AScanPalette BuildAScanPalette(int scheme)
{
    AScanPalette p{};
    ApplyAScanScheme(p, scheme);
    p[kIdxCross] = {255, 255, 255};
    p[kIdxHalfLine] = {255, 128, 0};
    return p;
}

} // namespace torvo
