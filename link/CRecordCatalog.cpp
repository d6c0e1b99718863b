/*
 * Keeps the instrument's catalogues of set-up records: for each record type, an index file of
 * fixed-size name records and a two-byte file holding the next free file number. Names are cached
 * per upper-cased type in m_known. ReadCatalog always refreshes that cache from the instrument,
 * KnownNames uses it when present, and WriteCatalog replaces the index file and then caches the
 * names as stored. AddToCatalog chains these steps: known names, add one, write the catalogue,
 * then write the number that follows from it. Each operation first checks that the link is open,
 * the firmware has catalogues and the type is a set-up type.
 */
#include "link/CRecordCatalog.h"

#include "link/InstrumentFileService.h"
#include "link/InstrumentNameCodec.h"
#include "link/RecordTypes.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <cstring>

// Catalogues are used only with a file service and firmware at least kFirmwareCatalog; otherwise
// Check reports kDisabled before any file is touched.
CRecordCatalog::CRecordCatalog(InstrumentFileService* files, uint16_t firmwareVersion)
    : m_files(files), m_enabled(files && firmwareVersion >= InstrumentFileService::kFirmwareCatalog)
{
}

CRecordCatalog::~CRecordCatalog() = default;

int CRecordCatalog::IsKnownType(std::string_view extension)
{
    // The instrument catalogues its set-up records only.
    const records::RecordType* type = records::FindRecordType(extension);
    return type && type->setup ? 1 : 0;
}

int CRecordCatalog::FileExists(std::string_view name) const
{
    if (!m_files || !m_files->IsLinkOpen())
        return 0;
    return m_files->FileExists(name);
}

std::string CRecordCatalog::IndexFileName(std::string_view type)
{
    // A type that is not a set-up type gets "NO_FILE" rather than a name built from it.
    return IsKnownType(type) ? InstrumentNameCodec::ToUpperAscii(type) + "_LIST.IND" : "NO_FILE";
}

std::string CRecordCatalog::NumberFileName(std::string_view type)
{
    return IsKnownType(type) ? InstrumentNameCodec::ToUpperAscii(type) + ".AFN" : "NO_FILE";
}

void CRecordCatalog::SortNames(std::vector<std::string>& names)
{
    // Ordinal order; UTF-8 bytes compared unsigned order like the UTF-16 code units of these names.
    std::stable_sort(names.begin(), names.end());
}

int CRecordCatalog::Check(std::string_view type) const
{
    if (!m_files || !m_files->IsLinkOpen())
        return kNoLink;
    if (!m_enabled)
        return kDisabled;
    if (!IsKnownType(type))
        return kUnknownType;
    return kOk;
}

int CRecordCatalog::ReadCatalog(std::string_view type, std::vector<std::string>& names)
{
    if (const int c = Check(type); c != kOk)
        return c;
    const std::string key = InstrumentNameCodec::ToUpperAscii(type);
    // The cached list is dropped before the read, so a failed or malformed read leaves no stale
    // list, and the next KnownNames reads the file again.
    m_known.erase(key);
    std::vector<uint8_t> data;
    // A catalogue that could not be read is not an empty one: whatever is written from it would
    // drop the records it lists.
    const int32_t size = m_files->ReadInstrumentFileStrict(IndexFileName(type), data);
    if (size < 0)
        return kNoLink;
    // A file whose length is not a whole number of records is rejected with kWrongSize, and the
    // cache stays empty for this type.
    if (data.size() % kRecordBytes != 0)
        return kWrongSize;
    std::vector<std::string>& known = m_known[key];
    for (size_t at = 0; at < data.size(); at += kRecordBytes) {
        const auto* p = reinterpret_cast<const char*>(data.data() + at);
        // A name occupies up to kNameBytes bytes of its record and ends at the first zero byte, or
        // at kNameBytes when there is none.
        known.push_back(InstrumentNameCodec::Decode(std::string_view(p, strnlen(p, kNameBytes))));
    }
    // Names are appended, so whatever the caller already put in the vector is kept.
    names.insert(names.end(), known.begin(), known.end());
    return kOk;
}

int CRecordCatalog::KnownNames(std::string_view type, std::vector<std::string>& names)
{
    if (const int c = Check(type); c != kOk)
        return c;
    const auto it = m_known.find(InstrumentNameCodec::ToUpperAscii(type));
    if (it == m_known.end())
        return ReadCatalog(type, names);
    names.insert(names.end(), it->second.begin(), it->second.end());
    return kOk;
}

void CRecordCatalog::Known(std::string_view type, const std::vector<std::string>& names)
{
    m_known[InstrumentNameCodec::ToUpperAscii(type)] = names;
}

