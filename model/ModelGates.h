#pragma once
// The model's gates and registers: the display window, the display code and the two gates as the
// instrument's registers take them (computed on each change, queued unless a set-up is loading,
// all sent at once by PushAllToDevice), and the gates as the painter draws them. It writes through
// the model services' register port.
#include "link/RegisterTable.h"
#include "model/ModelParams.h"
#include "model/ParamId.h"

#include <array>
#include <cstdint>

class ModelBinding;
class ModelState;

// The gate as the painter draws it.
struct GateScreen {
    int32_t shown = 0;
    float start = 0; // fraction of the display window
    float width = 0;
    int16_t level = 0; // percent
};

// The gate as last computed for the instrument.
struct GateRegisters {
    int32_t level = 0;  // threshold x 2.55, or 200 for a gate that is off
    int32_t start = 0;  // 0.01 µs
    int32_t end = 0;    // 0.01 µs
    int32_t active = 0; // the gate lies at least partly inside the display window
};

class ModelGates : private ParamReader
{
  public:
    // The parameters, the painter the gates are drawn on and the model's register port and loading
    // state (none owned; all outlive the part).
    ModelGates(ModelParams& params, const ModelBinding& binding, const ModelState& state);
    ModelGates(const ModelGates&) = delete;
    ModelGates& operator=(const ModelGates&) = delete;

    // Writes the whole set-up at once, as the last computations left it.
    void PushAllToDevice();
    void SendRangeAndDelay();
    void SendDisplayMode();
    // Mask bit 0 start and end, bit 1 end, bit 2 level.
    void SendGate(int gate, uint32_t mask);
    // Gate display: updates the screen gates (mask bit 0 A, bit 1 B) and the painter's gates.
    void SyncGates(uint32_t mask);

    int32_t GetRangeTicks() const { return m_rangeTicks; }
    int32_t GetDelayTicks() const { return m_delayTicks; }
    uint8_t GetDisplayModeByte() const { return m_displayModeByte; }
    const GateRegisters& GetGateRegisters(int gate) const { return m_registers[gate == 0 ? 0 : 1]; }
    const GateScreen& GetGateScreen(int gate) const { return m_screens[gate == 0 ? 0 : 1]; }

  private:
    // The value of a group that ModelGates computes from several parameters.
    int32_t ComputedRegister(RegisterGroup group) const;

    const ModelBinding& m_binding;
    const ModelState& m_state;
    int32_t m_rangeTicks = 0;
    int32_t m_delayTicks = 0;
    uint8_t m_displayModeByte = 0;
    std::array<GateRegisters, 2> m_registers{};
    std::array<GateScreen, 2> m_screens{};
};
