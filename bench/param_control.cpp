// Cost of the parameter control's pictures: the background (on creation and resize), the face
// (on every value or step notice of its parameter) and a whole notice-to-screen round.
#include "model/CKamselParam.h"
#include "model/ModelServices.h"
#include "model/ui/CParamControl.h"
#include "model/ui/ParamControlRender.h"
#include "shell/ui/ControlEnvironment.h"

#include "bench/BenchApp.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace controls;

namespace
{

ParamControlLook LookOf(const benchmark::State& state)
{
    return {state.range(0) != 0, false};
}

QSize SizeOf(const ParamControlLook& look)
{
    return look.compact ? QSize(230, 40) : QSize(500, 80);
}

void ParamControlBackground(benchmark::State& state)
{
    EnsureBenchApp();
    const ParamControlLook look = LookOf(state);
    for (auto _ : state) {
        const ParamControlLayout layout = ComputeParamControlLayout(SizeOf(look), look, false);
        benchmark::DoNotOptimize(RenderParamControlBackground(layout, look));
    }
}
BENCHMARK(ParamControlBackground)->Arg(0)->Arg(1)->ArgName("compact");

void ParamControlFace(benchmark::State& state)
{
    EnsureBenchApp();
    const ParamControlLook look = LookOf(state);
    const ParamControlLayout layout = ComputeParamControlLayout(SizeOf(look), look, false);
    const QImage background = RenderParamControlBackground(layout, look);
    const ParamControlTexts texts{"Gain", "0.5", "42.5 dB", true};
    const QString face = QString::fromStdU16String(FaceName(nullptr, 0));
    for (auto _ : state)
        benchmark::DoNotOptimize(RenderParamControlFace(background, layout, look, &texts, false, face));
}
BENCHMARK(ParamControlFace)->Arg(0)->Arg(1)->ArgName("compact");

// A value change of the bound parameter: the notice, the face and the window's repaint.
void ParamControlValueNotice(benchmark::State& state)
{
    EnsureBenchApp();
    ParamDescriptor d;
    d.id = ParamId::Gain;
    d.min = 0;
    d.max = 100;
    d.steps = {0.5f, 1, 2, 6};
    d.decimals = 1;
    d.defaultValue = 20;
    ModelServices services;
    CKamselParam param;
    param.BindServices(&services);
    param.Init(d);
    CParamControl control;
    control.Create(QRect(0, 0, 500, 80));
    control.show();
    control.AttachParam(&param);
    float value = 0;
    for (auto _ : state) {
        value = value >= 100 ? 0 : value + 0.5f;
        param.SetValue(value);
    }
}
BENCHMARK(ParamControlValueNotice);

} // namespace
