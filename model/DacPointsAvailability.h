#pragma once
// Whether the DAC point count may be stepped after gate A was switched, and how far.

enum class DacPointsAvailability {
    kUpTo40,     // enabled, maximum 40
    kRemoveOnly, // enabled, maximum = current count: points can only be removed
    kDisabled,
};

// `direction`: +1 after a step up of the gate switch, -1 after a step down, 0 when it was set
// directly. DBMM off means a DBMM below 0.0009; a TCG DACMode disables the count as well.
DacPointsAvailability DacPointsAfterGateSwitch(bool classicLayout, int direction, bool gateOn, bool dbmmOff,
                                               bool tcg);
