/*
 * Tests the small button at two levels. `RenderSmallButton` turns a `SmallButtonLook`, a size, a
 * caption, a state and a font into a face image. The render tests sample that image at known
 * points for the frame, the flat and gradient faces, the caption ink and the icon position. The
 * `CSmallButton` widget tests record each `Message` code and each click into one ordered list,
 * then check release and repeat-end notices, repeat ticks while the button is held, latching, and
 * which setters rebuild the images. A last test checks the compiled-in control pictures returned
 * by `ControlImage`.
 */
#include "ControlsTestSupport.h"

#include "shell/AppFunctions.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ControlImages.h"
#include "shell/ui/ControlMessages.h"
#include "shell/ui/SmallButtonRender.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace controls;
using namespace controls_test;

namespace
{

// Colours as the tests expect them: the outer frame, the flat face, the style-0 pressed face, the
// yellow and red of styles 1 and 2, the navy caption ink, and the grey of a disabled caption or
// icon.
constexpr QRgb kFrame = 0xFF37395C, kFlat = 0xFFEFEFFF, kGrey = 0xFF7C838B, kYellow = 0xFFFFFF00,
               kRed = 0xFFFF0000, kNavy = 0xFF000080, kDisabledInk = 0xFF808080;

QFont BigFont()
{
    return MakeFont(QString(), 16.0f, kFontBold);
}

// Compares only the red, green and blue channels, each within `tolerance`, for gradient pixels
// whose blended values are not exact.
bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

using Points = std::vector<std::pair<int, int>>;

class SmallButtonRenderTest : public ::testing::Test
{
  protected:
    void SetUp() override { EnsureApp(); }
};

TEST_F(SmallButtonRenderTest, FlatFacesByStateAndPressedStyle)
{
    struct Case {
        ButtonState state;
        int style;
        QRgb inner; // (1, 1)
        QRgb centre;
    };
    // The pressed style changes only the pressed face: style 0 is grey, style 1 is yellow, and
    // style 2 is a red ring around a flat centre. Normal and disabled faces stay flat whatever the
    // style.
    const Case cases[] = {
        {ButtonState::Normal, 0, kFlat, kFlat},  {ButtonState::Disabled, 0, kFlat, kFlat},
        {ButtonState::Pressed, 0, kGrey, kGrey}, {ButtonState::Pressed, 1, kYellow, kYellow},
        {ButtonState::Pressed, 2, kRed, kFlat},  {ButtonState::Normal, 2, kFlat, kFlat},
    };
    for (const Case& c : cases) {
        SmallButtonLook look;
        look.pressedStyle = c.style;
        const QImage img = RenderSmallButton(look, QSize(40, 20), QString(), c.state, BigFont());
        // The frame at the corner and on the left edge is the same in every case.
        EXPECT_EQ(Rgb(img, 0, 0), kFrame) << int(c.state) << "/" << c.style;
        EXPECT_EQ(Rgb(img, 0, 10), kFrame);
        EXPECT_EQ(Rgb(img, 1, 1), c.inner) << int(c.state) << "/" << c.style;
        EXPECT_EQ(Rgb(img, 20, 10), c.centre) << int(c.state) << "/" << c.style;
    }
    // Style 2: a 5-pixel red pen centred on the outline (3, 3, 34, 14): edges at x 3 and 37, y 3 and 17.
    SmallButtonLook look;
    look.pressedStyle = 2;
    const QImage img = RenderSmallButton(look, QSize(40, 20), QString(), ButtonState::Pressed, BigFont());
    // A 5-pixel pen centred on x = 3 covers 1..5 and one on x = 37 covers 35..39, and likewise y
    // 1..5 and 15..19. These points are red, and the next ones inward, at 6 and 34 or 6 and 14,
    // stay flat.
    for (auto [x, y] : Points{{1, 10}, {5, 10}, {35, 10}, {39, 10}, {20, 1}, {20, 5}, {20, 15}, {20, 19}})
        EXPECT_EQ(Rgb(img, x, y), kRed) << x << "," << y;
    for (auto [x, y] : Points{{6, 10}, {34, 10}, {20, 6}, {20, 14}})
        EXPECT_EQ(Rgb(img, x, y), kFlat) << x << "," << y;
}

TEST_F(SmallButtonRenderTest, GradientLookRingAndGammaCorrectedHalves)
{
    SmallButtonLook look;
    look.gradient = true;
    look.pressedStyle = 1;    // no effect on the gradient face
    const QSize size(40, 20); // g = 20
    const QImage normal = RenderSmallButton(look, size, QString(), ButtonState::Normal, BigFont());
    EXPECT_EQ(Rgb(normal, 0, 0), kFrame);
    // A one-pixel ring lies just inside the frame, at columns 1 and 38 and rows 1 and 18, and
    // stays the same colour all round.
    for (auto [x, y] : Points{{1, 1}, {1, 10}, {38, 10}, {20, 18}, {20, 1}})
        EXPECT_EQ(Rgb(normal, x, y), 0xFFD2DDEB) << x << "," << y;
    EXPECT_TRUE(Near(Rgb(normal, 2, 10), 0xFFEFFEFF, 8));   // left end
    // Column 19 borders both halves of the gradient, so it gets a wider tolerance than column 20.
    EXPECT_TRUE(Near(Rgb(normal, 19, 10), 0xFF93A1B4, 12)); // middle, from both halves
    EXPECT_TRUE(Near(Rgb(normal, 20, 10), 0xFF93A1B4, 8));
    EXPECT_TRUE(Near(Rgb(normal, 37, 10), 0xFFB0B9C5, 8)); // right end
    // Half way along the first half, mixing in linear light is brighter than the plain average (193).
    EXPECT_GT(qRed(Rgb(normal, 11, 10)), 196);
    // The disabled face uses the same gradient as the normal one.
    EXPECT_EQ(Rgb(RenderSmallButton(look, size, QString(), ButtonState::Disabled, BigFont()), 2, 10),
              Rgb(normal, 2, 10));

    const QImage pressed = RenderSmallButton(look, size, QString(), ButtonState::Pressed, BigFont());
    // Pressed, both the ring and the gradient change: its ends share one colour and the middle is
    // darker.
    EXPECT_EQ(Rgb(pressed, 1, 1), 0xFF202349);
    EXPECT_TRUE(Near(Rgb(pressed, 2, 10), 0xFF7C838B, 8));
    EXPECT_TRUE(Near(Rgb(pressed, 20, 10), 0xFF4F545A, 8));
    EXPECT_TRUE(Near(Rgb(pressed, 37, 10), 0xFF7C838B, 8));
}

TEST_F(SmallButtonRenderTest, CaptionColourAndPressedShift)
{
    const QSize size(80, 30);
    const QRect inside(2, 2, 76, 26);
    struct Case {
        bool gradient;
        int style;
        ButtonState state;
        QRgb ink;
    };
    // Caption ink is navy when normal, yellow when pressed with style 0, navy again when pressed
    // with style 1, and grey when disabled. The gradient look follows the same rule.
    const Case cases[] = {
        {false, 0, ButtonState::Normal, kNavy},   {false, 0, ButtonState::Pressed, kYellow},
        {false, 1, ButtonState::Pressed, kNavy},  {false, 0, ButtonState::Disabled, kDisabledInk},
        {true, 0, ButtonState::Pressed, kYellow}, {true, 1, ButtonState::Pressed, kNavy},
    };
    for (const Case& c : cases) {
        SmallButtonLook look;
        look.gradient = c.gradient;
        look.pressedStyle = c.style;
        EXPECT_TRUE(HasColour(RenderSmallButton(look, size, "OK", c.state, BigFont()), c.ink, inside))
            << c.gradient << "/" << c.style << "/" << int(c.state);
    }
    const QImage normal = RenderSmallButton({}, size, "OK", ButtonState::Normal, BigFont());
    const QImage pressed = RenderSmallButton({}, size, "OK", ButtonState::Pressed, BigFont());
    const QRect n = InkBounds(normal, inside, kFlat);
    ASSERT_FALSE(n.isEmpty());
    // Each bound excludes the colour of its own face, flat or grey. The pressed caption is then
    // the normal one moved one pixel right and one down.
    EXPECT_EQ(InkBounds(pressed, inside, kGrey), n.translated(1, 1));
}

TEST_F(SmallButtonRenderTest, TooWideCaptionIsLeftAlignedAndTrimmedOnOneLine)
{
    const QSize size(60, 30);
    const QImage img = RenderSmallButton({}, size, "Wwwwwwwwwwwwwwwwwwww", ButtonState::Normal, BigFont());
    const QRect ink = InkBounds(img, QRect(1, 1, 58, 28), kFlat);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LE(ink.left(), 5);                         // starts at the near edge of (3, 2, w - 6, h - 4)
    // The text rectangle (3, 2, w - 6, h - 4) at w = 60 ends at column 3 + 54 - 1 = 56.
    EXPECT_LE(ink.right(), 3 + size.width() - 6 - 1); // whole characters that fit, nothing beyond
    EXPECT_LE(ink.height(), Metrics(BigFont()).height() + 1);
}

QImage RedIcon(int visibleWidth, int visibleHeight)
{
    // A 32 x 32 icon whose picture fills its top-left corner; the rest is transparent.
    QImage icon(32, 32, QImage::Format_ARGB32);
    // `fill(0u)` leaves every pixel fully transparent, so only the red top-left block can appear
    // as ink.
    icon.fill(0u);
    for (int y = 0; y < visibleHeight; ++y)
        for (int x = 0; x < visibleWidth; ++x)
            icon.setPixel(x, y, 0xFFFF0000u);
    return icon;
}

TEST_F(SmallButtonRenderTest, IconAloneIsCentredAndIconWithCaptionIsCentredAsOneBlock)
{
    SmallButtonLook look;
    look.icon = RedIcon(20, 25);
    look.iconWidth = 20;
    look.iconHeight = 25;
    const QImage alone = RenderSmallButton(look, QSize(60, 50), QString(), ButtonState::Normal, BigFont());
    // Centred: x = (60 - 20) / 2 = 20 and y = (50 - 25) / 2 = 12.5, drawn at 12. Pressed, the icon
    // moves one pixel right and down to (21, 13).
    EXPECT_EQ(InkBounds(alone, QRect(1, 1, 58, 48), kFlat), QRect(20, 12, 20, 25));
    const QImage alonePressed =
        RenderSmallButton(look, QSize(60, 50), QString(), ButtonState::Pressed, BigFont());
    EXPECT_EQ(InkBounds(alonePressed, QRect(1, 1, 58, 48), kGrey), QRect(21, 13, 20, 25));

    const QSize size(80, 80);
    const qreal textHeight = Metrics(BigFont()).height();
    // Icon and one caption line are centred together as one block: `top` = round((80 - line height
    // - 25) / 2), half away from zero. The icon's x is (80 - 20) / 2 = 30.
    const int top = torvo::RoundHalfAway((size.height() - textHeight - 25) * 0.5);
    const QImage both = RenderSmallButton(look, size, "Go", ButtonState::Normal, BigFont());
    QRect iconBox;
    // Exact red only, so the bounding box is that of the icon's opaque pixels.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (Rgb(both, x, y) == kRed)
                iconBox |= QRect(x, y, 1, 1);
    EXPECT_EQ(iconBox, QRect(30, top, 20, 25));
    // The caption is searched only below the icon, and its bottom may not pass the end of one text
    // line under it.
    const QRect caption = InkBounds(both, QRect(1, top + 25, 78, size.height() - top - 26), kFlat);
    ASSERT_FALSE(caption.isEmpty());
    EXPECT_LE(caption.bottom(), top + 25 + textHeight);

    const QImage disabled =
        RenderSmallButton(look, QSize(60, 50), QString(), ButtonState::Disabled, BigFont());
    // A disabled button shows no red from the icon, and the disabled grey is present.
    EXPECT_EQ(CountColour(disabled, kRed), 0);
    EXPECT_TRUE(HasColour(disabled, kDisabledInk));
}

// Behaviour of the widget: latching, repeat ticks and the notices to the parent.
class SmallButtonWidgetTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Each notice must carry this id as its `wParam`, which the message handler below checks.
        button.SetControlId(8192);
        button.resize(60, 30);
        button.show();
        QObject::connect(&button, &torvo::CSmallButton::Message,
                         [this](uint32_t code, quintptr wParam, qintptr) {
                             messages.push_back(code);
                             EXPECT_EQ(wParam, 8192u);
                         });
        // Every notice in the order given, the click among them: a click is one notice.
        QObject::connect(&button, &torvo::CSmallButton::clicked, [this] {
            // Clicks are recorded as code 0 in the same list, so the tests check their order
            // against the `Message` codes.
            messages.push_back(kClicked);
            ++clicks;
        });
    }
    static constexpr uint32_t kClicked = 0;
    int Count(uint32_t code) const
    {
        int n = 0;
        for (uint32_t m : messages)
            n += m == code;
        return n;
    }
    AppFirst app;
    torvo::CSmallButton button;
    std::vector<uint32_t> messages;
    int clicks = 0;
};

