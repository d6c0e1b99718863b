/*
 * Checks and reads set-up record files for review windows. Failures to open or read are turned
 * from errno into Status values. A full read is capped at kMaxSize and must hold at least a record
 * with its A-scan. The loaded bytes can then be tested against a family's identifying fields and
 * against the parameter catalogue, and their comment extracted. Every offset and size comes from
 * SetupRecord.
 */
#include "plugin/RecordFile.h"

#include "model/ParamCatalogue.h"
#include "model/SetupRecord.h"
#include "platform/Cp1252.h"
#include "platform/LittleEndian.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <unistd.h>

namespace RecordFile
{

namespace
{

// Refused access gives kNoPermission, a missing entry or a non-folder path component gives kGone,
// and any other error gives kUnreadable.
Status WhyNotOpened(int error)
{
    if (error == EACCES || error == EPERM)
        return kNoPermission;
    if (error == ENOENT || error == ENOTDIR)
        return kGone;
    return kUnreadable;
}

} // namespace

Status CheckReadable(const std::string& path)
{
    const int fd = torvo::OpenRegularFile(path);
    // The file is only opened and closed again, so success says nothing about its contents or
    // size.
    if (fd < 0)
        return WhyNotOpened(errno);
    ::close(fd);
    return kOk;
}

Status Read(const std::string& path, std::vector<uint8_t>& out)
{
    out.clear();
    std::vector<uint8_t> bytes;
    if (!torvo::ReadRegularFile(path, kMaxSize, bytes))
        return errno == EFBIG ? kOversize : WhyNotOpened(errno);
    if (bytes.size() < SetupRecord::kAScanSize)
        return kShort;
    out = std::move(bytes);
    return kOk;
}

bool IdentifiesAs(const std::vector<uint8_t>& bytes, MeasuringFamily family)
{
    // The unit flag must be 0 or 1 before any result word is looked at.
    if (bytes.size() < SetupRecord::kAScanSize || bytes[SetupRecord::kUnitsOffset] > 1)
        return false;
    // Result words by family: a bit set marks a word the family never fills.
    static constexpr unsigned kUnused[] = {0x00, 0x07, 0x2F};
    // For each of the six result words, bit i of the family's mask selects word i, and a selected
    // word must read -1 as a little-endian signed value; words whose bit is clear are not checked.
    for (size_t i = 0; i < 6; ++i) {
        const int32_t word = le::ReadI32(bytes.data() + SetupRecord::kResultsOffset + 4 * i);
        if ((kUnused[FamilyNumber(family)] >> i & 1u) && word != -1)
            return false;
    }
    return true;
}

bool WithinCatalogue(const uint8_t* record, size_t size, MeasuringFamily family, bool rFamily)
{
    if (!record || size < SetupRecord::kBaseSize)
        return false;
    const UnitSystem units = UnitSystemFromFlag(record[SetupRecord::kUnitsOffset]);
    for (int n = 0; n < SetupRecord::kStoredParams; ++n) {
        const ParamCatalogue::StorableRange range =
            ParamCatalogue::StorableValues(static_cast<ParamId>(n), units, family, rFamily);
        // A parameter with no defined storable range for these units, family and edition is not
        // checked at all.
        if (!range.defined)
            continue;
        const float v =
            le::ReadF32(record + SetupRecord::kSlotOffset + SetupRecord::kSlotSize * static_cast<size_t>(n) +
                        SetupRecord::kSlotValueOffset);
        // The tolerance is the range's own span, with at least 1. A range of 0 to 80 accepts -80
        // to 160, and a range of 5 to 5 accepts 4 to 6.
        const float reach = std::max(range.max - range.min, 1.0f);
        // Written so that a NaN fails too.
        if (!(v >= range.min - reach && v <= range.max + reach))
            return false;
    }
    return true;
}

std::u16string Comment(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < SetupRecord::kCommentSize)
        return {};
    const auto* field = reinterpret_cast<const char*>(bytes.data() + SetupRecord::kCommentOffset);
    // The length stops at the first zero, or at kCommentBytes when the field has none, so an
    // unterminated field is taken whole.
    const size_t length = std::find(field, field + SetupRecord::kCommentBytes, '\0') - field;
    return torvo::Cp1252ToUtf16(std::string_view(field, length));
}

} // namespace RecordFile
