// The record part's remote payloads, filled into the caller's buffer.
#include "model/ModelRecord.h"

#include "model/AScanMode.h"
#include "model/IModelHost.h"
#include "model/ModelGates.h"
#include "model/ModelMeasurement.h"
#include "model/ModelState.h"

#include "platform/LittleEndian.h"
#include "platform/NumberFormat.h"
#include "shell/RemoteProtocol.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr size_t kFrameSize = remote::kAScanFrameSize;
constexpr size_t kSummarySize = remote::kSummarySize;
// The header is four 16-bit words (units flag, A-scan mode, display mode, sample count); the
// samples follow at offset 8, two bytes each.
constexpr size_t kSamplesAt = 8;
constexpr size_t kMaskAt = 656;
// Twenty-one 4-byte floats; the static_assert below pins them to the frame's last 84 bytes.
constexpr size_t kSlotsAt = 664;
constexpr size_t kResultSlots = 21;
// The gauging families report the thickness and a second value after the measured items' slots.
constexpr size_t kThicknessSlot = 19;
constexpr size_t kSecondSlot = 20;
// Bit j + 1 marks slot j; bit 0 is always set.
constexpr uint32_t kTofMask = 1u | (1u << (kThicknessSlot + 1)) | (1u << (kSecondSlot + 1));
static_assert(kSlotsAt + 4 * kResultSlots == kFrameSize, "the result slots end the frame");
static_assert(kSecondSlot + 1 == kResultSlots && kResultSlots + 1 <= 32, "one mask bit per slot");
static_assert(kMeasValueCount - 1 <= static_cast<int>(kThicknessSlot),
              "the measured items' slots lie before the thickness");

// Keeps only the low 16 bits, so a negative value goes out in two's complement.
void Put16(uint8_t* b, size_t at, int32_t v)
{
    le::WriteU16(b + at, static_cast<uint16_t>(v));
}

void Put32(uint8_t* b, size_t at, uint32_t u)
{
    le::WriteU32(b + at, u);
}

void PutFloat(uint8_t* b, size_t at, float v)
{
    le::WriteF32(b + at, v);
}

} // namespace

void ModelRecord::FillRemoteFrame(uint8_t* b)
{
    if (!b)
        return;
    // Zeroing first leaves the sample words past the count at 0.
    std::memset(b, 0, kFrameSize);
    // The clamp keeps the sample loop between 0 and kFrameSamples iterations, whatever count the
    // measurement reports.
    const int count =
        std::clamp<int>(m_measurement.GetDisplaySampleCount(), 0, ModelMeasurement::kFrameSamples);
    Put16(b, 0, static_cast<int32_t>(UnitSystemFlag(m_state.units)));
    Put16(b, 2, static_cast<int32_t>(AScanModeNumber(m_model.GetAScanMode())));
    Put16(b, 4, static_cast<int32_t>(DisplayModeNumber(GetDisplayMode())));
    Put16(b, 6, count);
    for (int i = 0; i < count; ++i)
        Put16(b, kSamplesAt + 2 * static_cast<size_t>(i),
              m_measurement.GetDisplaySamples()[static_cast<size_t>(i)]);
    // The words at 648 and 652 carry 1 or 0 for whether gate 0 and gate 1 are active.
    Put32(b, 648, m_gates.GetGateRegisters(0).active ? 1 : 0);
    Put32(b, 652, m_gates.GetGateRegisters(1).active ? 1 : 0);

    std::array<float, kResultSlots> slots{};
    // Only flaw detection replaces this mask; every other family sends bits 0, 20 and 21.
    uint32_t mask = kTofMask;
    // A velocity of 5950 gives a lengthPerUs of 2.975.
    const float lengthPerUs = Param(ParamId::USVelocity)->GetValue() / 2000;
    if (Family() == MeasuringFamily::FlawDetection) {
        mask = m_measurement.GetMeasValueMask();
        // Item 0 is skipped; each other item whose mask bit is set fills the slot its MeasItem
        // entry names.
        for (int item = 1; item < ModelMeasurement::kValueCount; ++item)
            if (mask & (1u << item))
                slots[static_cast<size_t>(MeasItemOf(item).slot)] = m_measurement.GetMeasuredValue(item);
    } else if (Family() == MeasuringFamily::Thickness) {
        // A count of 64000 gives 10 and, at a velocity of 5950, 29.75; without a reading the slot
        // carries -1.
        slots[kThicknessSlot] =
            m_measurement.HasTofReading()
                ? static_cast<float>(m_measurement.GetLastThicknessCount()) / 6400 * lengthPerUs
                : -1.0f;
        slots[kSecondSlot] = Rounded(ParamId::AutoDelay) != 0 ? m_measurement.GetTofMicroseconds() : -1.0f;
    } else {
        // Any other family: without an echo the thickness stays -1; in multi-echo the probe delay
        // is subtracted first, and a time that goes negative also leaves -1.
        const bool multiecho = Rounded(ParamId::Multiecho) == 1;
        slots[kThicknessSlot] = -1;
        if (m_measurement.HasEchoSignal()) {
            float t = static_cast<float>(m_measurement.GetLastThicknessCount()) / 6400;
            if (multiecho)
                t -= Param(ParamId::ProbeDelay)->GetValue();
            if (t >= 0)
                slots[kThicknessSlot] = t * lengthPerUs;
        }
        // The second slot carries 0 for multi-echo and 1 otherwise.
        slots[kSecondSlot] = multiecho ? 0.0f : 1.0f;
    }
    Put32(b, kMaskAt, mask);
    for (size_t j = 0; j < slots.size(); ++j)
        PutFloat(b, kSlotsAt + 4 * j, slots[j]);
}

// Writes the units flag at offset 0 and the R family at 4, then 24 floats from offset 8 in
// kOrder's order, into a zeroed buffer.
void ModelRecord::GetSettingsSummary(uint8_t* b)
{
    if (!b)
        return;
    std::memset(b, 0, kSummarySize);
    Put16(b, 0, static_cast<int32_t>(UnitSystemFlag(m_state.units)));
    Put32(b, 4, static_cast<uint32_t>(m_state.rFamily));
    // Parameter values in the order of the summary, from offset 8; -1 marks a computed field.
    constexpr int kOrder[] = {4,  9, 8,  7,  11, 14, 13, 15, 16, 18, 17, 19,
                              20, 6, -1, -1, 28, 40, 5,  2,  12, 27, 3,  32};
    const bool useThickness = Rounded(ParamId::UseThickness) != 0;
    const bool useDiameter = useThickness && Rounded(ParamId::UseDiameter) != 0;
    size_t at = 8;
    for (int p : kOrder) {
        float v;
        // The two computed entries land at offsets 64 and 68: the thickness when UseThickness is
        // on, the diameter only when UseDiameter is on as well, else -1.
        if (p >= 0)
            v = Param(p)->GetValue();
        else if (at == 64)
            v = useThickness ? Param(ParamId::Thickness)->GetValue() : -1.0f;
        else
            v = useDiameter ? Param(ParamId::Diameter)->GetValue() : -1.0f;
        PutFloat(b, at, v);
        at += 4;
    }
}
