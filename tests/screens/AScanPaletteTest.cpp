/*
 * Checks the A-scan palette: the entries each colour scheme gives, how a stored setting number
 * picks a scheme, and how the painter reads that setting again at every Setup, either through a
 * reader function or from a settings store. kSchemes lists, for each of the four schemes, the
 * colours expected at the entries that change with the scheme. Any missing, out-of-range or
 * non-integer stored value ends up as scheme 0.
 */
#include "screens/AScanPalette.h"
#include "platform/MemorySettingsStore.h"
#include "screens/AScanFakes.h"
#include "screens/CAScanPainter.h"

#include <gtest/gtest.h>

using namespace torvo;

namespace
{

// Expected colours of one scheme; c1 and c2 each fill two palette entries, and grey sits at entry
// 4.
struct SchemeRow {
    int scheme;
    Rgb c0, c1, c2, c3, c4, grey;
};

// One row per scheme, 0 to 3. Only the first colour, entry 0, differs in every row, which is why
// the later tests check entry 0 to see which scheme is active.
const SchemeRow kSchemes[] = {
    {0, {0, 0, 0}, {0, 255, 0}, {64, 64, 255}, {255, 255, 255}, {255, 0, 255}, {128, 128, 128}},
    {1, {128, 128, 128}, {255, 255, 0}, {255, 0, 255}, {255, 255, 255}, {0, 255, 0}, {192, 192, 192}},
    {2, {0, 0, 176}, {255, 255, 0}, {255, 128, 0}, {255, 255, 255}, {255, 0, 255}, {128, 128, 128}},
    {3, {255, 255, 255}, {0, 0, 0}, {0, 0, 255}, {0, 0, 0}, {255, 0, 255}, {128, 128, 128}},
};

} // namespace

// Entries 5, 100, 101 and 102 are checked against fixed colours, so they must stay the same
// whichever scheme is built.
TEST(AScanPalette, EntriesOfEveryScheme)
{
    for (const auto& s : kSchemes) {
        SCOPED_TRACE(s.scheme);
        const AScanPalette p = BuildAScanPalette(s.scheme);
        EXPECT_EQ(p[0], s.c0);
        EXPECT_EQ(p[1], s.c1);
        EXPECT_EQ(p[2], s.c1);
        EXPECT_EQ(p[3], s.c2);
        EXPECT_EQ(p[4], s.grey);
        EXPECT_EQ(p[5], (Rgb{255, 0, 0}));
        EXPECT_EQ(p[6], s.c2);
        EXPECT_EQ(p[7], s.c3);
        EXPECT_EQ(p[8], s.c4);
        EXPECT_EQ(p[100], (Rgb{255, 255, 0}));
        EXPECT_EQ(p[101], (Rgb{255, 255, 255}));
        EXPECT_EQ(p[102], (Rgb{255, 128, 0}));
    }
}

// Only 0 to 3 select their own scheme. Missing values, 4, -1, 0xFFFFFFFF and 2 to the power 33 all
// give 0, so a value must not be narrowed into range before it is checked.
TEST(AScanPalette, StoredValueSelectsScheme)
{
    const struct {
        std::optional<int64_t> stored;
        int scheme;
    } cases[] = {{std::nullopt, 0},    {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {-1, 0}, {0xFFFFFFFF, 0},
                 {int64_t{1} << 33, 0}};
    // The streamed message prints -999 for a missing value so that a failing case can still be
    // told apart.
    for (const auto& c : cases)
        EXPECT_EQ(AScanSchemeFromSetting(c.stored), c.scheme) << (c.stored ? *c.stored : -999);
}

// Setup is what reads the setting: each call takes the reader's current answer, so changing
// `stored` alone has no effect until the next Setup.
TEST(AScanPalette, PainterReadsTheSettingAtSetupAndDefaultSchemeKeepsFixedEntries)
{
    CAScanPainter p;
    int64_t stored = 2;
    p.SetColourSettingReader([&]() -> std::optional<int64_t> { return stored; });
    p.Setup(false);
    EXPECT_EQ(p.Palette()[0], (Rgb{0, 0, 176}));

    // Scheme 0 shows here as a black background and green entry 1.
    stored = 7; // invalid: scheme 0
    p.Setup(false);
    EXPECT_EQ(p.Palette()[0], (Rgb{0, 0, 0}));
    EXPECT_EQ(p.Palette()[1], (Rgb{0, 255, 0}));

    // With a reader that returns nothing, entry 3 gets scheme 0's blue.
    p.SetColourSettingReader([]() -> std::optional<int64_t> { return std::nullopt; });
    p.Setup(false);
    EXPECT_EQ(p.Palette()[3], (Rgb{64, 64, 255}));

    stored = 3;
    p.SetColourSettingReader([&]() -> std::optional<int64_t> { return stored; });
    p.Setup(false);
    // The generation is taken after Setup so that the change can only come from
    // SetDefaultColourScheme, which switches from scheme 3 back to scheme 0's entries.
    const unsigned generation = p.PaletteGeneration();
    p.SetDefaultColourScheme();
    EXPECT_NE(p.PaletteGeneration(), generation);
    EXPECT_EQ(p.Palette()[0], (Rgb{0, 0, 0}));
    EXPECT_EQ(p.Palette()[101], (Rgb{255, 255, 255}));
    EXPECT_EQ(p.Palette()[102], (Rgb{255, 128, 0}));
}

// The same choice of scheme, read from the "AScanColor" key of a settings store given to the
// constructor, with a new painter built for each case.
TEST(AScanPalette, ReadsAScanColorFromTheSettingsStore)
{
    MemorySettingsStore store;
    const struct {
        std::optional<int64_t> stored;
        Rgb background;
    } cases[] = {{std::nullopt, {0, 0, 0}},
                 {1, {128, 128, 128}},
                 {3, {255, 255, 255}},
                 {4, {0, 0, 0}},
                 {-2, {0, 0, 0}}};
    for (const auto& c : cases) {
        // A missing case removes the key, so a value left by the case before cannot leak in.
        if (c.stored)
            store.SetInt("", "AScanColor", *c.stored);
        else
            store.Remove("", "AScanColor");
        CAScanPainter p(nullptr, &store);
        p.Setup(false);
        EXPECT_EQ(p.Palette()[0], c.background) << (c.stored ? *c.stored : -999);
    }
    // A text under the key does not count as a number, so the painter falls back to scheme 0's
    // black background.
    store.SetString("", "AScanColor", "blue");
    CAScanPainter p(nullptr, &store);
    p.Setup(true);
    EXPECT_EQ(p.Palette()[0], (Rgb{0, 0, 0}));
}
