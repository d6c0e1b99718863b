/*
 * Checks the soft-key page tables and the calibration helpers. BuildSoftKeyPageTable makes the
 * pages for one set of options: family, stage, hardware variant and units. The helpers below
 * render a page as a compact row, so a test can compare whole pages, which pages are built, where
 * keys sit and what captions they carry. The later tests cover two-point flaw, thickness and
 * corrosion calibration, logger digit editing and the rule for accepting a two-point set.
 */
#include "screens/SoftKeyPages.h"
#include "screens/SoftKeyCalibration.h"

#include <gtest/gtest.h>

#include <limits>

#include <set>
#include <string>

using namespace torvo;

namespace
{

// Defaults give stage 0, variant 0 and metric units.
SoftKeyPageTable Table(int mode, int stage = 0, int variant = 0, bool imperial = false)
{
    SoftKeyTableOptions o;
    o.mode = FamilyFromNumber(mode).value();
    o.stage = stage;
    o.variant = variant;
    o.imperial = imperial;
    return BuildSoftKeyPageTable(o);
}

// Pages built for a family and stage: the ones with at least one key.
std::set<int> BuiltPages(const SoftKeyPageTable& t)
{
    // A page counts as built only if at least one of its keys is enabled.
    std::set<int> s;
    for (int p = 0; p < kSoftKeyPageCount; ++p)
        for (const SoftKey& k : t[static_cast<size_t>(p)].keys)
            if (k.enabled)
                s.insert(p);
    return s;
}

// A compact text of a key, so a table row reads like the page description.
std::string Describe(const SoftKey& k)
{
    if (!k.enabled)
        return "-";
    // Format: caption:kind, then >target for page keys, #parameter for edit and set keys (- when
    // there is none), and =value for set keys. In the rows below, 4099 keys carry targets, 4100
    // keys carry parameters and 4101 keys carry parameters and values.
    std::string s = std::to_string(k.text) + ":" + std::to_string(k.kind);
    if (k.kind == kKeyPage)
        s += ">" + std::to_string(k.target);
    if (k.kind == kKeyEdit || k.kind == kKeySet)
        s += "#" + (k.parameter ? std::to_string(Number(*k.parameter)) : std::string("-"));
    if (k.kind == kKeySet)
        s += "=" + std::to_string(static_cast<int>(k.value));
    return s;
}

std::string Row(const SoftKeyPage& p)
{
    // A row is the parent page, a bar, then each key's text followed by a space; disabled keys
    // show as -.
    std::string s = std::to_string(p.parent) + "|";
    for (const SoftKey& k : p.keys)
        s += Describe(k) + " ";
    return s;
}

} // namespace

