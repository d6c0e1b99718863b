/*
 * Builds the received signal from a model of the test block. Echoes lists Gaussian-shaped pulses:
 * the transmit pulse or delay-line echoes, the reflectors and the back-wall multiples. Synthesize
 * sums them with gain and per-tick noise into a signed trace. Acquire decimates that trace to 320
 * screen samples and evaluates each gate over a trace of its own. The time-of-flight counts come
 * from the block's geometry, not from the trace. Every result depends only on the block, the
 * settings and the frame number, so a frame can be reproduced.
 */
#include "sim/SimFrameSynth.h"

#include <algorithm>
#include <cmath>

namespace torvo::sim
{

namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kFineStepUs = 0.01;       // one register tick
constexpr size_t kMaxFinePoints = 1 << 17; // coarser steps beyond this, to bound the work per frame

// Stateless 64-bit bit mixer: the same input always gives the same output, which keeps the noise
// repeatable.
uint64_t Mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Converts decibels above the block's reference gain into an amplitude ratio: 20 dB above it gives
// 10, 0 dB gives 1.
double GainFactor(double gainDb, double referenceDb)
{
    return std::pow(10.0, (gainDb - referenceDb) / 20.0);
}

// Display value of a signal in % of the screen: rectified 150 = full height; RF 75 = zero line.
double Rectify(double s, uint8_t displayCode)
{
    // Any code other than 0, 21 and 42, RF codes included, passes the signed value through
    // unchanged.
    switch (displayCode) {
    case 0:
        return std::fabs(s);
    case 21:
        return std::max(s, 0.0);
    case 42:
        return std::max(-s, 0.0);
    default:
        return s;
    }
}

bool IsRf(uint8_t displayCode)
{
    return displayCode >= 48;
}

uint8_t ToSample(double v, bool rf)
{
    // Example: a rectified 100 % becomes 150; in RF, 0 becomes 75, +100 becomes 150 and -100
    // becomes 0. Results are rounded and clamped to 0..255.
    const double screen = rf ? 75.0 + v * 0.75 : v * 1.5;
    return static_cast<uint8_t>(std::clamp(std::lround(screen), 0L, 255L));
}

} // namespace

std::vector<SimFrameSynth::Echo> SimFrameSynth::Echoes(double untilUs) const
{
    const SimTestBlock& b = m_block;
    // The pulse narrows as frequency rises: at 5 MHz sigma is 0.15 µs.
    const double sigma = 0.75 / b.frequencyMhz;
    std::vector<Echo> echoes;
    const double pd = b.probeDelayUs;
    const double rt = b.RoundTripUs();
    auto attenuation = [&](double pathMm) { return std::pow(10.0, -b.attenuationDbPerMm * pathMm / 20.0); };
    // With a delay line, the k-th interface echo arrives at k times the probe delay with 100, 50,
    // 25 … %. There are at most 8 of them, and only those up to 1 µs past the window end.
    if (b.delayLine && pd > 0) {
        // Interface echo of the delay line and its repeats; the transmit pulse itself stays in the probe.
        for (int k = 1; k <= 8 && k * pd <= untilUs + 1; ++k)
            echoes.push_back({k * pd, 100.0 * std::pow(0.5, k - 1), sigma});
    } else {
        echoes.push_back({0.0, 150.0, 2 * sigma}); // transmit pulse
    }
    for (const auto& r : b.reflectors)
        if (r.depthMm > 0 && r.depthMm < b.thicknessMm)
            echoes.push_back({pd + 2000.0 * r.depthMm / b.velocity, r.amplitude, sigma});
    // Back-wall echo and its multiples, each weaker by the path and by the reflection.
    double amplitude = b.backwallAmplitude;
    // At most 64 multiples. The list stops 1 µs past the window end or once the amplitude drops
    // below 0.05 %. Without attenuation a first echo of 100 gives 100, 80, 64 ….
    for (int k = 1; k <= 64; ++k) {
        const double t = pd + k * rt;
        if (t > untilUs + 1)
            break;
        echoes.push_back({t, amplitude, sigma});
        amplitude *= 0.8 * attenuation(2 * b.thicknessMm);
        if (amplitude < 0.05)
            break;
    }
    return echoes;
}

