// The link against the simulated instrument, bound in-process in place of the pipe library.
#include "DataLoggerFixture.h"
#include "LinkFixture.h"

#include "link/AcquisitionFrame.h"
#include "link/CRecordCatalog.h"
#include "sim/InProcessUsb.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>

using namespace torvo::sim;

namespace
{

// Each Start resets the in-process bus, gives the simulator its own storage directory, starts it,
// records every request into log and builds a fresh link. Tests may call Start several times in
// one body, once per case, so each case begins with a new instrument and an empty log.
class SimLinkTest : public ::testing::Test
{
  protected:
    void Start(SimSettings settings = {})
    {
        InProcessUsbReset();
        log.clear();
        // The counter gives every Start a new directory, for example sim2 on the second call, so
        // files written by one case never reach the next.
        settings.storageDir = (dir.Path() / ("sim" + std::to_string(++starts))).string();
        std::filesystem::create_directories(settings.storageDir);
        std::string error;
        sim = StartInProcessInstrument(settings, &error);
        ASSERT_TRUE(sim) << error;
        // From here on each request the instrument receives is appended to log as a string, which
        // tests compare with the Hex and RegWrite strings.
        RecordRequests(*sim, log);
        link = std::make_unique<torvo::CUSBInstrument>(InProcessUsbEntryPoints());
    }
    void Open()
    {
        // An ASSERT in a void helper only leaves the helper, so a failed open still lets the
        // calling test go on.
        ASSERT_EQ(link->EnumerateDevices(), 1);
        ASSERT_EQ(link->OpenDevice(0), 1);
    }
    void TearDown() override
    {
        // The link is dropped first, while the in-process bus is still in place, and only then is
        // the bus reset.
        link.reset();
        InProcessUsbReset();
    }
    // Returns the log entries after position mark, so one step's requests can be checked on their
    // own.
    std::vector<std::string> Since(size_t mark) const { return {log.begin() + long(mark), log.end()}; }
    // after is how many matching exchanges pass before the fault strikes, and count is how many it
    // hits: 1 makes a one-shot fault, and 0 is used below for faults left standing for the rest of
    // a case.
    static SimFault Fault(SimFaultKind kind, int command, int sub = -1, uint32_t after = 0,
                          uint32_t count = 1)
    {
        SimFault f;
        f.kind = kind;
        f.command = command;
        f.sub = sub;
        f.after = after;
        f.count = count;
        f.value = 1;
        return f;
    }

    torvo::test::TempDir dir;
    int starts = 0;
    std::shared_ptr<SimInstrument> sim;
    std::vector<std::string> log;
    std::unique_ptr<torvo::CUSBInstrument> link;
};

} // namespace

TEST_F(SimLinkTest, OpenAndCloseMatchTheInstrumentsExchangeLog)
{
    // Each case is model, variant, firmware and blank, covering models on both sides of 100,
    // variants 0 to 3 and firmware 297, 298 and 317.
    const OpenCase cases[] = {
        {18, 0, 317, false}, {50, 1, 298, false}, {50, 2, 317, true}, {50, 3, 297, true}, {150, 0, 317, true},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "model " << int(c.model) << " fw " << c.firmware << " blank " << c.blank);
        SimSettings s;
        s.modelByte = c.model;
        s.hardwareVariant = c.variant;
        s.firmwareVersion = c.firmware;
        Start(s);
        link->SetBlankScreenOnConnect(c.blank);
        ASSERT_EQ(link->EnumerateDevices(), 1);
        // Enumeration alone sends exactly one request.
        EXPECT_EQ(log, std::vector<std::string>{Hex({0xA0, 4, 0xB1, 1})});
        size_t mark = log.size();
        ASSERT_EQ(link->OpenDevice(0), 1);
        EXPECT_EQ(Since(mark), ExpectedOpen(c, 0, c.variant));
        // Blanking happens only when asked for and the firmware is 298 or later, so the 297 case
        // with blank set stays unblanked.
        EXPECT_EQ(sim->ScreenBlanked(), c.blank && c.firmware >= 298);
        // Variant 3 is reported only for models below 100: the case 50, 3 gives 1, while the case
        // 150, 0 gives 0.
        EXPECT_EQ(link->IsHardwareVariant3(), c.variant == 3 && c.model < 100 ? 1 : 0);

        mark = log.size();
        link->CloseDevice();
        // The setup bytes the close is expected to write to the instrument.
        const std::vector<uint8_t> setup{1, 0, 0, 1, 0};
        EXPECT_EQ(Since(mark), ExpectedClose(c, setup, true, {}, true));
        EXPECT_FALSE(sim->ScreenBlanked());
        EXPECT_EQ(InProcessUsbOpenHandles(), 0u);
        // A second close sends nothing at all.
        mark = log.size();
        link->CloseDevice();
        EXPECT_EQ(log.size(), mark);

        // Reopening reads back what the close wrote.
        if (c.firmware >= 298) {
            ASSERT_EQ(link->EnumerateDevices(), 1);
            mark = log.size();
            ASSERT_EQ(link->OpenDevice(0), 1);
            // The second open reads back what the close left, so its expected sequence is built
            // with 5 in place of the first open's 0.
            EXPECT_EQ(Since(mark), ExpectedOpen(c, 5, c.variant));
            EXPECT_FALSE(link->Registers().AlarmOutputsOff());
            link->CloseDevice();
        }
    }
}

