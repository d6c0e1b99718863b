// Cost of rendering each owner-drawn control's pictures (done on size, caption and picture
// changes only) and of painting a cached one (done on every redraw).
#include "shell/ui/CLargeButton.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/CommentRender.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/LargeButtonRender.h"
#include "shell/ui/SimpleRadioRender.h"
#include "shell/ui/SmallButtonRender.h"

#include "bench/BenchApp.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace controls;

namespace
{

void LargeButtonFaces(benchmark::State& state)
{
    // Window classes need the application object; EnsureBenchApp creates it once, offscreen unless
    // the environment names another platform.
    EnsureBenchApp();
    const QFont font = ControlFont(ControlEnvironment{}, 1, 18.0f, kFontBold);
    // Each iteration renders all three states, so the reported time is for the whole set of faces.
    for (auto _ : state) {
        for (ButtonState s : {ButtonState::Normal, ButtonState::Pressed, ButtonState::Disabled})
            benchmark::DoNotOptimize(RenderLargeButton({}, QSize(340, 100), "Flaw Detection", s, font));
    }
}
BENCHMARK(LargeButtonFaces);

void SmallButtonFaces(benchmark::State& state)
{
    EnsureBenchApp();
    const QFont font = ControlFont(ControlEnvironment{}, 0, 8.0f, kFontBold);
    SmallButtonLook look;
    // The registered arguments 0 and 1 time the plain look and the gradient look.
    look.gradient = state.range(0) != 0;
    for (auto _ : state) {
        for (ButtonState s : {ButtonState::Normal, ButtonState::Pressed, ButtonState::Disabled})
            benchmark::DoNotOptimize(RenderSmallButton(look, QSize(113, 54), "Gain", s, font));
    }
}
BENCHMARK(SmallButtonFaces)->Arg(0)->Arg(1)->ArgName("gradient");

void SimpleRadioImages(benchmark::State& state)
{
    EnsureBenchApp();
    const QFont font = ControlFont(ControlEnvironment{}, 0, 12.0f, kFontBold);
    for (auto _ : state) {
        // Four images per iteration: every combination of enabled and selected.
        for (bool enabled : {true, false})
            for (bool selected : {true, false})
                benchmark::DoNotOptimize(
                    RenderSimpleRadio(QSize(300, 40), "Metric", enabled, selected, font));
    }
}
BENCHMARK(SimpleRadioImages);

void CommentNotice(benchmark::State& state)
{
    EnsureBenchApp();
    const QFont font = ControlFont(ControlEnvironment{}, 0, 11.0f, kFontBold);
    // A single notice per iteration, with one fixed caption.
    for (auto _ : state)
        benchmark::DoNotOptimize(RenderComment("Weld inspection, 12 mm plate", font));
}
BENCHMARK(CommentNotice);

// A redraw: one cached face copied into the window's backing picture.
void PaintCachedFace(benchmark::State& state)
{
    EnsureBenchApp();
    // The face is rendered once, before the loop, so only the copy is timed.
    const QImage face = RenderLargeButton({}, QSize(340, 100), "Flaw Detection", ButtonState::Normal,
                                          ControlFont(ControlEnvironment{}, 1, 18.0f, kFontBold));
    QImage target(800, 600, QImage::Format_RGB32);
    // One painter stays open on the target for every iteration. ClobberMemory keeps the drawing
    // from being treated as unused.
    QPainter painter(&target);
    for (auto _ : state) {
        painter.drawImage(QPoint(10, 10), face);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PaintCachedFace);

// A whole widget repaint of a cached small button.
void RepaintSmallButton(benchmark::State& state)
{
    EnsureBenchApp();
    torvo::CSmallButton button;
    button.resize(113, 54);
    button.setText("Gain");
    // The button is shown before the loop so that render() paints it as a live widget, the way a
    // repaint would, into a target of the button's own size.
    button.show();
    QImage target(113, 54, QImage::Format_RGB32);
    for (auto _ : state) {
        button.render(&target);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(RepaintSmallButton);

} // namespace
