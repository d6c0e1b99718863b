#include "ControlsTestSupport.h"

#include "setup/ui/CInstallerButton.h"

#include <gtest/gtest.h>

using namespace controls_test;

namespace
{

constexpr QRgb kBorder = 0xFF37395C;      // RGB(55,57,92)
constexpr QRgb kBaseNormal = 0xFFD2DDEB;  // RGB(210,221,235)
constexpr QRgb kBasePressed = 0xFF202349; // RGB(32,35,73)
constexpr QRgb kNavy = 0xFF000080, kYellow = 0xFFFFFF00, kGrey = 0xFF808080;

// Bounding box of the pixels that differ between two pictures of the same size.
QRect DiffBounds(const QImage& a, const QImage& b)
{
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (Rgb(a, x, y) != Rgb(b, x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

// A hidden widget gets its resize only when shown, so every button here is shown first.
struct ShownButton {
    ShownButton(int w, int h)
    {
        button.show();
        button.resize(w, h);
    }
    torvo::setup::CInstallerButton button;
};

struct InstallerButtonTest : ::testing::Test, AppFirst {
    InstallerButtonTest() { button.show(); }
    torvo::setup::CInstallerButton button;
};

TEST_F(InstallerButtonTest, ZeroSizeHasNoFacesUntilItGetsASize)
{
    button.resize(0, 0);
    button.setText("Install");
    EXPECT_TRUE(button.NormalImage().isNull());
    EXPECT_TRUE(button.PressedImage().isNull());
    EXPECT_TRUE(button.DisabledImage().isNull());

    button.resize(120, 35);
    ASSERT_EQ(button.NormalImage().size(), QSize(120, 35));
    EXPECT_EQ(button.PressedImage().size(), QSize(120, 35));
    EXPECT_EQ(button.DisabledImage().size(), QSize(120, 35));
}

TEST_F(InstallerButtonTest, FacesHaveTheirFrameBaseAndCaptionColours)
{
    button.resize(120, 35);
    button.setText("Install");
    const QImage& n = button.NormalImage();
    const QImage& p = button.PressedImage();
    const QImage& d = button.DisabledImage();
    for (const QImage* face : {&n, &p, &d}) {
        EXPECT_EQ(Rgb(*face, 0, 0), kBorder);
        EXPECT_EQ(Rgb(*face, 119, 34), kBorder);
    }
    EXPECT_EQ(Rgb(n, 1, 1), kBaseNormal);
    EXPECT_EQ(Rgb(d, 1, 1), kBaseNormal);
    EXPECT_EQ(Rgb(p, 1, 1), kBasePressed);
    // The gradient runs light at the left edge to dark in the middle.
    EXPECT_GT(qRed(n.pixel(2, 17)), qRed(n.pixel(60, 3)));

    EXPECT_TRUE(HasColour(n, kNavy));
    EXPECT_TRUE(HasColour(p, kYellow));
    EXPECT_TRUE(HasColour(d, kGrey));
    EXPECT_FALSE(HasColour(d, kNavy));

    // The disabled face is the normal background with a grey caption.
    ShownButton shownBlank(120, 35);
    const torvo::setup::CInstallerButton& blank = shownBlank.button;
    EXPECT_EQ(blank.DisabledImage(), blank.NormalImage());
    const QRect normalInk = DiffBounds(blank.NormalImage(), n);
    const QRect disabledInk = DiffBounds(blank.NormalImage(), d);
    EXPECT_EQ(normalInk, disabledInk);
    // Centred, and moved right and down when pressed.
    EXPECT_NEAR(normalInk.center().x(), 60, 2);
    EXPECT_NEAR(normalInk.center().y(), 17, 2);
    const QRect pressedInk = DiffBounds(blank.PressedImage(), p);
    EXPECT_GT(pressedInk.left(), normalInk.left());
    EXPECT_GT(pressedInk.top(), normalInk.top());
}

TEST_F(InstallerButtonTest, CaptionTooWideIsDrawnFromTheLeftAndCut)
{
    button.resize(60, 35);
    ShownButton shownBlank(60, 35);
    const torvo::setup::CInstallerButton& blank = shownBlank.button;
    button.setText("Installation of everything");
    const QRect ink = DiffBounds(blank.NormalImage(), button.NormalImage());
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LE(ink.left(), 5);
    EXPECT_LT(ink.right(), 57); // cut at a character inside the caption box, no wrapping
    EXPECT_GT(ink.top(), 5);
}

TEST_F(InstallerButtonTest, PaintShowsTheFaceOfItsStateAndClicksReachTheDialog)
{
    button.resize(120, 35);
    button.setText("Exit");
    int clicks = 0;
    QObject::connect(&button, &COwnerDrawButton::clicked, [&] { ++clicks; });
    EXPECT_EQ(Shown(button), button.NormalImage().convertToFormat(QImage::Format_RGB32));

    Press(button);
    EXPECT_EQ(Shown(button), button.PressedImage().convertToFormat(QImage::Format_RGB32));
    Release(button);
    EXPECT_EQ(clicks, 1);

    button.setEnabled(false);
    EXPECT_EQ(Shown(button), button.DisabledImage().convertToFormat(QImage::Format_RGB32));
    Click(button);
    EXPECT_EQ(clicks, 1);

    // A new caption renders the faces again.
    const QImage before = button.DisabledImage();
    button.setText("Quit");
    EXPECT_NE(button.DisabledImage(), before);
}

} // namespace
