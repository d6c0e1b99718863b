/*
 * Checks the text-measuring helpers: MakePixelFont turns point sizes into pixel fonts,
 * MeasureTextTypographic and MeasureTextRegion measure strings with such a font, and
 * QtTextMeasurer picks its font face from a language database built in memory. Every test first
 * calls EnsureGuiApp, so that a GUI application exists before any font is created or measured.
 */
#include "shell/ui/TextMeasure.h"
#include "shell/CLDBReader.h"
#include "shell/VlgBuilder.h"
#include "shell/ui/QtTextMeasurer.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGuiApplication>

using namespace torvo;

namespace
{
void EnsureGuiApp()
{
    // Another test or fixture may already have created an application, and only one can exist, so
    // this returns early.
    if (QCoreApplication::instance())
        return;
    // The statics keep argc and argv alive for the whole life of the application, which Qt
    // requires, and they create it only on the first call.
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}
} // namespace

TEST(TextMeasure, FontsAreSizedInPixelsAt96Dpi)
{
    EnsureGuiApp();
    // At 96 dpi a point is 96/72 pixels: 12 pt gives 16 px and 9 pt gives 12 px.
    EXPECT_EQ(MakePixelFont("Liberation Sans", 12.0f).pixelSize(), 16);
    EXPECT_EQ(MakePixelFont("Liberation Sans", 9.0f, true).pixelSize(), 12);
    EXPECT_TRUE(MakePixelFont("Liberation Sans", 9.0f, true).bold());
    // A tiny size such as 0.1 pt is expected to come out as 1 pixel, never 0.
    EXPECT_EQ(MakePixelFont("Liberation Sans", 0.1f).pixelSize(), 1);
}

TEST(TextMeasure, BoxesFollowTheText)
{
    EnsureGuiApp();
    const QFont font = MakePixelFont("Liberation Sans", 12.0f);
    const QFontMetricsF fm(font);

    const TextBounds one = MeasureTextTypographic("Gain", font);
    const TextBounds two = MeasureTextTypographic("Gain\nRange", font);
    EXPECT_EQ(one.x, 0.0f);
    EXPECT_EQ(one.y, 0.0f);
    EXPECT_GT(one.width, 0.0f);
    EXPECT_GT(two.width, one.width);
    // The second line adds about one line spacing, within a pixel.
    EXPECT_NEAR(two.height, one.height + fm.lineSpacing(), 1.0f);

    float right = 0, bottom = 0, baseline = 0, trailing = 0;
    MeasureTextRegion("ab", font, &right, &bottom, &baseline);
    // Null bottom and baseline outputs are accepted when only the right edge is wanted.
    MeasureTextRegion("ab  ", font, &trailing, nullptr, nullptr);
    EXPECT_GT(trailing, right); // trailing spaces count
    EXPECT_NEAR(bottom, fm.height(), 1.0f);
    EXPECT_NEAR(baseline, bottom - fm.descent(), 0.01f);
    EXPECT_GT(baseline, 0.0f);
}

TEST(TextMeasure, MeasurerUsesTheLanguageFaces)
{
    EnsureGuiApp();
    VlgBuilder::Language lang;
    // TextFont face index 0 below picks the first entry, Liberation Sans.
    lang.faces = {u"Liberation Sans", u"DejaVu Sans", u"Liberation Sans"};
    lang.texts = {{0, u"English"}};
    VlgBuilder b;
    ASSERT_TRUE(b.AddLanguage(lang));
    const auto image = b.Build();
    CLDBReader db;
    ASSERT_TRUE(db.LoadFromBytes(image.data(), image.size()));

    const QtTextMeasurer measurer(db);
    const TextFont f0{0, 12.0f, false};
    const TextBounds got = measurer.MeasureTypographic(u"Thickness", f0);
    const TextBounds want = MeasureTextTypographic("Thickness", MakePixelFont("Liberation Sans", 12.0f));
    // The same face and size must give exactly the same width.
    EXPECT_EQ(got.width, want.width);
    const TextRegion bold = measurer.MeasureRegion(u"Thickness", TextFont{0, 12.0f, true});
    EXPECT_GT(bold.right, 0.0f);
}
