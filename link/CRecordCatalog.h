#pragma once
// Per record type, a catalogue file on the instrument listing the record files of that type, and a
// number file holding the next record number to propose. Lives from OpenDevice to CloseDevice, and
// keeps each list as this connection last read or wrote it, so a save does not read again the list
// its dialog has just shown.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class InstrumentFileService;

class CRecordCatalog
{
  public:
    enum Code : int {
        kOk = 0,
        kNoLink = -1,
        kUnknownType = -2,
        kAlreadyListed = -3,
        kWrongSize = -5,
        kNoNumberFile = -6,
        kDisabled = -7,
        kNoMemory = -999, // also a name without an extension
    };
    static constexpr size_t kRecordBytes = 13;
    static constexpr size_t kNameBytes = 12;

    // Over `files` of an open link to an instrument with `firmwareVersion`.
    CRecordCatalog(InstrumentFileService* files, uint16_t firmwareVersion);
    ~CRecordCatalog();

    static int IsKnownType(std::string_view extension);
    int FileExists(std::string_view name) const;
    static std::string IndexFileName(std::string_view type);
    static std::string NumberFileName(std::string_view type);
    static void SortNames(std::vector<std::string>& names);
    int ReadCatalog(std::string_view type, std::vector<std::string>& names);
    int WriteCatalog(std::string_view type, std::vector<std::string>& names);
    int UpdateNextFileNumber(std::string_view type);
    int NextFileNumber(std::string_view type);
    int AddToCatalog(std::string_view name);
    bool Enabled() const { return m_enabled; }

    // The type's list as this connection knows it, read when it does not.
    int KnownNames(std::string_view type, std::vector<std::string>& names);
    // The list of `type` now holds `names` (as the file holds them).
    void Known(std::string_view type, const std::vector<std::string>& names);
    // What this connection knew of the lists may no longer hold.
    void Forget() { m_known.clear(); }
    // The bytes of a list of `names`, sorted, and `names` as the file then holds them.
    static std::vector<uint8_t> CatalogBytes(std::vector<std::string>& names);
    // Writes the number that follows the highest of `names`, the type's list.
    int WriteNextFileNumber(std::string_view type, const std::vector<std::string>& names);
    // The number that follows the highest numbered name of `names`; 0 while none is numbered.
    static int NumberAfter(std::string_view type, const std::vector<std::string>& names);

  private:
    int Check(std::string_view type) const;

    InstrumentFileService* m_files;
    bool m_enabled;
    std::map<std::string, std::vector<std::string>> m_known; // by type in capitals
};
