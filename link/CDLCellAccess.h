#pragma once
// The cell cursor of one data logger, used by the measurement screen to read and write the set-up
// record of a cell. It opens and closes the instrument files around every operation and keeps only
// the cursor, the cell number, whether the cell holds a record and where that record is.
#include "link/IFileService.h"
#include "link/LoggerFileEditor.h"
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
    // that fails is tried once more when the instrument, checked, answers; a write leaves no bytes
    // that no cell points at once the logger's journal is looked at (see LoggerFileEditor).
    int WriteRecord(const uint8_t* data, int32_t size);
    // Why the last WriteRecord gave 0: the instrument refused the record's copy (its storage is
    // full), or it did not answer in full; Decided when the record arrived and the cell points at
    // it once the instrument answers again, Unsettled when the next look at the logger finds it
    // stored or not; None after a write that arrived.
    WriteFailure LastWriteFailure() const { return m_lastFailure; }
    // Stores the cursor in Init.ini; 1 when Init.ini holds it (written, or held already).
    int SaveCursor();

    int32_t CellNumber() const { return m_cell; }
    int32_t RecordOffset() const { return m_recordOffset; }

  private:
    enum class Attempt { Stored, NoAnswer, Refused, NoLogger, Decided, Unsettled };
    // One write of the record.
    Attempt TryWrite(const uint8_t* data);
    // What an append's outcome makes of the cell.
    Attempt Settled(LoggerFileEditor::AppendOutcome outcome, Attempt otherwise);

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
    // The cell's index entry as last read, and whether it was read (and what it points at looked at).
    int32_t m_entry = 0;
    bool m_entryKnown = false;
    // Where the last append put its record.
    int32_t m_appendedAt = 0;
    bool m_open = false;
    int32_t m_recordSize;
    int32_t m_recordOffset = 0;
    WriteFailure m_lastFailure = WriteFailure::None;
};
