// The configuration file: test block, identity and faults.
#include <gtest/gtest.h>

#include <fstream>

#include "SimTestSupport.h"
#include "support/ScopedLocale.h"

namespace torvo::sim::test
{
namespace
{

// Comments are accepted both as whole lines and after a value. Setting the probe to `delayline`
// also gives a positive probe delay. A reflector line gives depth then amplitude. Fault lines set
// `command`, `after` and `count`, and the chunk fault's `n` becomes its `value`.
TEST(SimSettingsTest, FileSetsBlockIdentityAndFaults)
{
    TempDir dir;
    const std::string path = dir.Path() + "/sim.conf";
    std::ofstream(path) << "# a 12 mm aluminium plate with one flaw\n"
                           "block.thickness_mm = 12\n"
                           "block.velocity = 6320   # m/s\n"
                           "block.probe = delayline\n"
                           "block.reflector = 4 60\n"
                           "firmware = 316\n"
                           "model = 120\n"
                           "fault = noreply command=0x41 after=3 count=2\n"
                           "fault = chunk n=4\n";
    SimSettings s;
    std::string error;
    ASSERT_TRUE(LoadSimConfig(path, &s, &error)) << error;
    EXPECT_EQ(s.block.thicknessMm, 12);
    EXPECT_EQ(s.block.velocity, 6320);
    EXPECT_TRUE(s.block.delayLine);
    EXPECT_GT(s.block.probeDelayUs, 0);
    ASSERT_EQ(s.block.reflectors.size(), 1u); // the first reflector replaces the default pair
    EXPECT_EQ(s.block.reflectors[0].depthMm, 4);
    EXPECT_EQ(s.firmwareVersion, 316);
    EXPECT_EQ(s.modelByte, 120);
    ASSERT_EQ(s.faults.size(), 2u);
    EXPECT_EQ(s.faults[0].kind, SimFaultKind::NoReply);
    EXPECT_EQ(s.faults[0].command, 0x41);
    EXPECT_EQ(s.faults[0].after, 3u);
    EXPECT_EQ(s.faults[0].count, 2u);
    EXPECT_EQ(s.faults[1].kind, SimFaultKind::FailChunk);
    EXPECT_EQ(s.faults[1].value, 4u);
}

// The file uses `.` as the decimal mark while the process runs under a locale that uses `,`. The
// values must read the same, and a leading `+` is accepted. The test is skipped when that locale
// is not installed.
TEST(SimSettingsTest, DecimalsReadTheSameUnderAGermanLocale)
{
    TempDir dir;
    const std::string path = dir.Path() + "/sim.conf";
    std::ofstream(path)
        << "block.thickness_mm = 12.5\nblock.reflector = 4.25 60.5\nblock.velocity = +6320.5\n";
    const torvo::test::ScopedLocale german(torvo::test::kGermanLocale);
    if (!german.Taken())
        GTEST_SKIP() << "no de_DE.UTF-8 locale here";
    SimSettings s;
    std::string error;
    ASSERT_TRUE(LoadSimConfig(path, &s, &error)) << error;
    EXPECT_EQ(s.block.thicknessMm, 12.5);
    EXPECT_EQ(s.block.velocity, 6320.5);
    ASSERT_EQ(s.block.reflectors.size(), 1u);
    EXPECT_EQ(s.block.reflectors[0].depthMm, 4.25);
    EXPECT_EQ(s.block.reflectors[0].amplitude, 60.5);
}

TEST(SimSettingsTest, BadLinesAreRefusedWithTheirLineNumber)
{
    // Each line fails for its own reason: a model beyond one byte, a negative firmware, a word or
    // `nan` where a number belongs, a zero thickness, an unknown probe, key or fault kind, a chunk
    // fault without `n`, or a reflector with only one number.
    const char* bad[] = {
        "model = 256",         "firmware = -1",      "block.velocity = fast", "block.thickness_mm = 0",
        "block.probe = wedge", "colour = red",       "no equals sign",        "fault = meltdown",
        "fault = chunk",       "fault = delay ms=x", "block.reflector = 5",   "block.thickness_mm = nan",
    };
    TempDir dir;
    for (const char* line : bad) {
        const std::string path = dir.Path() + "/bad.conf";
        std::ofstream(path) << "model = 40\n" << line << "\n";
        SimSettings s;
        std::string error;
        EXPECT_FALSE(LoadSimConfig(path, &s, &error)) << line;
        EXPECT_NE(error.find(":2:"), std::string::npos) << error;
        EXPECT_EQ(s.modelByte, 50) << "nothing is taken from a bad file";
    }
}

} // namespace
} // namespace torvo::sim::test