void SimFrameSynth::Synthesize(double t0, double step, size_t n, double gainDb, uint64_t frameNumber,
                               std::vector<double>* out) const
{
    // The output always has n entries, zero wherever no echo reaches.
    out->assign(n, 0.0);
    if (n == 0)
        return;
    const double gain = GainFactor(gainDb, m_block.referenceGainDb);
    const double until = t0 + step * static_cast<double>(n);
    const double omega = 2 * kPi * m_block.frequencyMhz;
    for (const Echo& e : Echoes(until)) {
        const double reach = 4 * e.sigmaUs;
        // Only points within four sigma of an echo's centre are computed. lo and hi are clamped to
        // the output, so an echo outside the window gives lo > hi and no work.
        const double lo = std::max(0.0, std::ceil((e.timeUs - reach - t0) / step));
        const double hi = std::min(static_cast<double>(n) - 1, std::floor((e.timeUs + reach - t0) / step));
        for (double i = lo; i <= hi; ++i) {
            const double dt = t0 + i * step - e.timeUs;
            (*out)[static_cast<size_t>(i)] +=
                gain * e.amplitude * std::exp(-dt * dt / (2 * e.sigmaUs * e.sigmaUs)) * std::cos(omega * dt);
        }
    }
    // Noise is a function of the absolute time tick, so the display and the gates see the same noise.
    const double noise = std::min(m_block.noiseAmplitude * gain, 20.0);
    // Noise is capped at 20 % however high the gain, and a block without noise stops here.
    if (noise <= 0)
        return;
    const uint64_t salt = Mix(m_block.seed ^ Mix(frameNumber));
    for (size_t i = 0; i < n; ++i) {
        // The tick is absolute time in 0.01 µs, so traces with different starts or steps draw the
        // same noise at the same instant within one frame.
        const auto tick = static_cast<uint64_t>(std::llround((t0 + step * static_cast<double>(i)) * 100.0));
        // The top 53 bits divided by 2^53 give a uniform value.
        const double u = static_cast<double>(Mix(salt ^ tick) >> 11) / 9007199254740992.0; // [0, 1)
        (*out)[i] += noise * (2 * u - 1);
    }
}

SimFrameSynth::GateResult SimFrameSynth::EvaluateGate(const Gate& gate, const Setup& setup, bool rf,
                                                      int rfSign, uint64_t frameNumber) const
{
    GateResult r;
    // An empty or reversed gate returns zero amplitude and no flank.
    if (gate.endTicks <= gate.startTicks)
        return r;
    const double start = gate.startTicks / 100.0;
    const double length = (gate.endTicks - gate.startTicks) / 100.0;
    // Fine 0.01 µs steps, unless the gate would need more than kMaxFinePoints of them: a 2000 µs
    // gate uses steps of about 0.0153 µs.
    const double step = std::max(kFineStepUs, length / static_cast<double>(kMaxFinePoints));
    const auto n = static_cast<size_t>(std::floor(length / step)) + 1;
    std::vector<double> s;
    Synthesize(start, step, n, setup.gainDb, frameNumber, &s);
    // The gate level is percent × 2.55, so level 127 puts the threshold at about 49.8 %.
    const double threshold = gate.level / 2.55;
    double peak = -1;
    size_t peakAt = 0;
    for (size_t i = 0; i < n; ++i) {
        // In RF each gate sees only one polarity, clipped at zero; otherwise the display's
        // rectification applies.
        const double v = rf ? std::max(rfSign * s[i], 0.0) : Rectify(s[i], setup.displayCode);
        if (v > peak) {
            peak = v;
            peakAt = i;
        }
        // The flank is the first point at or above the threshold. The peak is the first maximum,
        // because a later equal value does not replace it.
        if (!r.flankValid && v >= threshold) {
            r.flankValid = true;
            r.flankTicks =
                static_cast<uint32_t>(std::llround((start + step * static_cast<double>(i)) * 100.0));
        }
    }
    r.peakTicks = static_cast<uint32_t>(std::llround((start + step * static_cast<double>(peakAt)) * 100.0));
    // The peak is given in percent × 2.55: 100 % gives 255, and taller echoes exceed 255.
    r.amplitudeCode = static_cast<uint32_t>(std::min<long long>(std::llround(peak * 2.55), 65535));
    return r;
}