TEST_F(SmallButtonWidgetTest, PlainClickSendsReleaseThenOneClick)
{
    Click(button);
    // A plain click gives the release notice first, then exactly one click.
    EXPECT_EQ(messages, (std::vector<uint32_t>{WM_BUTTON_RELEASED, kClicked}));
    EXPECT_EQ(clicks, 1);
    // A negative interval is stored as none: clicks stay ordinary.
    button.SetRepeatInterval(-5);
    EXPECT_EQ(button.RepeatInterval(), 0);
    messages.clear();
    Click(button);
    EXPECT_EQ(messages, (std::vector<uint32_t>{WM_BUTTON_RELEASED, kClicked}));
}

TEST_F(SmallButtonWidgetTest, ShortClickOfARepeatButtonStepsOnce)
{
    // This interval is long enough that no repeat tick fires before `Release`, so the single click
    // comes from the short press itself.
    button.SetRepeatInterval(60000);
    Press(button);
    EXPECT_TRUE(button.IsRepeating());
    Release(button);
    // No release notice while the repeat runs; the stop is announced, then the click passes once.
    EXPECT_EQ(messages, (std::vector<uint32_t>{WM_REPEAT_END, kClicked}));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.IsRepeating());
}

TEST_F(SmallButtonWidgetTest, HoldStepsOncePerIntervalAndTheReleaseAddsNoStep)
{
    button.SetRepeatInterval(15);
    Press(button);
    // At least three ticks arrive while the button is held, each counted as a click.
    ASSERT_TRUE(WaitUntil([&] { return Count(kClicked) >= 3; }));
    const int ticks = Count(kClicked);
    Release(button);
    // Releasing after ticks adds no click, ends the repeat with one notice and sends no release
    // notice.
    EXPECT_EQ(Count(kClicked), ticks);
    EXPECT_EQ(Count(WM_REPEAT_END), 1);
    EXPECT_EQ(Count(WM_BUTTON_RELEASED), 0);
    EXPECT_EQ(clicks, ticks);
    // Pumping events after the release yields no further ticks, so the repeat timer has stopped.
    Pump(50);
    EXPECT_EQ(Count(kClicked), ticks);
}

