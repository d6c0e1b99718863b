/*
 * The first group renders button faces with RenderLargeButton from a look, a size, a caption, a
 * state and a font, and checks single pixels: the bevel shared by all states, the face colour per
 * state, the caption colour and its one-pixel shift when pressed, and where a picture lands. The
 * second group checks the CLargeButton widget: faces are rebuilt on caption, size or picture
 * changes (RenderCount) but drawn lazily (FacesRendered), and a state change only picks a face.
 * The last test checks that ControlFont takes a family by face index from the language held in the
 * ControlEnvironment of the enclosing window.
 */
#include "ControlsTestSupport.h"

#include "shell/CLDBReader.h"
#include "shell/VlgBuilder.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/LargeButtonRender.h"

#include <gtest/gtest.h>

using namespace controls;
using namespace controls_test;

namespace
{

// Indexed by int(ButtonState), so the entries follow the enum's order: normal, pressed, disabled.
// L and D are the white and grey of the bevel, N the navy of the classic ring and of the normal
// caption.
constexpr QRgb kFace[] = {0xFFE4F0FF, 0xFFB4C0CF, 0xFFD6D6D6}; // normal, pressed, disabled
constexpr QRgb L = 0xFFFFFFFF, D = 0xFF808080, N = 0xFF000080;

QRgb FaceOf(ButtonState s)
{
    return kFace[int(s)];
}

// An 18-point bold font with no family named, used for every caption here.
QFont CaptionFont()
{
    return MakeFont(QString(), 18.0f, kFontBold);
}

// One expected pixel: its position and its colour.
struct Probe {
    int x, y;
    QRgb colour;
};

class LargeButtonRenderTest : public ::testing::Test
{
  protected:
    // Creates the application before any test draws text or images.
    void SetUp() override { EnsureApp(); }
};

TEST_F(LargeButtonRenderTest, EachStateHasItsFaceAndTheSameRaisedBevel)
{
    // 40 x 20: the bevel lines, later ones overwriting earlier ones, leave these pixels.
    const Probe bevel[] = {
        {0, 0, L},  {39, 0, L}, {0, 19, L}, {39, 1, D}, {1, 19, D},  {39, 19, D},
        {1, 1, L},  {38, 1, L}, {1, 18, L}, {2, 2, L},  {37, 2, L},  {38, 2, D},
        {2, 17, L}, {2, 18, D}, {37, 3, D}, {3, 17, D}, {36, 17, D}, {37, 16, D},
    };
    for (ButtonState s : {ButtonState::Normal, ButtonState::Pressed, ButtonState::Disabled}) {
        // An empty look and caption leave only the bevel and the face, so the probes at (3,3),
        // (36,16) and (20,10) all lie inside the bevel and must show the face colour.
        const QImage img = RenderLargeButton({}, QSize(40, 20), QString(), s, CaptionFont());
        ASSERT_EQ(img.size(), QSize(40, 20));
        for (const Probe& p : bevel)
            EXPECT_EQ(Rgb(img, p.x, p.y), p.colour) << "state " << int(s) << " at " << p.x << "," << p.y;
        EXPECT_EQ(Rgb(img, 3, 3), FaceOf(s));
        EXPECT_EQ(Rgb(img, 36, 16), FaceOf(s));
        EXPECT_EQ(Rgb(img, 20, 10), FaceOf(s));
    }
}

TEST_F(LargeButtonRenderTest, ClassicRingOnlyOnTheNormalFace)
{
    LargeButtonLook look;
    look.classic = true;
    // The classic ring replaces only the outermost bevel pixels with navy; the inner probes hold
    // the same colours as in the plain bevel.
    const Probe outer[] = {{0, 0, N}, {39, 0, N}, {0, 19, N}, {39, 1, N}, {1, 19, N}, {39, 19, N}};
    const Probe inner[] = {{1, 1, L}, {2, 2, L}, {38, 2, D}, {2, 18, D}};
    const QImage normal =
        RenderLargeButton(look, QSize(40, 20), QString(), ButtonState::Normal, CaptionFont());
    for (const Probe& p : outer)
        EXPECT_EQ(Rgb(normal, p.x, p.y), p.colour) << p.x << "," << p.y;
    for (const Probe& p : inner)
        EXPECT_EQ(Rgb(normal, p.x, p.y), p.colour) << p.x << "," << p.y;
    // Pressed and disabled faces keep the plain bevel corners even with classic set.
    for (ButtonState s : {ButtonState::Pressed, ButtonState::Disabled}) {
        const QImage img = RenderLargeButton(look, QSize(40, 20), QString(), s, CaptionFont());
        EXPECT_EQ(Rgb(img, 0, 0), L);
        EXPECT_EQ(Rgb(img, 39, 1), D);
        EXPECT_EQ(Rgb(img, 1, 19), D);
    }
}

TEST_F(LargeButtonRenderTest, CaptionColourPerStateAndPressedShiftsOnePixel)
{
    const QSize size(160, 60);
    // The area inside the 3-pixel bevel: for 160 x 60 it is (3, 3, 154, 54).
    const QRect inside(3, 3, size.width() - 6, size.height() - 6);
    const QImage normal = RenderLargeButton({}, size, "Menu", ButtonState::Normal, CaptionFont());
    const QImage pressed = RenderLargeButton({}, size, "Menu", ButtonState::Pressed, CaptionFont());
    const QImage disabled = RenderLargeButton({}, size, "Menu", ButtonState::Disabled, CaptionFont());
    EXPECT_TRUE(HasColour(normal, 0xFF000080, inside));
    EXPECT_TRUE(HasColour(pressed, 0xFF0000FF, inside));
    EXPECT_TRUE(HasColour(disabled, 0xFF808080, inside));
    const QRect n = InkBounds(normal, inside, FaceOf(ButtonState::Normal));
    const QRect p = InkBounds(pressed, inside, FaceOf(ButtonState::Pressed));
    ASSERT_FALSE(n.isEmpty());
    // Pressed draws the same caption moved by one pixel right and down; disabled draws it in the
    // normal place, only greyed.
    EXPECT_EQ(p, n.translated(1, 1));
    EXPECT_EQ(InkBounds(disabled, inside, FaceOf(ButtonState::Disabled)), n);
}

TEST_F(LargeButtonRenderTest, TooWideCaptionStaysOnOneLineInsideItsBox)
{
    const QSize size(90, 70);
    const QImage img =
        RenderLargeButton({}, size, "Wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww", ButtonState::Normal, CaptionFont());
    // The search area is the inside of the bevel: 90 - 6 = 84 wide and 70 - 6 = 64 high.
    const QRect ink = InkBounds(img, QRect(3, 3, 84, 64), FaceOf(ButtonState::Normal));
    ASSERT_FALSE(ink.isEmpty());
    // A 6-pixel margin on each side bounds the caption box, and a height of at most one text line
    // shows it was not wrapped.
    EXPECT_TRUE(QRect(6, 6, size.width() - 12, size.height() - 12).contains(ink))
        << ink.x() << "," << ink.width();
    EXPECT_LE(ink.height(), Metrics(CaptionFont()).height() + 1);
}

TEST_F(LargeButtonRenderTest, EmptySizeGivesNoPicture)
{
    // A zero size gives a null image rather than an empty picture.
    EXPECT_TRUE(RenderLargeButton({}, QSize(0, 0), "x", ButtonState::Normal, CaptionFont()).isNull());
}

TEST_F(LargeButtonRenderTest, PictureIsCentredKeyedAndReplacesTheCaption)
{
    // 20 x 10 picture of the key colour with a red 4 x 4 block at (8, 3).
    QImage pic(20, 10, QImage::Format_RGB32);
    pic.fill(0xFF0000FFu);
    for (int y = 3; y < 7; ++y)
        for (int x = 8; x < 12; ++x)
            pic.setPixel(x, y, 0xFFFF0000u);
    LargeButtonLook look;
    look.picture = pic;
    look.keyColour = qRgb(0, 0, 255);
    const QSize size(60, 40);
    // Area (6, 6)-(54, 34): x = 6 + (54 - 20 - 6) / 2 = 20, y = 6 + (34 - 10 - 6) / 2 = 15.
    const QRect area(6, 6, 48, 28);
    const QImage normal = RenderLargeButton(look, size, "Caption", ButtonState::Normal, CaptionFont());
    // The red block at (8, 3) in the picture lands at (20 + 8, 15 + 3) = (28, 18); pressed moves
    // it one pixel to (29, 19).
    EXPECT_EQ(InkBounds(normal, area, FaceOf(ButtonState::Normal)), QRect(28, 18, 4, 4));
    // The picture's top-left pixel has the key colour, so the face shows through there.
    EXPECT_EQ(Rgb(normal, 20, 15), FaceOf(ButtonState::Normal)); // key colour shows the face
    const QImage pressed = RenderLargeButton(look, size, "Caption", ButtonState::Pressed, CaptionFont());
    EXPECT_EQ(InkBounds(pressed, area, FaceOf(ButtonState::Pressed)), QRect(29, 19, 4, 4));

    // Disabled without a disabled picture: face and bevel only.
    const QImage bare = RenderLargeButton(look, size, "Caption", ButtonState::Disabled, CaptionFont());
    // Nothing differs from the face inside the bevel: the caption is not drawn either, because the
    // picture replaces it.
    EXPECT_TRUE(InkBounds(bare, QRect(3, 3, 54, 34), FaceOf(ButtonState::Disabled)).isEmpty());
    // With one: embossed grey, no colour of the picture, no key applied.
    look.disabledPicture = pic;
    const QImage embossed = RenderLargeButton(look, size, "Caption", ButtonState::Disabled, CaptionFont());
    EXPECT_TRUE(HasColour(embossed, 0xFF808080, area));
    EXPECT_FALSE(HasColour(embossed, 0xFFFF0000, area));
    // The embossed picture's ink starts at the picture's corner (20, 15), because the key-coloured
    // pixels are drawn too.
    EXPECT_EQ(InkBounds(embossed, area, FaceOf(ButtonState::Disabled)).topLeft(), QPoint(20, 15));
}

class LargeButtonWidgetTest : public ::testing::Test
{
  protected:
    void SetUp() override { EnsureApp(); }
};

// RenderCount stays the same through press, release and disable, so each paint only picks one of
// the faces already built.
TEST_F(LargeButtonWidgetTest, StateChangesShowCachedFacesWithoutRendering)
{
    CLargeButton button;
    button.resize(120, 50);
    button.setText("Start");
    button.show();
    const int renders = button.RenderCount();
    EXPECT_EQ(Rgb(Shown(button), 5, 25), FaceOf(ButtonState::Normal));
    Press(button, QPoint(60, 25));
    EXPECT_TRUE(button.isDown());
    EXPECT_EQ(Rgb(Shown(button), 5, 25), FaceOf(ButtonState::Pressed));
    Release(button, QPoint(60, 25));
    EXPECT_EQ(Rgb(Shown(button), 5, 25), FaceOf(ButtonState::Normal));
    button.setEnabled(false);
    EXPECT_EQ(Rgb(Shown(button), 5, 25), FaceOf(ButtonState::Disabled));
    EXPECT_EQ(button.RenderCount(), renders);
}

TEST_F(LargeButtonWidgetTest, FacesAreRenderedOnlyWhenFirstShownAndKeptUntilARebuild)
{
    QWidget page;
    // The page is hidden, so the button is built and given its caption without any face being
    // drawn.
    CLargeButton* button = CLargeButton::Create(&page, 7, QRect(0, 0, 120, 50), "Start");
    button->setText("Stop");
    EXPECT_EQ(button->FacesRendered(), 0); // built hidden: nothing rendered yet
    page.resize(200, 100);
    page.show();
    EXPECT_EQ(Rgb(Shown(*button), 5, 25), FaceOf(ButtonState::Normal));
    // Only the normal face is drawn at the first show; pressing draws the pressed face (2),
    // releasing reuses the cached normal one, and a new caption discards the faces so only the
    // normal one is drawn again (3).
    EXPECT_EQ(button->FacesRendered(), 1);
    Press(*button, QPoint(60, 25));
    EXPECT_EQ(Rgb(Shown(*button), 5, 25), FaceOf(ButtonState::Pressed));
    Release(*button, QPoint(60, 25));
    Shown(*button);
    EXPECT_EQ(button->FacesRendered(), 2);
    button->setText("Go");
    Shown(*button);
    EXPECT_EQ(button->FacesRendered(), 3); // the rebuilt normal face only
    EXPECT_EQ(button->RenderCount(), 5);   // rebuilds: construction, size and three captions
}

TEST_F(LargeButtonWidgetTest, ClickReachesParentOnlyWhenReleasedOverTheButton)
{
    CLargeButton button;
    button.resize(120, 50);
    button.show();
    int clicks = 0;
    QObject::connect(&button, &CLargeButton::clicked, [&] { ++clicks; });
    Click(button, QPoint(60, 25));
    EXPECT_EQ(clicks, 1);
    Press(button, QPoint(60, 25));
    // Dragging off the button clears isDown, so the release outside it sends no click.
    SendMouse(button, QEvent::MouseMove, QPoint(300, 25));
    EXPECT_FALSE(button.isDown());
    Release(button, QPoint(300, 25));
    EXPECT_EQ(clicks, 1);
}

TEST_F(LargeButtonWidgetTest, CaptionSizeAndPictureRebuildButClassicFlagWaitsForThem)
{
    CLargeButton button;
    button.show(); // a hidden widget gets its resize when shown
    button.resize(100, 40);
    button.setText("Save");
    int renders = button.RenderCount();
    button.setText("Save"); // the same caption still rebuilds
    EXPECT_EQ(button.RenderCount(), ++renders);
    bool classic = true;
    // The environment gives no language and a classic switch read through the lambda; providing it
    // does not change the face already built.
    const ControlEnvironment environment{nullptr, [&] { return classic; }, nullptr};
    ProvideEnvironment(button, &environment);
    EXPECT_EQ(Rgb(button.NormalImage(), 0, 0), L); // read at rendering only
    button.resize(101, 40);
    // The resize rebuilds the faces, which is when the classic switch is read, so the corner turns
    // navy.
    EXPECT_EQ(button.RenderCount(), ++renders);
    EXPECT_EQ(Rgb(button.NormalImage(), 0, 0), N);
    QImage pic(8, 8, QImage::Format_RGB32);
    pic.fill(0xFFFF0000u);
    // Red is not the key colour, so the picture's red shows on the normal face.
    button.SetBitmaps(pic, QImage(), 1, qRgb(0, 0, 255));
    EXPECT_EQ(button.RenderCount(), ++renders);
    EXPECT_TRUE(HasColour(button.NormalImage(), 0xFFFF0000));
    button.SetBitmaps(QImage(), QImage(), 1, qRgb(0, 0, 255)); // back to the caption
    EXPECT_FALSE(HasColour(button.NormalImage(), 0xFFFF0000));
    // The caption is back: navy ink within the 6-pixel margin of 101 x 40, which is 89 x 28.
    EXPECT_TRUE(HasColour(button.NormalImage(), 0xFF000080, QRect(6, 6, 89, 28)));
    button.resize(0, 0);
    // A zero size drops the faces, and painting then shows nothing.
    EXPECT_TRUE(button.NormalImage().isNull());
    EXPECT_TRUE(Shown(button).isNull() || Shown(button).size().isEmpty());
}

} // namespace

