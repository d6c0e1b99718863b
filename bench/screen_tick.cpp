// CPU time of one acquisition tick of the measurement screen without the instrument's exchanges:
// model processing, readouts, alarms, the painter's trace and the mirror packet, per family.
// Budget: 2 ms per tick.
#include "model/CKamselModelStore.h"
#include "model/IModelParts.h"
#include "model/ModelBinding.h"
#include "model/ModelGates.h"
#include "model/ModelParams.h"
#include "model/ModelServices.h"
#include "screens/CAScanPainter.h"
#include "screens/CMirrorHub.h"
#include "screens/CPainterForwarder.h"
#include "screens/CScreenTick.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

using namespace torvo;

// A frame from memory: echoes that move a little every tick, thickness and corrosion counts set.
class CannedLink : public IScreenLink
{
  public:
    // Counts the frames served so far; every AcquireFrame advances it, and the echo's position and
    // the noise depend on it.
    int tick = 0;
    int FlushPendingRegisters() override { return 1; }
    int AcquireFrame(AcquisitionFrame& frame, MeasuringFamily) override
    {
        ++tick;
        for (int i = 0; i < AcquisitionFrame::kSampleCount; ++i) {
            // The echo is a Gaussian centred on sample 80 + tick % 7, so it wanders over seven
            // positions. For example, at tick 1 and i = 81: d = 0, and the sample is 4 + 120 +
            // (1053 + 1) % 5 = 128.
            const double d = (i - 80 - tick % 7) / 3.0;
            frame.Samples[i] = static_cast<uint16_t>(4 + 120 * std::exp(-d * d) + (i * 13 + tick) % 5);
        }
        // Adding tick % 50 lets the thickness count cycle through 64000 to 64049, so the readouts
        // get a changing value on each tick.
        frame.ThicknessCount = 6400 * 10 + tick % 50;
        frame.EchoCount1 = 6400 * 2;
        frame.EchoCount2 = 6400 * 3;
        frame.DelayedEchoCount = 6400 * 12;
        frame.MaterialCount = 6400 * 10;
        // Returns 1 every time, as do the other calls on this link.
        return 1;
    }
    int SetAlarmOutputs(bool, bool) override { return 1; }
    int WriteRegister(uint16_t, uint8_t) override { return 1; }
};

// Drops every view call. It reports the readout panel as hidden, on page -1.
class NullView : public IScreenView
{
  public:
    void SetReadoutLine(const std::u16string&) override {}
    void SetLed(int, bool) override {}
    void SetBigText(const std::u16string&, int) override {}
    void SetBigTextHighlight(int) override {}
    void SetStaticText(int, const std::u16string&) override {}
    bool ReadoutPanelVisible() override { return false; }
    int ReadoutPanelPage() override { return -1; }
    void RedrawReadoutPanel() override {}
    void InstrumentLost() override {}
    void LeaveScreen(PageExit) override {}
};

// Treats every client as a peer and accepts every packet. The DoNotOptimize calls keep the
// packet's pointer and length alive, so building the packet is still measured.
class SinkPeer : public IMirrorTransport
{
  public:
    bool IsPeer(int) const override { return true; }
    bool Send(int, uint32_t, const uint8_t* data, size_t length) override
    {
        benchmark::DoNotOptimize(data);
        benchmark::DoNotOptimize(length);
        return true;
    }
};

void Tick(benchmark::State& state)
{
    // The benchmark argument is the family number, registered below as 0, 1 and 2.
    const MeasuringFamily family = FamilyFromNumber(state.range(0)).value();
    ModelServices services;
    CKamselModelStore store(services);
    store.CreateModel(UnitSystem::Metric, family, false);
    store.InitDefaults();
    services.SetLoading(false);
    IModelParts* model = store.CurrentModel();
    CAScanPainter painter;
    painter.Setup(false);
    CPainterForwarder forwarder(painter);
    // The model stores a pointer to the forwarder, which dies before the store. It is cleared
    // after the loop for that reason.
    model->Binding().SetPainter(&forwarder);
    // Gate A on with its alarm, MeasValue on: the flaw readouts do their whole work.
    for (ParamId id : {ParamId::aSwitch, ParamId::AlarmSwitchA}) {
        model->Params().Param(id)->SetEnabled(1);
        model->Params().Param(id)->SetValue(1);
    }
    model->Params().Param(ParamId::MeasValue)->SetValue(1);
    model->Gates().SyncGates(3);

    CannedLink link;
    NullView view;
    SinkPeer peer;
    CMirrorHub hub(peer);
    // Raises a request on the hub before timing starts, so each tick has a mirror packet to send
    // through SinkPeer.
    hub.OnRequest(1, 1);
    // The unit text is always "mm", whatever argument it is given.
    CScreenTick tick(
        ScreenTickModel::Of(*model), link, view, family, [](int) { return std::u16string(u"mm"); }, nullptr,
        &hub);
    for (auto _ : state)
        tick.Tick();
    model->Binding().SetPainter(nullptr);
    state.SetLabel(family == MeasuringFamily::FlawDetection ? "flaw detection"
                   : family == MeasuringFamily::Thickness   ? "thickness"
                                                            : "corrosion");
}

// Runs one benchmark per family, reported in microseconds per tick against the 2 ms budget.
BENCHMARK(Tick)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
