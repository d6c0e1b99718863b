// Family set-ups and held traces kept on the simulated instrument across page changes.
#include "RecordFixtures.h"

#include "link/CUSBInstrument.h"
#include "link/UsbLibrary.h"
#include "model/USBInstrumentPort.h"
#include "sim/InProcessUsb.h"
#include "support/InProcessInstrument.h"
#include "support/TempDir.h"

using namespace modeltest;
using namespace recordtest;
using namespace torvo::sim;

namespace
{

// The instrument library is bound to the in-process simulator, and services reach its files
// through the port. Enter and Leave stand in for the page manager around each model.
class SnapshotTest : public ModelTest
{
  protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        InProcessUsbReset();
        SimSettings settings;
        settings.storageDir = (dir / "storage").string();
        std::string error;
        sim = StartInProcessInstrument(settings, &error);
        ASSERT_TRUE(sim) << error;
        // The entry points are bound before enumeration, so the single device found and opened is
        // the simulator started just above.
        ASSERT_EQ(BindUsbEntryPoints(InProcessUsbEntryPoints()), 1);
        ASSERT_EQ(Instrument()->EnumerateDevices(), 1);
        ASSERT_EQ(Instrument()->OpenDevice(0), 1);
        files = std::make_unique<USBInstrumentPort>(*Instrument());
        services.SetFiles(files.get());
    }
    void TearDown() override
    {
        services.SetFiles(nullptr);
        FreeUsbLibrary();
        InProcessUsbReset();
        ModelTest::TearDown();
    }

    // What the page manager does on entering a family: the stored set-up decides the units.
    std::unique_ptr<CKamsel> Enter(const char* file, uint32_t family, uint32_t units = 0,
                                   int* applied = nullptr)
    {
        std::vector<uint8_t> data;
        if (Instrument()->Files().FileExists(file))
            Instrument()->Files().ReadInstrumentFile(file, data);
        // Byte 2 of the stored set-up overrides the units passed in. A stored set-up with that
        // byte at 0 keeps the caller's units, which is how the mismatch test forces imperial.
        if (data.size() > 2 && data[2] != 0)
            units = 1;
        auto model = CKamsel::CreateWithDefaults(services, UnitSystemFromFlag(units),
                                                 FamilyFromNumber(family).value(), 0);
        // Without a stored set-up, the defaults are pushed and the result is 0. Otherwise the
        // result is whatever ApplyStoredSetup returns.
        const int result = data.empty() ? (model->Gates().PushAllToDevice(), 0)
                                        : model->Record().ApplyStoredSetup(data.data(), data.size());
        if (applied)
            *applied = result;
        return model;
    }
    // ... and on leaving it normally.
    void Leave(CKamsel& model, const char* file)
    {
        // The snapshot is saved before the set-up record is written.
        model.Record().SaveSnapshot();
        EXPECT_EQ(model.Record().BuildSetupRecord(file, 0, 0, nullptr, nullptr, 0), 1);
    }
    std::vector<uint8_t> File(const char* name)
    {
        // A missing file reads as empty rather than failing.
        return sim->Files().ReadAll(name).value_or(std::vector<uint8_t>{});
    }

    torvo::test::TempDir dir;
    std::shared_ptr<SimInstrument> sim;
    std::unique_ptr<USBInstrumentPort> files;
};

