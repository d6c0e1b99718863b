#pragma once
// Init.ini on the instrument: measurement unit, the two data-logger cursors and layouts.
// The instrument creates the file; the program only rewrites it, always with the length it read.
#include "link/MeasuringFamily.h"
#include "link/UnitSystem.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class InstrumentFileService;

class InitIniFile
{
  public:
    static constexpr const char* kName = "Init.ini";
    static constexpr size_t kMinSize = 20;

    // Reads the file whole. false when it is absent, unreadable or too short to hold its fields;
    // the accessors then give metric, zero cursors and layout 0, and Write refuses.
    bool Read(InstrumentFileService& files);
    // Writes the bytes back with the length read; 1 on success, 0 when nothing valid was read or
    // the write failed.
    int Write(InstrumentFileService& files) const;
    bool Valid() const { return m_valid; }

    UnitSystem Units() const { return UnitSystemFromFlag(Get16(0)); }
    bool Imperial() const { return Units() == UnitSystem::Imperial; }
    // Of the thickness or the corrosion logger (any other family reads as corrosion).
    int16_t Cursor(MeasuringFamily logger, int axis) const;
    uint8_t Layout(MeasuringFamily logger) const;
    void SetCursor(MeasuringFamily logger, int axis, int16_t value);
    void SetLayout(MeasuringFamily logger, uint8_t layout);
    // A new unit puts both cursors on the first cell and both loggers back to layout 1.
    void ApplyUnitChange(UnitSystem units);
    const std::vector<uint8_t>& Bytes() const { return m_data; }

    // Unit change on the instrument: read, change, write back. 1 when written, 0 when skipped.
    static int ChangeUnit(InstrumentFileService& files, UnitSystem units);

  private:
    int16_t Get16(size_t at) const;
    void Set16(size_t at, int16_t value);

    std::vector<uint8_t> m_data;
    bool m_valid = false;
};
