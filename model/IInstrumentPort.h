#pragma once
// The instrument registers as the set-up model writes them: the register groups of the link's
// register table, written at once or queued until the next flush. The instrument link implements
// it; tests use a recording fake.
#include "link/RegisterTable.h"

#include <cstdint>

class IInstrumentPort
{
  public:
    virtual ~IInstrumentPort() = default;

    // Hardware variant flags of the attached instrument (they select catalogue branches).
    virtual int IsHardwareVariant2() const = 0;
    virtual int IsHardwareVariant3() const = 0;

    // "Display Delay=Probe Delay", as the instrument's settings file holds it.
    virtual bool LinkDelayOption() const { return false; }

    // Writes a group now; the result of its last register write. Units are the table's.
    virtual int Set(RegisterGroup group, double value) = 0;
    // Keeps a group's value until the next Flush.
    virtual void Queue(RegisterGroup group, double value) = 0;
    // Sends what is queued; the result of the last group sent, 0 when nothing was queued.
    virtual int Flush() = 0;
    // The auto-delay bit of the control register (read, modified, written back).
    virtual int SetAutoDelay(int32_t on) = 0;
};
