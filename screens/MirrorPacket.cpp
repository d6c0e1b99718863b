#include "screens/MirrorPacket.h"

#include <algorithm>
#include <cstring>

namespace torvo
{

namespace
{
void PutI16(uint8_t* p, int16_t v)
{
    const auto u = static_cast<uint16_t>(v);
    p[0] = static_cast<uint8_t>(u & 0xFF);
    p[1] = static_cast<uint8_t>(u >> 8);
}
} // namespace

size_t BuildMirrorPacket(const MirrorPacketFields& f, uint8_t* out, size_t capacity)
{
    if (!out || capacity < kMirrorMaxPacket)
        return 0;
    const int n = std::clamp(f.sampleCount, 0, 320);
    if (n > 0 && !f.samples)
        return 0;
    size_t at = 0;
    out[at++] = static_cast<uint8_t>(FamilyNumber(f.screenMode));
    out[at++] = static_cast<uint8_t>(f.units);
    out[at++] = static_cast<uint8_t>(f.display);
    PutI16(out + at, static_cast<int16_t>(n));
    at += 2;
    for (int i = 0; i < n; ++i, at += 2)
        PutI16(out + at, static_cast<int16_t>(f.samples[i]));
    if (f.screenMode == MeasuringFamily::FlawDetection) {
        out[at++] = static_cast<uint8_t>(f.measValue);
        if (f.measValue == 0)
            return at;
    }
    out[at++] = static_cast<uint8_t>(f.state);
    if (f.state == kMirrorValue) {
        uint32_t bits = 0;
        std::memcpy(&bits, &f.value, 4);
        for (int i = 0; i < 4; ++i)
            out[at++] = static_cast<uint8_t>(bits >> (8 * i));
    }
    return at;
}

} // namespace torvo
