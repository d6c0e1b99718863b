// The painter's window: what it shows, the gain readout, the overlay, posted messages, the icon.
#include "screens/ui/AScanPainterWidget.h"
#include "screens/AScanFakes.h"
#include "screens/AScanMessages.h"

#include "ControlsTestSupport.h"

#include <QApplication>
#include <QBackingStore>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace torvo;

namespace
{

// Sends the event synchronously at widget point p; a release carries no held buttons, while a
// press, move or double click carries `button`, as real input does.
void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button)
{
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The display raster holds palette indices, so the intended colour at (x, y) is the palette entry
// for that index, packed as an opaque QRgb.
QRgb PaletteRgb(const CAScanPainter& p, int x, int y)
{
    const Rgb c = p.Palette()[p.Display().At(x, y)];
    return qRgb(c.r, c.g, c.b);
}

// The loops include both ends, matching QRect's inclusive right and bottom.
int CountColour(const QImage& img, QRect area, QColor c)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += QColor(img.pixel(x, y)) == c;
    return n;
}

} // namespace

TEST(AScanPainterWidget, ShowsTheDisplayRasterInPaletteColours)
{
    controls_test::EnsureApp();
    for (bool classic : {false, true}) {
        AScanPainterWidget w(classic);
        EXPECT_EQ(w.size(), QSize(w.Painter().View().width, w.Painter().View().height));
        // The gate is set before the frame, so gate pixels are compared along with the trace.
        const std::vector<int16_t> s{0, 149, 20, 120, 0};
        w.Painter().SetGate(0, 1, 0.2f, 0.3f, 40, 0);
        w.Painter().SetAScan(s.data(), 5);
        const QImage shown = w.ShownImage();
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                ASSERT_EQ(shown.pixel(x, y), PaletteRgb(w.Painter(), x, y)) << x << "," << y;
        // grab goes through the widget's paint path instead of returning ShownImage, so one pixel
        // of each is checked against the raster.
        const QImage grabbed = w.grab().toImage();
        EXPECT_EQ(grabbed.pixel(0, 0), PaletteRgb(w.Painter(), 0, 0));
        EXPECT_EQ(QColor(grabbed.pixel(200, 60)), QColor(shown.pixel(200, 60)));

        // A changed scheme reaches the screen on the next frame.
        w.Painter().SetDefaultColourScheme();
        w.Painter().SetAScan(s.data(), 5);
        EXPECT_EQ(w.ShownImage().pixel(0, 0), qRgb(0, 255, 0));
    }
}

// A frame converts only the two traces' pixels; after any sequence of frames, gate and mode
// changes, half screen, frames under the overlay and a new scheme, what is shown must still be
// the whole raster in palette colours.
TEST(AScanPainterWidget, TraceOnlyUpdatesShowTheSameAsAWholeConversion)
{
    controls_test::EnsureApp();
    for (bool classic : {false, true}) {
        AScanPainterWidget w(classic);
        CAScanPainter& p = w.Painter();
        p.AllowHalfScreen(1);
        // A fixed seed and the linear congruential step give the same samples on every run; seed
        // >> 27 keeps the top five bits (0 to 31), and every 97th sample is raised by `lift` to
        // make a spike.
        uint32_t seed = 33;
        std::vector<int16_t> s(800);
        const auto frame = [&](int n, int lift) {
            for (int i = 0; i < n; ++i) {
                seed = seed * 1664525u + 1013904223u;
                s[static_cast<size_t>(i)] = static_cast<int16_t>((seed >> 27) + (i % 97 == 0 ? lift : 0));
            }
            p.SetAScan(s.data(), n);
        };
        const auto expectShown = [&](int step) {
            const QImage shown = w.ShownImage();
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    ASSERT_EQ(shown.pixel(x, y), PaletteRgb(p, x, y)) << x << "," << y << " step " << step;
        };
        // Three rounds of an eight-step cycle: step % 8 picks a gate change, a mode change, a
        // half-screen change, a frame under the overlay or an empty frame, and every step ends
        // with a frame checked whole.
        for (int step = 0; step < 24; ++step) {
            switch (step % 8) {
            case 2:
                p.SetGate(0, 1, 0.1f * static_cast<float>(step % 5), 0.3f, static_cast<int16_t>(20 + step),
                          0);
                break;
            case 4:
                // Steps 4, 12 and 20 give step % 16 values of 4, 12 and 4, so the mode goes to 3,
                // then 0, then 3.
                p.SetDisplayMode(DisplayModeFromNumber(step % 16 == 4 ? 3 : 0));
                break;
            case 5:
                // Steps 5, 13 and 21 turn half screen on, off and on.
                p.SetHalfScreen(step % 16 == 5 ? 1 : 0);
                break;
            case 6:
                if (!classic) {
                    p.ShowBigText(1);
                    frame(400, 140);
                    p.ShowBigText(0);
                }
                break;
            case 7:
                p.SetAScan(nullptr, 0);
                break;
            default:
                break;
            }
            // Steps divisible by 3 draw 800 samples and the others 137, and the spike alternates
            // between 149 and -40, so old and new traces differ in both length and height.
            frame(step % 3 == 0 ? 800 : 137, step % 2 == 0 ? 149 : -40);
            expectShown(step);
        }
        p.SetDefaultColourScheme();
        frame(300, 100);
        expectShown(99);
    }
}

