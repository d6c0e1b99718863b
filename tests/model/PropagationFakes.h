#pragma once
// Doubles for change-propagation scenarios: an instrument that keeps deferred writes pending per
// register group and sends them in the link's fixed order on a flush, a remote peer that records
// what it is told, and a fixture with a flaw-detection model, a painter and both installed.
#include "ModelFakes.h"

#include "model/CKamsel.h"
#include "shell/IRemoteParameterSink.h"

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
    using Group = RegisterGroup;
    Log writes;

    int IsHardwareVariant2() const override { return 0; }
    int IsHardwareVariant3() const override { return 0; }
    bool linkDelay = false;
    bool LinkDelayOption() const override { return linkDelay; }

    int Set(Group g, double v) override { return Write(g, v); }
    void Queue(Group g, double v) override { m_pending[Index(g)] = v; }
    int SetAutoDelay(int32_t v) override
    {
        writes.push_back("AutoDelay " + Num(v));
        return 1;
    }

    // The table's rows stand in the link's flush order.
    int Flush() override
    {
        for (const RegisterGroupRow& row : RegisterGroups()) {
            if (m_pending[Index(row.group)]) {
                Write(row.group, *m_pending[Index(row.group)]);
                m_pending[Index(row.group)].reset();
            }
        }
        writes.push_back("flush");
        return 1;
    }

    bool IsPending(Group g) const { return m_pending[Index(g)].has_value(); }
    std::optional<double> Pending(Group g) const { return m_pending[Index(g)]; }
    void Forget()
    {
        for (auto& p : m_pending)
            p.reset();
        writes.clear();
    }

  private:
    static size_t Index(Group g) { return static_cast<size_t>(g); }
    int Write(Group g, double v)
    {
        writes.push_back(std::string(RegisterGroupOf(g).name) + " " + Num(v));
        return 1;
    }

    std::array<std::optional<double>, kRegisterGroupCount> m_pending{};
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
        services.SetPort(&link);
        services.SetRemoteSink(&remote);
    }

    std::unique_ptr<CKamsel> Build(uint32_t model = 0)
    {
        auto k =
            CKamsel::CreateWithDefaults(services, UnitSystem::Metric, FamilyFromNumber(model).value(), 0);
        k->Binding().SetPainter(&painter);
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
        k.Measurement().SetGateResult(0, ModelMeasurement::GateResult{peak, peak, amplitude});
    }
    static bool Enabled(CKamsel& k, int n)
    {
        return (k.Params().Param(static_cast<ParamId>(n))->GetFlags() & CKamselParam::kEnabled) != 0;
    }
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
