#include "link/CDLCellAccess.h"

#include "link/DataLoggerLayout.h"
#include "link/InitIniFile.h"
#include "link/InstrumentFileService.h"
#include "platform/LittleEndian.h"

CDLCellAccess::CDLCellAccess(InstrumentFileService* files)
    : m_files(files), m_recordSize(DataLogger::kRecordSize)
{
}

CDLCellAccess::~CDLCellAccess() = default;

void CDLCellAccess::Open(MeasuringFamily kind)
{
    m_open = false;
    m_holdsRecord = false;
    m_layout = 0;
    for (int i = 0; i < 4; ++i)
        m_dims[i] = m_digits[i] = m_cursor[i] = 0;
    m_kind = kind;
    m_indexFile = DataLogger::IndexFileName(kind);
    m_dataFile = DataLogger::DataFileName(kind);
    if (!m_files)
        return;

    const int32_t size = m_files->OpenInstrumentFile(m_indexFile);
    if (size < 0)
        return;
    std::vector<uint8_t> first;
    const int32_t got = m_files->ReadInstrumentFileAt(0, 1, first);
    m_files->CloseInstrumentFile();
    if (got != 1)
        return;
    // Only an index of a known layout, and of exactly that layout's size, is used: anything else
    // would let cell numbers point outside the file.
    const DataLoggerGeometry* geometry = DataLogger::Geometry(first[0]);
    if (!geometry || size != DataLogger::IndexFileSize(geometry->layout))
        return;
    m_layout = geometry->layout;
    for (int i = 0; i < 4; ++i) {
        m_dims[i] = geometry->dims[i];
        m_digits[i] = geometry->digits[i];
    }

    InitIniFile ini;
    if (ini.Read(*m_files)) {
        for (int i = 0; i < 4; ++i) {
            const int32_t v = ini.Cursor(kind, i);
            m_cursor[i] = v >= 0 && v < m_dims[i] ? v : 0;
        }
    }
    m_open = true;
    int32_t a = m_cursor[0], b = m_cursor[1], c = m_cursor[2], d = m_cursor[3];
    SeekCell(a, b, c, d);
}

int CDLCellAccess::SeekCell(int32_t& a, int32_t& b, int32_t& c, int32_t& d)
{
    m_holdsRecord = false;
    m_recordOffset = 0;
    m_entryKnown = false;
    if (!m_open)
        return 0;
    int32_t* values[4] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; ++i) {
        // Stepping below the first position lands on the last one.
        if (*values[i] < 0 || *values[i] >= m_dims[i])
            *values[i] = m_dims[i] - 1;
        m_cursor[i] = *values[i];
    }
    m_cell = ((m_cursor[0] * m_dims[1] + m_cursor[1]) * m_dims[2] + m_cursor[2]) * m_dims[3] + m_cursor[3];

    if (!m_files || m_files->OpenInstrumentFile(m_indexFile) < 0)
        return 0;
    std::vector<uint8_t> entry;
    const int32_t got = m_files->ReadInstrumentFileAt(1 + 4 * m_cell, 4, entry);
    m_files->CloseInstrumentFile();
    if (got != 4)
        return 0;
    const int32_t offset = le::ReadI32(entry.data());
    m_entry = offset;
    if (offset == 0) {
        m_entryKnown = true;
        return 0;
    }
    // An entry that does not point at a whole record inside the data file is no record: the cell
    // reads as empty, and writing it appends a record and points the entry there. Whether it does
    // is not known while the data file cannot be looked at.
    const int32_t dataSize = m_files->OpenInstrumentFile(m_dataFile);
    if (dataSize < 0)
        return 0;
    m_files->CloseInstrumentFile();
    m_entryKnown = true;
    if (offset < DataLogger::kDataHeaderSize || int64_t(offset) + m_recordSize > dataSize)
        return 0;
    m_recordOffset = offset;
    m_holdsRecord = true;
    return 1;
}

int CDLCellAccess::GetCursor(int32_t& a, int32_t& b, int32_t& c, int32_t& d) const
{
    a = m_cursor[0];
    b = m_cursor[1];
    c = m_cursor[2];
    d = m_cursor[3];
    return m_holdsRecord ? 1 : 0;
}

int32_t CDLCellAccess::GetAxisDigits(int axis) const
{
    return axis >= 0 && axis < 4 ? m_digits[axis] : 0;
}

int CDLCellAccess::ReadRecord(std::vector<uint8_t>& out)
{
    out.clear();
    if (!m_open || !m_holdsRecord || !m_files)
        return 0;
    const int32_t size = m_files->OpenInstrumentFile(m_dataFile);
    if (size < 0)
        return 0;
    std::vector<uint8_t> record;
    int32_t got = 0;
    if (int64_t(m_recordOffset) + m_recordSize <= size)
        got = m_files->ReadInstrumentFileAt(m_recordOffset, m_recordSize, record);
    m_files->CloseInstrumentFile();
    if (got != m_recordSize)
        return 0;
    out = std::move(record);
    return 1;
}

