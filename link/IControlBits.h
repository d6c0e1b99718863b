#pragma once
// The bit of the instrument's control register that the page manager switches around the
// thickness screens; the register writer provides it, tests put a fake in its place.
class IControlBits
{
  public:
    virtual ~IControlBits() = default;
    // The write's result; 0 without an open link.
    virtual int SetTofMode(bool on) = 0;
};
