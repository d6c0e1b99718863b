/*
 * Describes the set-up file kinds per measuring family and edition, builds file-dialog filters,
 * proposes the first unused numbered file name in a folder, remembers the chosen folder, and reads
 * or writes a whole record. The kinds are built at compile time from the record types' extensions.
 * Reading caps the bytes at one record, and writing goes through a replacing write.
 */
#include "screens/SetupFiles.h"

#include "link/RecordTypes.h"
#include "platform/ReplacingFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace setupfiles
{

namespace
{

constexpr FileKind Kind(MeasuringFamily family, bool extended, int filterText)
{
    const records::RecordType& type = records::SetupRecordType(family, extended);
    FileKind kind{type.extension, {}, filterText};
    for (size_t i = 0; i < 3; ++i)
        kind.prefix[i] = static_cast<char>(type.extension[i] - 'a' + 'A');
    kind.prefix[3] = '_';
    kind.prefix[4] = '\0';
    return kind;
}

// By family, then standard and second edition; the filter texts are the family's.
constexpr FileKind kKinds[3][2] = {
    {Kind(MeasuringFamily::FlawDetection, false, 120), Kind(MeasuringFamily::FlawDetection, true, 120)},
    {Kind(MeasuringFamily::Thickness, false, 171), Kind(MeasuringFamily::Thickness, true, 171)},
    {Kind(MeasuringFamily::Corrosion, false, 170), Kind(MeasuringFamily::Corrosion, true, 170)},
};

} // namespace

const FileKind& KindFor(MeasuringFamily family, bool extended)
{
    // Rows of the table are read at FamilyNumber(family); column 0 is the standard edition and
    // column 1 the second.
    return kKinds[FamilyNumber(family)][extended ? 1 : 0];
}

std::string Filter(std::string_view description, const FileKind& kind)
{
    std::string filter(description);
    filter += " (*.";
    filter += kind.extension;
    filter += ")|*.";
    filter += kind.extension;
    filter += "||";
    return filter;
}

std::string MakeNextFileName(const std::string& folder, std::string_view prefix, std::string_view extension)
{
    // The digits fill the name up to eight characters, with at least one digit. Prefix "TFD_"
    // leaves 4 digits, so the numbers run 1 to 9999 and "TFD_0001" comes first.
    const int digits = prefix.size() < 8 ? int(8 - prefix.size()) : 1;
    int limit = 1;
    for (int i = 0; i < digits && limit < 100000000; ++i)
        limit *= 10;
    for (int n = 1; n < limit; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%0*d", digits, n);
        std::string name(prefix);
        name += number;
        name += ".";
        name += extension;
        std::error_code ec;
        // A name counts as free only when the existence check succeeds. A file-system error moves
        // on to the next number rather than proposing a name that was not checked.
        if (!std::filesystem::exists(std::filesystem::path(folder) / name, ec) && !ec)
            return name;
    }
    return {};
}

void RememberFolder(std::string& lastFolder, const std::string& chosenPath)
{
    // Paths that begin with two backslashes or two slashes are network paths and leave the last
    // folder as it was.
    if (chosenPath.rfind("\\\\", 0) == 0 || chosenPath.rfind("//", 0) == 0)
        return;
    const std::filesystem::path folder = std::filesystem::path(chosenPath).parent_path();
    if (!folder.empty())
        lastFolder = folder.string();
}

int ReadSetupFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return kCannotOpen;
    // One byte more than a record tells a larger file without reading all of it.
    std::vector<uint8_t> data(kRecordBytes + 1);
    in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
    if (in.bad())
        return kCannotOpen;
    // gcount is what the read delivered. A short file sets the fail bit but not bad, so it still
    // reaches the size checks.
    data.resize(size_t(in.gcount()));
    if (data.size() > kRecordBytes)
        return kTooLarge;
    if (data.size() < kMinRecordBytes)
        return kTooShort;
    bytes = std::move(data);
    return kRead;
}

int WriteSetupFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::string error;
    // The replacing write's error text is dropped; only success maps to 1.
    return torvo::WriteFileReplacing(
               path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error)
               ? 1
               : 0;
}

} // namespace setupfiles
