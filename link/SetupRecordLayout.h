#pragma once
// The byte layout of a stored set-up: family set-ups on the instrument, set-up files, data-logger
// cells and remote set-up messages all carry these bytes, and the plug-in and the viewer read the
// same layout, so every offset here is part of a file format. Little-endian, packed; every byte
// that is not written is 0. The held A-scan also has a smaller form of its own, the snapshot file.
#include <cstddef>
#include <cstdint>

namespace SetupRecord
{

// Sizes: without the A-scan, with it, and with it and the comment.
constexpr size_t kBaseSize = 890;
constexpr size_t kAScanSize = 1556;
constexpr size_t kCommentSize = 1578;
constexpr uint16_t kVersion = 258; // bytes 0 and 1: 02 01

constexpr size_t kUnitsOffset = 2;
constexpr size_t kSlotOffset = 3;
constexpr size_t kSlotSize = 15;
constexpr int kStoredParams = 43; // parameters 0 to 42
constexpr size_t kDacGainOffset = 648;
constexpr size_t kDacPointOffset = 649;
constexpr size_t kDacPointSize = 6;
constexpr int kMaxDacPoints = 40;
constexpr size_t kDDFlagOffset = 889;
constexpr size_t kSamplesOffset = kBaseSize;
constexpr int kSampleCount = 320;
constexpr size_t kSampleCountOffset = 1530;
constexpr size_t kResultsOffset = 1532;
// The comment follows the record with its A-scan and fills it up to kCommentSize.
constexpr size_t kCommentOffset = kAScanSize;
constexpr size_t kCommentBytes = kCommentSize - kCommentOffset;

// The snapshot file of a held A-scan: samples, count and results, as in the record.
constexpr size_t kSnapshotSize = 666;
constexpr size_t kSnapshotCountOffset = 640;
constexpr size_t kSnapshotResultsOffset = 642;

// Value within a parameter slot: flags (1 byte), min, max, value (floats), step index (int16).
constexpr size_t kSlotValueOffset = 9;

static_assert(kSlotOffset + kStoredParams * kSlotSize <= kDacGainOffset);
static_assert(kDacPointOffset + kMaxDacPoints * kDacPointSize <= kDDFlagOffset);
static_assert(kSampleCountOffset == kSamplesOffset + 2 * kSampleCount);
static_assert(kResultsOffset + 6 * 4 == kAScanSize);
static_assert(kCommentBytes == 22);

} // namespace SetupRecord
