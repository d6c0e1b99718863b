// The in-process USB entry points: faults on demand, the virtual clock, unplugging, the exchange
// log and real-time log recording while the host is away.
#include <gtest/gtest.h>

#include <cstring>

#include "SimTestSupport.h"
#include "sim/InProcessUsb.h"

namespace torvo::sim::test
{
namespace
{

// The device string that both `m_open` and `m_count` are given; the unplug test checks that a
// different product number counts zero instruments.
constexpr const char* kDevice = "vid_04d8&pid_fe0b";

// Each test gets a new instrument on its own temporary folder. The instrument is registered with
// the in-process USB layer and opened as two handles: one for writing and one for reading.
// `InProcessUsbReset` runs both in `SetUp` and in `TearDown`, so each test starts and ends with
// the layer reset.
class SimInProcessUsbTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        InProcessUsbReset();
        m_sim = std::make_shared<SimInstrument>(SettingsIn(m_dir.Path()));
        std::string error;
        // An `ASSERT` in `SetUp` ends the test before registration when the instrument cannot
        // start, and the reason is printed.
        ASSERT_TRUE(m_sim->Start(&error)) << error;
        InProcessUsbRegister(m_sim);
        // Bound by name, as the host binds the library.
        m_open = reinterpret_cast<MpusbOpenFn>(InProcessUsbSymbol("_MPUSBOpen"));
        m_write = reinterpret_cast<MpusbWriteFn>(InProcessUsbSymbol("_MPUSBWrite"));
        m_read = reinterpret_cast<MpusbReadFn>(InProcessUsbSymbol("_MPUSBRead"));
        m_close = reinterpret_cast<MpusbCloseFn>(InProcessUsbSymbol("_MPUSBClose"));
        m_count = reinterpret_cast<MpusbGetDeviceCountFn>(InProcessUsbSymbol("_MPUSBGetDeviceCount"));
        // A name that is not found gives a null pointer, so this check stops the test before
        // `Connect` calls through it.
        ASSERT_TRUE(m_open && m_write && m_read && m_close && m_count);
        Connect();
    }
    void TearDown() override
    {
        Disconnect();
        // Every handle a test opens must be closed by then; a handle left open fails the test
        // here.
        EXPECT_EQ(InProcessUsbOpenHandles(), 0u);
        InProcessUsbReset();
    }
    void Connect()
    {
        // Both handles name the same endpoint and differ only in direction: `Transact` writes on
        // `m_out` and reads on `m_in`.
        m_out = m_open(0, kDevice, "\\MCHP_EP1", kMpusbDirectionWrite, 0);
        m_in = m_open(0, kDevice, "\\MCHP_EP1", kMpusbDirectionRead, 0);
    }
    void Disconnect()
    {
        // A handle may already be invalid, for example when an open failed. Setting both to
        // invalid afterwards makes a second call harmless, which matters because `TearDown` calls
        // this again after tests that already disconnected.
        if (m_out != kMpusbInvalidHandle)
            m_close(m_out);
        if (m_in != kMpusbInvalidHandle)
            m_close(m_in);
        m_out = m_in = kMpusbInvalidHandle;
    }
    // Like the host's transaction: the read succeeds or not, and how many bytes came.
    std::optional<Bytes> Transact(const Bytes& request, uint32_t expected)
    {
        // Both the write and the read wait at most 2000 ms. A zero return counts as failure and
        // gives `nullopt`.
        uint32_t sent = 0;
        if (m_write(m_out, request.data(), static_cast<uint32_t>(request.size()), &sent, 2000) == 0)
            return std::nullopt;
        // The buffer holds 64 bytes, but the read is asked for only `expected` of them.
        Bytes reply(64);
        uint32_t received = 0;
        if (m_read(m_in, reply.data(), expected, &received, 2000) == 0)
            return std::nullopt;
        // Worked case: a long reply with `expected` 3 and `received` 5 shrinks to 3 and then grows
        // to 5. The last two bytes are therefore zero, and the tests look only at the size.
        reply.resize(std::min(received, expected));
        reply.resize(received); // bytes beyond `expected` were not stored: they read as zeros here
        return reply;
    }
    void WriteFile(const std::string& name, const Bytes& data)
    {
        // A file is written in three steps: `A2` with the name, then `A5` chunks of at most 50
        // bytes, then `A4`. For example, 120 bytes go as chunks of 50, 50 and 20.
        ASSERT_TRUE(Transact(NamePacket(0xA2, name), 3));
        for (size_t at = 0; at < data.size(); at += 50) {
            const Bytes chunk(data.begin() + static_cast<std::ptrdiff_t>(at),
                              data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + 50)));
            ASSERT_EQ(Transact(Packet({0xA0, 0xA5}, chunk), 2)->size(), 2u);
        }
        ASSERT_TRUE(Transact(Packet({0xA0, 0xA4}), 2));
    }
    SimFault Fault(SimFaultKind kind, int command, uint32_t value = 0)
    {
        SimFault f;
        f.kind = kind;
        f.command = command;
        f.value = value;
        return f;
    }

    TempDir m_dir;
    std::shared_ptr<SimInstrument> m_sim;
    MpusbOpenFn m_open = nullptr;
    MpusbWriteFn m_write = nullptr;
    MpusbReadFn m_read = nullptr;
    MpusbCloseFn m_close = nullptr;
    MpusbGetDeviceCountFn m_count = nullptr;
    MpusbHandle m_out = kMpusbInvalidHandle;
    MpusbHandle m_in = kMpusbInvalidHandle;
};