namespace
{

TEST(ControlFonts, FacesComeFromTheWindowsLanguageWithADefault)
{
    EnsureApp();
    torvo::CLDBReader language;
    ControlEnvironment environment{&language, {}, nullptr};
    QWidget window;
    ProvideEnvironment(window, &environment);
    QWidget page(&window);
    QWidget control(&page);
    QWidget elsewhere;
    // Nothing is loaded in the language yet, so face index 1 falls back to the default family.
    EXPECT_EQ(ControlFont(&control, 1, 18.0f, kFontBold).family(), "Liberation Sans"); // nothing loaded
    torvo::VlgBuilder builder;
    ASSERT_TRUE(builder.AddTable(
        "@face0 DejaVu Sans\n@face1 DejaVu Serif\n@face2 Liberation Sans\n0\tEnglish\n1\tOK\n", "en.txt"))
        << builder.Error();
    const std::vector<uint8_t> bytes = builder.Build();
    ASSERT_TRUE(language.LoadFromBytes(bytes.data(), bytes.size()));
    // The language is found through the control's parents up to the window that holds the
    // environment.
    EXPECT_EQ(EnvironmentOf(&control).FaceName(0), u"DejaVu Sans");
    EXPECT_EQ(EnvironmentOf(&control).FaceName(1), u"DejaVu Serif");
    const QFont font = ControlFont(&control, 1, 18.0f, kFontBold);
    EXPECT_EQ(font.family(), "DejaVu Serif");
    // A widget outside the window, or inside it once it is taken back, has the default face.
    EXPECT_EQ(ControlFont(&elsewhere, 1, 18.0f, kFontBold).family(), "Liberation Sans");
    ProvideEnvironment(window, nullptr);
    EXPECT_EQ(EnvironmentOf(&control).FaceName(1), u"Liberation Sans");
    // The font already made keeps its bold weight after the environment is withdrawn.
    EXPECT_TRUE(font.bold());
    // 18 points at 96 dpi are 24 pixels.
    QFont pixels("Liberation Sans");
    pixels.setPixelSize(24);
    EXPECT_DOUBLE_EQ(Metrics(MakeFont(QString(), 18.0f, 0)).ascent(), Metrics(pixels).ascent());
}

} // namespace