TEST_F(SimLinkTest, TransactUnderInjectedFaults)
{
    Start();
    Open();
    // Short and long replies both make the write return 2, and a missing reply makes it return 0;
    // the write before the loop is the baseline success.
    const struct {
        SimFaultKind kind;
        int result;
    } cases[] = {{SimFaultKind::ShortReply, 2}, {SimFaultKind::LongReply, 2}, {SimFaultKind::NoReply, 0}};
    EXPECT_EQ(link->Registers().WriteRegister(9, 1), 1);
    for (const auto& c : cases) {
        sim->AddFault(Fault(c.kind, 0x43));
        EXPECT_EQ(link->Registers().WriteRegister(9, 1), c.result) << static_cast<int>(c.kind);
        // Clearing after each case keeps every fault on its own write.
        sim->ClearFaults();
    }
}

TEST_F(SimLinkTest, FilesRoundTrip)
{
    Start();
    Open();
    // The sizes include an empty file and 49, 50 and 51, which straddle 50.
    for (size_t size : {0u, 1u, 49u, 50u, 51u, 1556u, 1578u}) {
        SCOPED_TRACE(size);
        const auto data = Pattern(size, static_cast<uint8_t>(size + 3));
        ASSERT_EQ(link->Files().ReplaceInstrumentFile("KMSEL20.ini", data.data(), static_cast<int32_t>(size)),
                  1);
        std::vector<uint8_t> back;
        // The file is read back under a differently cased name and still found, so lookup here
        // ignores case.
        EXPECT_EQ(link->Files().ReadInstrumentFile("kmsel20.INI", back), static_cast<int32_t>(size));
        EXPECT_EQ(back, size ? data : std::vector<uint8_t>{});
    }
    // Block access through the same store.
    const auto data = Pattern(1556);
    ASSERT_EQ(link->Files().ReplaceInstrumentFile("ThData.dl", data.data(), 1556), 1);
    // Opening the logger file reports its 1556 bytes; writing 100 bytes at offset 1556 appends
    // them, so the file then holds 1656 bytes.
    ASSERT_EQ(link->Files().LoggerFiles().Open("ThData.dl"), 1556);
    EXPECT_EQ(link->Files().LoggerFiles().WriteAt(1556, data.data(), 100), 1);
    link->Files().LoggerFiles().Close();
    ASSERT_EQ(link->Files().OpenInstrumentFile("ThData.dl"), 1656);
    std::vector<uint8_t> out;
    // Reading 100 bytes at 1600 stops at the end, giving 1656 - 1600 = 56 bytes. The appended copy
    // starts at 1556, so offset 1600 is data[44].
    EXPECT_EQ(link->Files().ReadInstrumentFileAt(1600, 100, out), 56);
    EXPECT_EQ(out, std::vector<uint8_t>(data.begin() + 44, data.begin() + 100));
    link->Files().CloseInstrumentFile();
}

