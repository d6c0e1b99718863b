#pragma once
// The A-scan packet that a subscribed mirror peer receives once per acquired frame. Little-endian,
// no padding: screen mode, units, display mode, sample count n (int16), n int16 samples, then the
// readout (flaw detection: MeasValue item, state and value; thickness and corrosion: state and
// value). At most 651 bytes.
#include "link/MeasuringFamily.h"
#include "link/UnitSystem.h"
#include "model/DisplayMode.h"

#include <cstddef>
#include <cstdint>

namespace torvo
{

inline constexpr size_t kMirrorBufferSize = 1291;
inline constexpr size_t kMirrorMaxPacket = 651;

// Message kinds from the program to the peer.
enum MirrorKind : uint32_t {
    kMirrorAScan = 0,
    kMirrorAccepted = 1,
    kMirrorRefused = 2,
    kMirrorTeardown = 3,
};

// Readout states. Flaw detection: a value, "> 200%", "< Threshold". Thickness and corrosion: a
// thickness or no reading (1).
enum MirrorReadoutState : uint8_t {
    kMirrorValue = 0,
    kMirrorSaturated = 1,
    kMirrorNoReading = 1,
    kMirrorBelowThreshold = 2,
};

struct MirrorPacketFields {
    MeasuringFamily screenMode = MeasuringFamily::FlawDetection;
    UnitSystem units = UnitSystem::Metric;
    DisplayMode display = DisplayMode::Full;
    int sampleCount = 0;
    const uint16_t* samples = nullptr;
    int measValue = 0; // flaw detection: MeasValue item, rounded; 0 ends the packet
    int state = kMirrorValue;
    float value = 0;
};

// Writes the packet into `out` (at least kMirrorMaxPacket bytes); returns its length, 0 when the
// fields cannot form one (no buffer, or samples missing). The sample count is clamped to 0..320.
size_t BuildMirrorPacket(const MirrorPacketFields& f, uint8_t* out, size_t capacity);

} // namespace torvo
