/*
 * Tests how CUSBInstrument opens and closes a session with a FakeInstrument that logs every
 * request it receives. Each test sets the fake's model, firmware, registers, files or faults
 * first, then drives EnumerateDevices, OpenDevice and CloseDevice in that order. It compares the
 * logged traffic after a mark against the expected sequences, and checks the flags and options
 * that open derives. The setup.ini cases show that options are read only from firmware 298 on, and
 * that close writes them back.
 */
#include "LinkFixture.h"

TEST_F(LinkTest, OpenAndCloseSendTheirSequences)
{
    // Firmware 297 and 298 straddle the setup.ini threshold checked below, and model 150 is the
    // only one at or above 100, so it is the only extended model.
    const OpenCase cases[] = {
        {18, 0, 317, false}, {50, 1, 317, false},  {50, 2, 298, true},  {50, 3, 297, true},
        {150, 0, 317, true}, {150, 0, 297, false}, {20, 0, 298, false},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "model " << int(c.model) << " fw " << c.firmware << " blank " << c.blank);
        FakeInstrument f;
        f.modelByte = c.model;
        f.variantAnswer = c.variant;
        f.firmware = c.firmware;
        // Register 2 is seeded so the test can see whether the variant probe during open puts its
        // value back.
        f.registers[2] = 0x5A;
        // From firmware 298 on, the last byte of this file becomes SleepTime, 30 here.
        const std::vector<uint8_t> setup{1, 0, 1, 1, 30};
        f.PutFile("setup.ini", setup);
        torvo::CUSBInstrument u(FakeInstrument::EntryPoints());
        u.SetBlankScreenOnConnect(c.blank);
        ASSERT_EQ(u.EnumerateDevices(), 1);
        // Marking after enumeration keeps its probes out of the comparison, so only open's traffic
        // is checked.
        const size_t mark = f.log.size();
        ASSERT_EQ(u.OpenDevice(0), 1);
        EXPECT_EQ(f.LogSince(mark), ExpectedOpen(c, setup.size(), 0x5A));
        EXPECT_EQ(u.IsExtendedModel(), c.model >= 100 ? 1 : 0);
        EXPECT_EQ(u.IsHardwareVariant1(), c.variant == 1 ? 1 : 0);
        EXPECT_EQ(u.IsHardwareVariant2(), c.variant == 2 ? 1 : 0);
        EXPECT_EQ(u.IsHardwareVariant3(), c.variant == 3 ? 1 : 0);
        EXPECT_EQ(f.registers[2], 0x5A) << "register 2 restored";
        EXPECT_EQ(u.FirmwareVersion(), c.firmware);
        EXPECT_EQ(u.IsSessionOpen(), 1);
        EXPECT_EQ(u.Files().Catalog() != nullptr, true);
        // setup.ini read from 298 on, options cleared before that
        EXPECT_EQ(u.LinkDelayOption(), c.firmware >= 298);
        EXPECT_EQ(u.SleepTime(), c.firmware >= 298 ? 30 : 0);

        const size_t closeMark = f.log.size();
        u.CloseDevice();
        EXPECT_EQ(f.LogSince(closeMark), ExpectedClose(c, setup, false));
        EXPECT_EQ(*f.File("setup.ini"), setup);
        EXPECT_EQ(u.IsSessionOpen(), 0);
        EXPECT_EQ(u.Files().Catalog(), nullptr);
        EXPECT_EQ(f.openPipes, 0);

        // Close must be idempotent: after the first one there is no session left to end.
        const size_t again = f.log.size();
        u.CloseDevice();
        EXPECT_EQ(f.log.size(), again) << "a second close sends nothing";
    }
}

TEST_F(LinkTest, SetupIniOptionsRoundTripAndShortFilesReadAsDefaults)
{
    // The third byte 0 reads as alarm outputs off, so SetAlarmOutputs(true, true) writes 0 to
    // register 48 instead of 3.
    fake.PutFile("setup.ini", {1, 0, 0, 0, 10});
    Open();
    EXPECT_FALSE(link.LinkDelayOption());
    EXPECT_TRUE(link.Registers().AlarmOutputsOff());
    EXPECT_EQ(link.SleepTime(), 10);
    link.Registers().SetAlarmOutputs(true, true);
    EXPECT_EQ(fake.registers[48], 0) << "outputs switched off";
    link.CloseDevice();
    EXPECT_EQ(*fake.File("setup.ini"), (std::vector<uint8_t>{1, 0, 0, 0, 10}));

    // In a three-byte file the link-delay and sleep bytes read as defaults, and close writes all
    // five back with the values set below.
    fake.PutFile("setup.ini", {1, 0, 1});
    Open();
    EXPECT_FALSE(link.LinkDelayOption());
    EXPECT_FALSE(link.Registers().AlarmOutputsOff());
    link.Registers().SetAlarmOutputs(true, true);
    EXPECT_EQ(fake.registers[48], 3);
    link.SetLinkDelayOption(true);
    link.SetSleepTime(5);
    link.CloseDevice();
    EXPECT_EQ(*fake.File("setup.ini"), (std::vector<uint8_t>{1, 0, 1, 1, 5}));
}