TEST_F(SimInProcessUsbTest, ReplyFaultsAndTheVirtualClock)
{
    const Bytes identify = Packet({0x49});
    const uint64_t start = m_sim->Clock().NowMs();

    // A `NoReply` fault on identify makes the read wait out its whole 2000 ms time-out. The
    // virtual clock advances by exactly that amount, without real waiting.
    m_sim->AddFault(Fault(SimFaultKind::NoReply, 0x49));
    EXPECT_FALSE(Transact(identify, 3));
    EXPECT_EQ(m_sim->Clock().NowMs() - start, 2000u); // the time-out, on the virtual clock
    EXPECT_EQ(Transact(identify, 3)->size(), 3u);     // only one exchange was hit

    // The fault's value changes the length of the 3-byte reply: a short reply by 1 gives 2 bytes,
    // and a long reply by 2 gives 5 bytes.
    m_sim->AddFault(Fault(SimFaultKind::ShortReply, 0x49, 1));
    EXPECT_EQ(Transact(identify, 3)->size(), 2u);
    m_sim->AddFault(Fault(SimFaultKind::LongReply, 0x49, 2));
    EXPECT_EQ(Transact(identify, 3)->size(), 5u);

    // A delay of 500 ms is inside the 2000 ms time-out, so the reply still arrives and the clock
    // reads 2000 + 500 = 2500 since `start`.
    m_sim->AddFault(Fault(SimFaultKind::Delay, 0x49, 500));
    EXPECT_EQ(Transact(identify, 3)->size(), 3u);
    EXPECT_EQ(m_sim->Clock().NowMs() - start, 2500u);
    m_sim->AddFault(Fault(SimFaultKind::Delay, 0x49, 3000));
    EXPECT_FALSE(Transact(identify, 3)); // too late: the reader gave up
    EXPECT_EQ(Transact(identify, 3)->size(), 3u);

    // A fault that waits: the third ping after it is armed gets no reply.
    SimFault later = Fault(SimFaultKind::NoReply, 0xA0);
    // `sub` narrows the fault to the `B2` sub-command of `A0`. `after` = 2 lets two matching
    // exchanges pass; the third is hit and the fourth is normal again.
    later.sub = 0xB2;
    later.after = 2;
    m_sim->AddFault(later);
    const Bytes ping = Packet({0xA0, 0xB2});
    EXPECT_TRUE(Transact(ping, 4));
    EXPECT_TRUE(Transact(ping, 4));
    EXPECT_FALSE(Transact(ping, 4));
    EXPECT_TRUE(Transact(ping, 4));
}

TEST_F(SimInProcessUsbTest, FailingChunkOfAFileTransfer)
{
    Bytes data(120);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    WriteFile("Rec.tfd", data);
    // `FailChunk` with value 2 leaves the first chunk read whole (52 bytes) and answers the second
    // with the one-byte failure reply.
    m_sim->AddFault(Fault(SimFaultKind::FailChunk, -1, 2));
    // Byte 2 of the `A3` reply holds the size, 120. The file was written as `Rec.tfd` and is
    // opened here as `REC.TFD`, and later as `rec.tfd`, so names match whatever their case.
    ASSERT_EQ((*Transact(NamePacket(0xA3, "REC.TFD"), 6))[2], 120);
    EXPECT_EQ(Transact(Packet({0xA0, 0xA6, 50}), 52)->size(), 52u);
    EXPECT_EQ(Transact(Packet({0xA0, 0xA6, 50}), 52)->size(), 1u);
    Transact(Packet({0xA0, 0xA4}), 2);
    // The file itself is untouched and the next transfer goes through.
    ASSERT_TRUE(Transact(NamePacket(0xA3, "rec.tfd"), 6));
    Bytes back;
    // 50 + 50 + 20 bytes read back the whole 120. Each reply carries 2 header bytes before the
    // data, and those are skipped.
    for (uint8_t m : std::initializer_list<uint8_t>{50, 50, 20}) {
        const Bytes r = *Transact(Packet({0xA0, 0xA6, m}), m + 2u);
        ASSERT_EQ(r.size(), m + 2u);
        back.insert(back.end(), r.begin() + 2, r.end());
    }
    EXPECT_EQ(back, data);
}

