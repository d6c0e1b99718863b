// The stored set-up: records written at their offsets are applied to a model and built again.
#include "RecordFixtures.h"

#include "model/SetupRecord.h"
#include "platform/Cp1252.h"
#include "support/ScopedLocale.h"
#include "support/TempDir.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

using namespace modeltest;
using namespace recordtest;

namespace
{

// The first differing offset, or a note that the sizes differ; empty when equal.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want)
{
    if (got.size() != want.size())
        return "size " + std::to_string(got.size()) + " != " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "offset " + std::to_string(i) + ": " + std::to_string(got[i]) +
                   " != " + std::to_string(want[i]);
    return "";
}

struct RoundTripCase {
    const char* name;
    size_t size;
    uint32_t family;
    uint32_t units;
    int dacPoints;
    int sampleCount; // the window's sample count for the range below
    float range;
    bool rf;             // RF display with a negative gate A threshold
    const char* comment; // bytes of the comment field (1578 only), at most 22
};

class SetupRecordTest : public ModelTest
{
  protected:
    std::unique_ptr<CKamsel> Build(uint32_t units, uint32_t family)
    {
        auto model = CKamsel::CreateWithDefaults(services, UnitSystemFromFlag(units),
                                                 FamilyFromNumber(family).value(), 0);
        log.clear();
        return model;
    }