// What reaches the screen: after each frame, the window's image shows the whole raster, though
// only pieces around the traces were shown again; the spike jumps far between frames and some
// frames are short, so that old and new traces lie apart, and one frame arrives under the
// big-text overlay. The painter stands alone, inside a window at an offset (the pieces land
// shifted in the window's image), and there under a widget of the window that must stay on top.
TEST(AScanPainterWidget, TheScreenShowsTheRasterAfterEachTraceRepaint)
{
    controls_test::EnsureApp();
    // The cover is placed shifted by the offset, so the pixel check can test coverArea with the
    // painter's own coordinates.
    const QRect coverArea(100, 300, 300, 85); // in the painter's coordinates, over the baseline
    // At offset (0, 0) the painter is its own top-level window, owned by `alone`; at the other
    // offsets `window` owns it as a child. Only (5, 3) adds the cover.
    for (const QPoint offset : {QPoint(0, 0), QPoint(13, 7), QPoint(5, 3)}) {
        const bool covered = offset == QPoint(5, 3);
        QWidget window;
        auto* w = new AScanPainterWidget(false, offset.isNull() ? nullptr : &window);
        std::unique_ptr<AScanPainterWidget> alone(offset.isNull() ? w : nullptr);
        w->move(offset);
        window.resize(w->width() + 40, w->height() + 30);
        QWidget& shown = offset.isNull() ? static_cast<QWidget&>(*w) : window;
        CAScanPainter& p = w->Painter();
        shown.show();
        QCoreApplication::processEvents();
        if (covered) { // it comes up once the painter is shown whole
            auto* cover = new QWidget(&window);
            cover->setGeometry(coverArea.translated(offset));
            cover->setAutoFillBackground(true);
            QPalette palette = cover->palette();
            palette.setColor(QPalette::Window, QColor(255, 0, 255));
            cover->setPalette(palette);
            cover->show();
            QCoreApplication::processEvents();
        }
        // The check reads the image the window was last painted into, not a fresh render, so only
        // repaints that really happened count.
        const auto* screen = dynamic_cast<const QImage*>(shown.backingStore()->paintDevice());
        ASSERT_NE(screen, nullptr);
        std::vector<int16_t> s(320);
        for (int step = 0; step < 12; ++step) {
            std::fill(s.begin(), s.end(), static_cast<int16_t>(2 + step % 3));
            // Flat samples of 2 to 4 with one spike at 10 + (step * 137) % 300: step 1 puts it at
            // 147, step 2 at 284 and step 3 at 121, each at height 20 + (step * 53) % 130.
            s[static_cast<size_t>((step * 137) % 300 + 10)] = static_cast<int16_t>(20 + (step * 53) % 130);
            if (step == 6) { // this frame arrives under the big-text overlay, which then goes
                p.ShowBigText(1);
                QCoreApplication::processEvents();
            }
            p.SetAScan(s.data(), step % 4 == 3 ? 60 : 320);
            if (step == 6)
                p.ShowBigText(0);
            QCoreApplication::processEvents();
            for (int y = 0; y < w->height(); ++y)
                for (int x = 0; x < w->width(); ++x)
                    ASSERT_EQ(screen->pixel(x + offset.x(), y + offset.y()),
                              covered && coverArea.contains(x, y) ? qRgb(255, 0, 255) : PaletteRgb(p, x, y))
                        << x << "," << y << " step " << step << " offset " << offset.x();
        }
    }
}

TEST(AScanPainterWidget, GainReadoutIsDrawnOverTheRaster)
{
    controls_test::EnsureApp();
    fakes::RecordingModel model;
    AScanPainterWidget w(false);
    w.Painter().SetModel(&model);
    w.Painter().SetTextSource([](int n) { return n == 23 ? std::u16string(u"Gain") : u"dB"; });
    // A press at (750, 40) is expected to give one gain step and raise the readout that the grab
    // then shows.
    Mouse(&w, QEvent::MouseButtonPress, QPoint(750, 40), Qt::LeftButton);
    EXPECT_EQ(model.gainSteps.size(), 1u);
    const QImage img = w.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(242, 3)), QColor(0, 0, 255));
    EXPECT_GT(CountColour(img, QRect(240, 1, 320, 50), QColor(255, 255, 0)), 30); // the yellow text
    EXPECT_NE(QColor(img.pixel(47, 47)), QColor(w.ShownImage().pixel(47, 47)));   // the minus picture
    Mouse(&w, QEvent::MouseButtonRelease, QPoint(750, 40), Qt::LeftButton);
    EXPECT_FALSE(w.Painter().ButtonHeld());
    EXPECT_TRUE(w.Painter().GainReadoutUp());
}