TEST_F(LinkTest, FirmwareBelow298NeitherReadsNorWritesSetupIni)
{
    // Below 298 the options stay cleared, and close leaves the file byte for byte as it was, even
    // after SetSleepTime.
    fake.firmware = 297;
    fake.PutFile("setup.ini", {1, 0, 1, 0, 30});
    Open();
    EXPECT_FALSE(link.LinkDelayOption());
    EXPECT_FALSE(link.Registers().AlarmOutputsOff());
    EXPECT_EQ(link.SleepTime(), 0);
    link.SetSleepTime(5);
    link.CloseDevice();
    EXPECT_EQ(*fake.File("setup.ini"), (std::vector<uint8_t>{1, 0, 1, 0, 30}));
}

TEST_F(LinkTest, EnumerationTagsReachableInstancesOnly)
{
    // Only instances 0 and 2 answer, so the log holds one request for each and none for instance
    // 1.
    fake.devices = {true, false, true};
    EXPECT_EQ(link.EnumerateDevices(), 2);
    EXPECT_EQ(link.DeviceList(), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(fake.log, (std::vector<std::string>{Hex({0xA0, 4, 0xB1, 1}), Hex({0xA0, 4, 0xB1, 2})}));
    EXPECT_EQ(fake.openPipes, 0);

    ASSERT_EQ(link.OpenDevice(1), 1);
    const size_t mark = Mark();
    // While a session is open, enumeration returns 0, sends nothing and keeps the earlier list.
    EXPECT_EQ(link.EnumerateDevices(), 0) << "no enumeration while open";
    EXPECT_EQ(fake.log.size(), mark);
    EXPECT_EQ(link.IsSessionOpen(), 1);
    EXPECT_EQ(link.DeviceList().size(), 2u);
}

TEST_F(LinkTest, EnumerationStopsAtInstance31)
{
    // Instance 32 answers but lies past 31, so nothing is found and nothing is logged.
    fake.devices.assign(40, false);
    fake.devices[32] = true;
    EXPECT_EQ(link.EnumerateDevices(), 0);
    EXPECT_TRUE(fake.log.empty());
}

TEST_F(LinkTest, OpenFailuresLeaveThePipesClosed)
{
    EXPECT_EQ(link.OpenDevice(0), 0) << "empty list";
    fake.devices = {true};
    ASSERT_EQ(link.EnumerateDevices(), 1);
    // The device vanishes after enumeration, so open fails even with a valid index, and no pipe
    // may stay open.
    fake.devices = {false};
    EXPECT_EQ(link.OpenDevice(0), 0);
    EXPECT_EQ(fake.openPipes, 0);
    EXPECT_EQ(link.IsSessionOpen(), 0);
    EXPECT_EQ(link.Registers().WriteRegister(1, 1), 0);
    EXPECT_EQ(link.OpenDevice(5), 0);
}

TEST_F(LinkTest, FailedIdentifyResetsTheModel)
{
    fake.modelByte = 150;
    Open();
    ASSERT_EQ(link.IsExtendedModel(), 1);
    link.CloseDevice();
    // With requests beginning 0x49 unanswered, the model byte falls back to 0 instead of keeping
    // 150 from the previous session.
    fake.faultFor = [](const std::vector<uint8_t>& r) {
        return r[0] == 0x49 ? FakeInstrument::Fault::NoReply : FakeInstrument::Fault::None;
    };
    Open();
    EXPECT_EQ(link.ModelByte(), 0);
    EXPECT_EQ(link.IsExtendedModel(), 0);
}

TEST_F(LinkTest, VariantProbeWithAFailedFirstReadLeavesRegister2Alone)
{
    fake.modelByte = 50;
    // When the first read of register 2 fails, there is no value to restore, so the probe must
    // never write that register.
    fake.faultFor = [](const std::vector<uint8_t>& r) {
        return r[0] == 0x42 && r[2] == 2 ? FakeInstrument::Fault::NoReply : FakeInstrument::Fault::None;
    };
    Open();
    for (const auto& [reg, v] : fake.registerWrites)
        EXPECT_NE(reg, 2);
}
