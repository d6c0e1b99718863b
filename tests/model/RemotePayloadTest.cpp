// The A-scan frame and the settings summary sent to the remote peer, compared byte by byte.
#include "RecordFixtures.h"

using namespace modeltest;
using namespace recordtest;

namespace
{

// Returns the first offset within the shorter buffer where the two differ. It returns "size" when
// they match there but one is longer, and an empty string when both are equal.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want)
{
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        if (got[i] != want[i])
            return "offset " + std::to_string(i);
    return got.size() == want.size() ? "" : "size";
}

class RemotePayloadTest : public ModelTest
{
  protected:
    // Builds a model, passing rFamily as the last argument of CreateWithDefaults, and clears the
    // log of its building.
    std::unique_ptr<CKamsel> Build(uint32_t units, uint32_t family, int rFamily = 0)
    {
        auto model = CKamsel::CreateWithDefaults(services, UnitSystemFromFlag(units),
                                                 FamilyFromNumber(family).value(), rFamily);
        log.clear();
        return model;
    }

    // Gate A inside the window, gate B switched on but far beyond it.
    static void Gates(CKamsel& m)
    {
        m.Params().Param(ParamId::aSwitch)->SetValue(1);
        m.Params().Param(ParamId::aStart)->SetValue(0);
        m.Params().Param(ParamId::bSwitch)->SetValue(1);
        m.Params().Param(ParamId::bStart)->SetValue(5000);
        // Mask 7 forms every register of both gates. Gate A then lies inside the window and gate B
        // beyond it, matching the expected flags 1 at 648 and 0 at 652.
        m.Gates().SendGate(0, 7);
        m.Gates().SendGate(1, 7);
    }

    // The expected frame: header, samples i % 100 for i below 320, gate flags, mask, slots 19, 20.
    static Bytes Expected(int display, uint32_t mask, float slot19, float slot20)
    {
        // The frame is 748 bytes, all zero except these fields: display at 4, sample count at 6,
        // and 320 two-byte samples from 8 to 647. The gate flags sit at 648 and 652, the mask at
        // 656, and two floats at 740 and 744.
        Bytes e(748);
        e.I16(4, display);
        e.I16(6, 320);
        for (int i = 0; i < 320; ++i)
            e.I16(8 + 2 * static_cast<size_t>(i), i % 100);
        e.I32(648, 1);
        e.I32(652, 0);
        e.I32(656, static_cast<int32_t>(mask));
        e.F32(740, slot19);
        e.F32(744, slot20);
        return e;
    }

    static AcquisitionFrame Trace()
    {
        AcquisitionFrame f = Frame();
        // Only the first 320 samples are set; the rest stay 0 from Frame().
        for (int i = 0; i < 320; ++i)
            f.Samples[i] = static_cast<uint16_t>(i % 100);
        return f;
    }
};

TEST_F(RemotePayloadTest, ThicknessFrames)
{
    struct Case {
        const char* name;
        int32_t thickness, echo1, echo2;
        int autoDelay;
        float slot19, slot20;
    };
    const Case cases[] = {
        // 6400 counts at 5920 m/s: 1 µs, 2.96 mm.
        {"reading, AutoDelay off", 6400, 3200, 0, 0, 2.96f, -1},
        {"no reading, AutoDelay off", 0, 3200, 0, 0, -1, -1},
        {"reading, AutoDelay on", 6400, 3200, 4000, 1, 2.96f, 0.5f},
    };
    // A zero thickness count gives -1 in slot 19. Slot 20 reads -1 unless AutoDelay is on, when it
    // reads 0.5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = Build(0, 1);
        m->Params().Param(ParamId::USVelocity)->SetValue(5920);
        m->Params().Param(ParamId::Display)->SetValue(1);
        m->Params().Param(ParamId::AutoDelay)->SetValue(static_cast<float>(c.autoDelay));
        m->Gates().SendRangeAndDelay();
        Gates(*m);
        AcquisitionFrame f = Trace();
        f.ThicknessCount = c.thickness;
        f.EchoCount1 = c.echo1;
        f.EchoCount2 = c.echo2;
        m->Measurement().ProcessFrame(f, 0);
        // The buffer starts as 0xAA, so any byte FillRemoteFrame leaves unwritten differs from the
        // expected zero.
        std::vector<uint8_t> got(748, 0xAA);
        m->Record().FillRemoteFrame(got.data());
        // 0x300001 sets bits 0, 20 and 21. Items 20 and 21 ride in slots 19 and 20, at 664 + 4 ×
        // 19 = 740 and at 744.
        EXPECT_EQ(FirstDifference(got, Expected(1, 0x300001, c.slot19, c.slot20).b), "");
    }
}

