#pragma once
// Doubles for change-propagation scenarios: an instrument that keeps deferred writes pending per
// register group and sends them in the link's fixed order on a flush, a remote peer that records
// what it is told, and a fixture with a flaw-detection model, a painter and both installed.
#include "ModelFakes.h"

#include "model/CKamsel.h"
#include "shell/AppFunctions.h"

#include <array>
#include <memory>
#include <optional>

namespace modeltest
{

// Deferred writes wait per group (a later one replaces an earlier one) and reach the instrument
// in the link's order when flushed; immediate writes reach it at once. `writes` is what the
// instrument received, one "Group value" line each, and "flush" after every flush.
class PendingLinkPort final : public IInstrumentPort
{
  public:
    enum Group {
        Gain,
        Range,
        Delay,
        PulserMode,
        Filter,
        Prf,
        DisplayMode,
        PulseWidth,
        GateAStart,
        GateAEnd,
        GateAThreshold,
        GateBStart,
        GateBEnd,
        GateBThreshold,
        MeasModeFlag,
        FiringLevel,
        Reject,
        kGroups
    };

    Log writes;

    int IsHardwareVariant2() const override { return 0; }
    int IsHardwareVariant3() const override { return 0; }
    bool linkDelay = false;
    bool LinkDelayOption() const override { return linkDelay; }

    int SetRange(int32_t v) override { return Write(Range, v); }
    int SetDelay(int32_t v) override { return Write(Delay, v); }
    int SetPulseWidth(int32_t v) override { return Write(PulseWidth, v); }
    int SetFiringLevel(int32_t v) override { return Write(FiringLevel, v); }
    int SetFilter(int32_t v) override { return Write(Filter, v); }
    int SetGain(float v) override { return Write(Gain, v); }
    int SetPrf(int32_t v) override { return Write(Prf, v); }
    int SetPulserMode(int32_t v) override { return Write(PulserMode, v); }
    int SetDisplayMode(int32_t v) override { return Write(DisplayMode, v); }
    int SetMeasModeFlag(int32_t v) override { return Write(MeasModeFlag, v); }
    int SetGateAStart(int32_t v) override { return Write(GateAStart, v); }
    int SetGateAEnd(int32_t v) override { return Write(GateAEnd, v); }
    int SetGateAThreshold(int32_t v) override { return Write(GateAThreshold, v); }
    int SetGateBStart(int32_t v) override { return Write(GateBStart, v); }
    int SetGateBEnd(int32_t v) override { return Write(GateBEnd, v); }
    int SetGateBThreshold(int32_t v) override { return Write(GateBThreshold, v); }
    int SetReject(int32_t v) override { return Write(Reject, v); }
    int SetAutoDelay(int32_t v) override
    {
        writes.push_back("AutoDelay " + Num(v));
        return 1;
    }

    void QueueGain(float v) override { pending_[Gain] = v; }
    void QueueFilter(int32_t v) override { pending_[Filter] = v; }
    void QueuePulseWidth(int32_t v) override { pending_[PulseWidth] = v; }
    void QueuePulserMode(int32_t mode, int32_t shape) override { pending_[PulserMode] = (shape * 2) | mode; }
    void QueuePrf(int32_t v) override { pending_[Prf] = v; }
    void QueueDisplayMode(int32_t v) override { pending_[DisplayMode] = v; }
    void QueueRange(int32_t v) override { pending_[Range] = v; }
    void QueueDelay(int32_t v) override { pending_[Delay] = v; }
    void QueueGateAStart(int32_t v) override { pending_[GateAStart] = v; }
    void QueueGateAEnd(int32_t v) override { pending_[GateAEnd] = v; }
    void QueueGateAThreshold(int32_t v) override { pending_[GateAThreshold] = v; }
    void QueueMeasModeFlag(int32_t v) override { pending_[MeasModeFlag] = v; }
    void QueueGateBStart(int32_t v) override { pending_[GateBStart] = v; }
    void QueueGateBEnd(int32_t v) override { pending_[GateBEnd] = v; }
    void QueueGateBThreshold(int32_t v) override { pending_[GateBThreshold] = v; }
    void QueueFiringLevel(int32_t v) override { pending_[FiringLevel] = v; }
    void QueueReject(int32_t v) override { pending_[Reject] = v; }

    int FlushPendingRegisters() override
    {
        for (int g = 0; g < kGroups; ++g) {
            if (pending_[static_cast<size_t>(g)]) {
                Write(static_cast<Group>(g), *pending_[static_cast<size_t>(g)]);
                pending_[static_cast<size_t>(g)].reset();
            }
        }
        writes.push_back("flush");
        return 1;
    }

    bool IsPending(Group g) const { return pending_[static_cast<size_t>(g)].has_value(); }
    std::optional<double> Pending(Group g) const { return pending_[static_cast<size_t>(g)]; }
    void Forget()
    {
        for (auto& p : pending_)
            p.reset();
        writes.clear();
    }

  private:
    int Write(Group g, double v)
    {
        static const char* const kNames[kGroups] = {
            "Gain",        "Range",          "Delay",        "PulserMode",  "Filter",         "Prf",
            "DisplayMode", "PulseWidth",     "GateAStart",   "GateAEnd",    "GateAThreshold", "GateBStart",
            "GateBEnd",    "GateBThreshold", "MeasModeFlag", "FiringLevel", "Reject"};
        writes.push_back(std::string(kNames[g]) + " " + Num(v));
        return 1;
    }

    std::array<std::optional<double>, kGroups> pending_{};
};

class RecordingRemote final : public torvo::IRemoteParameterSink
{
  public:
    void ParameterChanged(int n, float value) override
    {
        reports.push_back(std::to_string(n) + " " + Num(value));
    }
    Log reports;
};

// A flaw-detection model in metric units with a painter attached, the link and the remote peer
// installed, and everything that building it recorded forgotten.
class PropagationTest : public ModelTest
{
  protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        SetModelInstrumentPort(&link);
        torvo::InstallRemoteParameterSink(&remote);
    }
    void TearDown() override
    {
        torvo::InstallRemoteParameterSink(nullptr);
        ModelTest::TearDown();
    }

    std::unique_ptr<CKamsel> Build(uint32_t model = 0)
    {
        auto k = CKamsel::CreateWithDefaults(0, model, 0);
        k->SetPainter(&painter);
        Forget();
        return k;
    }
    void Forget()
    {
        link.Forget();
        remote.reports.clear();
        painterLog.clear();
    }
    // Puts an echo into gate A's result, as the frame processing leaves it.
    static void Echo(CKamsel& k, float peak, float amplitude)
    {
        k.SetGateResult(0, CKamsel::GateResult{peak, peak, amplitude});
    }
    static bool Enabled(CKamsel& k, int n) { return (k.Param(n)->GetFlags() & CKamselParam::kEnabled) != 0; }
    static bool Has(const Log& log, const std::string& line)
    {
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    PendingLinkPort link;
    RecordingRemote remote;
    Log painterLog;
    FakePainter painter{painterLog};
};

} // namespace modeltest
