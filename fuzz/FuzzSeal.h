#pragma once
// Seals for journals built from fuzzed bytes. The link's journals carry a checksum of their own,
// so a mutated journal almost never reads as whole and the fuzzer stops at the checksum: the
// fields behind it (every version's, the earlier ones included) are reached only from the seeds.
// A target seals its input the way the format does, and its mutations then carry valid seals.
//   SealCrc32(bytes)        CRC-32 of everything appended (the write journal, the change plan's
//                           version 2)
//   SealCrc32(bytes, 26)    CRC-32 of bytes 0..25 put at 26 (a logger append's journal)
//   SealSum16(bytes, 10)    16-bit sum of bytes 0..9 put at 10 (the change plan's version 1)
//   ResealCrc32Tail(bytes)  the last 4 bytes become the CRC-32 of the rest (a whole journal that
//                           was mutated in place stays whole)
// Numbers little-endian, as the journals write them.
#include "link/Checksum.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz_seal
{

using Bytes = std::vector<uint8_t>;
constexpr size_t kAtEnd = static_cast<size_t>(-1);

// `value` little-endian in `n` bytes at `at` (at the end for kAtEnd), over what lies there; the
// bytes grow when they end before.
inline void PutAt(Bytes& bytes, size_t at, uint32_t value, size_t n)
{
    if (at == kAtEnd)
        at = bytes.size();
    if (bytes.size() < at + n)
        bytes.resize(at + n);
    for (size_t i = 0; i < n; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

// The CRC-32 of the bytes before `at` put at `at`; bytes missing before it read as zeros.
inline void SealCrc32(Bytes& bytes, size_t at = kAtEnd)
{
    if (at != kAtEnd && bytes.size() < at)
        bytes.resize(at);
    const size_t n = at == kAtEnd ? bytes.size() : at;
    PutAt(bytes, at, Crc32(bytes.data(), n), 4);
}

// The 16-bit sum of the bytes before `at` put at `at`.
inline void SealSum16(Bytes& bytes, size_t at = kAtEnd)
{
    if (at != kAtEnd && bytes.size() < at)
        bytes.resize(at);
    const size_t n = at == kAtEnd ? bytes.size() : at;
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += bytes[i];
    PutAt(bytes, at, sum & 0xFFFF, 2);
}

// The last four bytes made the CRC-32 of those before; bytes too short to hold one get one.
inline void ResealCrc32Tail(Bytes& bytes)
{
    if (bytes.size() < 4) {
        SealCrc32(bytes);
        return;
    }
    bytes.resize(bytes.size() - 4);
    SealCrc32(bytes);
}

inline Bytes Sealed(Bytes bytes)
{
    SealCrc32(bytes);
    return bytes;
}

} // namespace fuzz_seal