TEST_F(RemotePayloadTest, CorrosionFrames)
{
    struct Case {
        const char* name;
        int multiecho;
        float probeDelay;
        int32_t delayed, material;
        float slot19, slot20;
    };
    const Case cases[] = {
        {"multiecho, echo before the probe delay", 1, 2, 6400, 0, -1, 0},
        {"multiecho, probe delay taken off", 1, 0.5f, 12800, 0, 1.5f * 2.96f, 0},
        {"single echo", 0, 0, 0, 12800, 2 * 2.96f, 1},
        {"no echo", 0, 0, 6400, 0, -1, 1},
    };
    // At 6400 counts per µs, 6400 delayed counts is 1 µs, before the 2 µs probe delay, so slot 19
    // gets -1. 12800 counts is 2 µs, less 0.5 µs gives 1.5 × 2.96 mm. 12800 material counts give 2
    // × 2.96 mm, and 0 gives -1. Slot 20 is 0 with multiecho and 1 without it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = Build(0, 2);
        m->Params().Param(ParamId::USVelocity)->SetValue(5920);
        m->Params().Param(ParamId::Display)->SetValue(0);
        m->Params().Param(ParamId::Multiecho)->SetValue(static_cast<float>(c.multiecho));
        m->Params().Param(ParamId::ProbeDelay)->SetValue(c.probeDelay);
        m->Gates().SendRangeAndDelay();
        Gates(*m);
        AcquisitionFrame f = Trace();
        f.DelayedEchoCount = c.delayed;
        f.MaterialCount = c.material;
        m->Measurement().ProcessFrame(f, 0);
        m->SetAScanMode(AScanMode::PeakHold);
        std::vector<uint8_t> got(748, 0xAA);
        m->Record().FillRemoteFrame(got.data());
        Bytes want = Expected(0, 0x300001, c.slot19, c.slot20);
        // In peak hold, offset 2 carries 2, where the other expected frames leave it 0.
        want.I16(2, 2);
        EXPECT_EQ(FirstDifference(got, want.b), "");
    }
}