TEST_F(SmallButtonWidgetTest, DisablingAHeldButtonEndsTheRepeatOnce)
{
    button.SetRepeatInterval(15);
    Press(button);
    ASSERT_TRUE(WaitUntil([&] { return Count(kClicked) >= 1; }));
    // Disabling while held ends the repeat at once. Later updates and pumping add neither ticks
    // nor a second end notice, and the face shows flat again.
    button.setEnabled(false);
    EXPECT_EQ(Count(WM_REPEAT_END), 1);
    EXPECT_FALSE(button.IsRepeating());
    const int ticks = Count(kClicked);
    Pump(50);
    button.update();
    Pump(10);
    EXPECT_EQ(Count(kClicked), ticks);
    EXPECT_EQ(Count(WM_REPEAT_END), 1);
    EXPECT_EQ(Rgb(Shown(button), 1, 1), kFlat);
}

TEST_F(SmallButtonWidgetTest, IntervalChangesWhileRepeating)
{
    button.SetRepeatInterval(15);
    Press(button);
    ASSERT_TRUE(button.IsRepeating());
    button.SetRepeatInterval(0); // stops without an end notice
    EXPECT_FALSE(button.IsRepeating());
    EXPECT_EQ(Count(WM_REPEAT_END), 0);
    button.SetRepeatInterval(15); // an idle timer is not started here
    EXPECT_FALSE(button.IsRepeating());
    Release(button);
}

