/*
 * Exercises the instrument link against a fake instrument through the LinkTest fixture. Each case
 * arms a fault by writing it to fake.faults at index fake.exchanges, which is the number of
 * exchanges made so far, so the fault hits the very next call. Results count replies: 1 for a full
 * reply, 2 for a short or long one, and 0 when no reply came or the write failed. Calls made while
 * the link is closed send nothing.
 */
#include "LinkFixture.h"

TEST_F(LinkTest, TransactReportsFullShortLongAndMissingReplies)
{
    Open();
    struct Case {
        FakeInstrument::Fault fault;
        int result;
    } cases[] = {
        {FakeInstrument::Fault::None, 1},       {FakeInstrument::Fault::ShortReply, 2},
        {FakeInstrument::Fault::LongReply, 2},  {FakeInstrument::Fault::NoReply, 0},
        {FakeInstrument::Fault::WriteFails, 0},
    };
    for (const Case& c : cases) {
        // Keyed by the current exchange count, so the fault applies only to the exchange
        // WriteRegister is about to start.
        fake.faults[fake.exchanges] = c.fault;
        EXPECT_EQ(link.Registers().WriteRegister(9, 10), c.result) << static_cast<int>(c.fault);
    }
    EXPECT_FALSE(fake.lengthByteMismatch);
}

TEST_F(LinkTest, ShortFirmwareReplyKeepsTheLowByteOnly)
{
    // 0x0129 has a high byte, so a short reply that keeps only the low byte gives 0x29.
    fake.firmware = 0x0129;
    Open();
    fake.faults[fake.exchanges] = FakeInstrument::Fault::ShortReply;
    EXPECT_EQ(link.ReadFirmwareVersion(), 0x29);
}

TEST_F(LinkTest, NothingIsSentWhileClosed)
{
    // Open() is never called, so every call returns 0 and the fake's log must stay empty.
    EXPECT_EQ(link.Registers().WriteRegister(9, 1), 0);
    EXPECT_EQ(link.Registers().ReadRegister(9), 0);
    EXPECT_EQ(link.ShutDown(), 0);
    EXPECT_TRUE(fake.log.empty());
}

TEST_F(LinkTest, SensorIdAndRegister85)
{
    Open();
    EXPECT_EQ(link.Control().WriteSensorId(42), 1);
    EXPECT_EQ(link.Control().ReadSensorId(), 42);
    fake.results[85] = 1;
    EXPECT_EQ(link.Registers().CheckRegister85(), 1);
    // A passing check leaves the fake's register 85 holding 13.
    EXPECT_EQ(fake.registers[85], 13);
    fake.results[85] = 0;
    EXPECT_EQ(link.Registers().CheckRegister85(), 0);
    fake.faults[fake.exchanges] = FakeInstrument::Fault::NoReply;
    EXPECT_EQ(link.Control().ReadSensorId(), 0);
}

TEST_F(LinkTest, CheckRegister85BeforeFirmware317SendsNothing)
{
    fake.firmware = 316;
    Open();
    // The log size is taken after Open(), so an unchanged size proves that firmware 316 got no
    // exchange at all.
    const size_t mark = Mark();
    EXPECT_EQ(link.Registers().CheckRegister85(), 0);
    EXPECT_EQ(fake.log.size(), mark);
}
