#pragma once
// Reads the settings lock file of the instrument for ReadLockState(): finds instrument 0, opens it,
// reads "lckdt.ini" and closes the instrument again. A read that the link failed gives 1 (locked).
#include "link/ILockStateSource.h"

namespace torvo
{
class CUSBInstrument;
}

class InstrumentLockStateSource : public torvo::ILockStateSource
{
  public:
    static constexpr const char* kLockFileName = "lckdt.ini";
    explicit InstrumentLockStateSource(torvo::CUSBInstrument* link) : m_link(link) {}
    std::optional<uint8_t> ReadLockFileFirstByte() override;

  private:
    torvo::CUSBInstrument* m_link;
};
