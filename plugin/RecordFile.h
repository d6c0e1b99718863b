#pragma once
// A set-up record file as a review window reads it: the whole file, within a size cap, and the
// operator's comment stored after the record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace RecordFile
{

// A record with its comment is 1578 bytes; anything far beyond is not a record and is not read.
constexpr size_t kMaxSize = 64 * 1024;

enum Status : int {
    kOk = 0,
    kUnreadable, // cannot be opened or read
    kShort,      // shorter than a record with its A-scan
    kOversize,   // longer than kMaxSize
};

// Reads the file into `out` (cleared first; left empty unless kOk).
Status Read(const std::string& path, std::vector<uint8_t>& out);

// The comment: the 22 bytes after the record up to the first zero, in the ANSI code page, when
// the file holds the whole field; empty otherwise.
std::u16string Comment(const std::vector<uint8_t>& bytes);

} // namespace RecordFile
