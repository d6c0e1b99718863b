#pragma once
// One A-scan acquisition: 320 samples of the display window, the instrument's gate and
// time-of-flight results and the software gate results. 712 bytes, little-endian, copied whole into
// set-up records and snapshots, so its layout is part of the file formats.
#include <bit>
#include <cstddef>
#include <cstdint>

struct AcquisitionFrame {
    static constexpr int kSampleCount = 320;
    static constexpr int kBlockSamples = 40;

    uint16_t Samples[kSampleCount]; // instrument bytes widened; 150 = full screen height
    float PeakTimeA;                // µs after the transmit pulse (family 0)
    float FlankTimeA;               // µs, -1 when no threshold crossing
    float AmplitudeA;               // percent
    float PeakTimeB;
    float FlankTimeB;
    float AmplitudeB;
    float SwPeakTimeA; // software gates on the displayed trace
    float SwFlankTimeA;
    float SwAmplitudeA;
    float SwPeakTimeB;
    float SwFlankTimeB;
    float SwAmplitudeB;
    int32_t ThicknessCount; // 1/6400 µs (family 1)
    int32_t EchoCount1;
    int32_t EchoCount2;
    int32_t DelayedEchoCount; // 1/6400 µs (family 2)
    int32_t MaterialCount;
    uint8_t Reserved[4];
};

static_assert(std::endian::native == std::endian::little, "the frame is stored as the machine lays it out");
static_assert(sizeof(float) == 4);
static_assert(sizeof(AcquisitionFrame) == 712);
static_assert(offsetof(AcquisitionFrame, Samples) == 0);
static_assert(offsetof(AcquisitionFrame, PeakTimeA) == 640);
static_assert(offsetof(AcquisitionFrame, FlankTimeA) == 644);
static_assert(offsetof(AcquisitionFrame, AmplitudeA) == 648);
static_assert(offsetof(AcquisitionFrame, PeakTimeB) == 652);
static_assert(offsetof(AcquisitionFrame, FlankTimeB) == 656);
static_assert(offsetof(AcquisitionFrame, AmplitudeB) == 660);
static_assert(offsetof(AcquisitionFrame, SwPeakTimeA) == 664);
static_assert(offsetof(AcquisitionFrame, SwFlankTimeA) == 668);
static_assert(offsetof(AcquisitionFrame, SwAmplitudeA) == 672);
static_assert(offsetof(AcquisitionFrame, SwPeakTimeB) == 676);
static_assert(offsetof(AcquisitionFrame, SwFlankTimeB) == 680);
static_assert(offsetof(AcquisitionFrame, SwAmplitudeB) == 684);
static_assert(offsetof(AcquisitionFrame, ThicknessCount) == 688);
static_assert(offsetof(AcquisitionFrame, EchoCount1) == 692);
static_assert(offsetof(AcquisitionFrame, EchoCount2) == 696);
static_assert(offsetof(AcquisitionFrame, DelayedEchoCount) == 700);
static_assert(offsetof(AcquisitionFrame, MaterialCount) == 704);
static_assert(offsetof(AcquisitionFrame, Reserved) == 708);