// Every page that the tables describe, row by row: parent, then caption:kind with target/parameter.
TEST(SoftKeyPages, ContentsPerFamilyAndStage)
{
    struct Case {
        int mode, stage, page;
        const char* row;
    };
    const Case cases[] = {
        {0, 0, kRootPage,
         "-1|96:4099>1 97:4099>2 98:4099>3 99:4099>4 100:4099>5 71:4099>6 57:4099>7 101:4099>8 "},
        {0, 0, kBasicsPage, "0|23:4100#4 25:4100#7 28:4100#10 26:4100#8 27:4100#9 146:4099>11 - - "},
        {0, 0, kPulserPage, "0|46:4101#5=0 22:4100#3 21:4100#2 47:4101#5=1 45:4100#32 122:4100#21 - - "},
        {0, 0, kFlawReceiverPage, "0|46:4101#5=0 24:4100#6 47:4101#5=1 113:4100#11 - - - - "},
        {0, 0, kGateAPage, "0|129:4101#14=1 125:4100#15 127:4100#13 131:4101#14=0 104:4100#16 106:4097 - - "},
        {0, 0, kGateBPage, "0|130:4101#18=1 126:4100#19 128:4100#17 132:4101#18=0 105:4100#20 107:4098 - - "},
        {0, 0, kAlarmPage, "0|102:4100#22 110:4100#23 103:4100#24 111:4100#25 - - - - "},
        {0, 0, kDacPage,
         "0|23:4100#4 93:4100#0 40:4100#30 39:4100#29 92:4100#31 94:4100#1 62:4100#33 58:4102 "},
        {0, 0, kFlawMeasurePage, "0|36:4100#26 37:4100#27 133:4099>9 38:4100#28 29:4100#12 175:4119 - - "},
        {0, 0, kApiPage, "8|138:4099>10 136:4104 - - - - - - "},
        {0, 0, kApiReferencePage, "9|137:4100#34 135:4103 -1:4096 - - - - - "},
        {0, 0, kFlawTwoPointPage, "0|106:4097 206:4100#51 151:4120 107:4098 207:4100#52 -1:4096 - - "},
        {1, 0, kRootPage,
         "-1|96:4099>1 97:4099>2 144:4100#11 99:4099>12 145:4099>13 117:4099>14 101:4099>15 - "},
        {1, 0, kBasicsPage, "0|23:4100#4 25:4100#7 28:4100#10 26:4100#8 27:4100#9 146:4099>16 - - "},
        {1, 0, kPulserPage, "0|22:4100#3 21:4100#2 45:4100#32 122:4100#21 - - - - "},
        {1, 0, kGaugeGatePage, "0|125:4100#15 127:4100#13 104:4100#16 106:4097 - - - - "},
        {1, 0, kMinMaxPage, "0|147:4105 148:4112 - - - - - - "},
        {1, 0, kLoggerPage, "0|160:4113 161:4114 162:4115 163:4116 - - - - "},
        {1, 0, kGaugeSetupPage, "0|149:4101#35=0 150:4101#35=1 - - - - - - "},
        {1, 0, kCalibrationPage, "1|151:4117 - - - - - - - "},
        {2, 0, kGaugeSetupPage, "0|25:4100#7 29:4100#12 157:4101#37=1 158:4101#37=0 - - - - "},
        {2, 0, kCalibrationPage, "1|159:4099>17 - - - - - - - "},
        {2, 0, kSecondPointPage, "1|151:4117 8:4099>16 - - - - - - "},
        {2, 0, kOnePointPage, "1|151:4117 - - - - - - - "},
        {1, 1, kRootPage, "-1|145:4099>13 117:4099>14 156:4118 - - - - - "},
        {2, 1, kRootPage, "-1|145:4099>13 117:4099>14 156:4118 - - - - - "},
        {2, 1, kLoggerPage, "0|160:4113 161:4114 162:4115 163:4116 - - - - "},
    };
    for (const Case& c : cases) {
        // Builds each table with the default variant and metric units, so only mode and stage
        // vary.
        const SoftKeyPageTable t = Table(c.mode, c.stage);
        EXPECT_EQ(Row(t[static_cast<size_t>(c.page)]), c.row)
            << "mode " << c.mode << " stage " << c.stage << " page " << c.page;
    }
}

