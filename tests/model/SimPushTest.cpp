// The model's default set-up pushed through the instrument link to the simulated instrument.
#include "ModelFakes.h"
#include "link/DataLoggerFixture.h"

#include "link/CUSBInstrument.h"
#include "model/CKamsel.h"
#include "model/USBInstrumentPort.h"
#include "sim/InProcessUsb.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

using namespace torvo::sim;

namespace
{

// The simulator's log lines collect in exchanges, and the tests read register writes back from
// them or from the simulator's register store.
class SimPushTest : public modeltest::ModelTest
{
  protected:
    void Start(SimSettings settings = {})
    {
        InProcessUsbReset();
        settings.storageDir = (dir.Path() / "sim").string();
        std::filesystem::create_directories(settings.storageDir);
        std::string error;
        sim = StartInProcessInstrument(settings, &error);
        ASSERT_TRUE(sim) << error;
        sim->SetLogSink([this](const std::string& line) { exchanges.push_back(line); });
        link = OpenInProcessLink();
        ASSERT_TRUE(link);
        linkPort = std::make_unique<USBInstrumentPort>(*link);
        services.SetPort(linkPort.get());
        // Cleared after the link opens, so the traffic of opening the device is not counted as the
        // model's.
        exchanges.clear();
    }
    void TearDown() override
    {
        services.SetPort(nullptr);
        linkPort.reset();
        link.reset();
        InProcessUsbReset();
        ModelTest::TearDown();
    }
    // Register numbers of the register writes since the last clear, in order.
    std::vector<int> WrittenRegisters() const
    {
        std::vector<int> regs;
        for (const auto& line : exchanges) {
            unsigned cmd = 0, len = 0, lo = 0, hi = 0;
            if (std::sscanf(line.c_str(), "%x %x %x %x", &cmd, &len, &lo, &hi) == 4 && cmd == 0x43)
                regs.push_back(static_cast<int>(lo | (hi << 8)));
        }
        return regs;
    }
    // Two consecutive registers are read as a low byte and a high byte: 606 (0x025E) is 0x5E in
    // register 14 and 0x02 in register 15.
    int Written16(uint16_t low) const
    {
        return sim->WrittenRegister(low) | (sim->WrittenRegister(low + 1) << 8);
    }

