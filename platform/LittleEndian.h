#pragma once
// Reads and writes little-endian fields byte by byte, so neither the host's byte order nor an
// unaligned position matters. Every file, packet and message the instrument and its programs
// exchange is little-endian; the caller has checked that the bytes are there (or has made room).
#include <cstdint>
#include <cstring>
#include <vector>

namespace le
{

inline uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline int16_t ReadI16(const uint8_t* p)
{
    return static_cast<int16_t>(ReadU16(p));
}

inline uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline int32_t ReadI32(const uint8_t* p)
{
    return static_cast<int32_t>(ReadU32(p));
}

inline float ReadF32(const uint8_t* p)
{
    const uint32_t bits = ReadU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Byte `index` (0 = lowest) of `v`: the byte a little-endian field holds at that position, for a
// request written as a list of bytes.
inline uint8_t Byte(uint32_t v, int index)
{
    return static_cast<uint8_t>(v >> (8 * index));
}

inline void WriteU16(uint8_t* p, uint16_t v)
{
    p[0] = Byte(v, 0);
    p[1] = Byte(v, 1);
}

inline void WriteI16(uint8_t* p, int16_t v)
{
    WriteU16(p, static_cast<uint16_t>(v));
}

inline void WriteU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = Byte(v, i);
}

inline void WriteI32(uint8_t* p, int32_t v)
{
    WriteU32(p, static_cast<uint32_t>(v));
}

inline void WriteF32(uint8_t* p, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    WriteU32(p, bits);
}

// The same fields appended to a growing buffer.
inline void AppendU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.resize(out.size() + 2);
    WriteU16(out.data() + out.size() - 2, v);
}

inline void AppendU32(std::vector<uint8_t>& out, uint32_t v)
{
    out.resize(out.size() + 4);
    WriteU32(out.data() + out.size() - 4, v);
}

inline void AppendF32(std::vector<uint8_t>& out, float v)
{
    out.resize(out.size() + 4);
    WriteF32(out.data() + out.size() - 4, v);
}

} // namespace le