SimFrameSynth::Capture SimFrameSynth::Acquire(const Setup& setup, uint64_t frameNumber) const
{
    Capture c;
    const bool rf = IsRf(setup.displayCode);
    const double start = setup.delayTicks / 100.0;
    // The window is at least 320 ticks (3.2 µs), so each of the 320 samples covers at least 0.01
    // µs.
    const double length = std::max<uint32_t>(setup.rangeTicks, 320) / 100.0;
    const double step = std::max(kFineStepUs, length / static_cast<double>(kMaxFinePoints));
    const auto n = static_cast<size_t>(std::floor(length / step)) + 1;
    std::vector<double> s;
    Synthesize(start, step, n, setup.gainDb, frameNumber, &s);

    // Sample i sits at window fraction i/319; it shows the strongest point of the stretch around it
    // (peak-detecting decimation), so a narrow echo never falls between two samples.
    const double reject = rf ? 0.0 : setup.rejectCode / 2.55;
    const double spacing = length / (kSamples - 1);
    for (int i = 0; i < kSamples; ++i) {
        const double centre = spacing * i;
        const double lo = std::max(0.0, std::ceil((centre - spacing / 2) / step));
        const double hi = std::min(static_cast<double>(n) - 1, std::floor((centre + spacing / 2) / step));
        // Rectified views keep the largest value. RF keeps the value farthest from zero with its
        // sign, so both lobes of a cycle survive the decimation.
        double best = rf ? 0.0 : -1.0;
        bool any = false;
        for (double j = lo; j <= hi; ++j) {
            const double v = Rectify(s[static_cast<size_t>(j)], setup.displayCode);
            if (!any || (rf ? std::fabs(v) > std::fabs(best) : v > best))
                best = v;
            any = true;
        }
        // When a stretch holds no fine point, the nearest one is used instead.
        if (!any)
            best = Rectify(s[std::min(static_cast<size_t>(std::lround(centre / step)), n - 1)],
                           setup.displayCode);
        // Reject pulls small rectified values down to the baseline; RF ignores it.
        if (!rf && best < reject)
            best = 0;
        c.samples[static_cast<size_t>(i)] = ToSample(best, rf);
    }

    // In the RF display each gate looks at the half wave its threshold lies in (display code bits).
    const int signA = (setup.displayCode & 2) ? -1 : 1;
    const int signB = (setup.displayCode & 8) ? -1 : 1;
    c.a = EvaluateGate(setup.a, setup, rf, signA, frameNumber);
    c.b = EvaluateGate(setup.b, setup, rf, signB, frameNumber);

    // Time-of-flight counter: fires on back-wall echoes tall enough to detect at this gain.
    const SimTestBlock& b = m_block;
    // These counts use the analytic back-wall heights, not the synthesized trace, so noise, gates
    // and the window do not affect them. A first echo under 10 % after gain leaves every count at
    // 0, and the echo-to-echo counts also need the second echo.
    const double gain = GainFactor(setup.gainDb, b.referenceGainDb);
    const double rt = b.RoundTripUs();
    const double first = b.backwallAmplitude * gain;
    const double second = first * 0.8 * std::pow(10.0, -b.attenuationDbPerMm * 2 * b.thicknessMm / 20.0);
    // Counts are in 1/6400 µs: a 10 µs round trip gives 64000.
    auto count = [](double us) { return static_cast<uint32_t>(std::llround(6400.0 * us)); };
    if (first >= kDetectPercent) {
        c.thicknessCount = count(rt);
        c.echoCount1 = count(b.probeDelayUs + rt);
        c.delayedEchoCount = count(b.probeDelayUs + rt);
        if (second >= kDetectPercent) {
            c.echoCount2 = count(b.probeDelayUs + 2 * rt);
            c.materialCount = count(rt);
        }
    }
    return c;
}

} // namespace torvo::sim