int CDLCellAccess::WriteRecord(const uint8_t* data, int32_t size)
{
    m_lastFailure = WriteFailure::NoAnswer;
    if (size != m_recordSize || !data || !m_open || !m_files)
        return 0;
    // A cell whose entry could not be read is read again first, and so is one whose last write did
    // not settle: the look that settles it may have filled it since.
    if (!m_entryKnown) {
        int32_t a = m_cursor[0], b = m_cursor[1], c = m_cursor[2], d = m_cursor[3];
        SeekCell(a, b, c, d);
        if (!m_entryKnown)
            return 0;
    }
    LoggerFileEditor& editor = m_files->LoggerFiles();
    // One failure may be one reply lost on the way: once the link has checked itself, once more.
    // An append the journal holds is settled rather than made again.
    Attempt attempt = TryWrite(data);
    if (attempt != Attempt::Stored && attempt != Attempt::NoLogger && editor.InstrumentAnswers()) {
        if (attempt == Attempt::Decided || attempt == Attempt::Unsettled)
            attempt = Settled(editor.SettleAppend(), attempt);
        else
            attempt = TryWrite(data);
    }
    switch (attempt) {
    case Attempt::Stored:
        m_lastFailure = WriteFailure::None;
        return 1;
    case Attempt::Decided:
        // The record is in the data file, and the cell points at it once the journal is looked at.
        m_holdsRecord = true;
        m_recordOffset = m_appendedAt;
        m_entry = m_appendedAt;
        m_lastFailure = WriteFailure::Decided;
        return 0;
    case Attempt::Unsettled:
        m_entryKnown = false;
        m_lastFailure = WriteFailure::Unsettled;
        return 0;
    case Attempt::Refused:
        // A refusal that came again is the instrument's: it has no room for the record.
        m_lastFailure = WriteFailure::StorageFull;
        return 0;
    case Attempt::NoAnswer:
    case Attempt::NoLogger:
        break;
    }
    return 0;
}

CDLCellAccess::Attempt CDLCellAccess::Settled(LoggerFileEditor::AppendOutcome outcome, Attempt otherwise)
{
    using Outcome = LoggerFileEditor::AppendOutcome;
    switch (outcome) {
    case Outcome::Stored:
        m_holdsRecord = true;
        m_recordOffset = m_appendedAt;
        m_entry = m_appendedAt;
        return Attempt::Stored;
    case Outcome::Failed:
        return Attempt::NoAnswer;
    case Outcome::Refused:
        return Attempt::Refused;
    case Outcome::Decided:
        return Attempt::Decided;
    case Outcome::Unsettled:
        return Attempt::Unsettled;
    }
    return otherwise;
}

CDLCellAccess::Attempt CDLCellAccess::TryWrite(const uint8_t* data)
{
    LoggerFileEditor& editor = m_files->LoggerFiles();
    const int32_t end = editor.Open(m_dataFile);
    if (end < 0)
        return Attempt::NoAnswer;
    editor.Close();
    // Records start behind the data file's two header bytes; a shorter file is no logger.
    if (end < DataLogger::kDataHeaderSize)
        return Attempt::NoLogger;
    const auto failed = [&editor] {
        return editor.LastPatchRefused() ? Attempt::Refused : Attempt::NoAnswer;
    };

    if (m_holdsRecord) {
        // The instrument copies the record over the old one in place.
        if (int64_t(m_recordOffset) + m_recordSize > end)
            return Attempt::NoLogger;
        return editor.Patch(m_dataFile, m_recordOffset, data, m_recordSize) == 1 ? Attempt::Stored : failed();
    }

    // An empty cell: the record goes behind the last one, and the cell's index entry then points
    // at it, under a journal that a cut leaves to the next look (see LoggerFileEditor).
    m_appendedAt = end;
    return Settled(editor.AppendRecord(m_kind, m_cell, m_entry, end, data, m_recordSize), Attempt::NoAnswer);
}

int CDLCellAccess::SaveCursor()
{
    if (!m_open || !m_files)
        return 0;
    // A read that went unanswered once is asked again, as a write is tried again.
    InitIniFile ini;
    if (!ini.Read(*m_files) && !ini.Read(*m_files))
        return 0;
    bool same = true;
    for (int i = 0; i < 4; ++i)
        same = same && ini.Cursor(m_kind, i) == m_cursor[i];
    // A cursor that did not move costs no write.
    if (same)
        return 1;
    for (int i = 0; i < 4; ++i)
        ini.SetCursor(m_kind, i, static_cast<int16_t>(m_cursor[i]));
    return ini.Write(*m_files);
}