    // A record of the case, every field written at its offset. Values the case does not name are
    // the defaults of a new model of the same family and units.
    Bytes Record(const RoundTripCase& c)
    {
        auto defaults = Build(c.units, c.family);
        float v[43];
        for (int n = 0; n <= 42; ++n)
            v[n] = defaults->Params().Param(static_cast<ParamId>(n))->GetValue();
        const bool metric = c.units == 0;
        v[4] = 35.5f;                     // Gain
        v[7] = metric ? 5920.0f : 233.1f; // USVelocity
        v[8] = c.range;
        v[9] = 1.5f; // DisplayDelay
        v[14] = 1;   // aSwitch on
        v[18] = 1;   // bSwitch on
        v[26] = 0;   // MeasValue
        v[29] = static_cast<float>(c.dacPoints);
        v[30] = c.dacPoints >= 2 ? 1.0f : 0.0f; // DACMode DAC
        if (c.rf) {
            v[11] = 3;   // Display RF
            v[16] = -40; // aThreshold below the zero line
        }
        if (c.family == 0)
            v[28] = 45; // Angle
        if (c.family == 1)
            v[35] = 1; // AutoDelay on: the stored counts make a valid reading
        if (c.family == 2) {
            v[37] = 0; // Multiecho off
            v[12] = 1.25f;
        }

        Bytes r(c.size);
        r.U8(0, 2);
        r.U8(1, 1);
        r.U8(2, static_cast<uint8_t>(c.units));
        for (int n = 0; n <= 42; ++n)
            r.F32(12 + 15 * static_cast<size_t>(n), v[n]);
        if (c.dacPoints > 0) {
            r.U8(648, 71); // 35.5 dB
            for (int k = 0; k < c.dacPoints; ++k) {
                r.I16(649 + 6 * static_cast<size_t>(k), 500 - 10 * k);
                r.F32(651 + 6 * static_cast<size_t>(k), 2.0f + 0.5f * static_cast<float>(k));
            }
        }
        if (c.size >= 1556) {
            for (int i = 0; i < c.sampleCount; ++i)
                r.I16(890 + 2 * static_cast<size_t>(i), 150 - (i * 7) % 256);
            r.I16(1530, c.sampleCount);
            const int32_t results[3][6] = {
                {204, -1, 1234, -1, 1500, -1},
                {-1, -1, -1, 6400, 12800, 8000},
                {-1, -1, -1, -1, 9000, -1},
            };
            for (size_t i = 0; i < 6; ++i)
                r.I32(1532 + 4 * i, results[c.family][i]);
        }
        if (c.size == 1578)
            std::memcpy(r.b.data() + 1556, c.comment, std::strlen(c.comment));
        return r;
    }
};

TEST_F(SetupRecordTest, RecordsRoundTripByteForByte)
{
    const RoundTripCase cases[] = {
        // Range 15000 mm is only reachable at the record's own velocity, not at the default one.
        {"890 flaw metric", 890, 0, 0, 0, 320, 15000, false, ""},
        {"890 thickness imperial 40 points", 890, 1, 1, 40, 320, 3.0f, false, ""},
        {"1556 flaw metric RF 40 points", 1556, 0, 0, 40, 320, 80, true, ""},
        {"1556 corrosion metric", 1556, 2, 0, 0, 320, 80, false, ""},
        {"1578 thickness metric full comment", 1578, 1, 0, 0, 320, 80, false, "Weld\xE9 seam 4 \x80 north!!"},
        {"1578 corrosion imperial 40 points", 1578, 2, 1, 40, 320, 3.0f, false, "Pipe 7"},
        {"1578 flaw metric short window", 1578, 0, 0, 2, 169, 5, false, "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.size != 1578 || std::strlen(c.comment) <= 22);
        Bytes record = Record(c);
        auto model = Build(c.units, c.family);
        ASSERT_EQ(model->Record().ApplySetupRecord(record.b.data(), record.b.size(), 1), 0);
        EXPECT_FALSE(services.Loading());
        EXPECT_EQ(model->GetAScanMode(), c.size >= 1556 ? AScanMode::Frozen : AScanMode::Live);
        EXPECT_FLOAT_EQ(model->Params().Param(ParamId::Range)->GetValue(), c.range);
        if (c.family == 2) {
            EXPECT_FLOAT_EQ(model->Params().Param(ParamId::ProbeDelay)->GetValue(),
                            0); // held at 0, the record keeps 1.25
        }
        if (c.rf) {
            EXPECT_FLOAT_EQ(model->Params().Param(ParamId::aThreshold)->GetValue(), -40);
        }
        if (c.size == 1578) {
            EXPECT_EQ(torvo::Utf16ToCp1252(model->Record().GetComment()), c.comment);
        }

        std::vector<uint8_t> out;
        int32_t size = -1;
        ASSERT_EQ(model->Record().BuildSetupRecord("", 0, c.size >= 1556, &out, &size, c.size == 1578), 1);
        EXPECT_EQ(size, static_cast<int32_t>(c.size));
        SlotMetadataFrom(*model, record);
        EXPECT_EQ(FirstDifference(out, record.b), "");
    }
}

TEST_F(SetupRecordTest, FullCommentFieldReadsAsExactly22Characters)
{
    RoundTripCase c{"", 1578, 0, 0, 0, 320, 80, false, "ABCDEFGHIJKLMNOPQRSTUV"};
    Bytes record = Record(c);
    auto model = Build(0, 0);
    ASSERT_EQ(model->Record().ApplySetupRecord(record.b.data(), record.b.size(), 1), 0);
    EXPECT_EQ(Utf8(model->Record().GetComment()), "ABCDEFGHIJKLMNOPQRSTUV");

    // A longer comment is cut to the field when it is stored.
    model->Record().SetComment(u"0123456789012345678901234");
    std::vector<uint8_t> out;
    model->Record().BuildSetupRecord("", 0, 1, &out, nullptr, 1);
    EXPECT_EQ(std::string(out.begin() + 1556, out.end()), "0123456789012345678901");

    // Before version 258 the field is not a comment.
    record.U8(1, 0);
    auto older = Build(0, 0);
    older->Record().SetComment(u"kept");
    ASSERT_EQ(older->Record().ApplySetupRecord(record.b.data(), record.b.size(), 1), 0);
    EXPECT_EQ(Utf8(older->Record().GetComment()), "kept");
}

TEST_F(SetupRecordTest, RefusedRecordsChangeNothing)
{
    RoundTripCase c{"", 1578, 0, 0, 0, 320, 80, false, "x"};
    const Bytes good = Record(c);
    struct Refusal {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
    };
    std::vector<Refusal> refusals;
    refusals.push_back({"empty", {}, -1});
    refusals.push_back({"889 bytes", std::vector<uint8_t>(good.b.begin(), good.b.begin() + 889), -1});
    Bytes nan = good;
    nan.F32(12 + 15 * 4, std::numeric_limits<float>::quiet_NaN());
    refusals.push_back({"NaN gain", nan.b, -1});
    Bytes inf = good;
    inf.F32(12 + 15 * 29, 3); // three points, the third with an infinite time
    inf.F32(651 + 12, std::numeric_limits<float>::infinity());
    refusals.push_back({"infinite DAC time", inf.b, -1});
    Bytes imperial = good;
    imperial.U8(2, 7); // any non-zero unit byte is imperial
    refusals.push_back({"imperial into metric", imperial.b, 1});

    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        auto model = Build(0, 0);
        std::vector<uint8_t> before;
        model->Record().BuildSetupRecord("", 0, 1, &before, nullptr, 1);
        services.SetLoading(true);
        EXPECT_EQ(model->Record().ApplySetupRecord(r.bytes.data(), r.bytes.size(), 1), r.result);
        EXPECT_FALSE(services.Loading());
        std::vector<uint8_t> after;
        model->Record().BuildSetupRecord("", 0, 1, &after, nullptr, 1);
        EXPECT_EQ(FirstDifference(after, before), "");
        // Nothing reached the instrument.
        EXPECT_TRUE(log.empty()) << log.front();
    }

    // A DAC time beyond the stored point count is not read.
    Bytes unused = good;
    unused.F32(651 + 6 * 39, std::numeric_limits<float>::infinity());
    EXPECT_EQ(Build(0, 0)->Record().ApplySetupRecord(unused.b.data(), unused.b.size(), 1), 0);
}

TEST_F(SetupRecordTest, OutsideValuesAreBroughtIntoRange)
{
    RoundTripCase c{"", 1556, 0, 0, 3, 320, 80, false, ""};
    Bytes record = Record(c);
    record.I16(649, 510);    // 1021 stored as 510 reads back as 1020
    record.I16(655, 0xFFFF); // far above the capture range
    record.I16(890, -32768); // a sample no instrument can send
    record.I16(892, 32767);
    auto model = Build(0, 0);
    ASSERT_EQ(model->Record().ApplySetupRecord(record.b.data(), record.b.size(), 1), 0);
    EXPECT_EQ(model->Curves().GetDacTable(0)[0].amplitude, 1020);
    EXPECT_EQ(model->Curves().GetDacTable(0)[1].amplitude, 1022);
    std::vector<uint8_t> out;
    model->Record().BuildSetupRecord("", 0, 1, &out, nullptr, 0);
    EXPECT_EQ(ReadI16(out, 649), 510);
    EXPECT_EQ(ReadI16(out, 655), 511);
    EXPECT_EQ(ReadI16(out, 890), 150 - 255);
    EXPECT_EQ(ReadI16(out, 892), 150);
}

// Qt gives a German desktop's locale to the whole program: limits and values rounded to their
// decimals must store the same bytes as under the plain one (0.5 read back as 0 before).
TEST_F(SetupRecordTest, AGermanLocaleStoresTheSameBytes)
{
    const auto stored = [this](uint32_t units) {
        auto model = Build(units, 0);
        CKamselParam* gain = model->Params().Param(ParamId::Gain);
        gain->SetMax(80.55f);
        gain->SetMin(0.25f);
        CKamselParam* range = model->Params().Param(ParamId::Range);
        range->SetValue(units ? 3.987f : 99.56f);
        range->StepUp(); // past the threshold, onto the coarse grid
        std::vector<uint8_t> out;
        EXPECT_EQ(model->Record().BuildSetupRecord("", 0, 0, &out, nullptr, 0), 1);
        return out;
    };
    const std::vector<uint8_t> plain[] = {stored(0), stored(1)};
    EXPECT_FLOAT_EQ(ReadF32(plain[0], Slot(static_cast<int>(ParamId::Range)) + 1), 0.5f);
    EXPECT_FLOAT_EQ(ReadF32(plain[0], Slot(static_cast<int>(ParamId::APIDR)) + 1), 0.5f);
    EXPECT_FLOAT_EQ(ReadF32(plain[0], Slot(static_cast<int>(ParamId::Gain)) + 1), 0.3f);
    EXPECT_FLOAT_EQ(ReadF32(plain[0], Slot(static_cast<int>(ParamId::Gain)) + 5), 80.6f);
    const torvo::test::ScopedLocale german(torvo::test::kGermanLocale);
    if (!german.Taken())
        GTEST_SKIP() << "no de_DE.UTF-8 locale here";
    for (uint32_t units : {0u, 1u})
        EXPECT_EQ(FirstDifference(stored(units), plain[units]), "") << "units " << units;
}

TEST_F(SetupRecordTest, BuiltRecordLayout)
{
    auto model = Build(1, 0);
    model->SetDDFlag(1);
    std::vector<uint8_t> out;
    int32_t size = 0;
    ASSERT_EQ(model->Record().BuildSetupRecord("", 0, 0, &out, &size, 1), 1);
    ASSERT_EQ(size, 890);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(out[889], 1);
    // No DAC points: nothing at 648..888.
    EXPECT_TRUE(std::all_of(out.begin() + 648, out.begin() + 889, [](uint8_t b) { return b == 0; }));
    // Slot 4 is Gain with its flags, limits, value and step index.
    EXPECT_EQ(out[3 + 15 * 4], model->Params().Param(ParamId::Gain)->GetFlags() & 7);
    EXPECT_FLOAT_EQ(ReadF32(out, 4 + 15 * 4), 0);
    EXPECT_FLOAT_EQ(ReadF32(out, 8 + 15 * 4), 100);
    EXPECT_FLOAT_EQ(ReadF32(out, 12 + 15 * 4), 20);
    EXPECT_EQ(ReadI16(out, 16 + 15 * 4), 1);

    // Without a buffer to hand back the size reads 0.
    size = 5;
    EXPECT_EQ(model->Record().BuildSetupRecord("", 0, 1, nullptr, &size, 0), 1);
    EXPECT_EQ(size, 0);
}

TEST_F(SetupRecordTest, HeldTraceResultsBySource)
{
    // Family 0: a trace held with software gates stores the software results.
    auto flaw = Build(0, 0);
    AcquisitionFrame f = Frame(30);
    f.AmplitudeA = 60;
    f.FlankTimeA = 12.345f;
    f.PeakTimeA = 13.5f;
    f.AmplitudeB = -1;
    f.FlankTimeB = -1;
    f.PeakTimeB = -1;
    f.SwAmplitudeA = 80;
    f.SwFlankTimeA = 20;
    f.SwPeakTimeA = 21;
    f.SwAmplitudeB = 20;
    f.SwFlankTimeB = -1;
    f.SwPeakTimeB = 30;
    flaw->Measurement().ProcessFrame(f, 0);
    flaw->SetAScanMode(AScanMode::Held);
    std::vector<uint8_t> out;
    flaw->Record().BuildSetupRecord("", 0, 1, &out, nullptr, 0);
    const int32_t software[6] = {204, 51, 2000, -1, 2100, 3000};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(ReadI32(out, 1532 + 4 * i), software[i]) << i;
    EXPECT_EQ(ReadI16(out, 1530), 320);
    EXPECT_EQ(ReadI16(out, 890), 120);

    flaw->SetAScanMode(AScanMode::Frozen);
    flaw->Record().BuildSetupRecord("", 0, 1, &out, nullptr, 0);
    const int32_t instrument[6] = {153, -1, 1235, -1, 1350, -1};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(ReadI32(out, 1532 + 4 * i), instrument[i]) << i;

    // Family 2 without an echo stores 0 as its count.
    auto corrosion = Build(0, 2);
    corrosion->Measurement().ProcessFrame(f, 0);
    corrosion->Record().BuildSetupRecord("", 0, 1, &out, nullptr, 0);
    const int32_t none[6] = {-1, -1, -1, -1, 0, -1};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(ReadI32(out, 1532 + 4 * i), none[i]) << i;
}

TEST_F(SetupRecordTest, FamilySetupAppliesItsOwnFields)
{
    RoundTripCase c{"", 890, 0, 0, 0, 320, 80, false, ""};
    Bytes record = Record(c);
    record.U8(889, 1);
    record.F32(12 + 15 * 5, 1); // PulserMode DUAL
    port.variant2 = 1;
    auto model = Build(0, 0);
    ASSERT_EQ(model->Record().ApplyStoredSetup(record.b.data(), record.b.size()), 0);
    EXPECT_TRUE(model->GetDDFlag());
    EXPECT_FLOAT_EQ(model->Params().Param(ParamId::PulserMode)->GetValue(),
                    0); // a variant 2 instrument pulses single
    EXPECT_FLOAT_EQ(model->Params().Param(ParamId::Gain)->GetValue(), 35.5f);
    EXPECT_FALSE(services.Loading());
    // The whole set-up went out at once.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "SetRange " + std::to_string(model->Gates().GetRangeTicks()));
    EXPECT_EQ(log.back(), "SetAutoDelay 0");
}

TEST_F(SetupRecordTest, RefusedFamilySetupLeavesDefaultsOnTheInstrument)
{
    RoundTripCase c{"", 890, 1, 0, 0, 320, 80, false, ""};
    Bytes record = Record(c);
    auto model = Build(1, 1);
    std::vector<uint8_t> defaults;
    model->Record().BuildSetupRecord("", 0, 0, &defaults, nullptr, 0);
    EXPECT_EQ(model->Record().ApplyStoredSetup(record.b.data(), record.b.size()), 1);
    EXPECT_FALSE(services.Loading());
    std::vector<uint8_t> after;
    model->Record().BuildSetupRecord("", 0, 0, &after, nullptr, 0);
    EXPECT_EQ(FirstDifference(after, defaults), "");
    // The defaults were pushed, so model and instrument agree; later changes reach it.
    Log push;
    for (const auto& line : log)
        if (line.rfind("Set", 0) == 0)
            push.push_back(line);
    ASSERT_EQ(push.size(), 18u);
    EXPECT_EQ(push.front(), "SetRange " + std::to_string(model->Gates().GetRangeTicks()));
}

TEST_F(SetupRecordTest, PcFileIsReplacedWhole)
{
    torvo::test::TempDir dir;
    const std::string path = (dir / "setup.tfd").string();
    {
        std::ofstream(path) << std::string(3000, 'x');
    }
    auto model = Build(0, 0);
    ASSERT_EQ(model->Record().BuildSetupRecord(path, 1, 1, nullptr, nullptr, 1), 1);
    EXPECT_EQ(std::filesystem::file_size(path), 1578u);
    // Nothing but the file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    // A save that cannot complete reports it and leaves what was there.
    EXPECT_EQ(
        model->Record().BuildSetupRecord((dir / "missing" / "a.tfd").string(), 1, 1, nullptr, nullptr, 1), 0);
    std::filesystem::create_directory(dir / "taken.tfd");
    EXPECT_EQ(model->Record().BuildSetupRecord((dir / "taken.tfd").string(), 1, 1, nullptr, nullptr, 1), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.tfd"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

} // namespace
