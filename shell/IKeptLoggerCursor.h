#pragma once
// A data logger's cursor that the instrument's Init.ini did not take, kept on the PC for that
// instrument: its next screen of that logger starts there rather than at the cursor Init.ini still
// holds, which lies under readings stored since.
//
// Two instruments of one model, firmware and variant answer the same identity, so a kept cursor
// also names a mark of the instrument it was kept for: the cell of the last reading this PC stored
// in that logger and a print of that reading. The instrument used on its own stores at its own
// cursor (the one Init.ini holds) and appends its records behind the others, so it leaves that cell
// as it is for as long as the kept cursor matters; another instrument's logger does not hold that
// reading there. An instrument whose logger does not hold the mark neither takes the cursor nor
// drops it: it waits for its own instrument.
#include "link/Checksum.h"
#include "link/MeasuringFamily.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

using LoggerPosition = std::array<int32_t, 4>;

// What a logger cell holds: nothing, or a record of this length and CRC-32.
struct LoggerCellPrint {
    bool holds = false;
    uint32_t length = 0;
    uint32_t crc = 0;
    bool operator==(const LoggerCellPrint&) const = default;
};
inline LoggerCellPrint PrintOfRecord(const uint8_t* data, size_t size)
{
    return {true, uint32_t(size), Crc32(data, size)};
}

// The cell of this PC's last reading in a logger and what it holds there.
struct LoggerMark {
    LoggerPosition cell{};
    LoggerCellPrint print;
    bool operator==(const LoggerMark&) const = default;
};

// Reads what a cell of the logger open now holds; nullopt when it could not be read.
class ILoggerCellProbe
{
  public:
    virtual ~ILoggerCellProbe() = default;
    virtual std::optional<LoggerCellPrint> Probe(const LoggerPosition& cell) = 0;
};

class IKeptLoggerCursor
{
  public:
    virtual ~IKeptLoggerCursor() = default;

    // Where a screen of `logger` on the instrument open now starts, given the cursor Init.ini
    // `holds`, and the cursor Init.ini is to hold as that screen begins (`over`, what a cursor kept
    // later is kept over). Only a kept cursor whose mark the logger holds (`probe`) is this
    // instrument's: it comes back while Init.ini still holds the cursor it was kept over; one that
    // Init.ini holds already is settled, and one over another cursor (the instrument moved on
    // without this PC) is dropped: its readings are the instrument's own.
    struct Start {
        LoggerPosition cursor{};
        LoggerPosition over{};
        bool kept = false;              // `cursor` is a kept one, not yet in Init.ini
        std::optional<LoggerMark> mark; // the kept cursor's mark
    };
    virtual Start StartCursor(MeasuringFamily logger, const LoggerPosition& holds,
                              ILoggerCellProbe& probe) = 0;
    // Keeps `cursor` for `logger` of the instrument open now (or last open), over `over`, for the
    // instrument whose logger holds `mark`; it replaces the cursor kept for that instrument before.
    // False when it could not be kept beyond this run (no folder, or the PC refused the file): it
    // is then kept for this run only.
    virtual bool KeepCursor(MeasuringFamily logger, const LoggerPosition& over, const LoggerPosition& cursor,
                            const LoggerMark& mark) = 0;
    // Init.ini of the instrument open now holds the cursor of `logger`, or its logger was formatted
    // afresh: the cursor kept for it goes. Those kept for other instruments stay.
    virtual void DropCursor(MeasuringFamily logger) = 0;
};
