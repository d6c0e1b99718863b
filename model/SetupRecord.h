#pragma once
// Reading and writing the stored form of a set-up, whose layout is in link/SetupRecordLayout.h.
//
// Everything that arrives from outside (a PC file, an instrument file, a logger cell, a remote
// peer) goes through ParseSetupRecord or ParseSnapshot once; the model only applies what they
// accepted.
#include "link/SetupRecordLayout.h"
#include "link/UnitSystem.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace SetupRecord
{

// DAC amplitudes are captured below this height (511 = full screen height).
constexpr int16_t kMaxDacAmplitude = 1022;
// Samples are instrument bytes; a stored trace is brought back into that range.
constexpr int kMaxSample = 255;

// Results of parsing: accepted, or why not.
enum Result : int {
    kOk = 0,
    kMalformed = -1, // shorter than the record, or a non-finite number where a number is needed
};

struct StoredDacPoint {
    float time = 0;        // µs
    int16_t amplitude = 0; // 511 = full screen height, within 0..kMaxDacAmplitude
};

// What a reader takes from a record. Flags, limits and step indexes of the slots are written for
// other readers and are not read back.
struct Parsed {
    uint16_t version = 0;
    UnitSystem units = UnitSystem::Metric;
    std::array<float, kStoredParams> values{};
    int dacPointCount = 0; // rounded value of DACPoints, within 0..40
    float dacGain0 = 0;    // dB
    std::array<StoredDacPoint, kMaxDacPoints> dacPoints{};
    bool ddFlag = false;
    bool hasAScan = false;
    // 150 - stored sample i, within 0..kMaxSample; the stored count is not needed by readers.
    std::array<uint16_t, kSampleCount> samples{};
    std::array<int32_t, 6> results{};
    bool hasComment = false; // version 258 or more and the comment field present
    std::string comment;     // the field's bytes up to the first 0, in the ANSI code page
};

// Reads a record of `size` bytes. kMalformed below kBaseSize, or when a stored value or one of the
// used DAC times is not finite; then `out` is unspecified.
Result Parse(const uint8_t* data, size_t size, Parsed& out);

// A snapshot file read back: the frame samples (150 - stored, within 0..kMaxSample) and the six
// results. false below kSnapshotSize.
struct ParsedSnapshot {
    std::array<uint16_t, kSampleCount> samples{};
    std::array<int32_t, 6> results{};
};
bool ParseSnapshot(const uint8_t* data, size_t size, ParsedSnapshot& out);

// Little-endian field access on a buffer the caller sized.
void PutU8(std::vector<uint8_t>& b, size_t at, uint8_t v);
void PutI16(std::vector<uint8_t>& b, size_t at, int16_t v);
void PutI32(std::vector<uint8_t>& b, size_t at, int32_t v);
void PutF32(std::vector<uint8_t>& b, size_t at, float v);

// Writes `bytes` to a PC file through a temporary file in the same folder that is renamed over
// the target, so a failed save leaves the previous file as it was. true when the file is complete.
bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace SetupRecord
