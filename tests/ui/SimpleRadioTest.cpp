/*
 * Tests the simple radio control at three levels. First the renderer `RenderSimpleRadio` alone,
 * sampled pixel by pixel for the box, the mark and the caption. Then the static sizing rules
 * `BoundRect` and `CorrectedSize`, checked against tables of input and expected geometry. Finally
 * the live `CSimpleRadio` widget inside a shown parent, whose `clicked` signal is counted to see
 * which clicks reach the page and which setters rebuild its image. The render tests call
 * `EnsureApp` before painting; the widget fixture gets the application from its first member
 * instead.
 */
#include "ControlsTestSupport.h"

#include "shell/ui/CSimpleRadio.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/SimpleRadioRender.h"

#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

using namespace controls;
using namespace controls_test;

namespace
{

// Opaque ARGB colours as the tests read them: black is the background wherever nothing is inked,
// white the ink of an enabled control and grey the ink of a disabled one.
constexpr QRgb kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kGrey = 0xFF808080;

// One bold 12-point font with the default family for every render, so caption heights can be
// compared with `Metrics` of the same font.
QFont RadioFont()
{
    return MakeFont(QString(), 12.0f, kFontBold);
}

TEST(SimpleRadioRender, BoxMarkAndCaptionPlace)
{
    EnsureApp();
    // h = 20: a 3-pixel pen on the outline (1, 1, 17, 17) covers 0..2 and 17..19; the mark is (6, 6, 8, 8).
    using Points = std::vector<std::pair<int, int>>;
    // Points on the 3-pixel outline: (0, 0) and (2, 10) fall in columns 0..2, (19, 19) and (17, 5)
    // in 17..19, and (10, 0) and (10, 19) on the top and bottom edges.
    const Points box{{0, 0}, {2, 10}, {19, 19}, {17, 5}, {10, 0}, {10, 19}};
    // Inside the outline (3..16) but outside the mark (6..13), so black whether or not the radio
    // is selected.
    const Points hollow{{3, 3}, {5, 10}, {16, 16}, {14, 10}};
    // Corners and centre of the mark square, which spans 6..13: black when unselected, ink when
    // selected.
    const Points mark{{6, 6}, {13, 13}, {10, 10}};
    for (bool enabled : {true, false}) {
        const QRgb ink = enabled ? kWhite : kGrey;
        const QImage off = RenderSimpleRadio(QSize(120, 20), "Metric", enabled, false, RadioFont());
        const QImage on = RenderSimpleRadio(QSize(120, 20), "Metric", enabled, true, RadioFont());
        for (auto [x, y] : box) {
            EXPECT_EQ(Rgb(off, x, y), ink) << x << "," << y;
            EXPECT_EQ(Rgb(on, x, y), ink) << x << "," << y;
        }
        for (auto [x, y] : hollow) {
            EXPECT_EQ(Rgb(off, x, y), kBlack) << x << "," << y;
            EXPECT_EQ(Rgb(on, x, y), kBlack) << x << "," << y;
        }
        for (auto [x, y] : mark) {
            EXPECT_EQ(Rgb(off, x, y), kBlack) << x << "," << y;
            EXPECT_EQ(Rgb(on, x, y), ink) << x << "," << y;
        }
        // The caption begins right of the box, at x = h + 3, in the ink colour.
        const QRect caption = InkBounds(off, QRect(20, 0, 100, 20), kBlack);
        ASSERT_FALSE(caption.isEmpty());
        // The search rectangle starts at x = 20, past the box, so only caption pixels count; with
        // h = 20 the first caption column must be 23 or more.
        EXPECT_GE(caption.left(), 23);
        EXPECT_TRUE(HasColour(off, ink, QRect(23, 0, 97, 20)));
    }
}

// An 80-wide image is too narrow for this caption: its ink must stop at the last column, 79, and
// stay one line high, where one extra pixel allows for antialiasing.
TEST(SimpleRadioRender, LongCaptionIsTrimmedOnOneLine)
{
    EnsureApp();
    const QImage img =
        RenderSimpleRadio(QSize(80, 20), "Imperial measurement units", true, false, RadioFont());
    const QRect caption = InkBounds(img, QRect(20, 0, 60, 20), kBlack);
    ASSERT_FALSE(caption.isEmpty());
    EXPECT_LE(caption.right(), 79);
    EXPECT_LE(caption.height(), Metrics(RadioFont()).height() + 1);
}

// The layout rectangle keeps its position and grows to at least 70 wide and 20 high, while larger
// sides are kept: 40 x 15 becomes 70 x 20, 60 x 30 becomes 80 x 30 and 69 x 19 becomes 70 x 20.
TEST(SimpleRadioSize, BindingGrowsTheLayoutRectangle)
{
    struct Case {
        QRect in, out;
    };
    const Case cases[] = {
        {{10, 10, 40, 15}, {10, 10, 70, 20}}, {{0, 0, 60, 30}, {0, 0, 80, 30}},
        {{0, 0, 100, 15}, {0, 0, 100, 20}},   {{5, 5, 200, 30}, {5, 5, 200, 30}},
        {{0, 0, 80, 30}, {0, 0, 80, 30}},     {{0, 0, 69, 19}, {0, 0, 70, 20}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSimpleRadio::BoundRect(c.in), c.out) << c.in.width() << "x" << c.in.height();
}

// No value means the size needs no correction. Otherwise the height is raised to at least 20 and
// the width to at least the height: 25 x 30 becomes 30 x 30, 10 x 15 becomes 20 x 20 and 0 x 0
// becomes 20 x 20.
TEST(SimpleRadioSize, ResizeIsCorrectedToAtLeast20HighAndSquare)
{
    struct Case {
        QSize in;
        std::optional<QSize> out;
    };
    const Case cases[] = {
        {{100, 30}, std::nullopt},   {{20, 20}, std::nullopt},  {{25, 30}, QSize(30, 30)},
        {{100, 15}, QSize(100, 20)}, {{10, 15}, QSize(20, 20)}, {{0, 0}, QSize(20, 20)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSimpleRadio::CorrectedSize(c.in), c.out) << c.in.width() << "x" << c.in.height();
}

class SimpleRadioWidgetTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        parent.resize(400, 200);
        parent.show();
        QObject::connect(&radio, &CSimpleRadio::clicked, [this] { ++clicks; });
    }
    AppFirst app;
    QWidget parent;
    // Declared after `parent`, so it is constructed with a live parent and destroyed first,
    // leaving its parent before the parent's own destruction would delete its children.
    CSimpleRadio radio{&parent};
    int clicks = 0;
};

TEST_F(SimpleRadioWidgetTest, BindPlacesTheGrownRectangleAndClearsCheckBoxMode)
{
    radio.CheckBoxMode = true;
    radio.Bind(QRect(10, 10, 40, 15));
    EXPECT_EQ(radio.geometry(), QRect(10, 10, 70, 20));
    EXPECT_FALSE(radio.CheckBoxMode);
    radio.show();
    radio.resize(100, 12); // too low: corrected, and the corrected size is what gets rendered
    EXPECT_EQ(radio.size(), QSize(100, 20));
    EXPECT_EQ(radio.Image(true, false).size(), QSize(100, 20));
}

TEST_F(SimpleRadioWidgetTest, ClickRulesOfRadioAndCheckBoxModes)
{
    struct Case {
        bool checkBox;
        bool selectedBefore;
        int clicksToPage;
    };
    // In radio mode a click on an already selected radio sends nothing to the page; in check-box
    // mode every click is passed on.
    const Case cases[] = {{false, false, 1}, {false, true, 0}, {true, false, 1}, {true, true, 1}};
    radio.Bind(QRect(10, 10, 200, 30));
    radio.show();
    for (const Case& c : cases) {
        radio.CheckBoxMode = c.checkBox;
        radio.SetCheck(c.selectedBefore);
        clicks = 0;
        Click(radio);
        EXPECT_EQ(clicks, c.clicksToPage) << c.checkBox << "/" << c.selectedBefore;
        // A click never clears the choice: in check-box mode the page does that with SetCheck.
        EXPECT_TRUE(radio.GetCheck()) << c.checkBox << "/" << c.selectedBefore;
        // Reads the displayed image, not only the flag, so the widget must have switched to its
        // selected image after the click.
        EXPECT_EQ(Rgb(Shown(radio), 10, 10), kWhite);
    }
    // Changing the selection through `SetCheck` never emits `clicked`, in either direction.
    clicks = 0;
    radio.SetCheck(false);
    radio.SetCheck(true);
    EXPECT_EQ(clicks, 0);
}

TEST_F(SimpleRadioWidgetTest, ShowsTheImageOfItsStateAndRebuildsOnCaptionAndFont)
{
    radio.Bind(QRect(0, 0, 200, 30));
    radio.show();
    radio.SetCheck(true);
    EXPECT_EQ(Rgb(Shown(radio), 12, 12), kWhite);
    radio.setEnabled(false);
    EXPECT_EQ(Rgb(Shown(radio), 12, 12), kGrey);
    // `RenderCount` counts image rebuilds: a new caption or font size adds one each, while a
    // selection change adds none.
    int renders = radio.RenderCount();
    radio.setText("Never");
    EXPECT_EQ(radio.RenderCount(), ++renders);
    radio.SetFontSize(26.0f);
    EXPECT_EQ(radio.RenderCount(), ++renders);
    radio.SetCheck(false);
    EXPECT_EQ(radio.RenderCount(), renders);
}

} // namespace
