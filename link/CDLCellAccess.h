#pragma once
// The cell cursor of one data logger, used by the measurement screen to read and write the set-up
// record of a cell. It opens and closes the instrument files around every operation and keeps only
// the cursor, the cell number, whether the cell holds a record and where that record is.
#include "link/IFileService.h"
#include "link/MeasuringFamily.h"

#include <cstdint>
#include <string>
#include <vector>

class InstrumentFileService;

class CDLCellAccess
{
  public:
    // Over the link's file service; without one every cell operation fails.
    explicit CDLCellAccess(InstrumentFileService* files);
    ~CDLCellAccess();

    // The thickness logger, or else the corrosion one. Sets the open flag when the index file
    // could be read and is a well-formed index of one of the four layouts.
    void Open(MeasuringFamily kind);
    bool IsOpen() const { return m_open; }
    // Clamps the four coordinates (written back) and makes them the cursor. 1 when that cell holds
    // a record, 0 when it is empty, unreadable or the logger is not open.
    int SeekCell(int32_t& a, int32_t& b, int32_t& c, int32_t& d);
    // The cursor; the result is the cell-holds-record flag.
    int GetCursor(int32_t& a, int32_t& b, int32_t& c, int32_t& d) const;
    // Digits shown for axis 0..3; 0 for any other axis or while not open.
    int32_t GetAxisDigits(int axis) const;
    // 1 with the cell's record (DataLogger::kRecordSize bytes); 0 (and `out` empty) when the cell is empty or
    // the read failed.
    int ReadRecord(std::vector<uint8_t>& out);
    // 1 when the cell now holds the record (size must be DataLogger::kRecordSize), else 0. A write
    // that fails is tried once more when the instrument, checked, answers; a failed write leaves
    // no bytes that no cell points at, unless the link was lost between the record's copy and its
    // index entry.
    int WriteRecord(const uint8_t* data, int32_t size);
    // Why the last WriteRecord gave 0: the instrument refused the record's copy (its storage is
    // full), or it did not answer in full; None after a write that arrived.
    WriteFailure LastWriteFailure() const { return m_lastFailure; }
    // Stores the cursor in Init.ini; 1 when Init.ini holds it (written, or held already).
    int SaveCursor();

    int32_t CellNumber() const { return m_cell; }
    int32_t RecordOffset() const { return m_recordOffset; }

  private:
    enum class Attempt { Stored, NoAnswer, Refused, NoLogger };
    // One write of the record; `appendAt`, the data file's offset a new record goes to, is found by
    // the first try of a write and kept for the second.
    Attempt TryWrite(const uint8_t* data, int32_t& appendAt);

    InstrumentFileService* m_files;
    std::string m_indexFile;
    std::string m_dataFile;
    uint8_t m_layout = 0;
    int32_t m_dims[4] = {0, 0, 0, 0};
    int32_t m_digits[4] = {0, 0, 0, 0};
    MeasuringFamily m_kind = MeasuringFamily::Corrosion;
    int32_t m_cursor[4] = {0, 0, 0, 0};
    int32_t m_cell = 0;
    bool m_holdsRecord = false;
    bool m_open = false;
    int32_t m_recordSize;
    int32_t m_recordOffset = 0;
    WriteFailure m_lastFailure = WriteFailure::None;
};