TEST_F(SimLinkTest, CatalogueAndPatternListingsAgree)
{
    const auto rec = Pattern(1556);
    std::vector<std::string> byPattern, byCatalogue;
    // Firmware 316 fills byPattern and 317 fills byCatalogue, and after sorting the two lists must
    // be equal. The TTH file must be left out of both, since only type TFD is listed.
    for (uint16_t fw : std::initializer_list<uint16_t>{316, 317}) {
        SimSettings s;
        s.firmwareVersion = fw;
        Start(s);
        Open();
        for (const char* name : {"TFD_0003.TFD", "TFD_0000.TFD", "TFD_0001.TFD"})
            ASSERT_EQ(link->Files().ReplaceInstrumentFile(name, rec.data(), 1556), 1);
        ASSERT_EQ(link->Files().ReplaceInstrumentFile("TTH_0001.TTH", rec.data(), 1556), 1);
        std::vector<std::string>& names = fw == 316 ? byPattern : byCatalogue;
        ASSERT_GE(link->Files().ListFilesOfType("TFD", names), 0);
        if (fw == 317) {
            // The next number is 4, one past the highest (0003), not the gap at 0002.
            EXPECT_EQ(link->Files().GetNextFileNumber("TFD"), 4);
        }
        link->CloseDevice();
    }
    std::sort(byPattern.begin(), byPattern.end());
    EXPECT_EQ(byPattern, byCatalogue);
    EXPECT_EQ(byCatalogue, (std::vector<std::string>{"TFD_0000.TFD", "TFD_0001.TFD", "TFD_0003.TFD"}));
}

