#pragma once
// The model's register port over the instrument link.
#include "model/IInstrumentPort.h"

class CUSBInstrument;

class USBInstrumentPort final : public IInstrumentPort
{
  public:
    explicit USBInstrumentPort(CUSBInstrument& link) : link_(link) {}

    int IsHardwareVariant2() const override;
    int IsHardwareVariant3() const override;
    bool LinkDelayOption() const override;

    int SetRange(int32_t ticks) override;
    int SetDelay(int32_t ticks) override;
    int SetPulseWidth(int32_t ns) override;
    int SetFiringLevel(int32_t level) override;
    int SetFilter(int32_t index) override;
    int SetGain(float db) override;
    int SetPrf(int32_t hz) override;
    int SetPulserMode(int32_t value) override;
    int SetDisplayMode(int32_t code) override;
    int SetMeasModeFlag(int32_t flag) override;
    int SetGateAStart(int32_t ticks) override;
    int SetGateAEnd(int32_t ticks) override;
    int SetGateAThreshold(int32_t level) override;
    int SetGateBStart(int32_t ticks) override;
    int SetGateBEnd(int32_t ticks) override;
    int SetGateBThreshold(int32_t level) override;
    int SetReject(int32_t percent) override;
    int SetAutoDelay(int32_t on) override;

    void QueueGain(float db) override;
    void QueueFilter(int32_t index) override;
    void QueuePulseWidth(int32_t ns) override;
    void QueuePulserMode(int32_t mode, int32_t shape) override;
    void QueuePrf(int32_t hz) override;
    void QueueDisplayMode(int32_t code) override;
    void QueueRange(int32_t ticks) override;
    void QueueDelay(int32_t ticks) override;
    void QueueGateAStart(int32_t ticks) override;
    void QueueGateAEnd(int32_t ticks) override;
    void QueueGateAThreshold(int32_t level) override;
    void QueueMeasModeFlag(int32_t flag) override;
    void QueueGateBStart(int32_t ticks) override;
    void QueueGateBEnd(int32_t ticks) override;
    void QueueGateBThreshold(int32_t level) override;
    void QueueFiringLevel(int32_t level) override;
    void QueueReject(int32_t percent) override;

    int FlushPendingRegisters() override;

  private:
    CUSBInstrument& link_;
};
