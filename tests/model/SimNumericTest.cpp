// Frames of the simulated instrument, read through the link, turned into readouts by the model.
#include "NumericFixture.h"
#include "link/DataLoggerFixture.h"

#include "link/CUSBInstrument.h"
#include "model/USBInstrumentPort.h"
#include "sim/InProcessUsb.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cmath>

using namespace modeltest;
using namespace torvo::sim;

namespace
{

class SimNumericTest : public NumericTest
{
  protected:
    // Each call builds a fresh simulator: the in-process USB state is reset, the block and a
    // storage folder are handed over, and a new link and port replace the old ones. Build comes
    // last, so the model is made once the port is in services.
    void Start(const SimTestBlock& block, uint32_t family)
    {
        InProcessUsbReset();
        SimSettings settings;
        settings.storageDir = (dir.Path() / "sim").string();
        std::filesystem::create_directories(settings.storageDir);
        settings.block = block;
        std::string error;
        sim = StartInProcessInstrument(settings, &error);
        ASSERT_TRUE(sim) << error;
        link = OpenInProcessLink();
        ASSERT_TRUE(link);
        linkPort = std::make_unique<USBInstrumentPort>(*link);
        services.SetPort(linkPort.get());
        m_family = family;
        Build(0, family);
    }
    // The port leaves services before the model and link are dropped. The in-process USB state is
    // reset so the next Start begins from nothing.
    void TearDown() override
    {
        services.SetPort(nullptr);
        kamsel.reset();
        link.reset();
        InProcessUsbReset();
        NumericTest::TearDown();
    }
    // Sends the whole set-up, as a measuring page does on entry.
    void Push()
    {
        Refresh();
        kamsel->Gates().PushAllToDevice();
    }
    // One acquisition tick.
    void Tick()
    {
        // Queued register writes are flushed first, so the acquired frame already reflects every
        // Set and Push made since the last tick.
        link->Registers().FlushPendingRegisters();
        // The frame is requested for the family that Start built, kept in m_family; exactly one
        // frame must come back.
        ASSERT_EQ(link->Frames().AcquireFrame(frame, FamilyFromNumber(m_family).value()), 1);
        kamsel->Measurement().ProcessFrame(frame, 0);
    }

