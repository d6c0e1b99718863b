// Time of one ProcessFrame with every readout of the tick, against a budget of 1 ms per frame
// (the acquisition tick runs every 100 ms and also talks to the instrument and draws).
#include "link/AcquisitionFrame.h"
#include "model/CKamselModelStore.h"
#include "model/IModelParts.h"
#include "model/LoadingScope.h"
#include "model/ModelCurves.h"
#include "model/ModelGates.h"
#include "model/ModelGeometry.h"
#include "model/ModelMeasurement.h"
#include "model/ModelParams.h"
#include "model/ModelServices.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace
{

// Enables parameter number n and sets its value; each n used must name a parameter that Param
// returns, since the pointer is dereferenced without a check.
void Set(ModelParams& params, int n, float x)
{
    CKamselParam* p = params.Param(static_cast<ParamId>(n));
    p->SetEnabled(1);
    p->SetValue(x);
}

// A flaw-detection set-up with both gates, an angle beam on a pipe and a DAC curve.
std::unique_ptr<CKamselModelStore> FlawModel(ModelServices& services, int dacMode)
{
    auto store = std::make_unique<CKamselModelStore>(services);
    store->CreateModel(UnitSystem::Metric, MeasuringFamily::FlawDetection, false);
    store->InitDefaults();
    services.SetLoading(false);
    IModelParts* k = store->CurrentModel();
    ModelParams& params = k->Params();
    // quiet lives until FlawModel returns, so every setting and send below runs inside the scope
    // it opens on services.
    LoadingScope quiet(services);
    Set(params, 7, 5920);
    Set(params, 8, 100);
    Set(params, 9, 5);
    Set(params, 14, 1);
    Set(params, 13, 10);
    Set(params, 15, 40);
    Set(params, 16, 20);
    Set(params, 18, 1);
    Set(params, 17, 60);
    Set(params, 19, 40);
    Set(params, 20, 20);
    Set(params, 28, 45);
    Set(params, 42, 300);
    k->Geometry().SetUseDiameter(1);
    Set(params, 41, 40);
    k->Geometry().UpdateCurvedSurface();
    DacPoint* table = k->Curves().DacTable(0);
    // Eight DAC points: the first field runs 5, 9, ... 33 and the third 480, 430, ... 130; the
    // same count of 8 is passed to BuildTcgTable.
    for (int i = 0; i < 8; ++i)
        table[i] = DacPoint{5.0f + 4.0f * static_cast<float>(i), 40, static_cast<int16_t>(480 - 50 * i), 0};
    Set(params, 29, 8);
    k->Curves().BuildTcgTable(8, table, k->Curves().ReferenceCurve(0));
    // dacMode as the benchmarks pass it: 1 for the DAC and peak-hold runs, 2 for the TCG run.
    Set(params, 30, static_cast<float>(dacMode));
    k->Gates().SendRangeAndDelay();
    k->Gates().SendGate(0, 7);
    k->Gates().SendGate(1, 7);
    k->Gates().SyncGates(3);
    k->Measurement().UpdateMeasValueMask();
    return store;
}

AcquisitionFrame Trace(uint32_t seed)
{
    AcquisitionFrame f;
    // Zeroes every field, so members not set below are 0.
    std::memset(&f, 0, sizeof f);
    for (int i = 0; i < AcquisitionFrame::kSampleCount; ++i) {
        // A linear congruential step; seed >> 29 keeps the top three bits, so noise of 0 to 7 lies
        // over two echoes peaking near samples 80 and 220, 110 and 70 high.
        seed = seed * 1664525u + 1013904223u;
        const double echo =
            110 * std::exp(-std::pow((i - 80) / 3.0, 2)) + 70 * std::exp(-std::pow((i - 220) / 3.0, 2));
        f.Samples[i] = static_cast<uint16_t>(echo + (seed >> 29));
    }
    f.AmplitudeA = 73;
    f.PeakTimeA = 12;
    f.FlankTimeA = 11.8f;
    f.AmplitudeB = 47;
    f.PeakTimeB = 28;
    f.FlankTimeB = 27.9f;
    return f;
}

void Tick(benchmark::State& state, int dacMode, uint32_t aScanMode)
{
    ModelServices services;
    auto store = FlawModel(services, dacMode);
    store->CurrentModel()->SetAScanMode(AScanModeFromNumber(aScanMode).value());
    ModelMeasurement& measurement = store->CurrentModel()->Measurement();
    AcquisitionFrame frames[2] = {Trace(1), Trace(2)};
    float value = 0;
    std::u16string text;
    size_t chars = 0;
    uint64_t n = 0;
    for (auto _ : state) {
        // Alternates Trace(1) and Trace(2) by the low bit of n and copies the frame, so the two
        // stored traces stay as built whatever ProcessFrame does with its argument.
        AcquisitionFrame f = frames[n++ & 1];
        measurement.ProcessFrame(f, 0);
        // Formats items -1 through kValueCount - 1, that is kValueCount + 1 readouts per frame;
        // summing their lengths into chars keeps the formatting from being optimised away.
        for (int item = -1; item < ModelMeasurement::kValueCount; ++item) {
            measurement.FormatMeasValue(value, text, item);
            chars += text.size();
        }
        benchmark::DoNotOptimize(chars);
    }
    // Time per iteration is the time per frame; the budget is 1 ms.
    state.SetLabel("budget 1 ms per frame");
}

void BM_ProcessFrameLiveDac(benchmark::State& state)
{
    Tick(state, 1, 0);
}
void BM_ProcessFrameLiveTcg(benchmark::State& state)
{
    Tick(state, 2, 0);
}
void BM_ProcessFramePeakHold(benchmark::State& state)
{
    Tick(state, 1, 2);
}

} // namespace

BENCHMARK(BM_ProcessFrameLiveDac);
BENCHMARK(BM_ProcessFrameLiveTcg);
BENCHMARK(BM_ProcessFramePeakHold);