TEST(SoftKeyPages, EachFamilyBuildsOnlyItsPages)
{
    // Stage 1 of families 1 and 2 builds just the root and pages 13 and 14.
    EXPECT_EQ(BuiltPages(Table(0)), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(BuiltPages(Table(1)), (std::set<int>{0, 1, 2, 12, 13, 14, 15, 16}));
    EXPECT_EQ(BuiltPages(Table(2)), (std::set<int>{0, 1, 2, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(BuiltPages(Table(1, 1)), (std::set<int>{0, 13, 14}));
    EXPECT_EQ(BuiltPages(Table(2, 1)), (std::set<int>{0, 13, 14}));
    // Every page target and parent of a built page is itself built (or root), so no key leads nowhere.
    for (int mode = 0; mode < 3; ++mode)
        for (int stage = 0; stage < (mode == 0 ? 1 : 2); ++stage)
            for (bool multi : {false, true}) {
                // multi changes only where SoftKeyTarget resolves a key, not the table, so the
                // same table is checked under both values. Family 0 has only stage 0.
                const SoftKeyPageTable t = Table(mode, stage);
                const std::set<int> built = BuiltPages(t);
                for (int p : built) {
                    const SoftKeyPage& page = t[static_cast<size_t>(p)];
                    EXPECT_EQ(page.number, p);
                    if (page.parent >= 0) {
                        EXPECT_TRUE(built.count(page.parent)) << mode << "/" << p;
                    }
                    for (const SoftKey& k : page.keys) {
                        if (k.enabled && k.kind == kKeyPage) {
                            EXPECT_TRUE(built.count(SoftKeyTarget(k, multi)))
                                << mode << "/" << stage << "/" << p;
                        }
                        EXPECT_EQ(k.reserved, 0);
                        if (k.enabled) {
                            EXPECT_FALSE(k.place.Empty());
                            // Every enabled key lies within 226 to 800 across and 434 to 600 down.
                            EXPECT_GE(k.place.left, 226);
                            EXPECT_LE(k.place.right, 800);
                            EXPECT_GE(k.place.top, 434);
                            EXPECT_LE(k.place.bottom, 600);
                        }
                    }
                }
                EXPECT_EQ(t[0].parent, -1);
            }
}

// A page number says one page whatever the family: no two names share a value.
TEST(SoftKeyPages, EveryPageNameIsAPageOfItsOwn)
{
    // All nineteen page names must be distinct and below kSoftKeyPageCount.
    const SoftKeyPageName names[] = {
        kRootPage,         kBasicsPage,       kPulserPage,      kFlawReceiverPage, kGateAPage,
        kGateBPage,        kAlarmPage,        kDacPage,         kFlawMeasurePage,  kApiPage,
        kApiReferencePage, kFlawTwoPointPage, kGaugeGatePage,   kMinMaxPage,       kLoggerPage,
        kGaugeSetupPage,   kCalibrationPage,  kSecondPointPage, kOnePointPage,
    };
    std::set<int> values;
    for (SoftKeyPageName name : names) {
        EXPECT_TRUE(values.insert(name).second) << "page " << name << " named twice";
        EXPECT_LT(int(name), kSoftKeyPageCount);
    }
}

// A parameter key shows its parameter's name from the catalogue unless its row gives its own:
// every one of them, in every family, variant and unit, has a caption.
TEST(SoftKeyPages, EveryParameterKeyHasACaption)
{
    // Covers every family, stages 0 and 1, variants 0 to 3 and both unit systems.
    for (int mode = 0; mode < 3; ++mode)
        for (int stage = 0; stage < 2; ++stage)
            for (int variant = 0; variant < 4; ++variant)
                for (bool imperial : {false, true}) {
                    const SoftKeyPageTable t = Table(mode, stage, variant, imperial);
                    for (const SoftKeyPage& p : t)
                        for (const SoftKey& k : p.keys)
                            if (k.enabled && k.parameter) {
                                EXPECT_GE(k.text, 0) << mode << "/" << stage << "/" << variant << "/"
                                                     << imperial << " page " << p.number;
                            }
                }
    // The units pick the catalogue's name, as they pick the parameter's.
    EXPECT_EQ(Table(0, 0, 0, true)[kDacPage].keys[6].text, 77);
    EXPECT_EQ(Table(0, 0, 0, false)[kDacPage].keys[6].text, 62);
}

TEST(SoftKeyPages, PlacesAndFrames)
{
    const SoftKeyPageTable flaw = Table(0);
    // Rows split at 517: the top row spans 434 to 517 and the lower row 517 to 600, across 226 to
    // 800.
    EXPECT_EQ(flaw[0].keys[5].place, (SoftKeyRect{370, 517, 513, 600}));        // 4 x 2, lower row
    EXPECT_EQ(flaw[1].keys[4].place, (SoftKeyRect{417, 517, 608, 600}));        // 3 x 2
    EXPECT_EQ(flaw[kApiPage].keys[1].place, (SoftKeyRect{513, 434, 800, 517})); // top row of 2 x 2
    EXPECT_EQ(flaw[kApiReferencePage].keys[2].place,
              (SoftKeyRect{226, 517, 800, 600})); // the whole lower row
    // Flaw-detection pages carry no frame.
    for (const SoftKeyPage& p : flaw)
        EXPECT_TRUE(p.frame.Empty());

    const SoftKeyPageTable thick = Table(1);
    // The thickness pages, by contrast, carry frames, and their keys can sit outside them.
    EXPECT_EQ(thick[kMinMaxPage].frame, (SoftKeyRect{400, 434, 800, 600}));
    EXPECT_EQ(thick[kMinMaxPage].keys[1].place, (SoftKeyRect{226, 517, 400, 600}));
    EXPECT_EQ(thick[kLoggerPage].frame, (SoftKeyRect{309, 517, 717, 600}));
    EXPECT_EQ(thick[kLoggerPage].keys[3].place, (SoftKeyRect{657, 434, 800, 517}));
    EXPECT_EQ(thick[kGaugeSetupPage].frame, (SoftKeyRect{513, 434, 800, 600}));
    EXPECT_EQ(thick[kCalibrationPage].frame, (SoftKeyRect{226, 434, 657, 517}));
    EXPECT_EQ(thick[kCalibrationPage].keys[0].place, (SoftKeyRect{657, 434, 800, 517}));
    EXPECT_EQ(Table(2)[kSecondPointPage].keys[1].place, (SoftKeyRect{657, 517, 800, 600}));
    EXPECT_EQ(Table(1, 1)[0].keys[2].place, (SoftKeyRect{608, 434, 800, 600})); // tall
}

TEST(SoftKeyPages, HardwareVariantsAndUnits)
{
    // Reduced variants: no pulser-mode keys; the rest close up on the 2 x 2 grid.
    for (int variant : {2, 3}) {
        // Page 2 is the pulser page.
        const SoftKeyPage p = Table(0, 0, variant)[2];
        EXPECT_FALSE(p.keys[0].enabled);
        EXPECT_FALSE(p.keys[3].enabled);
        EXPECT_EQ(p.keys[1].place, (SoftKeyRect{226, 434, 513, 517}));
        EXPECT_EQ(p.keys[5].place, (SoftKeyRect{513, 517, 800, 600}));
        // Measurement root: no logger, two tall keys.
        for (int mode : {1, 2}) {
            const SoftKeyPage r = Table(mode, 1, variant)[0];
            EXPECT_FALSE(r.keys[1].enabled);
            EXPECT_EQ(r.keys[0].place, (SoftKeyRect{226, 434, 513, 600}));
            EXPECT_EQ(r.keys[2].place, (SoftKeyRect{513, 434, 800, 600}));
        }
    }
    // Calibration root: only variant 2 drops the logger key.
    const SoftKeyPage v2 = Table(1, 0, 2)[0];
    EXPECT_FALSE(v2.keys[5].enabled);
    EXPECT_EQ(v2.keys[4].place, (SoftKeyRect{226, 517, 513, 600}));
    EXPECT_EQ(v2.keys[6].place, (SoftKeyRect{513, 517, 800, 600}));
    EXPECT_TRUE(Table(2, 0, 3)[0].keys[5].enabled);
    EXPECT_TRUE(Table(0, 0, 1)[2].keys[0].enabled);
}

TEST(SoftKeyPages, CorrosionAutoCalFollowsMultiecho)
{
    EXPECT_EQ(SoftKeyTarget(Table(2)[1].keys[5], true), kCalibrationPage); // "0 to 1st": two points
    EXPECT_EQ(SoftKeyTarget(Table(2)[1].keys[5], false), kOnePointPage);   // multi echo: one point
    EXPECT_EQ(SoftKeyTarget(Table(1)[1].keys[5], false), kCalibrationPage);
    // Values within 0.00005 count as equal, while 0.0002 apart do not.
    EXPECT_TRUE(SoftKeyValueMatches(1.0f, 1.00005f));
    EXPECT_FALSE(SoftKeyValueMatches(1.0f, 1.0002f));
}

TEST(SoftKeyCalibration, TwoPointFlawCalibration)
{
    // As the failure cases show, the first pair bounds the velocity (1000 to 15000) and the second
    // the probe delay (0 to 2000).
    const CalibrationLimits lim{1000, 15000, 0, 2000};
    // 25 mm and 50 mm in steel (5920 m/s) with a 1.5 µs probe delay already in the times.
    const float tA = 25 * 2000.0f / 5920, tB = 50 * 2000.0f / 5920;
    const TwoPointResult r = TwoPointFlawCalibration(25, 50, tA + 1.5f, tB + 1.5f, 0, lim);
    ASSERT_TRUE(r.ok);
    EXPECT_NEAR(r.velocity, 5920, 1);
    EXPECT_NEAR(r.probeDelay, 1.5, 0.01);

    struct Bad {
        float s1, s2, tA, tB;
        const char* why;
    };
    // For the negative-delay case, 8.45 µs for the extra 25 mm gives about 5917 m/s. The 25 mm
    // path then needs 8.45 µs before tA = 0, so the delay comes out near -8.45.
    const Bad bad[] = {
        {25, 50, 10, 10, "equal echo times"},
        {25, 50, 10, -1, "lost echo"},
        {25, 50, 20, 10, "echoes in the wrong order"},
        {50, 25, 10, 20, "paths in the wrong order"},
        {25, 50, 10, 10.0001f, "velocity beyond the limit"},
        {25, 26, 0, 1000, "velocity below the limit"},
        {25, 50, 0, 8.45f, "negative probe delay"},
        {25, 50, std::numeric_limits<float>::quiet_NaN(), 10, "not a number"},
    };
    for (const Bad& b : bad)
        EXPECT_FALSE(TwoPointFlawCalibration(b.s1, b.s2, b.tA, b.tB, 0, lim).ok) << b.why;
}

TEST(SoftKeyCalibration, LoggerDigits)
{
    // Digits come least significant first, and a negative value gives all zeros. ComposeAxisValue
    // reads only the first n digits, and DigitUp and DigitDown wrap between 0 and 9.
    EXPECT_EQ(SplitAxisDigits(1234), (std::array<int, 4>{4, 3, 2, 1}));
    EXPECT_EQ(SplitAxisDigits(-5), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(ComposeAxisValue({4, 3, 2, 1}, 4), 1234);
    EXPECT_EQ(ComposeAxisValue({4, 3, 2, 1}, 2), 34); // hidden digits do not count
    EXPECT_EQ(DigitDown(0), 9);
    EXPECT_EQ(DigitUp(9), 0);
    EXPECT_EQ(DigitUp(3), 4);
}

TEST(SoftKeyCalibration, TwoPointSetNeedsBothEchoesInOrderedGates)
{
    // The passing set: both gates on, gate B starting at 14 after gate A ends at 11, and both
    // echoes above their thresholds.
    TwoPointReadings ok;
    ok.s1 = 8;
    ok.s2 = 17;
    ok.gateAOn = ok.gateBOn = true;
    ok.aStart = 7;
    ok.aWidth = 4;
    ok.bStart = 14;
    ok.tA = 2.2f;
    ok.tB = 4.7f;
    ok.hA = 50;
    ok.hB = 30;
    ok.aThreshold = 40;
    ok.bThreshold = 25;
    EXPECT_TRUE(TwoPointSetAllowed(ok));

    struct Case {
        const char* why;
        // Captureless lambdas convert to this function pointer, so each case can name the one
        // field it breaks.
        void (*spoil)(TwoPointReadings&);
    };
    const Case cases[] = {
        {"paths too close", [](TwoPointReadings& r) { r.s2 = r.s1 + 0.4f; }},
        {"gate B off", [](TwoPointReadings& r) { r.gateBOn = false; }},
        {"gate B starts inside gate A", [](TwoPointReadings& r) { r.bStart = 10; }},
        {"no echo in gate A", [](TwoPointReadings& r) { r.tA = -1; }},
        {"echo B over the screen", [](TwoPointReadings& r) { r.hB = 200; }},
        {"echo A below its threshold", [](TwoPointReadings& r) { r.hA = 39; }},
        {"NaN time", [](TwoPointReadings& r) { r.tB = std::numeric_limits<float>::quiet_NaN(); }},
    };
    for (const Case& c : cases) {
        // Each case starts from the passing set and breaks one field, so exactly one rule decides
        // the result.
        TwoPointReadings r = ok;
        c.spoil(r);
        EXPECT_FALSE(TwoPointSetAllowed(r)) << c.why;
    }
    // Imperial paths need only 0.02 in between them.
    TwoPointReadings inch = ok;
    inch.imperial = true;
    inch.s1 = 0.30f;
    inch.s2 = 0.33f;
    // The metric case failed with paths 0.4 apart, while imperial paths only 0.03 apart pass.
    EXPECT_TRUE(TwoPointSetAllowed(inch));
}

TEST(SoftKeyCalibration, ThicknessAndCorrosionResultsStayFiniteAndWithinLimits)
{
    const CalibrationLimits lim{1000, 15000, 0, 20};
    // Thickness: 25 mm read as 21.1 mm at 5000 m/s.
    EXPECT_NEAR(ThicknessCalibrationVelocity(25, 21.11f, 5000, lim), 5921, 1);
    EXPECT_EQ(ThicknessCalibrationVelocity(25, 0, 5000, lim), -1);     // no reading
    EXPECT_EQ(ThicknessCalibrationVelocity(25, 0.01f, 5000, lim), -1); // beyond the limits

    // Corrosion: echo-to-echo 8.45 µs for 25 mm, first echo 2 µs later than that.
    const float t2 = 25 * 2000.0f / 5920;
    // With t2 as the echo-to-echo time and the first echo 2 µs later, the probe delay comes out as
    // 2.
    const CorrosionResult two = CorrosionCalibration(25, t2 + 2, t2, true, lim);
    ASSERT_TRUE(two.ok);
    EXPECT_NEAR(two.velocity, 5920, 1);
    EXPECT_NEAR(two.probeDelay, 2, 0.001);
    const CorrosionResult one = CorrosionCalibration(25, -1, t2, false, lim);
    ASSERT_TRUE(one.ok); // the one-point calibration needs no first echo
    EXPECT_EQ(one.probeDelay, -1);
    // Failures: a zero echo-to-echo time, a first echo earlier than the echo-to-echo time, and a
    // missing first echo when the two-point path is asked for. Each reports velocity -1.
    for (const CorrosionResult& bad :
         {CorrosionCalibration(25, 2, 0, false, lim), CorrosionCalibration(25, 1, 2, true, lim),
          CorrosionCalibration(25, -1, t2, true, lim)}) {
        EXPECT_FALSE(bad.ok);
        EXPECT_EQ(bad.velocity, -1);
    }
}
