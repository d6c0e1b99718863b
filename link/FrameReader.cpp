// Acquisition of one A-scan frame and the instrument's gate and time-of-flight results.
#include "link/FrameReader.h"

#include "link/AcquisitionFrame.h"

#include <cstring>

namespace
{
constexpr float kPercentPerCode = 0.39215687f; // 100 / 255
} // namespace

namespace Reg = InstrumentRegister;

int32_t FrameReader::ReadValue(int bytes, uint16_t low)
{
    // Each byte is its own exchange, the high byte first; a failed read counts as 0.
    int32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value * 256 + m_registers.ReadRegister(static_cast<uint16_t>(low + i));
    return value;
}

void FrameReader::LatchCounts()
{
    // The other bits of the control register go back as read; without a good read nothing is written.
    uint8_t value = 0;
    if (!m_registers.TryReadRegister(Reg::kControl, value))
        return;
    m_registers.WriteRegister(Reg::kControl, static_cast<uint8_t>(value | Reg::kControlLatchCounts));
    m_registers.WriteRegister(Reg::kControl, static_cast<uint8_t>(value & ~Reg::kControlLatchCounts));
}

int FrameReader::AcquireFrame(AcquisitionFrame& frame, MeasuringFamily family, bool* fresh)
{
    if (fresh)
        *fresh = false;
    m_registers.WriteRegister(Reg::kFrameReset, 0);
    m_registers.WriteRegister(Reg::kAcquire, 0);
    m_registers.WriteRegister(Reg::kAcquire, 1);
    if (m_transport.Exchange({static_cast<uint8_t>(InstrumentCommand::FrameStatus), 0},
                             InstrumentPacket::kFrameStatusReply) != ReplyResult::Full)
        return 0;
    if ((m_transport.Reply()[2] & 0x03) != 0x03)
        return 1;

    // Block k always fills samples 40k..40k+39; a block that did not arrive keeps its old samples
    // rather than shifting the later blocks out of place.
    bool anyBlock = false;
    for (int k = 0; k < AcquisitionFrame::kSampleCount / AcquisitionFrame::kBlockSamples; ++k) {
        if (m_transport.Exchange(
                {static_cast<uint8_t>(InstrumentCommand::AScanBlock), 0, static_cast<uint8_t>(k)},
                InstrumentPacket::kAScanBlockReply) != ReplyResult::Full)
            continue;
        anyBlock = true;
        const uint8_t* reply = m_transport.Reply();
        for (int i = 0; i < AcquisitionFrame::kBlockSamples; ++i)
            frame.Samples[k * AcquisitionFrame::kBlockSamples + i] = reply[2 + static_cast<size_t>(i)];
    }
    if (fresh)
        *fresh = anyBlock;

    switch (family) {
    case MeasuringFamily::FlawDetection: {
        // The gate registers read back the results of the captured frame.
        const uint8_t status = m_registers.ReadRegister(Reg::kAcquire);
        frame.AmplitudeA = static_cast<float>(ReadValue(2, Reg::kGateAThreshold)) * kPercentPerCode;
        frame.PeakTimeA = static_cast<float>(ReadValue(3, Reg::kGateAEnd)) / 100.0f;
        frame.FlankTimeA =
            (status & 0x04) ? static_cast<float>(ReadValue(3, Reg::kGateAStart)) / 100.0f : -1.0f;
        frame.AmplitudeB = static_cast<float>(ReadValue(2, Reg::kGateBThreshold)) * kPercentPerCode;
        frame.PeakTimeB = static_cast<float>(ReadValue(3, Reg::kGateBEnd)) / 100.0f;
        frame.FlankTimeB =
            (status & 0x08) ? static_cast<float>(ReadValue(3, Reg::kGateBStart)) / 100.0f : -1.0f;
        break;
    }
    case MeasuringFamily::Thickness:
        LatchCounts();
        frame.ThicknessCount = ReadValue(3, Reg::kThicknessCount);
        frame.EchoCount1 = ReadValue(3, Reg::kEchoCount1);
        frame.EchoCount2 = ReadValue(3, Reg::kEchoCount2);
        break;
    case MeasuringFamily::Corrosion:
        LatchCounts();
        frame.MaterialCount = ReadValue(3, Reg::kThicknessCount);
        frame.DelayedEchoCount = ReadValue(3, Reg::kDelayedEchoCount);
        break;
    }
    return 1;
}
