#pragma once
// The instrument's own commands that are neither register nor file transfers: blanking its screen
// while the PC drives it, and the identifier stored in the attached probe.
#include "link/InstrumentTransport.h"
#include "link/RegisterTable.h"

#include <cstdint>

class InstrumentControl
{
  public:
    // Firmware from which the instrument has the screen commands.
    static constexpr uint16_t kFirmwareScreen = 298;

    // `model` is the attached instrument as the link identified it; its firmware decides about the
    // screen commands.
    InstrumentControl(InstrumentTransport& transport, const InstrumentModel& model)
        : m_transport(transport), m_model(model)
    {
    }

    // Nothing is sent to firmware without the screen commands.
    void BlankScreen();
    void UnblankScreen();
    // The probe's identifier; 0 when the exchange failed.
    uint8_t ReadSensorId();
    // The exchange's result: 1 only for a full reply.
    int WriteSensorId(uint8_t id);

  private:
    InstrumentTransport& m_transport;
    const InstrumentModel& m_model;
};