TEST_F(SimLinkTest, UnplugInTheMiddleFailsAtOnce)
{
    const auto data = Pattern(400);
    const struct {
        const char* what;
        int command;
        int sub;
        uint32_t after;
    } cases[] = {
        {"write chunk", 0xA0, 0xA5, 3}, {"create", 0xA0, 0xA2, 0}, {"read chunk", 0xA0, 0xA6, 2},
        {"frame block", 0x28, -1, 4},   {"register", 0x42, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        Open();
        ASSERT_EQ(link->Files().ReplaceInstrumentFile("old.bin", data.data(), 400), 1);
        sim->AddFault(Fault(SimFaultKind::Unplug, c.command, c.sub, c.after));
        std::vector<uint8_t> out;
        AcquisitionFrame frame{};
        if (c.sub == 0xA5 || c.sub == 0xA2) {
            // The retry fails as well, since the instrument stays unplugged.
            EXPECT_EQ(link->Files().ReplaceInstrumentFile("new.bin", data.data(), 400), 0);
            EXPECT_EQ(link->Files().ReplaceInstrumentFile("new.bin", data.data(), 400), 0);
        } else if (c.sub == 0xA6) {
            EXPECT_EQ(link->Files().ReadInstrumentFile("old.bin", out), 0);
            EXPECT_TRUE(out.empty());
        } else if (c.command == 0x28) {
            // The first call returns 1 because its status exchange passed before the unplug; only
            // the next call fails.
            EXPECT_EQ(link->Frames().AcquireFrame(frame, MeasuringFamily::FlawDetection), 1)
                << "status came; the blocks did not";
            EXPECT_EQ(link->Frames().AcquireFrame(frame, MeasuringFamily::FlawDetection), 0);
        } else {
            // The register write issued here is the exchange the unplug hits, so the Thickness
            // frame after it fails.
            link->Registers().SetTofMode(true);
            EXPECT_EQ(link->Frames().AcquireFrame(frame, MeasuringFamily::Thickness), 0);
        }
        const uint64_t before = sim->Exchanges();
        link->CloseDevice();
        // After an unplug, closing takes at most 16 exchanges, releases every handle, and no
        // device is found any more.
        EXPECT_LE(sim->Exchanges() - before, 16u);
        EXPECT_EQ(InProcessUsbOpenHandles(), 0u);
        EXPECT_EQ(link->EnumerateDevices(), 0);
    }
}

namespace
{
// The simulated 25 mm steel block seen through a 10 µs window from the transmit pulse.
void SetUpWindow(torvo::CUSBInstrument& u)
{
    u.Registers().Set(RegisterGroup::Range, 1000);
    u.Registers().Set(RegisterGroup::Delay, 0);
    u.Registers().Set(RegisterGroup::Gain, 20.0f);
    u.Registers().Set(RegisterGroup::DisplayMode, 0);
    u.Registers().Set(RegisterGroup::Reject, 0);
    u.Registers().Set(RegisterGroup::GateAStart, 700);
    u.Registers().Set(RegisterGroup::GateAEnd, 950);
    u.Registers().Set(RegisterGroup::GateAThreshold, 51);
    u.Registers().Set(RegisterGroup::GateBStart, 200);
    u.Registers().Set(RegisterGroup::GateBEnd, 400);
    u.Registers().Set(RegisterGroup::GateBThreshold, 51);
}
} // namespace

TEST_F(SimLinkTest, FrameOfTheTestBlock)
{
    Start();
    Open();
    SetUpWindow(*link);
    AcquisitionFrame frame;
    // Zeroing first makes any field the acquisition leaves unset visible.
    std::memset(&frame, 0, sizeof frame);
    bool fresh = false;
    ASSERT_EQ(link->Frames().AcquireFrame(frame, MeasuringFamily::FlawDetection, &fresh), 1);
    ASSERT_TRUE(fresh);
    const auto& capture = sim->LastCapture();
    // All 320 samples must equal the simulator's own capture.
    for (int i = 0; i < 320; ++i)
        ASSERT_EQ(frame.Samples[i], capture.samples[static_cast<size_t>(i)]) << i;

    // Back wall: round trip 2 x 25 mm at 5920 m/s, sample i at window fraction i / 319.
    const double roundTripUs = 2000.0 * 25.0 / 5920.0;
    // Example: 2000 * 25 / 5920 ≈ 8.446 µs, and 8.446 / 10 * 319 ≈ 269.4, so the expected peak is
    // sample 269.
    const int expected = static_cast<int>(std::lround(roundTripUs / 10.0 * 319));
    // The search starts at sample 200, so the transmit pulse at the start of the window is not
    // taken for the back wall.
    const uint16_t* first = frame.Samples + 200;
    const int peak = static_cast<int>(
        std::max_element(first, static_cast<const uint16_t*>(frame.Samples) + 320) - frame.Samples);
    EXPECT_NEAR(peak, expected, 2);
    // PeakTimeA is the capture's tick count divided by 100 and is compared with a time in µs, so
    // it is 100 ticks per µs.
    EXPECT_NEAR(frame.PeakTimeA, capture.a.peakTicks / 100.0, 0.01);
    EXPECT_NEAR(frame.PeakTimeA, roundTripUs, 0.1);
    // The 0 to 255 amplitude code is scaled to a percentage.
    EXPECT_NEAR(frame.AmplitudeA, capture.a.amplitudeCode * 100.0 / 255.0, 0.01);

    ASSERT_EQ(link->Registers().SetTofMode(true), 1);
    ASSERT_EQ(link->Frames().AcquireFrame(frame, MeasuringFamily::Thickness), 1);
    EXPECT_EQ(static_cast<uint32_t>(frame.ThicknessCount), sim->LastCapture().thicknessCount);
    // Dividing by 6400 gives µs, so 8.446 µs is about 54054 counts.
    EXPECT_NEAR(frame.ThicknessCount / 6400.0, roundTripUs, 0.05);
    ASSERT_EQ(link->Frames().AcquireFrame(frame, MeasuringFamily::Corrosion), 1);
    EXPECT_EQ(static_cast<uint32_t>(frame.MaterialCount), sim->LastCapture().materialCount);
    EXPECT_EQ(static_cast<uint32_t>(frame.DelayedEchoCount), sim->LastCapture().delayedEchoCount);
}

TEST_F(SimLinkTest, NotReadyAndSilentInstrumentsLeaveTheFrame)
{
    Start();
    Open();
    SetUpWindow(*link);
    AcquisitionFrame frame;
    // Filling the frame with 0x5C makes any byte an acquisition writes show up in the memcmp.
    std::memset(&frame, 0x5C, sizeof frame);
    const AcquisitionFrame before = frame;
    sim->AddFault(Fault(SimFaultKind::NotReady, 0x41));
    bool fresh = true;
    // When the instrument is not ready, the call still returns 1, but fresh is cleared and the
    // frame is left exactly as it was.
    EXPECT_EQ(link->Frames().AcquireFrame(frame, MeasuringFamily::FlawDetection, &fresh), 1);
    EXPECT_FALSE(fresh);
    EXPECT_EQ(std::memcmp(&frame, &before, sizeof frame), 0);

    // A standing missing reply on the status request makes the call fail, and the frame is still
    // left unchanged.
    sim->AddFault(Fault(SimFaultKind::NoReply, 0x41, -1, 0, 0));
    EXPECT_EQ(link->Frames().AcquireFrame(frame, MeasuringFamily::FlawDetection), 0);
    EXPECT_EQ(std::memcmp(&frame, &before, sizeof frame), 0);
}

TEST_F(SimLinkTest, GainBurstFlushesOneWritePerGroup)
{
    Start();
    Open();
    // Only the last queued value of each group is sent: gain 30 goes out as 60 to register 9, and
    // range 2000 (0x07D0) is split into registers 1, 2 and 3 as 0xD0, 0x07 and 0.
    for (int step = 0; step < 10; ++step)
        link->Registers().Queue(RegisterGroup::Gain, 10.0f + float(step) * 0.5f);
    link->Registers().Queue(RegisterGroup::Range, 2000);
    link->Registers().Queue(RegisterGroup::Gain, 30.0f);
    const size_t mark = log.size();
    link->Registers().FlushPendingRegisters();
    EXPECT_EQ(Since(mark), (std::vector<std::string>{RegWrite(9, 60), RegWrite(1, 0xD0), RegWrite(2, 0x07),
                                                     RegWrite(3, 0)}));
    EXPECT_EQ(sim->WrittenRegister(9), 60);
}

TEST_F(SimLinkTest, AnInstrumentThatStopsAnsweringIsLostAfterAShortRunOfFailures)
{
    Start();
    Open();
    // One unanswered write is a failure, not a loss.
    sim->AddFault(Fault(SimFaultKind::NoReply, 0x43));
    // A one-shot fault fails only the first write; the second succeeds, and the link is not lost.
    EXPECT_EQ(link->Registers().WriteRegister(9, 1), 0);
    EXPECT_EQ(link->Registers().WriteRegister(9, 1), 1);
    EXPECT_FALSE(link->Transport().IsLost());

    // Register writes stop being answered: after a few in a row nothing more waits for them.
    sim->AddFault(Fault(SimFaultKind::NoReply, 0x43, -1, 0, 0));
    // kLostAfterFailures failed writes in a row mark the link lost, after which a frame read fails
    // without sending a single exchange.
    for (int i = 0; i < InstrumentTransport::kLostAfterFailures; ++i)
        EXPECT_EQ(link->Registers().WriteRegister(9, 1), 0);
    EXPECT_TRUE(link->Transport().IsLost());
    const uint64_t before = sim->Exchanges();
    AcquisitionFrame frame{};
    EXPECT_EQ(link->Frames().AcquireFrame(frame, MeasuringFamily::FlawDetection), 0)
        << "a lost instrument's frame read must fail";
    EXPECT_EQ(sim->Exchanges(), before) << "exchanges went on with a lost instrument";

    // The next opening may find it again (waiting for it is what the whole program's tests see).
    sim->ClearFaults();
    // With the faults cleared, closing and reopening brings the link back.
    link->CloseDevice();
    Open();
    EXPECT_EQ(link->Registers().WriteRegister(9, 1), 1);
}

TEST_F(SimLinkTest, FailuresBetweenGoodExchangesMakeALossToo)
{
    Start();
    Open();
    // Only writes fail, between good reads.
    sim->AddFault(Fault(SimFaultKind::NoReply, 0x43, -1, 0, 0));
    uint8_t value = 0;
    // One failure fewer than the limit, each followed by a successful read, does not make the link
    // lost. The one more failed write after that does, so good exchanges in between do not undo
    // the failures counted so far.
    for (int i = 0; i + 1 < InstrumentTransport::kLostAfterFailures; ++i) {
        EXPECT_EQ(link->Registers().WriteRegister(9, 1), 0);
        EXPECT_TRUE(link->Registers().TryReadRegister(9, value));
    }
    EXPECT_FALSE(link->Transport().IsLost());
    EXPECT_EQ(link->Registers().WriteRegister(9, 1), 0);
    EXPECT_TRUE(link->Transport().IsLost());
}

// The link on the instrument's virtual clock: what it waits is what the program's one thread
// would be held.
std::unique_ptr<torvo::CUSBInstrument> ClockedLink(SimInstrument& sim)
{
    // The link reads time from the simulator's virtual clock, so its waits can be measured without
    // real sleeping.
    torvo::CUSBInstrument::Options o;
    o.clock = [&sim] { return sim.Clock().NowMs(); };
    return std::make_unique<torvo::CUSBInstrument>(InProcessUsbEntryPoints(), o);
}

TEST_F(SimLinkTest, AStalledInstrumentHoldsTheProgramAboutASecondInAllBeforeItIsLost)
{
    const struct {
        const char* what;
        SimFaultKind kind;
        uint32_t value;
    } cases[] = {{"no reply", SimFaultKind::NoReply, 0}, {"replies far too late", SimFaultKind::Delay, 3000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        link = ClockedLink(*sim);
        Open();
        link->Registers().Queue(RegisterGroup::Gain, 27.0f);
        link->Registers().Queue(RegisterGroup::Range, 2000);
        // The fault is set with command and sub-command both -1 and count 0, and it stays for the
        // whole case.
        SimFault f = Fault(c.kind, -1, -1, 0, 0);
        f.value = c.value;
        sim->AddFault(f);
        // The screen's ticks until one finds the instrument gone.
        const uint64_t before = sim->Clock().NowMs();
        AcquisitionFrame frame{};
        int ticks = 0;
        // Up to ten screen ticks are run, stopping at the first frame read that fails.
        for (; ticks < 10; ++ticks) {
            link->Registers().FlushPendingRegisters();
            if (link->Frames().AcquireFrame(frame, MeasuringFamily::FlawDetection) == 0)
                break;
        }
        EXPECT_EQ(ticks, 0) << "the first tick must find it gone";
        EXPECT_TRUE(link->Transport().IsLost());
        // From the stall to the loss takes at most 1000 ms on the virtual clock.
        EXPECT_LE(sim->Clock().NowMs() - before, 1000u);
        // Closing and looking for it again wait for nothing more while it is held back.
        link->CloseDevice();
        // Closing and enumerating again add no time beyond that limit.
        EXPECT_EQ(link->EnumerateDevices(), 0);
        EXPECT_LE(sim->Clock().NowMs() - before, 1000u);
        sim->ClearFaults();
    }
}

TEST_F(SimLinkTest, AReplyDroppedNowAndThenCostsHalfASecondAndIsToldOnceNotLost)
{
    Start();
    link = ClockedLink(*sim);
    Open();
    AcquisitionFrame frame{};
    int told = 0;
    uint64_t longest = 0;
    // 40 s of 100 ms ticks; every 5 s one register-write reply goes missing.
    for (int tick = 0; tick < 400; ++tick) {
        // Faults are set at ticks 10, 60, …, 360, eight in all.
        if (tick % 50 == 10)
            sim->AddFault(Fault(SimFaultKind::NoReply, 0x43));
        link->Registers().Queue(RegisterGroup::Gain, 20.0f + float(tick % 2));
        const uint64_t start = sim->Clock().NowMs();
        link->Registers().FlushPendingRegisters();
        // Every frame still succeeds, because only a register write's reply is dropped.
        ASSERT_EQ(link->Frames().AcquireFrame(frame, MeasuringFamily::FlawDetection), 1) << "tick " << tick;
        longest = std::max(longest, sim->Clock().NowMs() - start);
        told += link->Transport().TakeFailingNotice() ? 1 : 0;
        sim->Clock().Elapse(100);
    }
    EXPECT_FALSE(link->Transport().IsLost());
    // Each dropped reply costs at most 500 ms of virtual time.
    EXPECT_LE(longest, 500u);
    // Eight failures in 40 s: told when the third came, not again within the minute.
    EXPECT_EQ(told, 1);
    // A link that works again is not told about.
    for (int tick = 0; tick < 700; ++tick) {
        sim->Clock().Elapse(100);
        told += link->Transport().TakeFailingNotice() ? 1 : 0;
    }
    EXPECT_EQ(told, 1);
}

TEST_F(SimLinkTest, ReplacingAFileKeepsTheOldOneWholeWhenTheWriteIsCutOff)
{
    const auto before = Pattern(890, 1);
    const auto after = Pattern(890, 2);
    const struct {
        const char* what;
        SimFaultKind kind;
        uint32_t after; // data chunks of the staging write that pass
    } cases[] = {{"unplugged", SimFaultKind::Unplug, 0},
                 {"unplugged late", SimFaultKind::Unplug, 10},
                 {"silent", SimFaultKind::NoReply, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        Open();
        ASSERT_EQ(link->Files().ReplaceInstrumentFile("KMSEL10.ini", before.data(), 890), 1);
        // The fault is on the write-chunk sub-command 0xA5 and stays after the given number of
        // chunks have passed.
        SimFault f = Fault(c.kind, 0xA0, 0xA5, c.after, 0);
        sim->AddFault(f);
        EXPECT_EQ(link->Files().ReplaceInstrumentFile("KMSEL10.ini", after.data(), 890), 0);
        sim->ClearFaults();
        // The simulator is plugged back in so its stored file can be inspected directly.
        sim->Plug();
        EXPECT_EQ(sim->Files().ReadAll("KMSEL10.ini"), before);
    }
    // Uninterrupted: the new bytes, the same size, no staging file left behind.
    Start();
    Open();
    ASSERT_EQ(link->Files().ReplaceInstrumentFile("KMSEL10.ini", before.data(), 890), 1);
    EXPECT_EQ(link->Files().ReplaceInstrumentFile("KMSEL10.ini", after.data(), 890), 1);
    EXPECT_EQ(sim->Files().ReadAll("KMSEL10.ini"), after);
    // After an uninterrupted replace, the staging file DLAPP.TMP must be gone.
    EXPECT_FALSE(sim->Files().Exists("DLAPP.TMP"));
    // Another size, or no file yet, is written afresh.
    const auto longer = Pattern(1578, 3);
    EXPECT_EQ(link->Files().ReplaceInstrumentFile("KMSEL10.ini", longer.data(), 1578), 1);
    EXPECT_EQ(sim->Files().ReadAll("KMSEL10.ini"), longer);
    EXPECT_EQ(link->Files().ReplaceInstrumentFile("KMSEL20.ini", after.data(), 890), 1);
    EXPECT_EQ(sim->Files().ReadAll("KMSEL20.ini"), after);
}

TEST_F(SimLinkTest, ALateOrMissingReplyIsNeverTakenForTheAnswerToAnotherRequest)
{
    using Op = std::function<void(torvo::CUSBInstrument&)>;
    const auto probe = Pattern(120, 5);
    const auto other = Pattern(75, 9);
    const Op readRegister = [](torvo::CUSBInstrument& l) { l.Registers().ReadRegister(9); };
    const Op writeRegister = [](torvo::CUSBInstrument& l) { l.Registers().WriteRegister(9, 77); };
    // What the faulted operation read must be what the instrument holds: the blocks of the frame
    // that came (all but the first, whose reply was late or missing), the file whole or not at all.
    const Op frame = [this](torvo::CUSBInstrument& l) {
        AcquisitionFrame f{};
        if (l.Frames().AcquireFrame(f, MeasuringFamily::FlawDetection) == 0)
            return;
        const auto& samples = sim->LastCapture().samples;
        for (int i = 0; i < AcquisitionFrame::kSampleCount; ++i)
            if (i / AcquisitionFrame::kBlockSamples != 0) {
                EXPECT_EQ(f.Samples[i], samples[size_t(i)]) << "sample " << i;
            }
    };
    // If any bytes come back, they must be the whole probe file.
    const Op readFile = [&probe](torvo::CUSBInstrument& l) {
        std::vector<uint8_t> data;
        if (l.Files().ReadInstrumentFile("probe.bin", data) > 0) {
            EXPECT_EQ(data, probe);
        }
    };
    const Op writeFile = [&other](torvo::CUSBInstrument& l) {
        l.Files().ReplaceInstrumentFile("other.bin", other.data(), int32_t(other.size()));
    };
    const Op deleteFile = [](torvo::CUSBInstrument& l) { l.Files().DeleteInstrumentFile("other.bin"); };
    const struct {
        const char* what;
        int command, sub;
        uint32_t after;
        Op op;
    } cases[] = {
        {"register read", 0x42, -1, 0, readRegister},   {"register write", 0x43, -1, 0, writeRegister},
        {"frame status", 0x41, -1, 0, frame},           {"a-scan block", 0x28, -1, 0, frame},
        {"file open", 0xA0, 0xA3, 0, readFile},         {"file read chunk", 0xA0, 0xA6, 1, readFile},
        {"file close", 0xA0, 0xA4, 0, readFile},        {"file create", 0xA0, 0xA2, 0, writeFile},
        {"file write chunk", 0xA0, 0xA5, 0, writeFile}, {"file delete", 0xA0, 0xA7, 0, deleteFile},
    };
    const struct {
        const char* what;
        SimFaultKind kind;
        uint32_t value;
    } faults[] = {{"late", SimFaultKind::Delay, 600}, {"dropped", SimFaultKind::NoReply, 0}};
    // Each of the ten operations is run under both faults, each time on a fresh instrument with a
    // clocked link.
    for (const auto& c : cases) {
        for (const auto& f : faults) {
            SCOPED_TRACE(testing::Message() << f.what << " reply on " << c.what);
            Start();
            link = ClockedLink(*sim);
            Open();
            ASSERT_EQ(link->Files().ReplaceInstrumentFile("probe.bin", probe.data(), int32_t(probe.size())),
                      1);
            ASSERT_EQ(link->Files().ReplaceInstrumentFile("other.bin", other.data(), int32_t(other.size())),
                      1);
            SimFault fault = Fault(f.kind, c.command, c.sub, c.after);
            fault.value = f.value;
            sim->AddFault(fault);
            c.op(*link);
            sim->ClearFaults();

            // Every request from here on gets its own answer: each write is acknowledged for its
            // register and value, each read gives what was written, the file reads back whole.
            for (const auto& [reg, value] : {std::pair{1, 0x11}, {4, 0x22}, {9, 0x33}}) {
                EXPECT_EQ(link->Registers().WriteRegister(uint16_t(reg), uint8_t(value)), 1);
                // Reply bytes 0, 2 and 4 echo the write command, the register and the value, which
                // shows the reply belongs to this request and not an earlier one.
                EXPECT_EQ(link->Transport().Reply()[0], 0x43);
                EXPECT_EQ(link->Transport().Reply()[2], reg);
                EXPECT_EQ(link->Transport().Reply()[4], value);
            }
            // The registers are read back in a different order from the writes, so a reply left
            // over from an earlier request would show up as a wrong value.
            for (const auto& [reg, value] : {std::pair{4, 0x22}, {1, 0x11}, {9, 0x33}})
                EXPECT_EQ(link->Registers().ReadRegister(uint16_t(reg)), value) << "register " << reg;
            std::vector<uint8_t> back;
            EXPECT_EQ(link->Files().ReadInstrumentFile("probe.bin", back), int32_t(probe.size()));
            EXPECT_EQ(back, probe);
            EXPECT_FALSE(link->Transport().IsLost());
        }
    }
}