TEST_F(SimInProcessUsbTest, UnpluggedInstrumentIsGoneUntilPluggedBack)
{
    EXPECT_EQ(m_count(kDevice), 1u);
    EXPECT_EQ(m_count("vid_04d8&pid_0001"), 0u);
    // `after` = 1 lets the first 0x44 exchange through; the second meets the unplug and fails.
    SimFault f = Fault(SimFaultKind::Unplug, -1);
    f.after = 1;
    m_sim->AddFault(f);
    EXPECT_TRUE(Transact(Packet({0x44}), 4));
    EXPECT_FALSE(Transact(Packet({0x44}), 4));
    EXPECT_EQ(m_count(kDevice), 0u);
    EXPECT_EQ(m_open(0, kDevice, "\\MCHP_EP1", kMpusbDirectionWrite, 0), kMpusbInvalidHandle);
    // The old handles must still be closed after the unplug, or `TearDown` would find them open.
    Disconnect();
    m_sim->Plug();
    EXPECT_EQ(m_count(kDevice), 1u);
    Connect();
    EXPECT_TRUE(Transact(Packet({0x44}), 4));
}

TEST_F(SimInProcessUsbTest, LogHasOneLinePerExchangeAndHidesTheLockFile)
{
    std::vector<std::string> lines;
    // The sink gets one line per exchange: the request bytes in hex, including the length byte,
    // then `=>` and the reply, or `none` when nothing came back.
    m_sim->SetLogSink([&](const std::string& l) { lines.push_back(l); });
    m_sim->AddFault(Fault(SimFaultKind::NoReply, 0x55));
    Transact(Packet({0x49}), 3);
    Transact(Packet({0x55}), 3);
    // The lock file's name is logged in full, but the bytes of its content show as `**`, both in
    // the written chunk and in the read reply.
    WriteFile("LCKDT.INI", {'p', 'w', '1'});
    ASSERT_TRUE(Transact(NamePacket(0xA3, "lckdt.ini"), 6));
    Transact(Packet({0xA0, 0xA6, 3}), 5);
    Transact(Packet({0xA0, 0xA4}), 2);
    const std::vector<std::string> expected = {
        "49 02 => 49 03 32",
        "55 02 => none",
        "A0 0D A2 4C 43 4B 44 54 2E 49 4E 49 00 => A0 03 00",
        "A0 06 A5 ** ** ** => A0 02",
        "A0 03 A4 => A0 02",
        "A0 0D A3 6C 63 6B 64 74 2E 69 6E 69 00 => A0 06 03 00 00 00",
        "A0 04 A6 03 => A0 05 ** ** **",
        "A0 03 A4 => A0 02",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(SimInProcessUsbTest, RealTimeLogIsRecordedWhileTheHostIsAway)
{
    // Writing `{1, 5}` to `Log.ini` arms recording. While the host is disconnected, the 10500 ms
    // advance yields ten records of 12 bytes each. Each record is an `int32` number followed by a
    // float thickness, and the last one (index 9) is number 10.
    WriteFile("Log.ini", {1, 5});
    Disconnect();
    m_sim->AdvanceClock(10500);
    Connect();
    auto log = m_sim->Files().ReadAll("RTLOG05.dat");
    ASSERT_TRUE(log);
    ASSERT_EQ(log->size(), 10u * 12);
    int32_t number = 0;
    float thickness = 0;
    std::memcpy(&number, log->data() + 9 * 12, 4);
    std::memcpy(&thickness, log->data() + 9 * 12 + 4, 4);
    EXPECT_EQ(number, 10);
    EXPECT_NEAR(thickness, 25.0, 0.02);

    // While connected nothing is recorded; the next absence appends; arming again starts anew.
    m_sim->AdvanceClock(5000);
    Disconnect();
    m_sim->AdvanceClock(2000);
    Connect();
    EXPECT_EQ(m_sim->Files().Size("rtlog05.dat"), 12 * 12);
    // `A7` deletes `Log.ini`, and writing it again re-arms recording. The next 3000 ms absence
    // leaves 3 records, not 15, so the old records are not kept.
    Transact(NamePacket(0xA7, "Log.ini"), 2);
    WriteFile("Log.ini", {1, 5});
    Disconnect();
    m_sim->AdvanceClock(3000);
    Connect();
    EXPECT_EQ(m_sim->Files().Size("rtlog05.dat"), 3 * 12);

    // Disarmed: nothing more.
    WriteFile("Log.ini", {0, 0});
    Disconnect();
    m_sim->AdvanceClock(3000);
    Connect();
    EXPECT_EQ(m_sim->Files().Size("rtlog05.dat"), 3 * 12);
}

} // namespace
} // namespace torvo::sim::test
