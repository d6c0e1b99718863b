#pragma once
// A set-up record file as a review window reads it: the whole file, within a size cap, and the
// operator's comment stored after the record.
#include "link/MeasuringFamily.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace RecordFile
{

// A record with its comment is SetupRecord::kCommentSize bytes; anything far beyond is not a record and is
// not read.
constexpr size_t kMaxSize = 64 * 1024;

enum Status : int {
    kOk = 0,
    kUnreadable,   // cannot be opened or read, for another reason than the two below
    kShort,        // shorter than a record with its A-scan
    kOversize,     // longer than kMaxSize
    kNoPermission, // the user may not read it
    kGone,         // not there (any more)
    kForeign,      // its identifying fields hold what no record of its kind holds
};

// Whether the file can be opened for reading: kOk, kNoPermission, kGone or kUnreadable.
Status CheckReadable(const std::string& path);

// Reads the file into `out` (cleared first; left empty unless kOk).
Status Read(const std::string& path, std::vector<uint8_t>& out);

// Whether the identifying fields of a whole record could have been written for a record of
// `family`: the unit flag is 0 or 1, and the result
// words that the family leaves unused hold the -1 they are written with. Values that a reader
// only brings within limits do not count.
bool IdentifiesAs(const std::vector<uint8_t>& bytes, MeasuringFamily family);

// Whether every stored parameter of a whole record lies near what the operating program and the
// instrument can store for it by the parameter catalogue, for the record's own units and for
// `family` and the edition `rFamily`. A value a little outside its limits is one the model clamps
// on load; one beyond them by more than their whole span was never written by either.
bool WithinCatalogue(const uint8_t* record, size_t size, MeasuringFamily family, bool rFamily);

// The comment: the 22 bytes after the record up to the first zero, in the ANSI code page, when
// the file holds the whole field; empty otherwise.
std::u16string Comment(const std::vector<uint8_t>& bytes);

} // namespace RecordFile
