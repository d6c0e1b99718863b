/*
 * Keeps Init.ini's bytes as read from the instrument and edits its 16-bit fields and layout bytes
 * in place. Write then sends them back whole. Until a Read succeeds, getters give 0 and setters
 * and Write do nothing.
 */
#include "link/InitIniFile.h"

#include "link/InstrumentFileService.h"
#include "platform/LittleEndian.h"

bool InitIniFile::Read(InstrumentFileService& files)
{
    // A failed read also drops what an earlier read held.
    m_data.clear();
    m_valid = false;
    std::vector<uint8_t> data;
    // Any result under kMinSize, a negative one included, leaves the object invalid.
    if (files.ReadInstrumentFile(kName, data) < static_cast<int32_t>(kMinSize))
        return false;
    m_data = std::move(data);
    m_valid = true;
    return true;
}

int InitIniFile::Write(InstrumentFileService& files) const
{
    if (!m_valid)
        return 0;
    return files.ReplaceInstrumentFile(kName, m_data.data(), static_cast<int32_t>(m_data.size()));
}

int16_t InitIniFile::Get16(size_t at) const
{
    if (!m_valid || at + 2 > m_data.size())
        return 0;
    return le::ReadI16(m_data.data() + at);
}

void InitIniFile::Set16(size_t at, int16_t value)
{
    if (!m_valid || at + 2 > m_data.size())
        return;
    le::WriteI16(m_data.data() + at, value);
}

int16_t InitIniFile::Cursor(MeasuringFamily logger, int axis) const
{
    if (axis < 0 || axis > 3)
        return 0;
    // Each logger has four 16-bit cursors after the 2-byte unit flag; for slot 1, axis 2 the field
    // starts at 2 + 8 + 4 = 14.
    return Get16(2 + 8 * LoggerSlot(logger) + 2 * static_cast<size_t>(axis));
}

void InitIniFile::SetCursor(MeasuringFamily logger, int axis, int16_t value)
{
    if (axis >= 0 && axis <= 3)
        Set16(2 + 8 * LoggerSlot(logger) + 2 * static_cast<size_t>(axis), value);
}

uint8_t InitIniFile::Layout(MeasuringFamily logger) const
{
    return m_valid ? m_data[18 + LoggerSlot(logger)] : 0;
}

void InitIniFile::SetLayout(MeasuringFamily logger, uint8_t layout)
{
    if (m_valid)
        m_data[18 + LoggerSlot(logger)] = layout;
}

void InitIniFile::ApplyUnitChange(UnitSystem units)
{
    if (!m_valid)
        return;
    Set16(0, int16_t(UnitSystemFlag(units)));
    // Bytes 2..17 are both loggers' cursors; 18 and 19 are their layouts.
    for (size_t i = 2; i < 18; ++i)
        m_data[i] = 0;
    m_data[18] = 1;
    m_data[19] = 1;
}

int InitIniFile::ChangeUnit(InstrumentFileService& files, UnitSystem units)
{
    InitIniFile file;
    if (!file.Read(files))
        return 0;
    file.ApplyUnitChange(units);
    return file.Write(files);
}