    torvo::test::TempDir dir;
    std::shared_ptr<SimInstrument> sim;
    std::unique_ptr<torvo::CUSBInstrument> link;
    std::unique_ptr<USBInstrumentPort> linkPort;
    std::vector<std::string> exchanges;
};

TEST_F(SimPushTest, ModelWithoutStoredSetupLeavesTheDefaultsInTheRegisters)
{
    Start();
    auto kamsel = CKamsel::CreateWithDefaults(services, UnitSystem::Metric, MeasuringFamily::FlawDetection,
                                              link->IsExtendedModel());
    EXPECT_TRUE(exchanges.empty()) << "building the model reached the instrument";
    EXPECT_EQ(link->Registers().FlushPendingRegisters(), 0) << "building the model queued writes";

    kamsel->Gates().PushAllToDevice();
    // Registers 1 to 3 make up one 24-bit value: 6144 is 0x001800, so only register 2 holds 0x18.
    EXPECT_EQ(sim->WrittenRegister(1) | (sim->WrittenRegister(2) << 8) | (sim->WrittenRegister(3) << 16),
              6144);
    EXPECT_EQ(Written16(4), 15);            // display delay 0.15 µs
    EXPECT_EQ(sim->WrittenRegister(11), 7); // 100 ns
    EXPECT_EQ(Written16(14), 606);          // firing level 12
    EXPECT_EQ(sim->WrittenRegister(8), 4);  // filter
    EXPECT_EQ(sim->WrittenRegister(9), 40); // 20 dB
    EXPECT_EQ(Written16(6), 5000);          // 200 Hz
    EXPECT_EQ(sim->WrittenRegister(10), 0);
    EXPECT_EQ(sim->WrittenRegister(18), 0);
    EXPECT_EQ(sim->WrittenRegister(36), 0);
    EXPECT_EQ(sim->WrittenRegister(25), 1); // gate A off: 0 to 0.01 µs at level 200
    EXPECT_EQ(sim->WrittenRegister(20), 200);
    EXPECT_EQ(sim->WrittenRegister(28), 200);
    EXPECT_EQ(sim->WrittenRegister(53), 0);
    EXPECT_EQ(sim->WrittenRegister(55) & 4, 0); // AutoDelay off

    // The first register of each setter, in the order of the full push.
    const std::vector<int> order = {1, 4, 11, 14, 8, 9, 6, 10, 18, 36, 22, 25, 20, 30, 33, 28, 53, 55};
    const std::vector<int> regs = WrittenRegisters();
    size_t at = 0;
    // Each search starts at the previous match, so these registers must appear in this relative
    // order, while other writes may fall between them.
    for (int reg : order) {
        auto found = std::find(regs.begin() + static_cast<long>(at), regs.end(), reg);
        ASSERT_NE(found, regs.end()) << "register " << reg << " not written in order";
        at = static_cast<size_t>(found - regs.begin());
    }
}

TEST_F(SimPushTest, StepsAreQueuedUntilTheFlush)
{
    Start();
    auto kamsel = CKamsel::CreateWithDefaults(services, UnitSystem::Metric, MeasuringFamily::Thickness,
                                              link->IsExtendedModel());
    kamsel->Gates().PushAllToDevice();
    exchanges.clear();
    kamsel->Params().Param(ParamId::Gain)->StepUp(); // Gain 41 -> 42 dB
    kamsel->Params().Param(ParamId::Gain)->StepUp();
    kamsel->Params().Param(ParamId::PRF)->StepDown(); // PRF 120 -> 119 Hz
    EXPECT_TRUE(WrittenRegisters().empty());
    link->Registers().FlushPendingRegisters();
    // Two steps up from 41 give 43 dB, written as 86 at two per dB, just as the 20 dB above was
    // written as 40.
    EXPECT_EQ(sim->WrittenRegister(9), 86);
    // The PRF register holds the period in integer µs, so 119 Hz gives 8403, as 200 Hz gave 5000.
    EXPECT_EQ(Written16(6), 1000000 / 119);
    const std::vector<int> regs = WrittenRegisters();
    // The queue keeps only the latest gain, so both steps leave a single write for register 9.
    EXPECT_EQ(std::count(regs.begin(), regs.end(), 9), 1); // two steps, one gain write
}

} // namespace

// The link option read from the instrument's settings file is the one the model follows.
TEST_F(SimPushTest, DisplayDelayFollowsTheProbeDelayWhenTheInstrumentSaysSo)
{
    Start();
    // The settings file is written while the device is closed, so that reopening it reads the new
    // contents.
    link->CloseDevice();
    ASSERT_TRUE(sim->Files().WriteAll("setup.ini", {1, 0, 1, 1, 0}));
    ASSERT_EQ(link->OpenDevice(0), 1);
    auto kamsel = CKamsel::CreateWithDefaults(services, UnitSystem::Metric, MeasuringFamily::FlawDetection,
                                              link->IsExtendedModel());
    kamsel->Increment(ParamId::ProbeDelay);
    EXPECT_GT(kamsel->Params().Param(ParamId::ProbeDelay)->GetValue(), 0);
    EXPECT_EQ(kamsel->Params().Param(ParamId::DisplayDelay)->GetValue(),
              kamsel->Params().Param(ParamId::ProbeDelay)->GetValue());
    // Because the display delay follows the probe delay, it is also marked not enabled, so the
    // operator cannot set it.
    EXPECT_EQ(kamsel->Params().Param(ParamId::DisplayDelay)->GetFlags() & CKamselParam::kEnabled, 0u);

    // Switched off, as the link option page leaves it: the display delay is the operator's again.
    link->SetLinkDelayOption(false);
    auto free = CKamsel::CreateWithDefaults(services, UnitSystem::Metric, MeasuringFamily::FlawDetection,
                                            link->IsExtendedModel());
    free->Increment(ParamId::ProbeDelay);
    EXPECT_NE(free->Params().Param(ParamId::DisplayDelay)->GetValue(),
              free->Params().Param(ParamId::ProbeDelay)->GetValue());
    EXPECT_NE(free->Params().Param(ParamId::DisplayDelay)->GetFlags() & CKamselParam::kEnabled, 0u);
}
