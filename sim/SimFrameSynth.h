#pragma once
// Synthesises what the pulser-receiver sees on the test block: the A-scan over the display window
// and the gate and time-of-flight results, from the settings the host wrote to the registers.
#include <array>
#include <cstdint>
#include <vector>

#include "sim/SimSettings.h"

namespace torvo::sim
{

class SimFrameSynth
{
  public:
    static constexpr int kSamples = 320;

    struct Gate {
        uint32_t startTicks = 0; // 0.01 µs from the transmit pulse
        uint32_t endTicks = 0;
        uint8_t level = 0; // percent x 2.55
    };
    struct Setup {
        uint32_t rangeTicks = 320; // window length, 0.01 µs
        uint32_t delayTicks = 0;   // window start, 0.01 µs
        double gainDb = 0;
        uint8_t displayCode = 0; // 0 full wave, 21 positive, 42 negative half wave, 48.. RF
        uint8_t rejectCode = 0;  // percent x 2.55
        Gate a, b;
    };
    struct GateResult {
        uint32_t amplitudeCode = 0; // percent x 2.55, may exceed 255
        uint32_t peakTicks = 0;
        uint32_t flankTicks = 0;
        bool flankValid = false;
    };
    struct Capture {
        std::array<uint8_t, kSamples> samples{};
        GateResult a, b;
        // Time-of-flight counts in 1/6400 µs, 0 = no echo.
        uint32_t thicknessCount = 0;   // round trip through the plate
        uint32_t echoCount1 = 0;       // first back-wall echo from the transmit pulse
        uint32_t echoCount2 = 0;       // second back-wall echo from the transmit pulse
        uint32_t delayedEchoCount = 0; // first echo including the probe delay
        uint32_t materialCount = 0;    // echo to echo
    };

    // Echoes below this height (in % of the screen) are not detected by the time-of-flight counter.
    static constexpr double kDetectPercent = 10.0;

    void SetBlock(const SimTestBlock& block) { m_block = block; }
    const SimTestBlock& Block() const { return m_block; }

    Capture Acquire(const Setup& setup, uint64_t frameNumber) const;

    // The received signal in % of the screen (signed, RF) at `n` points from `t0` every `step` µs.
    void Synthesize(double t0Us, double stepUs, size_t n, double gainDb, uint64_t frameNumber,
                    std::vector<double>* out) const;

  private:
    struct Echo {
        double timeUs;
        double amplitude; // % at the reference gain
        double sigmaUs;
    };
    std::vector<Echo> Echoes(double untilUs) const;
    GateResult EvaluateGate(const Gate& gate, const Setup& setup, bool rf, int rfSign,
                            uint64_t frameNumber) const;

    SimTestBlock m_block;
};

} // namespace torvo::sim
