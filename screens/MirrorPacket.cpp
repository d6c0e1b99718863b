/*
 * Serialises one A-scan frame into the mirror peer's little-endian packet: three mode bytes, the
 * clamped sample count and the samples, then a readout whose shape depends on the family and the
 * readout state.
 */
#include "screens/MirrorPacket.h"

#include "platform/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace torvo
{

size_t BuildMirrorPacket(const MirrorPacketFields& f, uint8_t* out, size_t capacity)
{
    // Refusing a buffer smaller than the largest packet means no later write needs its own bounds
    // check: 3 + 2 + 320 x 2 + 1 + 1 + 4 = 651.
    if (!out || capacity < kMirrorMaxPacket)
        return 0;
    const int n = std::clamp(f.sampleCount, 0, 320);
    if (n > 0 && !f.samples)
        return 0;
    size_t at = 0;
    out[at++] = static_cast<uint8_t>(FamilyNumber(f.screenMode));
    out[at++] = static_cast<uint8_t>(UnitSystemFlag(f.units));
    out[at++] = static_cast<uint8_t>(DisplayModeNumber(f.display));
    le::WriteI16(out + at, static_cast<int16_t>(n));
    at += 2;
    for (int i = 0; i < n; ++i, at += 2)
        le::WriteI16(out + at, static_cast<int16_t>(f.samples[i]));
    if (f.screenMode == MeasuringFamily::FlawDetection) {
        out[at++] = static_cast<uint8_t>(f.measValue);
        // A zero MeasValue item ends a flaw-detection packet with no state or value.
        if (f.measValue == 0)
            return at;
    }
    out[at++] = static_cast<uint8_t>(f.state);
    if (f.state == kMirrorValue) {
        le::WriteF32(out + at, f.value);
        at += 4;
    }
    return at;
}

} // namespace torvo