TEST_F(RemotePayloadTest, FlawFrameCarriesOnlyMaskedValues)
{
    // This imperial family 0 frame expects 1 at offset 0, where the metric frames above expect 0.
    auto m = Build(1, 0);
    m->Params().Param(ParamId::Display)->SetValue(0);
    AcquisitionFrame f = Trace();
    m->Measurement().ProcessFrame(f, 0);
    std::vector<uint8_t> got(748, 0xAA);
    m->Record().FillRemoteFrame(got.data());
    // Both gates off by default: only item 0 is valid and every slot is 0.
    Bytes want(748);
    want.I16(0, 1);
    want.I16(6, 320);
    for (int i = 0; i < 320; ++i)
        want.I16(8 + 2 * static_cast<size_t>(i), i % 100);
    want.I32(656, 1);
    EXPECT_EQ(FirstDifference(got, want.b), "");

    // Gate A on and finding the trace: slot j carries item j + 1 where the mask allows it.
    Gates(*m);
    // The mask is updated after the gates change, so it names gate A's items before the frame is
    // processed again.
    m->Measurement().UpdateMeasValueMask();
    m->Measurement().ProcessFrame(f, 0);
    m->Record().FillRemoteFrame(got.data());
    const uint32_t mask = m->Measurement().GetMeasValueMask();
    ASSERT_NE(mask, 1u);
    EXPECT_EQ(static_cast<uint32_t>(ReadI32(got, 656)), mask);
    EXPECT_EQ(ReadI32(got, 648), 1);
    EXPECT_EQ(ReadI32(got, 652), 0);
    int carried = 0;
    for (int j = 0; j < 21; ++j) {
        const float slot = ReadF32(got, 664 + 4 * static_cast<size_t>(j));
        // Only slots 0 to 18 whose item bit j + 1 is set may carry a value. Slots 19 and 20 and
        // the masked-out slots stay 0.
        if (j < 19 && (mask & (1u << (j + 1)))) {
            EXPECT_FLOAT_EQ(slot, m->Measurement().GetMeasuredValue(j + 1)) << j;
            carried += slot != 0;
        } else {
            EXPECT_EQ(slot, 0) << j;
        }
    }
    // At least one carried value must be non-zero, so a frame of all zero slots fails.
    EXPECT_GT(carried, 0);
}

TEST_F(RemotePayloadTest, SettingsSummaryPerFamily)
{
    // offset -> parameter; 64 and 68 follow the use flags.
    const std::pair<size_t, int> fields[] = {
        {8, 4},   {12, 9},  {16, 8},  {20, 7},  {24, 11}, {28, 14},  {32, 13}, {36, 15},
        {40, 16}, {44, 18}, {48, 17}, {52, 19}, {56, 20}, {60, 6},   {72, 28}, {76, 40},
        {80, 5},  {84, 2},  {88, 12}, {92, 27}, {96, 3},  {100, 32},
    };
    struct Case {
        uint32_t units, family;
        int rFamily, useThickness, useDiameter;
    };
    // The cases are metric family 0 with both flags on, imperial family 1 with thickness off, and
    // metric family 2 with diameter off.
    const Case cases[] = {{0, 0, 1, 1, 1}, {1, 1, 0, 0, 1}, {0, 2, 0, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        auto m = Build(c.units, c.family, c.rFamily);
        m->Params().Param(ParamId::Gain)->SetValue(33.5f);
        m->Params().Param(ParamId::UseThickness)->SetValue(static_cast<float>(c.useThickness));
        m->Params().Param(ParamId::UseDiameter)->SetValue(static_cast<float>(c.useDiameter));
        // Both are enabled and given values, so a -1 at 64 or 68 can only come from the use flags.
        // Diameter shows only when both flags are on.
        m->Params().Param(ParamId::Thickness)->SetEnabled(1);
        m->Params().Param(ParamId::Thickness)->SetValue(c.units ? 0.75f : 12);
        m->Params().Param(ParamId::Diameter)->SetEnabled(1);
        m->Params().Param(ParamId::Diameter)->SetValue(c.units ? 30 : 600);
        std::vector<uint8_t> got(104, 0xAA);
        m->Record().GetSettingsSummary(got.data());
        Bytes want(104);
        // Units go at 0 and rFamily at 4, then each listed offset holds the float value of its
        // parameter number.
        want.I16(0, static_cast<int>(c.units));
        want.I32(4, c.rFamily);
        for (const auto& [at, p] : fields)
            want.F32(at, m->Params().Param(static_cast<ParamId>(p))->GetValue());
        want.F32(64, c.useThickness ? (c.units ? 0.75f : 12) : -1);
        want.F32(68, c.useThickness && c.useDiameter ? (c.units ? 30 : 600) : -1);
        // Offset 8 holds Gain, checked against the 33.5 set above as well as against the table.
        EXPECT_FLOAT_EQ(ReadF32(got, 8), 33.5f);
        EXPECT_EQ(FirstDifference(got, want.b), "");
    }
}

} // namespace
