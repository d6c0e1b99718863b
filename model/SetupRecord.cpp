/*
 * Decodes the stored set-up record and the snapshot file into plain structures, and writes a
 * record's fields little-endian at given offsets. Parse reads the base part first and rejects any
 * non-finite number it needs. It then reads the A-scan part only when the buffer is long enough,
 * and the comment part only when the buffer is long enough and the version is new enough, so
 * shorter or older records still parse. Both parsers map stored samples through the same clipping
 * rule.
 */
#include "model/SetupRecord.h"

#include "model/ParamId.h"
#include "platform/LittleEndian.h"
#include "platform/NumberFormat.h"
#include "platform/ReplacingFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace SetupRecord
{

void PutU8(std::vector<uint8_t>& b, size_t at, uint8_t v)
{
    b[at] = v;
}

void PutI16(std::vector<uint8_t>& b, size_t at, int16_t v)
{
    le::WriteI16(b.data() + at, v);
}

void PutI32(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    le::WriteI32(b.data() + at, v);
}

void PutF32(std::vector<uint8_t>& b, size_t at, float v)
{
    le::WriteF32(b.data() + at, v);
}

namespace
{

// A stored sample s shows as 150 - s; anything outside what the instrument can send is clipped,
// so no later stage sees a sample it could not have acquired.
uint16_t SampleFromStored(int16_t stored)
{
    // Computed in int before clamping: stored 100 shows as 50, stored 200 as 0 and stored -200 as
    // 255.
    return static_cast<uint16_t>(std::clamp(150 - static_cast<int>(stored), 0, kMaxSample));
}

void ReadResults(const uint8_t* p, std::array<int32_t, 6>& out)
{
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = le::ReadI32(p + 4 * i);
}

} // namespace

Result Parse(const uint8_t* data, size_t size, Parsed& out)
{
    if (!data || size < kBaseSize)
        return kMalformed;
    // Cleared first so that nothing from an earlier parse survives, e.g. hasAScan stays false for
    // a base-only record.
    out = Parsed{};
    out.version = le::ReadU16(data);
    out.units = UnitSystemFromFlag(data[kUnitsOffset]);
    for (int n = 0; n < kStoredParams; ++n) {
        const float v =
            le::ReadF32(data + kSlotOffset + kSlotSize * static_cast<size_t>(n) + kSlotValueOffset);
        if (!std::isfinite(v))
            return kMalformed;
        out.values[static_cast<size_t>(n)] = v;
    }
    // The point count the model will hold once DACPoints is set: its limits are 0 and 40.
    out.dacPointCount = torvo::RoundToInt32(
        std::clamp(out.values[Number(ParamId::DACPoints)], 0.0f, static_cast<float>(kMaxDacPoints)));
    // The byte counts half decibels: a stored 30 gives 15 dB.
    out.dacGain0 = data[kDacGainOffset] * 0.5f;
    for (int k = 0; k < out.dacPointCount; ++k) {
        const uint8_t* p = data + kDacPointOffset + kDacPointSize * static_cast<size_t>(k);
        StoredDacPoint& point = out.dacPoints[static_cast<size_t>(k)];
        point.time = le::ReadF32(p + 2);
        if (!std::isfinite(point.time))
            return kMalformed;
        // The stored amplitude is doubled and then capped: 300 gives 600, and 600 gives 1022
        // rather than 1200.
        point.amplitude = static_cast<int16_t>(std::min<int>(2 * le::ReadU16(p), kMaxDacAmplitude));
    }
    out.ddFlag = data[kDDFlagOffset] != 0;
    if (size >= kAScanSize) {
        out.hasAScan = true;
        for (int i = 0; i < kSampleCount; ++i)
            out.samples[static_cast<size_t>(i)] =
                SampleFromStored(le::ReadI16(data + kSamplesOffset + 2 * static_cast<size_t>(i)));
        ReadResults(data + kResultsOffset, out.results);
    }
    if (size >= kCommentSize && out.version >= kVersion) {
        out.hasComment = true;
        const auto* field = reinterpret_cast<const char*>(data + kCommentOffset);
        // strnlen stops at the field's end when the field holds no 0.
        out.comment.assign(field, strnlen(field, kCommentBytes));
    }
    return kOk;
}

bool ParseSnapshot(const uint8_t* data, size_t size, ParsedSnapshot& out)
{
    if (!data || size < kSnapshotSize)
        return false;
    for (int i = 0; i < kSampleCount; ++i)
        out.samples[static_cast<size_t>(i)] =
            SampleFromStored(le::ReadI16(data + 2 * static_cast<size_t>(i)));
    ReadResults(data + kSnapshotResultsOffset, out.results);
    return true;
}

bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The error text is dropped; callers see only success or failure.
    std::string error;
    return torvo::WriteFileReplacing(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

} // namespace SetupRecord
