// Acquisition of one A-scan frame and the instrument's gate and time-of-flight results.
#include "link/AcquisitionFrame.h"
#include "link/CUSBInstrument.h"

#include <cstring>

namespace
{
constexpr float kPercentPerCode = 0.39215687f; // 100 / 255
} // namespace

int32_t CUSBInstrument::ReadValue(std::initializer_list<uint16_t> highToLow)
{
    // Each byte is its own exchange; a failed read counts as 0.
    int32_t value = 0;
    for (uint16_t reg : highToLow)
        value = value * 256 + ReadRegister(reg);
    return value;
}

void CUSBInstrument::LatchCounts()
{
    // The other bits of register 55 go back as read; without a good read nothing is written.
    uint8_t value = 0;
    if (!TryReadRegister(55, value))
        return;
    WriteRegister(55, static_cast<uint8_t>(value | 0x02));
    WriteRegister(55, static_cast<uint8_t>(value & ~0x02));
}

int CUSBInstrument::AcquireFrame(AcquisitionFrame& frame, int family, bool* fresh)
{
    if (fresh)
        *fresh = false;
    WriteRegister(0x0C00, 0);
    WriteRegister(19, 0);
    WriteRegister(19, 1);
    if (Exchange({static_cast<uint8_t>(InstrumentCommand::FrameStatus), 0},
                 InstrumentPacket::kFrameStatusReply) != 1)
        return 0;
    if ((m_reply[2] & 0x03) != 0x03)
        return 1;

    // Block k always fills samples 40k..40k+39; a block that did not arrive keeps its old samples
    // rather than shifting the later blocks out of place.
    bool anyBlock = false;
    for (int k = 0; k < AcquisitionFrame::kSampleCount / AcquisitionFrame::kBlockSamples; ++k) {
        if (Exchange({static_cast<uint8_t>(InstrumentCommand::AScanBlock), 0, static_cast<uint8_t>(k)},
                     InstrumentPacket::kAScanBlockReply) != 1)
            continue;
        anyBlock = true;
        for (int i = 0; i < AcquisitionFrame::kBlockSamples; ++i)
            frame.Samples[k * AcquisitionFrame::kBlockSamples + i] = m_reply[2 + static_cast<size_t>(i)];
    }
    if (fresh)
        *fresh = anyBlock;

    switch (family) {
    case 0: {
        const uint8_t status = ReadRegister(19);
        frame.AmplitudeA = static_cast<float>(ReadValue({21, 20})) * kPercentPerCode;
        frame.PeakTimeA = static_cast<float>(ReadValue({27, 26, 25})) / 100.0f;
        frame.FlankTimeA = (status & 0x04) ? static_cast<float>(ReadValue({24, 23, 22})) / 100.0f : -1.0f;
        frame.AmplitudeB = static_cast<float>(ReadValue({29, 28})) * kPercentPerCode;
        frame.PeakTimeB = static_cast<float>(ReadValue({35, 34, 33})) / 100.0f;
        frame.FlankTimeB = (status & 0x08) ? static_cast<float>(ReadValue({32, 31, 30})) / 100.0f : -1.0f;
        break;
    }
    case 1:
        LatchCounts();
        frame.ThicknessCount = ReadValue({68, 67, 66});
        frame.EchoCount1 = ReadValue({71, 70, 69});
        frame.EchoCount2 = ReadValue({74, 73, 72});
        break;
    case 2:
        LatchCounts();
        frame.MaterialCount = ReadValue({68, 67, 66});
        frame.DelayedEchoCount = ReadValue({77, 76, 75});
        break;
    default:
        break;
    }
    return 1;
}
