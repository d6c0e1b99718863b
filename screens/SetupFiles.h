#pragma once
// Set-up files of the measuring screens on the PC: the file kind of each family and instrument
// edition, the proposed numbered names, remembering the folder, and reading and writing a record so
// that a failed save keeps the previous file and a file that cannot be a record is refused whole.
#include "link/MeasuringFamily.h"
#include "link/SetupRecordLayout.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace setupfiles
{

struct FileKind {
    const char* extension; // "tfd"
    char prefix[5];        // "TFD_": the extension in capitals and '_'
    int filterText;        // language text of the file-dialog filter
};

// `extended` for the second instrument edition.
const FileKind& KindFor(MeasuringFamily family, bool extended);

// "<description> (*.tfd)|*.tfd||"
std::string Filter(std::string_view description, const FileKind& kind);

// The first name prefix + number (zero-padded to 8 minus the prefix length digits, from 1) + "." +
// extension that does not exist in `folder`; empty when every such name is taken.
std::string MakeNextFileName(const std::string& folder, std::string_view prefix, std::string_view extension);

// Keeps the folder of `chosenPath` as the last folder, unless the path is a network path.
void RememberFolder(std::string& lastFolder, const std::string& chosenPath);

inline constexpr size_t kRecordBytes = SetupRecord::kCommentSize; // with the A-scan and the comment
inline constexpr size_t kMinRecordBytes = SetupRecord::kBaseSize; // the set-up alone

enum ReadResult : int {
    kRead = 0,
    kCannotOpen = -1,
    kTooLarge = -2,
    kTooShort = -3,
};
// The whole file into `bytes`; `bytes` stays empty unless the result is kRead.
int ReadSetupFile(const std::string& path, std::vector<uint8_t>& bytes);

// Writes `bytes` to a temporary file beside `path` and renames it over `path`. 1 when the file is
// complete; 0 otherwise, and then a file that was there before is unchanged.
int WriteSetupFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace setupfiles
