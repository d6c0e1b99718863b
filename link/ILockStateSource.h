#pragma once
// Where ReadLockState() gets the instrument's lock file. The USB library makes one with its link
// object (LockStateSource()) and the program hands it down in its context.
#include <cstdint>
#include <optional>

namespace torvo
{

class ILockStateSource
{
  public:
    virtual ~ILockStateSource() = default;
    // Finds instrument 0, opens it, reads the first byte of its lock file "lckdt.ini" and closes the
    // instrument again whatever the read gave. nullopt when there is no instrument, it does not open,
    // or the file is absent or empty; 1 when the instrument opened but the link failed the read.
    virtual std::optional<uint8_t> ReadLockFileFirstByte() = 0;
};

} // namespace torvo
