/*
 * Checks how the register layer of torvo::CUSBInstrument turns settings into register writes, and
 * how its frame layer reads acquisition data. All tests run against a FakeInstrument that records
 * each register write and logs each request sent. Setters write at once, while Queue only marks a
 * group in a pending mask; FlushPendingRegisters writes that mask out in one fixed order and then
 * clears it. Register 55 is changed by read-modify-write, so its untouched bits survive and a
 * failed read leaves it unwritten. AcquireFrame fills an AcquisitionFrame from sample blocks and
 * from result registers chosen by the measuring family.
 */
#include "LinkFixture.h"

#include "link/AcquisitionFrame.h"

#include <cstring>
#include <functional>

namespace
{
using Writes = std::vector<std::pair<uint16_t, uint8_t>>;
}

// Each case runs against a freshly opened instrument and compares the complete ordered list of
// writes, so any extra, missing or reordered byte fails the case.
TEST_F(LinkTest, SettersEncodeTheirRegisters)
{
    // Gain is written in half steps with halves rounded up, so 20.25 gives 41 and 20.24 gives 40,
    // while 200 caps at 255. Reject 20 writes 51 and 10.2 writes 26, which matches scaling by
    // 255/100 (26.01 truncated). Firing levels 0 and 1 write the same word, as do 12 and 20, so
    // the level is bounded on both sides.
    struct Case {
        const char* what;
        // The model byte the fake reports changes the encoding: filter 4 becomes 5 only on model
        // 18, and on model 150 pulse width spans registers 11 and 12 instead of one register.
        uint8_t model;
        // In the alarm cases the first flag of SetAlarmOutputs is bit 0 and the second is bit 1 of
        // register 48, so (false, true) writes 2.
        std::function<void(torvo::CUSBInstrument&)> set;
        // Ordered (register, byte) pairs; multi-byte values go low byte first, so range 0x123456
        // is 1:0x56, 2:0x34, 3:0x12. Gate A start and end also copy their low two bytes into two
        // mirror pairs (62/63 then 58/59, 64/65 then 60/61), and gate A threshold is mirrored into
        // 56/57.
        Writes expected;
    };
    // Range 100 is raised to 320 (0x0140), and (1<<24)+320 writes the same bytes. Delay 0x12345
    // keeps only 0x2345, and gate B start keeps two bytes where gate B end keeps three. Prf 3 and
    // 10 saturate at 0xFFFF but 0 writes 0. Pulser mode 7 and display mode 0x130 keep only 3 and
    // 0x30.
    const Case cases[] = {
        {"range below 320",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::Range, 100); },
         {{1, 0x40}, {2, 0x01}, {3, 0}}},
        {"range beyond 24 bits",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::Range, (1 << 24) + 320); },
         {{1, 0x40}, {2, 0x01}, {3, 0}}},
        {"range",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::Range, 0x123456); },
         {{1, 0x56}, {2, 0x34}, {3, 0x12}}},
        {"delay",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::Delay, 0x12345); },
         {{4, 0x45}, {5, 0x23}}},
        {"prf 10 saturates",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::Prf, 10); },
         {{6, 0xFF}, {7, 0xFF}}},
        {"prf 0",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::Prf, 0); },
         {{6, 0}, {7, 0}}},
        {"prf 1000",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::Prf, 1000); },
         {{6, 0xE8}, {7, 0x03}}},
        {"prf 3 Hz",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::Prf, 3); },
         {{6, 0xFF}, {7, 0xFF}}},
        {"filter 4 on model 18",
         18,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::Filter, 4); },
         {{8, 5}}},
        {"filter 4 elsewhere",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::Filter, 4); },
         {{8, 4}}},
        {"gain rounds halves away",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::Gain, 20.25f); },
         {{9, 41}}},
        {"gain below a half step",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::Gain, 20.24f); },
         {{9, 40}}},
        {"gain beyond the register",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::Gain, 200.f); },
         {{9, 255}}},
        {"pulser mode",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::PulserMode, 7); },
         {{10, 3}}},
        {"pulse width 0",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::PulseWidth, 0); },
         {{11, 0}}},
        {"pulse width 100",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::PulseWidth, 100); },
         {{11, 7}}},
        {"pulse width 25",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::PulseWidth, 25); },
         {{11, 0}}},
        {"pulse width 5000 extended",
         150,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::PulseWidth, 5000); },
         {{11, 0xF1}, {12, 0x01}}},
        {"pulse width 0 extended",
         150,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::PulseWidth, 0); },
         {{11, 0}, {12, 0}}},
        {"firing level 0",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::FiringLevel, 0); },
         {{14, 23}, {15, 0}}},
        {"firing level 1",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::FiringLevel, 1); },
         {{14, 23}, {15, 0}}},
        {"firing level 12",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::FiringLevel, 12); },
         {{14, 0x5E}, {15, 0x02}}},
        {"firing level 20",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::FiringLevel, 20); },
         {{14, 0x5E}, {15, 0x02}}},
        {"display mode",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::DisplayMode, 0x130); },
         {{18, 0x30}}},
        {"gate A threshold",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::GateAThreshold, 128); },
         {{20, 128}, {21, 0}, {56, 128}, {57, 0}}},
        {"gate A start",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::GateAStart, 0x012345); },
         {{22, 0x45}, {23, 0x23}, {24, 0x01}, {62, 0x45}, {63, 0x23}, {58, 0x45}, {59, 0x23}}},
        {"gate A end",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::GateAEnd, 0x0A0B0C); },
         {{25, 0x0C}, {26, 0x0B}, {27, 0x0A}, {64, 0x0C}, {65, 0x0B}, {60, 0x0C}, {61, 0x0B}}},
        {"gate B threshold",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::GateBThreshold, 51); },
         {{28, 51}, {29, 0}}},
        {"gate B start",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::GateBStart, 0x1234); },
         {{30, 0x34}, {31, 0x12}}},
        {"gate B end",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::GateBEnd, 0x123456); },
         {{33, 0x56}, {34, 0x34}, {35, 0x12}}},
        {"measuring mode on",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::MeasModeFlag, 5); },
         {{36, 3}}},
        {"measuring mode off",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::MeasModeFlag, 2); },
         {{36, 0}}},
        {"reject",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::Reject, 20); },
         {{53, 51}, {54, 0}}},
        {"reject half",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().Set(RegisterGroup::Reject, 10.2); },
         {{53, 26}, {54, 0}}},
        {"alarm outputs",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().SetAlarmOutputs(true, true); },
         {{48, 3}}},
        {"second output",
         50,
         [](torvo::CUSBInstrument& u) { u.Registers().SetAlarmOutputs(false, true); },
         {{48, 2}}},
        {"alarm outputs switched off",
         50,
         [](torvo::CUSBInstrument& u) {
             // Switching the outputs off first makes the following SetAlarmOutputs(true, true)
             // write 0 instead of 3.
             u.Registers().SetAlarmOutputsOff(true);
             u.Registers().SetAlarmOutputs(true, true);
         },
         {{48, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fake per case resets its registers and model. The instrument is built from the
        // fake's static entry points, and enumerating and opening must each return 1 before the
        // setter runs.
        FakeInstrument f;
        f.modelByte = c.model;
        torvo::CUSBInstrument u(FakeInstrument::EntryPoints());
        ASSERT_EQ(u.EnumerateDevices(), 1);
        ASSERT_EQ(u.OpenDevice(0), 1);
        // Opening also writes registers, so the log is cleared here to leave only the setter's own
        // writes.
        f.registerWrites.clear();
        c.set(u);
        EXPECT_EQ(f.registerWrites, c.expected);
    }
}

TEST_F(LinkTest, QueuedGroupsFlushOnceEachInTheFixedOrder)
{
    Open();
    // Flushing with nothing pending returns 0.
    EXPECT_EQ(link.Registers().FlushPendingRegisters(), 0);
    link.Registers().Queue(RegisterGroup::Reject, 20);
    link.Registers().Queue(RegisterGroup::Gain, 10.0f);
    link.Registers().Queue(RegisterGroup::Range, 1000);
    // Gain queued three times keeps one pending bit and the last value; 12.5 flushes as 25 in
    // register 9.
    link.Registers().Queue(RegisterGroup::Gain, 12.0f);
    link.Registers().Queue(RegisterGroup::Gain, 12.5f);
    // 1 | 2 is mode 3, which survives the setter's two-bit limit unchanged.
    link.Registers().Queue(RegisterGroup::PulserMode, 1 | (1 * 2));
    link.Registers().Queue(RegisterGroup::GateBEnd, 0x10);
    link.Registers().Queue(RegisterGroup::GateAStart, 0x20);
    link.Registers().Queue(RegisterGroup::MeasModeFlag, 1);
    link.Registers().Queue(RegisterGroup::FiringLevel, 2);
    link.Registers().Queue(RegisterGroup::DisplayMode, 0x1FF);
    // Nine distinct groups were queued, so nine bits are set; the repeated gain adds no bit.
    EXPECT_EQ(link.Registers().PendingRegisterMask(),
              0x1u | 0x40 | 0x8 | 0x2000 | 0x100 | 0x800 | 0x8000 | 0x20 | 0x10000);
    fake.registerWrites.clear();
    EXPECT_EQ(link.Registers().FlushPendingRegisters(), 1);
    std::vector<uint16_t> order;
    for (const auto& [reg, v] : fake.registerWrites)
        order.push_back(reg);
    // The flush order is fixed by group, not by queue order: reject, queued first, comes last, and
    // gain comes first. Within gate A start the three main bytes precede the 62/63 and 58/59
    // mirrors.
    EXPECT_EQ(order, (std::vector<uint16_t>{9,  1,  2,  3,  10, 18, 22, 23, 24, 62, 63,
                                            58, 59, 33, 34, 35, 36, 14, 15, 53, 54}));
    EXPECT_EQ(fake.registers[9], 25) << "the last gain queued";
    EXPECT_EQ(fake.registers[10], 3);
    // Display mode 0x1FF keeps only its low byte, 0xFF.
    EXPECT_EQ(fake.registers[18], 0xFF);
    EXPECT_EQ(link.Registers().PendingRegisterMask(), 0u);
    fake.registerWrites.clear();
    // A second flush finds the mask empty, returns 0 and sends nothing.
    EXPECT_EQ(link.Registers().FlushPendingRegisters(), 0);
    EXPECT_TRUE(fake.registerWrites.empty());

    // Closed: the mask still clears and nothing is retried later.
    link.Registers().Queue(RegisterGroup::Gain, 1);
    link.CloseDevice();
    // While closed, flush returns 0 and drops the pending gain rather than keeping it for the next
    // open.
    EXPECT_EQ(link.Registers().FlushPendingRegisters(), 0);
    EXPECT_EQ(link.Registers().PendingRegisterMask(), 0u);
    link.Registers().Queue(RegisterGroup::Filter, 2);
    Open();
    EXPECT_EQ(link.Registers().PendingRegisterMask(), 0u) << "opening clears the mask";
}

TEST_F(LinkTest, Register55KeepsItsOtherBitsAndIsLeftAloneWhenUnread)
{
    // While closed the setter returns 0.
    EXPECT_EQ(link.Registers().SetTofMode(true), 0) << "closed";
    Open();
    fake.registers[55] = 0xF0;
    // Bit 0 of register 55 carries the ToF flag: 0xF0 becomes 0xF1, auto delay then sets bit 2
    // (0xF5), and clearing ToF gives 0xF4, with the high nibble kept throughout.
    link.Registers().SetTofMode(true);
    EXPECT_EQ(fake.registers[55], 0xF1);
    link.Registers().SetAutoDelay(true);
    EXPECT_EQ(fake.registers[55], 0xF5);
    link.Registers().SetTofMode(false);
    EXPECT_EQ(fake.registers[55], 0xF4);
    // Requests starting with 0x42 and holding 55 in byte 2 read register 55 (the same 0x42 prefix
    // marks register reads later); a short reply makes that read fail.
    fake.faultFor = [](const std::vector<uint8_t>& r) {
        return r[0] == 0x42 && r[2] == 55 ? FakeInstrument::Fault::ShortReply : FakeInstrument::Fault::None;
    };
    fake.registerWrites.clear();
    // With the read failed, the setter returns 0 and issues no write at all.
    EXPECT_EQ(link.Registers().SetAutoDelay(false), 0);
    EXPECT_TRUE(fake.registerWrites.empty());
}

// Opens the device and fills the frame with 0xAB bytes, so any field AcquireFrame leaves alone
// reads back as 0xABAB or 0xABABABAB.
class FrameTest : public LinkTest
{
  protected:
    AcquisitionFrame frame{};
    void SetUp() override
    {
        Open();
        std::memset(&frame, 0xAB, sizeof frame);
    }
};

TEST_F(FrameTest, NotReadyOrLostFramesAreLeftUntouched)
{
    AcquisitionFrame before = frame;
    bool fresh = true;
    // Status 0x01 still returns 1 but reports the frame as not fresh, and the frame keeps its old
    // contents.
    fake.frameStatus = 0x01;
    EXPECT_EQ(link.Frames().AcquireFrame(frame, MeasuringFamily::FlawDetection, &fresh), 1);
    EXPECT_FALSE(fresh);
    EXPECT_EQ(std::memcmp(&frame, &before, sizeof frame), 0);
    const size_t mark = Mark();
    fake.frameStatus = 0x03;
    // Requests starting with 0x41 get no reply, so AcquireFrame returns 0 and stops right after
    // that request, leaving the frame unchanged.
    fake.faultFor = [](const std::vector<uint8_t>& r) {
        return r[0] == 0x41 ? FakeInstrument::Fault::NoReply : FakeInstrument::Fault::None;
    };
    EXPECT_EQ(link.Frames().AcquireFrame(frame, MeasuringFamily::Thickness, &fresh), 0);
    EXPECT_EQ(std::memcmp(&frame, &before, sizeof frame), 0);
    // Before the status request the layer writes 0 to 0x0C00 and then sets register 19 to 0 and
    // then 1. Nothing is sent after the failed request.
    EXPECT_EQ(fake.LogSince(mark), (std::vector<std::string>{RegWrite(0x0C00, 0), RegWrite(19, 0),
                                                             RegWrite(19, 1), Hex({0x41, 2})}));
}

TEST_F(FrameTest, FailedBlockKeepsItsPlace)
{
    // Each 40-sample block gets its own value across the 320 samples: block 0 gives 1, up to block
    // 7, which gives 8.
    fake.sample = [](int i) { return static_cast<uint8_t>(i / 40 + 1); };
    // Only the block request with index 2 in byte 2 fails.
    fake.faultFor = [](const std::vector<uint8_t>& r) {
        return r[0] == 0x28 && r[2] == 2 ? FakeInstrument::Fault::ShortReply : FakeInstrument::Fault::None;
    };
    bool fresh = false;
    EXPECT_EQ(link.Frames().AcquireFrame(frame, MeasuringFamily::Corrosion, &fresh), 1);
    EXPECT_TRUE(fresh);
    // Samples 80 to 119 of the failed block keep the fill 0xABAB, and later blocks still land at
    // their own offsets. One bad block does not fail the frame.
    for (int i = 0; i < 320; ++i)
        EXPECT_EQ(frame.Samples[i], i / 40 == 2 ? 0xABAB : i / 40 + 1) << i;
}

TEST_F(FrameTest, FamilyZeroReadsGateResultsInOrder)
{
    for (auto [reg, v] : std::vector<std::pair<int, int>>{{19, 0x0F},
                                                          {20, 255},
                                                          {21, 0},
                                                          {25, 0xE8},
                                                          {26, 0x03},
                                                          {27, 0},
                                                          {22, 0x10},
                                                          {23, 0x27},
                                                          {24, 0},
                                                          {28, 0x80},
                                                          {29, 0},
                                                          {33, 0x20},
                                                          {34, 0x4E},
                                                          {35, 0},
                                                          {30, 1},
                                                          {31, 0},
                                                          {32, 1}})
        fake.results[static_cast<uint16_t>(reg)] = static_cast<uint8_t>(v);
    const size_t mark = Mark();
    ASSERT_EQ(link.Frames().AcquireFrame(frame, MeasuringFamily::FlawDetection), 1);
    // Amplitude bytes are scaled to percent of 255: 255 gives 100, and 128 gives 128*100/255 ≈
    // 50.196.
    EXPECT_FLOAT_EQ(frame.AmplitudeA, 100.0f);
    // Three-byte time counts are divided by 100: 0x0003E8 = 1000 gives 10, 0x002710 = 10000 gives
    // 100, 0x004E20 = 20000 gives 200, and 0x010001 = 65537 gives 655.37.
    EXPECT_FLOAT_EQ(frame.PeakTimeA, 10.0f);
    EXPECT_FLOAT_EQ(frame.FlankTimeA, 100.0f);
    EXPECT_NEAR(frame.AmplitudeB, 50.196f, 1e-3);
    EXPECT_FLOAT_EQ(frame.PeakTimeB, 200.0f);
    EXPECT_FLOAT_EQ(frame.FlankTimeB, 655.37f);
    EXPECT_EQ(frame.ThicknessCount, static_cast<int32_t>(0xABABABAB)) << "other families' fields untouched";
    std::vector<std::string> reads;
    for (const std::string& r : fake.LogSince(mark))
        if (r.rfind("42", 0) == 0)
            reads.push_back(r);
    std::vector<std::string> expected;
    // Register 19 is read first, then each field's bytes from high to low.
    for (int reg : {19, 21, 20, 27, 26, 25, 24, 23, 22, 29, 28, 35, 34, 33, 32, 31, 30})
        expected.push_back(RegRead(reg));
    EXPECT_EQ(reads, expected);

    // With 19 = 0x03, bits 2 and 3 are clear where 0x0F had them set, and both flank times come
    // back as -1.
    fake.results[19] = 0x03;
    ASSERT_EQ(link.Frames().AcquireFrame(frame, MeasuringFamily::FlawDetection), 1);
    EXPECT_EQ(frame.FlankTimeA, -1.0f);
    EXPECT_EQ(frame.FlankTimeB, -1.0f);
}

TEST_F(FrameTest, TimeOfFlightFamiliesLatchThenReadCounts)
{
    // Bits 0 and 2 are already set in 55, so the latch writes 0x07 with bit 1 added and then
    // restores 0x05.
    fake.registers[55] = 0x05;
    // Results 66 to 77 hold 1 to 12, so each three-byte count reads back low byte first; for
    // example, 66 to 68 give 0x030201.
    for (int reg = 66; reg <= 77; ++reg)
        fake.results[static_cast<uint16_t>(reg)] = static_cast<uint8_t>(reg - 65);
    const size_t mark = Mark();
    ASSERT_EQ(link.Frames().AcquireFrame(frame, MeasuringFamily::Thickness), 1);
    EXPECT_EQ(frame.ThicknessCount, 0x030201);
    EXPECT_EQ(frame.EchoCount1, 0x060504);
    EXPECT_EQ(frame.EchoCount2, 0x090807);
    const auto sent = fake.LogSince(mark);
    // 3 writes, status, 8 blocks, then read 55, write 55 with bit 1, write 55 without it
    EXPECT_EQ(std::vector<std::string>(sent.begin() + 12, sent.begin() + 15),
              (std::vector<std::string>{RegRead(55), RegWrite(55, 0x07), RegWrite(55, 0x05)}));
    // After the latch come nine more requests, one for each byte of the three three-byte counts.
    EXPECT_EQ(sent.size(), 12u + 3 + 9);

    // The corrosion family takes its material count from 66 to 68 and its delayed echo count from
    // 75 to 77, giving 0x030201 and 0x0C0B0A.
    ASSERT_EQ(link.Frames().AcquireFrame(frame, MeasuringFamily::Corrosion), 1);
    EXPECT_EQ(frame.MaterialCount, 0x030201);
    EXPECT_EQ(frame.DelayedEchoCount, 0x0C0B0A);
}
