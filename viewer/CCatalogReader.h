#pragma once
// The viewer's reader of the instrument's record catalogues (<TYPE>_LIST.IND, 13-byte records):
// read only, and enabled by the firmware version it asks for when it is made.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvo::viewer
{

class CViewerLink;

class CCatalogReader
{
  public:
    enum Code : int { kOk = 0, kNoLink = -1, kUnknownType = -2, kWrongSize = -5, kDisabled = -7 };
    static constexpr size_t kRecordBytes = 13;
    static constexpr size_t kNameBytes = 12;
    static constexpr uint16_t kFirstCatalogFirmware = 317;

    // Asks the instrument for its firmware version.
    explicit CCatalogReader(CViewerLink* owner);

    // "RCR_LIST.IND" ... for the six record types (any case), "NO_FILE" otherwise.
    static std::string IndexFileName(std::string_view type);
    // Appends the catalogue's names to `names`: 0 (also with no or an empty catalogue), or a
    // negative code. Each name byte is one character (a byte above 0x7F becomes U+0080..U+00FF).
    int ReadCatalog(std::string_view type, std::vector<std::string>& names);
    bool Enabled() const { return m_enabled; }
    // The names of a catalogue file's bytes, appended to `names`: 0, or kWrongSize (nothing
    // appended) when the size is not a whole number of records.
    static int ParseNames(const std::vector<uint8_t>& data, std::vector<std::string>& names);

  private:
    CViewerLink* m_owner;
    bool m_enabled;
};

} // namespace torvo::viewer
