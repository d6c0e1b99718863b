#pragma once
// Set-up records and frames written byte by byte at the offsets of the stored format, so that the
// tests do not lean on the code that reads and writes them.
#include "ModelFakes.h"

#include "link/AcquisitionFrame.h"
#include "model/CKamsel.h"

#include <cstring>
#include <memory>
#include <vector>

namespace recordtest
{

struct Bytes {
    std::vector<uint8_t> b;
    explicit Bytes(size_t size) : b(size, 0) {}
    void U8(size_t at, uint8_t v) { b.at(at) = v; }
    void I16(size_t at, int v)
    {
        U8(at, static_cast<uint8_t>(v & 0xFF));
        U8(at + 1, static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    void I32(size_t at, int32_t v)
    {
        for (size_t i = 0; i < 4; ++i)
            U8(at + i, static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    }
    void F32(size_t at, float v)
    {
        int32_t u;
        std::memcpy(&u, &v, 4);
        I32(at, u);
    }
};

inline float ReadF32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t u = uint32_t(b.at(at)) | (uint32_t(b.at(at + 1)) << 8) | (uint32_t(b.at(at + 2)) << 16) |
                 (uint32_t(b.at(at + 3)) << 24);
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

inline int32_t ReadI32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<int32_t>(uint32_t(b.at(at)) | (uint32_t(b.at(at + 1)) << 8) |
                                (uint32_t(b.at(at + 2)) << 16) | (uint32_t(b.at(at + 3)) << 24));
}

inline int ReadI16(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<int16_t>(b.at(at) | (b.at(at + 1) << 8));
}

// Slot n of a record: value at 12 + 15 n; flags at 3 + 15 n, min 4, max 8, step index 16.
inline size_t Slot(int n)
{
    return 3 + 15 * static_cast<size_t>(n);
}

// Writes the slot bytes that readers ignore (flags, limits, step index) as the model holds them.
inline void SlotMetadataFrom(const CKamsel& model, Bytes& r)
{
    for (int n = 0; n <= 42; ++n) {
        const CKamselParam* p = model.Params().Param(static_cast<ParamId>(n));
        r.U8(Slot(n), static_cast<uint8_t>(p->GetFlags() & 7));
        r.F32(Slot(n) + 1, p->GetMin());
        r.F32(Slot(n) + 5, p->GetMax());
        r.I16(Slot(n) + 13, p->GetStepIndex());
    }
}

// A frame for ProcessFrame with every sample set to `sample`.
inline AcquisitionFrame Frame(uint16_t sample = 0)
{
    AcquisitionFrame f;
    std::memset(&f, 0, sizeof f);
    for (auto& s : f.Samples)
        s = sample;
    return f;
}

} // namespace recordtest