TEST_F(SmallButtonWidgetTest, LatchingShowsPressedWithoutRenderingAndRepeats)
{
    // Latching shows the pressed face and unlatching the normal one, and neither rebuilds an
    // image.
    const int renders = button.RenderCount();
    button.SetLatched(true);
    EXPECT_EQ(Rgb(Shown(button), 1, 1), kGrey);
    button.SetLatched(false);
    EXPECT_EQ(Rgb(Shown(button), 1, 1), kFlat);
    EXPECT_EQ(button.RenderCount(), renders);

    button.SetRepeatInterval(15);
    // With a repeat interval set, a latched button ticks as if held, and unlatching ends the
    // repeat with one notice.
    button.SetLatched(true);
    ASSERT_TRUE(WaitUntil([&] { return Count(kClicked) >= 2; }));
    button.SetLatched(false);
    EXPECT_EQ(Count(WM_REPEAT_END), 1);
    EXPECT_FALSE(button.IsRepeating());
}

TEST_F(SmallButtonWidgetTest, SettersThatRebuildAndThoseThatDoNot)
{
    int renders = button.RenderCount();
    // Neither style 3 nor setting style 0 again triggers a rebuild here; only a change to style 1
    // does.
    button.SetPressedStyle(3);
    button.SetPressedStyle(0); // the present style
    EXPECT_EQ(button.RenderCount(), renders);
    button.SetPressedStyle(1);
    EXPECT_EQ(button.RenderCount(), ++renders);
    EXPECT_EQ(Rgb(button.PressedImage(), 1, 1), kYellow);
    button.SetFontSize(10.0f);
    EXPECT_EQ(button.RenderCount(), ++renders);
    button.setText("Up");
    EXPECT_EQ(button.RenderCount(), ++renders);
    button.SetImage(RedIcon(10, 10), 10, 10, false);
    EXPECT_EQ(button.RenderCount(), ++renders);
    EXPECT_TRUE(HasColour(button.NormalImage(), kRed));
    // Passing a null image removes the icon from the normal face.
    button.SetImage(QImage(), 10, 10, false);
    EXPECT_FALSE(HasColour(button.NormalImage(), kRed));
}

} // namespace

namespace
{

TEST(ControlImages, EveryButtonPictureIsCompiledIn)
{
    EnsureApp();
    struct Case {
        int id;
        int side;
    };
    // Large pictures are 64 pixels square and the others 32.
    const Case cases[] = {{kImageUpLarge, 64},    {kImageStepLarge, 64},   {kImageDownLarge, 64},
                          {kImageUpCompact, 32},  {kImageDownCompact, 32}, {kImageStepClassic, 32},
                          {kImagePrevious, 32},   {kImageNext, 32},        {kImageStepSlot[0], 32},
                          {kImageStepSlot[4], 32}};
    for (const Case& c : cases) {
        const QImage img = ControlImage(c.id);
        ASSERT_FALSE(img.isNull()) << c.id;
        EXPECT_EQ(img.size(), QSize(c.side, c.side)) << c.id;
        EXPECT_TRUE(img.hasAlphaChannel()) << c.id;
    }
    // An id outside the table gives a null image.
    EXPECT_TRUE(ControlImage(99999).isNull());
}

} // namespace
