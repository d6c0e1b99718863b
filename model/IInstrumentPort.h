#pragma once
// The instrument registers as the set-up model writes them. The instrument link implements it;
// tests use a recording fake. Names and units are those of the link's register setters.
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

    // Immediate writes; each returns the result of its last register write.
    virtual int SetRange(int32_t ticks) = 0; // 0.01 µs
    virtual int SetDelay(int32_t ticks) = 0; // 0.01 µs
    virtual int SetPulseWidth(int32_t ns) = 0;
    virtual int SetFiringLevel(int32_t level) = 0;
    virtual int SetFilter(int32_t index) = 0;
    virtual int SetGain(float db) = 0;
    virtual int SetPrf(int32_t hz) = 0;
    virtual int SetPulserMode(int32_t value) = 0; // mode in bit 0, shape in bit 1
    virtual int SetDisplayMode(int32_t code) = 0;
    virtual int SetMeasModeFlag(int32_t flag) = 0;
    virtual int SetGateAStart(int32_t ticks) = 0;
    virtual int SetGateAEnd(int32_t ticks) = 0;
    virtual int SetGateAThreshold(int32_t level) = 0;
    virtual int SetGateBStart(int32_t ticks) = 0;
    virtual int SetGateBEnd(int32_t ticks) = 0;
    virtual int SetGateBThreshold(int32_t level) = 0;
    virtual int SetReject(int32_t percent) = 0;
    virtual int SetAutoDelay(int32_t on) = 0;

    // Deferred writes: kept until the next FlushPendingRegisters.
    virtual void QueueGain(float db) = 0;
    virtual void QueueFilter(int32_t index) = 0;
    virtual void QueuePulseWidth(int32_t ns) = 0;
    virtual void QueuePulserMode(int32_t mode, int32_t shape) = 0;
    virtual void QueuePrf(int32_t hz) = 0;
    virtual void QueueDisplayMode(int32_t code) = 0;
    virtual void QueueRange(int32_t ticks) = 0;
    virtual void QueueDelay(int32_t ticks) = 0;
    virtual void QueueGateAStart(int32_t ticks) = 0;
    virtual void QueueGateAEnd(int32_t ticks) = 0;
    virtual void QueueGateAThreshold(int32_t level) = 0;
    virtual void QueueMeasModeFlag(int32_t flag) = 0;
    virtual void QueueGateBStart(int32_t ticks) = 0;
    virtual void QueueGateBEnd(int32_t ticks) = 0;
    virtual void QueueGateBThreshold(int32_t level) = 0;
    virtual void QueueFiringLevel(int32_t level) = 0;
    virtual void QueueReject(int32_t percent) = 0;

    virtual int FlushPendingRegisters() = 0;
};
