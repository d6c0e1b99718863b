#pragma once
// Acquisition of one A-scan frame over the instrument link: the samples block by block, then the
// gate results (flaw detection) or the latched time-of-flight counts (thickness, corrosion).
#include "link/InstrumentTransport.h"
#include "link/MeasuringFamily.h"
#include "link/RegisterWriter.h"

#include <cstdint>

struct AcquisitionFrame;

class FrameReader
{
  public:
    FrameReader(InstrumentTransport& transport, RegisterWriter& registers)
        : m_transport(transport), m_registers(registers)
    {
    }

    // Fills `frame` with the samples and the results of `family`.
    // 0 when the frame-status exchange failed, else 1; `fresh` tells whether new samples arrived.
    int AcquireFrame(AcquisitionFrame& frame, MeasuringFamily family, bool* fresh = nullptr);

  private:
    void LatchCounts();
    // A little-endian value of `bytes` registers from `low` up.
    int32_t ReadValue(int bytes, uint16_t low);

    InstrumentTransport& m_transport;
    RegisterWriter& m_registers;
};