std::vector<uint8_t> CRecordCatalog::CatalogBytes(std::vector<std::string>& names)
{
    SortNames(names);
    // The buffer is zero-filled, so a shorter name is padded with zero bytes; the byte right after
    // each name field is set to 0x0A.
    std::vector<uint8_t> data(names.size() * kRecordBytes, 0);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string bytes =
            InstrumentNameCodec::Encode(InstrumentNameCodec::FirstChars(names[i], kNameBytes));
        std::memcpy(data.data() + i * kRecordBytes, bytes.data(), std::min(bytes.size(), kNameBytes));
        data[i * kRecordBytes + kNameBytes] = 0x0A;
        // Each entry is replaced by the decoded, truncated form, so the list matches what the file
        // holds.
        names[i] = InstrumentNameCodec::Decode(
            std::string_view(bytes.data(), strnlen(bytes.data(), std::min(bytes.size(), kNameBytes))));
    }
    return data;
}

int CRecordCatalog::WriteCatalog(std::string_view type, std::vector<std::string>& names)
{
    if (const int c = Check(type); c != kOk)
        return c;
    // Only the copy is encoded and truncated; the caller's vector is just sorted. The cache takes
    // the copy, and only after the instrument has accepted the file.
    std::vector<std::string> held = names;
    const std::vector<uint8_t> data = CatalogBytes(held);
    SortNames(names);
    // A catalogue that did not reach the instrument is reported, not taken as written.
    if (m_files->ReplaceInstrumentFile(IndexFileName(type), data.data(), static_cast<int32_t>(data.size())) !=
        1)
        return kNoLink;
    Known(type, held);
    return kOk;
}

int CRecordCatalog::UpdateNextFileNumber(std::string_view type)
{
    std::vector<std::string> names;
    if (const int c = ReadCatalog(type, names); c != kOk)
        return c;
    return WriteNextFileNumber(type, names);
}

int CRecordCatalog::WriteNextFileNumber(std::string_view type, const std::vector<std::string>& names)
{
    uint8_t data[2];
    le::WriteU16(data, static_cast<uint16_t>(NumberAfter(type, names)));
    if (m_files->ReplaceInstrumentFile(NumberFileName(type), data, 2) != 1)
        return kNoLink;
    return kOk;
}

int CRecordCatalog::NumberAfter(std::string_view type, const std::vector<std::string>& names)
{
    const std::string prefix = InstrumentNameCodec::ToUpperAscii(type) + "_";
    bool found = false;
    int highest = 0;
    for (const std::string& name : names) {
        // Only full-length names that start with the type and an underscore count, and their four
        // characters after the first four must all be digits. For example, "0041" as the highest
        // digits gives 41, so 42 is returned.
        if (InstrumentNameCodec::CharCount(name) != kNameBytes || name.compare(0, 4, prefix) != 0)
            continue;
        const std::string digits = name.substr(4, 4);
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        found = true;
        highest = std::max(highest, std::stoi(digits));
    }
    // Propose a number that is not taken: 0 only while no numbered record exists at all.
    return found ? highest + 1 : 0;
}

int CRecordCatalog::NextFileNumber(std::string_view type)
{
    if (const int c = Check(type); c != kOk)
        return c;
    std::vector<uint8_t> data;
    const int32_t size = m_files->ReadInstrumentFileStrict(NumberFileName(type), data);
    if (size < 0)
        return kNoLink;
    // A zero-length read is reported as no number file, apart from a read that failed.
    if (size == 0)
        return kNoNumberFile;
    if (size != 2)
        return kWrongSize;
    return le::ReadU16(data.data());
}

int CRecordCatalog::AddToCatalog(std::string_view fileName)
{
    if (!m_files || !m_files->IsLinkOpen())
        return kNoLink;
    if (!m_enabled)
        return kDisabled;
    const std::string name = InstrumentNameCodec::ToUpperAscii(fileName);
    const size_t dot = name.rfind('.');
    // A name without a dot yields kNoMemory.
    if (dot == std::string::npos)
        return kNoMemory;
    const std::string type = name.substr(dot + 1);
    if (!IsKnownType(type))
        return kUnknownType;
    // An absent or empty catalogue reads as no names; one that cannot be read fails the addition.
    std::vector<std::string> names;
    if (const int c = KnownNames(type, names); c != kOk)
        return c;
    // An exact match with an already listed upper-cased name writes nothing.
    if (std::find(names.begin(), names.end(), name) != names.end())
        return kAlreadyListed;
    names.push_back(name);
    if (const int c = WriteCatalog(type, names); c != kOk)
        return c;
    // The list just written is the list the number follows from: it is not read back, but taken
    // as the file holds it.
    names.clear();
    // WriteCatalog has just cached the stored names, so this returns them from the cache without
    // reading the file.
    KnownNames(type, names);
    return WriteNextFileNumber(type, names);
}
