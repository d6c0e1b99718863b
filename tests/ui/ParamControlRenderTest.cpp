#include "ControlsTestSupport.h"

#include "model/ui/ParamControlRender.h"
#include "shell/ui/ControlPainting.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace controls;
using namespace controls::param_control;
using namespace controls_test;

namespace
{

using Points = std::vector<std::pair<int, int>>;

const ParamControlLook kFull{false, false};
const ParamControlLook kCompact{true, false};
const ParamControlLook kCompactTopLine{true, true};

TEST(ParamControlLayout, ButtonsTextAreaAndHeader)
{
    struct Case {
        const char* name;
        QSize size;
        ParamControlLook look;
        bool resized;
        QRect down, step, up;
        int textWidth, headerHeight, top;
    };
    const Case cases[] = {
        // 400 wide: the text area keeps 101 pixels; header 80 x 0.4.
        {"full", {400, 80}, kFull, false, {101, 0, 102, 80}, {203, 0, 95, 80}, {298, 0, 102, 80}, 101, 32, 0},
        {"full resized",
         {800, 41},
         kFull,
         true,
         {501, 0, 102, 41},
         {603, 0, 95, 41},
         {698, 0, 102, 41},
         501,
         16,
         0},
        // 30 high: b = 24, buttons 25 wide, step button 21 wide, neighbours overlapping by one pixel.
        {"compact",
         {200, 30},
         kCompact,
         false,
         {131, 0, 25, 29},
         {155, 0, 21, 29},
         {175, 0, 25, 29},
         131,
         12,
         0},
        // Resized after creation: b = 29 x 0.87 = 25, a = 26 x 0.3 / 0.35 = 22.
        {"compact resized",
         {200, 30},
         kCompact,
         true,
         {128, 0, 26, 29},
         {153, 0, 22, 29},
         {174, 0, 26, 29},
         128,
         12,
         0},
        // The top line moves the buttons and the text area down one row.
        {"compact top line",
         {200, 30},
         kCompactTopLine,
         false,
         {131, 1, 25, 28},
         {155, 1, 21, 28},
         {175, 1, 25, 28},
         131,
         11,
         1},
    };
    for (const Case& c : cases) {
        const ParamControlLayout l = ComputeParamControlLayout(c.size, c.look, c.resized);
        EXPECT_EQ(l.down, c.down) << c.name;
        EXPECT_EQ(l.step, c.step) << c.name;
        EXPECT_EQ(l.up, c.up) << c.name;
        EXPECT_EQ(l.textWidth, c.textWidth) << c.name;
        EXPECT_EQ(l.headerHeight, c.headerHeight) << c.name;
        EXPECT_EQ(l.top, c.top) << c.name;
    }
}

TEST(ParamControlBackground, FullLookFramesTheTextAreaInWhite)
{
    EnsureApp();
    const ParamControlLayout l = ComputeParamControlLayout({400, 80}, kFull, false);
    const QImage bg = RenderParamControlBackground(l, kFull);
    ASSERT_EQ(bg.size(), QSize(400, 80));
    // Frame x 0..100, y 1..78.
    for (auto [x, y] : Points{{0, 1}, {100, 1}, {50, 1}, {0, 40}, {100, 40}, {0, 78}, {100, 78}, {50, 78}})
        EXPECT_EQ(Rgb(bg, x, y), kWhite) << x << "," << y;
    for (auto [x, y] :
         Points{{0, 0}, {50, 0}, {0, 79}, {50, 79}, {1, 2}, {50, 40}, {99, 77}, {101, 40}, {399, 40}})
        EXPECT_EQ(Rgb(bg, x, y), kBlack) << x << "," << y;
}

TEST(ParamControlBackground, CompactLookBordersAndGreenLines)
{
    EnsureApp();
    for (const ParamControlLook look : {kCompact, kCompactTopLine}) {
        const ParamControlLayout l = ComputeParamControlLayout({200, 30}, look, false);
        const QImage bg = RenderParamControlBackground(l, look);
        const int tw = l.textWidth;
        // Right column and bottom row stay in the page colour, except the green line under the text.
        EXPECT_EQ(Rgb(bg, 199, 10), kPageBackground);
        EXPECT_EQ(Rgb(bg, 0, 29), kGreen);
        EXPECT_EQ(Rgb(bg, tw - 1, 29), kGreen);
        EXPECT_EQ(Rgb(bg, tw, 29), kPageBackground);
        EXPECT_EQ(Rgb(bg, 198, 28), kBlack);
        EXPECT_EQ(Rgb(bg, 0, 1), kBlack);
        if (look.topLine) {
            EXPECT_EQ(Rgb(bg, 0, 0), kGreen);
            EXPECT_EQ(Rgb(bg, tw - 1, 0), kGreen);
            EXPECT_EQ(Rgb(bg, tw, 0), kPageBackground);
        } else {
            EXPECT_EQ(Rgb(bg, 0, 0), kBlack);
            EXPECT_EQ(Rgb(bg, 198, 0), kBlack);
        }
    }
}

class ParamControlFaceTest : public ::testing::Test
{
  protected:
    void SetUp() override { EnsureApp(); }
    QImage Face(ParamControlLook look, QSize size, const ParamControlTexts* texts, bool highlight = false)
    {
        layout = ComputeParamControlLayout(size, look, false);
        background = RenderParamControlBackground(layout, look);
        return RenderParamControlFace(background, layout, look, texts, highlight, QString());
    }
    ParamControlLayout layout;
    QImage background;
};

TEST_F(ParamControlFaceTest, FullLookPlacesNameStepAndValue)
{
    const ParamControlTexts texts{"Gain", "0.5", "20 dB", true};
    const QImage face = Face(kFull, {500, 80}, &texts);
    const int tw = layout.textWidth, hh = layout.headerHeight;
    ASSERT_EQ(tw, 201);
    // The frame survives the redraw.
    EXPECT_EQ(Rgb(face, 0, 40), kWhite);
    EXPECT_EQ(Rgb(face, tw - 1, 1), kWhite);
    // Name: yellow, left-aligned in the header.
    const QRect header(1, 2, tw - 2, hh - 2);
    EXPECT_TRUE(HasColour(face, kYellow, header));
    const QRect nameInk = InkBounds(face, QRect(1, 2, tw / 2, hh - 2), kBlack);
    ASSERT_FALSE(nameInk.isEmpty());
    // Clear of the frame by the boxes' inner margin, and no further.
    EXPECT_GE(nameInk.left(), controls::kBoxTextInset);
    EXPECT_LE(nameInk.left(), controls::kBoxTextInset + 2);
    // Step size: white, right end of the header, clear of the name.
    const QRect stepInk = InkBounds(face, QRect(tw / 2, 2, tw / 2 - 2, hh - 3), kBlack);
    ASSERT_FALSE(stepInk.isEmpty());
    EXPECT_TRUE(HasColour(face, kWhite, stepInk));
    EXPECT_FALSE(HasColour(face, kYellow, stepInk));
    EXPECT_GE(stepInk.right(), tw - 12);
    EXPECT_LE(stepInk.right(), tw - 2);
    // Value: white, centred below the header.
    const QRect valueInk = InkBounds(face, QRect(1, hh + 1, tw - 2, 80 - hh - 3), kBlack);
    ASSERT_FALSE(valueInk.isEmpty());
    EXPECT_NEAR((valueInk.left() + valueInk.right()) / 2.0, tw / 2.0, 3.0);
    EXPECT_TRUE(HasColour(face, kWhite, valueInk));
    EXPECT_FALSE(HasColour(face, kYellow, valueInk));
    // The buttons' area is left as the background.
    EXPECT_EQ(face.copy(tw, 0, 500 - tw, 80), background.copy(tw, 0, 500 - tw, 80));
}

TEST_F(ParamControlFaceTest, WithoutStepChoiceOrParameterNothingExtraIsDrawn)
{
    const ParamControlTexts noStep{"Filter", "ignored", "Wide", false};
    const QImage face = Face(kFull, {500, 80}, &noStep);
    const int tw = layout.textWidth, hh = layout.headerHeight;
    // No white ink in the header's right half (no step text).
    EXPECT_TRUE(InkBounds(face, QRect(tw / 2, 2, tw / 2 - 2, hh - 3), kBlack).isEmpty());
    // No parameter: the empty background as it is.
    EXPECT_EQ(Face(kFull, {500, 80}, nullptr), background);
}

TEST_F(ParamControlFaceTest, LongTextsAreCutInsideTheirBoxes)
{
    const ParamControlTexts texts{"Reference Attenuation Correction Value", "0.05", "123456789012345678 dB",
                                  true};
    const QImage face = Face(kFull, {400, 60}, &texts);
    const int tw = layout.textWidth, hh = layout.headerHeight;
    const QRect stepInk = InkBounds(face, QRect(tw / 2, 2, tw / 2 - 2, hh - 3), kBlack);
    // The name ends before the step text's box; nothing spills over the frame or the next row.
    const QRect all = InkBounds(face, QRect(1, 2, tw - 2, 60 - 4), kBlack);
    EXPECT_GE(all.left(), 1);
    EXPECT_LE(all.right(), tw - 2);
    const QRect nameInk = InkBounds(face, QRect(1, 2, tw - 2, hh - 2), kBlack);
    ASSERT_FALSE(stepInk.isEmpty());
    const QRect yellow = [&] {
        QRect box;
        for (int y = 2; y < hh; ++y)
            for (int x = 1; x < tw - 1; ++x)
                if (Rgb(face, x, y) == kYellow)
                    box |= QRect(x, y, 1, 1);
        return box;
    }();
    EXPECT_LT(yellow.right(), stepInk.left());
    EXPECT_FALSE(nameInk.isEmpty());
}

TEST_F(ParamControlFaceTest, CompactHighlightIsAYellowGradientWithBlackText)
{
    const ParamControlTexts texts{"Gain", "1", "40 dB", true};
    const QImage plain = Face(kCompactTopLine, {250, 40}, &texts, false);
    const QImage lit = Face(kCompactTopLine, {250, 40}, &texts, true);
    const int tw = layout.textWidth;
    // Rows 1 (the top with the top line) .. 38; the fill leaves the last two columns alone.
    EXPECT_EQ(Rgb(lit, tw - 1, 1), kYellow);
    EXPECT_EQ(Rgb(lit, tw - 1, 38), kDarkYellow);
    EXPECT_EQ(Rgb(lit, tw - 1, 0), kGreen);
    EXPECT_EQ(Rgb(lit, tw - 1, 39), kGreen);
    EXPECT_TRUE(HasColour(lit, kBlack, QRect(0, 1, tw, 38)));
    EXPECT_EQ(Rgb(plain, tw - 1, 1), kBlack);
    EXPECT_TRUE(HasColour(plain, kYellow, QRect(0, 1, tw, 38)));
    EXPECT_FALSE(HasColour(plain, kWhite, QRect(0, 1, tw, 38)));
    // The name is centred in the header right of the step text; the value is centred below.
    const int hh = layout.headerHeight;
    const QRect valueInk = InkBounds(plain, QRect(0, hh + 1, tw, 40 - hh - 2), kBlack);
    ASSERT_FALSE(valueInk.isEmpty());
    EXPECT_NEAR((valueInk.left() + valueInk.right()) / 2.0, tw / 2.0, 3.0);
}

} // namespace
