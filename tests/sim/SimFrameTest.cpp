// Frames of the test block: gate results, time-of-flight counts and the displayed trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "SimTestSupport.h"

namespace torvo::sim::test
{
namespace
{

class SimFrameTest : public ::testing::Test
{
  protected:
    void SetUp() override { Make(SimTestBlock{}); }
    void Make(const SimTestBlock& block)
    {
        SimSettings s = SettingsIn(m_dir.Path());
        s.block = block;
        m_sim = std::make_unique<SimInstrument>(s);
        std::string error;
        ASSERT_TRUE(m_sim->Start(&error)) << error;
    }
    Bytes Send(const Bytes& p) { return m_sim->Exchange(p.data(), p.size()).bytes; }
    void Write(uint16_t reg, uint32_t value, int bytes = 1)
    {
        for (int i = 0; i < bytes; ++i)
            Send(Packet({0x43, static_cast<uint8_t>(reg + i), static_cast<uint8_t>((reg + i) >> 8),
                         static_cast<uint8_t>(value >> (8 * i))}));
    }
    uint32_t Read(uint16_t reg, int bytes)
    {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) // high byte first, as the host reads them
            v = v * 256 + Send(Packet({0x42, static_cast<uint8_t>(reg + i), 0, 0}))[4];
        return v;
    }
    // Window 0..30 µs, 20 dB, full wave; gate A around the back wall, gate B around the first flaw.
    void StandardSetup()
    {
        Write(1, 3000, 3);
        Write(4, 0, 2);
        Write(9, 40);
        Write(18, 0);
        Write(22, 750, 3);
        Write(25, 950, 3);
        Write(20, 51); // 20 %
        Write(30, 220, 2);
        Write(33, 320, 3);
        Write(28, 51);
    }
    Bytes Acquire()
    {
        Write(19, 0);
        Write(19, 1);
        EXPECT_EQ(Send(Packet({0x41}))[2] & 3, 3);
        Bytes samples;
        for (uint8_t k = 0; k < 8; ++k) {
            const Bytes block = Send(Packet({0x28, k}));
            samples.insert(samples.end(), block.begin() + 2, block.end());
        }
        return samples;
    }
    TempDir m_dir;
    std::unique_ptr<SimInstrument> m_sim;
};

TEST_F(SimFrameTest, GatesMeasureTheEchoesOnTheWaveform)
{
    StandardSetup();
    Acquire();
    const double roundTrip = SimTestBlock{}.RoundTripUs(); // 8.4459 µs
    const uint32_t status = Read(19, 1);
    EXPECT_EQ(status & 0x0C, 0x0Cu); // both flank times valid
    EXPECT_NEAR(Read(25, 3) / 100.0, roundTrip, 0.02);
    const double flank = Read(22, 3) / 100.0;
    EXPECT_LT(flank, roundTrip);
    EXPECT_GT(flank, roundTrip - 0.5);
    EXPECT_NEAR(Read(20, 2) / 2.55, 80.0, 3.0);
    EXPECT_NEAR(Read(33, 3) / 100.0, 2000.0 * 8 / 5920, 0.02); // flaw at 8 mm in gate B
    EXPECT_NEAR(Read(28, 2) / 2.55, 50.0, 3.0);

    // 12 dB more: the back wall goes far above the screen and the amplitude says so.
    Write(9, 64);
    Acquire();
    EXPECT_GT(Read(20, 2), 255u);
    EXPECT_NEAR(Read(20, 2) / 2.55, 80.0 * std::pow(10.0, 12.0 / 20), 10.0);

    // A gate above every echo finds no flank.
    Write(20, 255);
    Write(9, 20);
    Acquire();
    EXPECT_EQ(Read(19, 1) & 4, 0u);
}

TEST_F(SimFrameTest, TimeOfFlightCountsAreLatched)
{
    StandardSetup();
    Acquire();
    EXPECT_EQ(Read(66, 3), 0u); // nothing latched yet
    const uint8_t r55 = static_cast<uint8_t>(Read(55, 1));
    Write(55, r55 | 2);
    Write(55, r55);
    const uint32_t roundTrip = static_cast<uint32_t>(std::lround(6400 * SimTestBlock{}.RoundTripUs()));
    EXPECT_EQ(roundTrip, 54054u);
    EXPECT_EQ(Read(66, 3), roundTrip); // thickness, and the corrosion echo-to-echo count
    EXPECT_EQ(Read(69, 3), roundTrip);
    EXPECT_EQ(Read(72, 3), static_cast<uint32_t>(std::lround(6400 * 2 * SimTestBlock{}.RoundTripUs())));
    EXPECT_EQ(Read(75, 3), roundTrip);

    // A delay-line probe: the first echo includes the probe delay, echo to echo does not.
    SimTestBlock block;
    block.delayLine = true;
    block.probeDelayUs = 8.0;
    Make(block);
    StandardSetup();
    Acquire();
    Write(55, 2);
    Write(55, 0);
    EXPECT_EQ(Read(66, 3), roundTrip);
    EXPECT_EQ(Read(75, 3), static_cast<uint32_t>(std::lround(6400 * (8.0 + SimTestBlock{}.RoundTripUs()))));

    // Too little gain to see the back wall: no reading.
    Write(9, 0);
    Acquire();
    Write(55, 2);
    Write(55, 0);
    EXPECT_EQ(Read(66, 3), 0u);
}

TEST_F(SimFrameTest, TraceShowsEchoesWhereTheWindowPutsThem)
{
    StandardSetup();
    const Bytes samples = Acquire();
    ASSERT_EQ(samples.size(), 320u);
    // Sample i lies at window fraction i/319: the back wall at 8.4459 of 30 µs is sample 89.8.
    const auto peakIn = [&](size_t lo, size_t hi) {
        return std::max_element(samples.begin() + lo, samples.begin() + hi) - samples.begin();
    };
    EXPECT_NEAR(double(peakIn(60, 200)), 89.8, 1.0);
    EXPECT_NEAR(samples[static_cast<size_t>(peakIn(60, 200))], 120, 8); // 80 % of 150
    EXPECT_NEAR(double(peakIn(20, 60)), 2.7027 / 30 * 319, 1.0);        // the flaw at 8 mm

    // Delay moves the window: with 5 µs delay the back wall is at (8.4459 - 5) / 30 x 319.
    Write(4, 500, 2);
    const Bytes delayed = Acquire();
    EXPECT_NEAR(
        static_cast<double>(std::max_element(delayed.begin() + 10, delayed.begin() + 100) - delayed.begin()),
        3.4459 / 30 * 319, 1.0);

    // Reject clears the grass; RF puts the zero line at 75.
    Write(4, 0, 2);
    Write(53, 26); // 10 %
    const Bytes rejected = Acquire();
    EXPECT_EQ(std::count(rejected.begin() + 150, rejected.begin() + 170, 0), 20);
    Write(53, 0);
    Write(18, 53); // RF, both gates above the zero line
    const Bytes rf = Acquire();
    EXPECT_NEAR(rf[200], 75, 3);
    EXPECT_GT(*std::max_element(rf.begin() + 80, rf.begin() + 100), 75 + 40);
    EXPECT_LT(*std::min_element(rf.begin() + 80, rf.begin() + 100), 75 - 40);
}

TEST_F(SimFrameTest, NotReadyFramesOnRequest)
{
    StandardSetup();
    EXPECT_EQ(Send(Packet({0x41}))[2], 0); // no trigger yet
    SimFault fault;
    fault.kind = SimFaultKind::NotReady;
    fault.command = 0x41;
    fault.count = 2;
    m_sim->AddFault(fault);
    Write(19, 0);
    Write(19, 1);
    EXPECT_EQ(Send(Packet({0x41}))[2], 1);
    EXPECT_EQ(Send(Packet({0x41}))[2], 1);
    EXPECT_EQ(Send(Packet({0x41}))[2], 3);
}

} // namespace
} // namespace torvo::sim::test