TEST(AScanPainterWidget, BigTextOverlayReplacesTheTrace)
{
    controls_test::EnsureApp();
    AScanPainterWidget w(false);
    w.Painter().SetBigText(u"12.34 mm", 0);
    w.Painter().ShowBigText(1);
    QImage img = w.grab().toImage();
    // The corners are green and the pixel just inside is black; more than 200 white pixels inside
    // the border are the drawn text, which the highlight turns yellow.
    EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(0, 255, 0));
    EXPECT_EQ(QColor(img.pixel(799, 384)), QColor(0, 255, 0));
    EXPECT_EQ(QColor(img.pixel(5, 5)), QColor(0, 0, 0));
    EXPECT_GT(CountColour(img, QRect(2, 2, 796, 381), QColor(255, 255, 255)), 200);
    w.Painter().SetBigTextHighlight(1);
    img = w.grab().toImage();
    EXPECT_GT(CountColour(img, QRect(2, 2, 796, 381), QColor(255, 255, 0)), 200);
    // A frame that arrives under the overlay is what shows once it goes.
    const std::vector<int16_t> s(2, 149);
    w.Painter().SetAScan(s.data(), 2);
    // While the overlay is up, the new trace at (300, 2) stays black; the same pixel turns green
    // once the overlay goes.
    EXPECT_EQ(QColor(w.grab().toImage().pixel(300, 2)), QColor(0, 0, 0));
    w.Painter().ShowBigText(0);
    EXPECT_TRUE(w.Painter().Overlay().empty());
    img = w.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(300, 2)), QColor(0, 255, 0));
}

TEST(AScanPainterWidget, DoubleClickIsPostedNotSent)
{
    controls_test::EnsureApp();
    AScanPainterWidget w(false);
    std::vector<std::pair<quint32, quintptr>> got;
    QObject::connect(&w, &AScanPainterWidget::messagePosted,
                     [&](quint32 code, quintptr wp, qintptr) { got.emplace_back(code, wp); });
    w.Painter().AllowHalfScreen(1);
    Mouse(&w, QEvent::MouseButtonDblClick, QPoint(780, 300), Qt::LeftButton);
    // Nothing arrives while the double click is being handled; the message comes only after the
    // event loop runs, with WM_HALF_SCREEN and a word parameter of 1.
    EXPECT_TRUE(got.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, WM_HALF_SCREEN);
    EXPECT_EQ(got[0].second, 1u);
    EXPECT_TRUE(w.Painter().HalfScreenOn());
}

TEST(AScanPainterWidget, StatusIconShowsTheStateAndClicksReachTheModel)
{
    controls_test::EnsureApp();
    fakes::RecordingModel model;
    AScanPainterWidget w(false);
    model.painter = &w.Painter();
    w.Painter().SetModel(&model);
    auto* icon = w.findChild<QLabel*>();
    ASSERT_NE(icon, nullptr);
    w.show();
    EXPECT_FALSE(icon->isVisible());
    w.Painter().SetState(AScanMode::PeakHold);
    EXPECT_TRUE(icon->isVisible());
    // x 768 is 32 pixels in from the right edge of the 800-pixel-wide painter.
    EXPECT_EQ(icon->pos(), QPoint(768, 0));
    EXPECT_FALSE(icon->pixmap().isNull()); // our picture was found among the resources
    Mouse(icon, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    Mouse(icon, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton);
    // A click on the icon while in PeakHold reports mode 3 to the model, and going back to Live
    // hides the icon again.
    EXPECT_EQ(model.modes, std::vector<int>{3});
    w.Painter().SetState(AScanMode::Live);
    EXPECT_FALSE(icon->isVisible());
}

TEST(AScanPainterWidget, RubberBandThroughMouseEvents)
{
    controls_test::EnsureApp();
    fakes::RecordingModel model;
    AScanPainterWidget w(false);
    w.Painter().SetModel(&model);
    // Gate 1 is put into drag mode first, so the press, move and release are taken as a band for
    // that gate.
    w.Painter().BeginGateDrag(1);
    Mouse(&w, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton);
    Mouse(&w, QEvent::MouseMove, QPoint(300, 100), Qt::LeftButton);
    Mouse(&w, QEvent::MouseButtonRelease, QPoint(300, 100), Qt::LeftButton);
    ASSERT_EQ(model.gates.size(), 1u);
    // The start is divided by 799 and the width by 800: x 100 gives 100/799, and the 200-pixel
    // span gives 200/800 = 0.25.
    EXPECT_FLOAT_EQ(model.gates[0].start, 100 / 799.0f);
    EXPECT_FLOAT_EQ(model.gates[0].width, 200 / 800.0f);
}