    torvo::test::TempDir dir;
    std::shared_ptr<SimInstrument> sim;
    std::unique_ptr<torvo::CUSBInstrument> link;
    std::unique_ptr<USBInstrumentPort> linkPort;
    AcquisitionFrame frame = Frame(0);
    // Set by Start and read by Tick, so every tick asks for frames of the family the model was
    // built for.
    uint32_t m_family = 0;
};

TEST_F(SimNumericTest, BlockOf25mmInThicknessMode)
{
    // This is family 1 with the default block; the 25 mm reading comes out with two decimals here,
    // unlike the one-decimal echo reading in the next test.
    Start(SimTestBlock{}, 1);
    Set(7, 5920);
    Set(4, 20);
    Set(35, 0);
    Push();
    Tick();
    std::u16string d, e1, e2;
    float thickness = 0;
    ASSERT_EQ(kamsel->Measurement().FormatThicknessTof(d, e1, e2, thickness), 1);
    EXPECT_EQ(Utf8(d), "25.00 mm");
    EXPECT_NEAR(thickness, 25, 0.005);
}

TEST_F(SimNumericTest, BlockOf25mmInBothCorrosionStates)
{
    SimTestBlock block;
    block.probeDelayUs = 1.5;
    // Start runs again for each state, so the second pass gets a new simulator and model rather
    // than one carried over.
    for (int multiecho : {0, 1}) {
        Start(block, 2);
        Set(7, 5920);
        Set(4, 20);
        Set(37, static_cast<float>(multiecho));
        Set(12, multiecho ? 1.5f : 0.0f); // echo to echo needs no probe delay
        Push();
        Tick();
        std::u16string text;
        float thickness = 0;
        ASSERT_EQ(kamsel->Measurement().FormatThicknessEcho(text, thickness), 1) << multiecho;
        EXPECT_NEAR(thickness, 25, 0.005) << multiecho;
        EXPECT_EQ(Utf8(text), "25.0 mm") << multiecho; // 10 mm and over: one decimal
        // The probe delay is 1.5 and the round trip is 2000 × 25 / 5920 ≈ 8.446, so the first echo
        // is expected at about 9.946.
        EXPECT_NEAR(kamsel->Measurement().GetFirstEchoTof(), 1.5 + 2000 * 25 / 5920.0, 0.001);
        // The echo-to-echo time leaves out the probe delay, leaving only the 8.446 round trip.
        EXPECT_NEAR(kamsel->Measurement().GetEchoToEchoTof(), 2000 * 25 / 5920.0, 0.001);
    }
}

TEST_F(SimNumericTest, FlawsReadAtTheirPlaceAndSaturateAbove200Percent)
{
    Start(SimTestBlock{}, 0); // flaws at 8 mm (50 %) and 17 mm (30 %)
    Window(5920, 30, 0);
    Set(4, 20);
    Set(27, 1);  // Top
    Set(28, 45); // the block's depths are the beam's sound paths
    Set(40, 2);
    Gate(0, {true, 6, 4, 20});
    Gate(1, {true, 15, 4, 20});
    Push();
    Tick();

    // With cos 45° ≈ 0.7071, the 8 mm flaw gives 5.657 for item 3 and 3.657 for item 4. Items 14
    // to 16 use 9, the 17 − 8 distance between the flaws. Item 1 is 2000 × 8 / 5920 ≈ 2.703.
    const double c = std::cos(45 * 3.1415925 / 180);
    struct Case {
        int item;
        double value;
        double tolerance;
    } cases[] = {
        {2, 8, 0.03},  {3, 8 * c, 0.03},  {4, 8 * c - 2, 0.03},   {6, 50, 1.5}, // 1 % of noise
        {8, 17, 0.03}, {9, 17 * c, 0.03}, {10, 17 * c - 2, 0.03}, {12, 30, 1.5},
        {14, 9, 0.05}, {15, 9 * c, 0.05}, {16, 9 * c, 0.05},      {1, 2000 * 8 / 5920.0, 0.01},
    };
    for (const Case& k : cases)
        EXPECT_NEAR(Value(k.item), k.value, k.tolerance) << k.item;
    EXPECT_EQ(Reading(2), "8.0 mm");

    Set(4, 34); // 50 % x 10^(14/20) = 251 %
    Push();
    Tick();
    // Once saturated, the raw value is pinned at 1000 while the readouts show "> 200%".
    EXPECT_EQ(Value(6), 1000);
    EXPECT_EQ(Reading(6), "> 200%");
    EXPECT_EQ(Reading(5), "> 200%");
    // The noise of 30 % times 5.01 is about 150 %, allowed to be off by 6.
    EXPECT_NEAR(Value(12), 30 * std::pow(10.0, 14 / 20.0), 6); // the noise grows with the gain
}

TEST_F(SimNumericTest, TcgFlattensADacOfEqualReflectors)
{
    // Equal reflectors further down return weaker echoes (as attenuation would have it).
    SimTestBlock block;
    block.thicknessMm = 60;
    // Noise is zeroed so that each peak comes from its reflector alone and can be matched to
    // within one count.
    block.noiseAmplitude = 0;
    block.reflectors = {{5, 80}, {10, 64}, {15, 50}, {20, 40}};
    Start(block, 0);
    Window(5920, 30, 0);
    Set(4, 20);
    Push();

    int points = 0;
    for (const SimReflector& r : block.reflectors) {
        // A 3-wide gate centred on each reflector, starting 1.5 before it, makes sure each DAC
        // point captures that reflector's echo alone.
        Gate(0, {true, static_cast<float>(r.depthMm) - 1.5f, 3, 20});
        Tick();
        ASSERT_EQ(kamsel->Curves().CaptureDacPoint(), 1) << r.depthMm;
        // Item 29 is advanced after each capture, so the next point goes into the next slot; after
        // the loop, points is 4.
        Set(29, static_cast<float>(++points));
    }
    kamsel->Curves().BuildTcgTable(points, kamsel->Curves().DacTable(0), kamsel->Curves().ReferenceCurve(0));
    Set(30, 2);
    Tick();

    // The largest DAC amplitude is rescaled by 150 / 511 to the scale of the display samples, and
    // every flattened peak must land on this value.
    const int reference = static_cast<int>(std::lround(kamsel->Curves().GetMaxDacAmplitude() * 150.0 / 511));
    const double perSample = 30.0 / 319;
    for (const SimReflector& r : block.reflectors) {
        // With 30 / 319 per sample, the reflector at 5 mm sits at sample 53 and the one at 20 mm
        // at sample 213. Each peak is searched from 3 samples before to 3 after.
        const int at = static_cast<int>(std::lround(r.depthMm / perSample));
        const int16_t* s = kamsel->Measurement().GetDisplaySamples();
        const int peak = *std::max_element(s + at - 3, s + at + 4);
        EXPECT_NEAR(peak, reference, 1) << r.depthMm;
    }
}

} // namespace
