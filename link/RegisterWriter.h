#pragma once
// The register writer of the instrument link: single register reads and writes, the register
// groups of the set-up written at once (Set) or kept until the next flush (Queue,
// FlushPendingRegisters), and the control bits and alarm outputs the screens switch.
#include "link/IControlBits.h"
#include "link/InstrumentTransport.h"
#include "link/RegisterTable.h"

#include <array>
#include <cstdint>
#include <vector>

class RegisterWriter : public IControlBits
{
  public:
    // `model` is the attached instrument as the link identified it; it is read at every write.
    RegisterWriter(InstrumentTransport& transport, const InstrumentModel& model)
        : m_transport(transport), m_model(model)
    {
    }

    uint8_t ReadRegister(uint16_t reg);
    // As ReadRegister, telling whether the exchange was full.
    bool TryReadRegister(uint16_t reg, uint8_t& value);
    // 0 failed, 1 full reply, 2 reply of another length.
    int WriteRegister(uint16_t reg, uint8_t value);
    // Sets and clears bits of a register after reading it; nothing is written without a good read,
    // since writing back a value never read would clear the other bits. Result of the write, or 0.
    int ReadModifyWrite(uint16_t reg, uint8_t setMask, uint8_t clearMask);

    // Writes `group` now; the result of its last register write.
    int Set(RegisterGroup group, double value);
    // Keeps `value` for `group` until the next Flush; a later value replaces an earlier one.
    void Queue(RegisterGroup group, double value);
    // Sends every queued group once, in the table's order, then forgets them all, also when a
    // write failed. The result of the last group sent, 0 when nothing was queued.
    int FlushPendingRegisters();
    // Pulse width 0, PRF period 0 and firing level 1, as every file write and delete needs. Sent
    // once for as long as none of those registers is written again (each exchange more is one more
    // chance to fail on a poor cable); true when the pulser is known quiet.
    bool QuietPulser();
    // The queued groups, one bit each (the rows' pending bits).
    uint32_t PendingRegisterMask() const { return m_pendingMask; }
    void DropPending() { m_pendingMask = 0; }

    // Both alarm outputs at once; both stay off while the instrument's option holds them off.
    int SetAlarmOutputs(bool first, bool second);
    // The instrument's option (setup.ini) that keeps the alarm outputs off.
    bool AlarmOutputsOff() const { return m_alarmOutputsOff; }
    void SetAlarmOutputsOff(bool off) { m_alarmOutputsOff = off; }
    // Bits of the control register; 0 without an open link.
    int SetTofMode(bool on) override;
    int SetAutoDelay(bool on);
    // Reads the capability register 85 and marks it (firmware that keeps record catalogues only,
    // else 0): 1 when it held 1.
    int CheckRegister85();

  private:
    InstrumentTransport& m_transport;
    const InstrumentModel& m_model;
    uint32_t m_pendingMask = 0;
    std::array<double, kRegisterGroupCount> m_queued{};
    bool m_alarmOutputsOff = false;
    bool m_pulserQuiet = false;
    std::vector<uint16_t> m_quietRegisters; // the registers the quieting wrote
};
