#pragma once
// A data logger's cursor that the instrument's Init.ini did not take, kept on the PC for that
// instrument: its next screen of that logger starts there rather than at the cursor Init.ini still
// holds, which lies under readings stored since. Kept by instrument (known by its identity, as a
// kept set-up is) and by the cursor Init.ini held when it was kept.
#include "link/MeasuringFamily.h"

#include <array>
#include <cstdint>

using LoggerPosition = std::array<int32_t, 4>;

class IKeptLoggerCursor
{
  public:
    virtual ~IKeptLoggerCursor() = default;

    // Where a screen of `logger` on the instrument open now starts, given the cursor Init.ini
    // `holds`, and the cursor Init.ini is to hold as that screen begins (`over`, what a cursor kept
    // later is kept over). A kept cursor comes back only while Init.ini still holds the cursor it
    // was kept over; one that Init.ini holds already is settled, and one over another cursor (the
    // instrument moved on without this PC) is dropped: its readings are the instrument's own.
    struct Start {
        LoggerPosition cursor{};
        LoggerPosition over{};
        bool kept = false; // `cursor` is a kept one, not yet in Init.ini
    };
    virtual Start StartCursor(MeasuringFamily logger, const LoggerPosition& holds) = 0;
    // Keeps `cursor` for `logger` of the instrument open now (or last open), over `over`. False when
    // it could not be kept beyond this run (no folder, or the PC refused the file): it is then kept
    // for this run only.
    virtual bool KeepCursor(MeasuringFamily logger, const LoggerPosition& over,
                            const LoggerPosition& cursor) = 0;
    // Init.ini holds the cursor of `logger`, or the logger was formatted afresh: nothing is kept.
    virtual void DropCursor(MeasuringFamily logger) = 0;
};
