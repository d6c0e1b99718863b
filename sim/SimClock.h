#pragma once
// Time as the simulated instrument sees it. In-process the clock is virtual: a time-out or a delayed
// reply moves it forward instead of costing wall time. The daemon runs on the wall clock.
#include <atomic>
#include <cstdint>

namespace torvo::sim
{

class SimClock
{
  public:
    virtual ~SimClock() = default;
    virtual uint64_t NowMs() const = 0;
    // Lets `ms` pass: a virtual clock just moves, the wall clock sleeps.
    virtual void Elapse(uint64_t ms) = 0;
};

class VirtualClock final : public SimClock
{
  public:
    uint64_t NowMs() const override { return m_now.load(); }
    void Elapse(uint64_t ms) override { m_now += ms; }
    void Advance(uint64_t ms) { m_now += ms; }

  private:
    std::atomic<uint64_t> m_now{0};
};

class WallClock final : public SimClock
{
  public:
    uint64_t NowMs() const override;
    void Elapse(uint64_t ms) override;
};

} // namespace torvo::sim
