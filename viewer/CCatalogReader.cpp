/*
 * Reads one record type's catalogue from the instrument through CViewerLink and splits it into
 * names. Firmware older than kFirstCatalogFirmware disables the reader once, at construction.
 * ReadCatalog checks the link, then enablement, then the type, and returns the first failing code.
 */
#include "viewer/CCatalogReader.h"

#include "viewer/CViewerLink.h"

#include "link/RecordTypes.h"

#include <cstring>

namespace torvo::viewer
{

namespace
{

// The instrument catalogues its set-up records only.
bool IsKnownType(std::string_view type)
{
    const records::RecordType* known = records::FindRecordType(type);
    return known && known->setup;
}

// One byte as one character, written in UTF-8.
void AppendByteAsChar(std::string& out, uint8_t b)
{
    if (b < 0x80) {
        out += static_cast<char>(b);
        return;
    }
    // A byte from 0x80 up becomes two UTF-8 bytes; 0xE9 gives 0xC3 0xA9.
    out += static_cast<char>(0xC0 | (b >> 6));
    out += static_cast<char>(0x80 | (b & 0x3F));
}

} // namespace

CCatalogReader::CCatalogReader(CViewerLink* owner)
    : m_owner(owner), m_enabled(owner && owner->ReadFirmwareVersion() >= kFirstCatalogFirmware)
{
}

std::string CCatalogReader::IndexFileName(std::string_view type)
{
    if (!IsKnownType(type))
        return "NO_FILE";
    std::string name;
    for (char c : type)
        name += static_cast<char>(c & ~0x20);
    return name + "_LIST.IND";
}

int CCatalogReader::ReadCatalog(std::string_view type, std::vector<std::string>& names)
{
    if (!m_owner || !m_owner->IsOpen())
        return kNoLink;
    if (!m_enabled)
        return kDisabled;
    if (!IsKnownType(type))
        return kUnknownType;
    std::vector<uint8_t> data;
    // A failed or empty read is taken as an empty catalogue: kOk with nothing appended.
    if (m_owner->ReadInstrumentFile(IndexFileName(type), data) <= 0)
        return kOk;
    return ParseNames(data, names);
}

int CCatalogReader::ParseNames(const std::vector<uint8_t>& data, std::vector<std::string>& names)
{
    if (data.size() % kRecordBytes != 0)
        return kWrongSize;
    for (size_t at = 0; at < data.size(); at += kRecordBytes) {
        std::string name;
        // A name ends at its first zero byte or after 12 bytes; each record's 13th byte is never
        // read.
        for (size_t i = 0; i < kNameBytes && data[at + i] != 0; ++i)
            AppendByteAsChar(name, data[at + i]);
        names.push_back(std::move(name));
    }
    return kOk;
}

} // namespace torvo::viewer