TEST_F(SnapshotTest, EachFamilyComesBackWithItsSetupAndHeldTrace)
{
    auto thickness = Enter("KMSEL20.ini", 1);
    thickness->Params().Param(ParamId::Gain)->SetValue(50);
    AcquisitionFrame f = Frame();
    for (int i = 0; i < 320; ++i)
        f.Samples[i] = static_cast<uint16_t>(i % 140);
    f.ThicknessCount = 12800;
    f.EchoCount1 = 6400;
    f.EchoCount2 = 8000;
    thickness->Measurement().ProcessFrame(f, 0);
    thickness->SetAScanMode(AScanMode::Frozen);
    std::vector<uint8_t> held;
    thickness->Record().BuildSetupRecord("", 0, 1, &held, nullptr, 0);
    Leave(*thickness, "KMSEL20.ini");
    thickness.reset();

    // The snapshot file name depends on the family: save1.tmp here, save2.tmp for family 2, and
    // save.tmp for family 0.
    EXPECT_EQ(File("KMSEL20.ini").size(), 890u);
    const std::vector<uint8_t> snapshot = File("save1.tmp");
    ASSERT_EQ(snapshot.size(), 666u);
    // The 320 samples are stored as 150 minus the sample, so 0 gives 150 and 139 gives 11. A count
    // of 320 follows at offset 640, then six 32-bit results from offset 642, ending at byte 666.
    EXPECT_EQ(ReadI16(snapshot, 0), 150);
    EXPECT_EQ(ReadI16(snapshot, 2 * 139), 150 - 139);
    EXPECT_EQ(ReadI16(snapshot, 640), 320);
    const int32_t results[6] = {-1, -1, -1, 6400, 12800, 8000};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(ReadI32(snapshot, 642 + 4 * i), results[i]) << i;

    // Flaw detection in between, left with a live trace: no snapshot is kept for it.
    auto flaw = Enter("KMSEL10.ini", 0);
    flaw->Params().Param(ParamId::Gain)->SetValue(12.5f);
    Leave(*flaw, "KMSEL10.ini");
    flaw.reset();
    EXPECT_FALSE(sim->Files().Exists("save.tmp"));

    auto back = Enter("KMSEL20.ini", 1);
    EXPECT_FLOAT_EQ(back->Params().Param(ParamId::Gain)->GetValue(), 50);
    EXPECT_EQ(back->GetAScanMode(), AScanMode::Frozen);
    EXPECT_FALSE(services.Loading());
    std::vector<uint8_t> again;
    back->Record().BuildSetupRecord("", 0, 1, &again, nullptr, 0);
    // Coming back rebuilds a byte-for-byte identical held record, so the trace and results
    // survived the trip through the snapshot.
    EXPECT_EQ(again, held);

    auto flawAgain = Enter("KMSEL10.ini", 0);
    EXPECT_FLOAT_EQ(flawAgain->Params().Param(ParamId::Gain)->GetValue(), 12.5f);
    EXPECT_EQ(flawAgain->GetAScanMode(), AScanMode::Live);
}

TEST_F(SnapshotTest, UnitMismatchLeavesDefaults)
{
    auto metric = Enter("KMSEL10.ini", 0);
    metric->Params().Param(ParamId::Gain)->SetValue(60);
    AcquisitionFrame f = Frame(40);
    metric->Measurement().ProcessFrame(f, 0);
    metric->SetAScanMode(AScanMode::Frozen);
    Leave(*metric, "KMSEL10.ini");
    metric.reset();
    ASSERT_TRUE(sim->Files().Exists("save.tmp"));

    // The instrument was switched to imperial meanwhile.
    int applied = -2;
    auto imperial = Enter("KMSEL10.ini", 0, 1, &applied);
    // ApplyStoredSetup reports 1, yet the record built next equals the imperial defaults, so
    // nothing from the metric set-up was applied and the trace is not held.
    EXPECT_EQ(applied, 1);
    EXPECT_FALSE(services.Loading());
    EXPECT_EQ(imperial->GetAScanMode(), AScanMode::Live);
    auto defaults =
        CKamsel::CreateWithDefaults(services, UnitSystem::Imperial, MeasuringFamily::FlawDetection, 0);
    std::vector<uint8_t> got, want;
    imperial->Record().BuildSetupRecord("", 0, 0, &got, nullptr, 0);
    defaults->Record().BuildSetupRecord("", 0, 0, &want, nullptr, 0);
    EXPECT_EQ(got, want);
}

TEST_F(SnapshotTest, CorrosionSnapshotWithoutEchoAndShortSnapshot)
{
    auto model = Enter("KMSEL30.ini", 2);
    AcquisitionFrame f = Frame(10);
    model->Measurement().ProcessFrame(f, 0);
    model->SetAScanMode(AScanMode::Frozen);
    Leave(*model, "KMSEL30.ini");
    // The snapshot marks "no echo" as -1 where the record keeps 0.
    const std::vector<uint8_t> snapshot = File("save2.tmp");
    ASSERT_EQ(snapshot.size(), 666u);
    // Offset 658 is the fifth result, stored as -1 for no echo.
    EXPECT_EQ(ReadI32(snapshot, 642 + 16), -1);
    // ... which reads back as no echo, the trace held.
    auto held = Enter("KMSEL30.ini", 2);
    EXPECT_EQ(held->GetAScanMode(), AScanMode::Frozen);
    EXPECT_FALSE(held->Measurement().HasEchoSignal());

    // A snapshot of 665 bytes, one short of 666, is not restored, so the trace comes back live.
    ASSERT_TRUE(sim->Files().WriteAll("save2.tmp", std::vector<uint8_t>(665, 1)));
    auto back = Enter("KMSEL30.ini", 2);
    EXPECT_EQ(back->GetAScanMode(), AScanMode::Live);
}

} // namespace
