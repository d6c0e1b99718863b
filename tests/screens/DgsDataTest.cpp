// The DGS catalogue: loading dgs.bin, the probe and diameter lists, the three curves and the
// reflector gain, and the last choice from the settings store.
#include "model/CKamselParam.h"
#include "model/IDgsList.h"
#include "model/LanguageTexts.h"
#include "model/ModelServices.h"
#include "platform/ISettingsStore.h"
#include "screens/CDGSData.h"
#include "shell/CLDBReader.h"
#include "support/BinDir.h"
#include "support/NewModel.h"
#include "support/ScopedSettings.h"
#include "support/TestLanguage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace
{

using torvo::test::BinDir;

// The shipped catalogue, expected next to the test binary.
std::string ShippedCatalogue()
{
    return BinDir() + "/dgs.bin";
}

// The language database is loaded only if text 10 is still empty, so the tests share a single
// load, and a failed load fails the calling test.
void EnsureLanguage()
{
    if (torvo::LanguageDb().GetText(10).empty()) {
        ASSERT_TRUE(torvo::LanguageDb().Load(BinDir() + "/Torvo.vlg"));
    }
}

// Records what the DGS code puts into a list box. `clears` counts every refill, so a test can
// prove that a list was never filled.
class FakeList : public IDgsList
{
  public:
    void Clear() override
    {
        items.clear();
        ++clears;
    }
    void Add(const std::u16string& text) override { items.push_back(text); }
    void Select(int index) override { selection = index; }
    int Selection() const override { return selection; }
    void SetDropHeight(int n) override { dropHeight = n; }

    std::vector<std::u16string> items;
    int selection = -1;
    int dropHeight = 0;
    int clears = 0;
};

// Parameters 45, 44, 43 as the model defines them, but disabled, as a new set-up may leave them.
struct DgsParams {
    // All three parameters start disabled, range 0 to 200 with one decimal. LoadLastChoice is
    // expected to enable them.
    DgsParams()
    {
        for (CKamselParam* p : {&refAtten, &matAtten, &transLoss}) {
            ParamDescriptor d;
            d.min = 0;
            d.max = 200;
            d.decimals = 1;
            d.steps = {1, 2, 6};
            d.enabled = 0;
            p->Init(d);
        }
    }
    void Bind(CDGSData& dgs) { dgs.SetParams(&refAtten, &matAtten, &transLoss); }
    CKamselParam refAtten, matAtten, transLoss;
};

// A catalogue built in code; the defaults give a diagram where every gain is 0 dB.
struct CatalogueBytes {
    // The default probe, whose material-velocity over delay-velocity ratio is 8, makes up a
    // catalogue with a single probe that loads.
    struct Probe {
        std::u16string name = u"P ";
        float frequency = 2, diameter = 1, delayPath = 0, correction = 0, rangeCode = 1, delayVelocity = 250,
              materialVelocity = 2000, angle = 45;
    };
    // The diagram is stored as 350 floats: 14 sizes, 21 distances, 21 reference gains and a 14 by
    // 21 row table. That makes 1400 bytes before the 16-bit probe count.
    std::vector<float> sizes = std::vector<float>(14, 1.0f);
    std::vector<float> distances = std::vector<float>(21, 1.0f);
    std::vector<float> reference = std::vector<float>(21, 0.0f);
    std::vector<float> rows = std::vector<float>(14 * 21, 0.0f);
    std::vector<Probe> probes = {Probe{}};

    // `declaredProbes` overrides the stored probe count.
    std::vector<uint8_t> Encode(std::optional<int> declaredProbes = std::nullopt) const
    {
        std::vector<uint8_t> out;
        // Copies the float's bytes in host order. The 16-bit values, by contrast, are always
        // written low byte first.
        auto f32 = [&](float v) {
            uint8_t b[4];
            std::memcpy(b, &v, 4);
            out.insert(out.end(), b, b + 4);
        };
        auto i16 = [&](int v) {
            out.push_back(static_cast<uint8_t>(v & 0xFF));
            out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        };
        // The order must match what the reader expects: sizes, distances, reference, then the
        // rows.
        for (const auto* list : {&sizes, &distances, &reference, &rows})
            for (float v : *list)
                f32(v);
        // Each probe is written as a name length, one 16-bit unit per character, then eight
        // floats. The default probe takes 2 + 4 + 32 = 38 bytes.
        i16(declaredProbes.value_or(static_cast<int>(probes.size())));
        for (const Probe& p : probes) {
            i16(static_cast<int>(p.name.size()));
            for (char16_t c : p.name)
                i16(c);
            for (float v : {p.frequency, p.diameter, p.delayPath, p.correction, p.rangeCode, p.delayVelocity,
                            p.materialVelocity, p.angle})
                f32(v);
        }
        return out;
    }
};

// The constructor is given a path that does not exist, so the only data the object holds comes
// from LoadFromBytes.
std::unique_ptr<CDGSData> Load(const std::vector<uint8_t>& bytes)
{
    auto dgs = std::make_unique<CDGSData>(std::string("/nonexistent/dgs.bin"));
    dgs->LoadFromBytes(bytes.data(), bytes.size());
    return dgs;
}

// Chooses probe `probe` and diameter `diameter` through the lists, as the screens do.
void Choose(CDGSData& dgs, FakeList& probes, FakeList& diameters, int probe, int diameter)
{
    // Both selections are set before OnSelectionChanged, which reads both lists.
    probes.selection = probe;
    diameters.selection = diameter;
    dgs.OnSelectionChanged();
}

} // namespace

// The shipped file has 18 probes. The byte size and the sampled fields pin the format down, so any
// change to the file shows up here.
TEST(DgsCatalogue, ShippedFileHasTheDocumentedShape)
{
    std::error_code ec;
    EXPECT_EQ(std::filesystem::file_size(ShippedCatalogue(), ec), 2326u);
    CDGSData dgs(ShippedCatalogue());
    ASSERT_EQ(dgs.IsLoaded(), 1);
    ASSERT_EQ(dgs.GetProbeCount(), 18);
    EXPECT_EQ(dgs.GetProbe(0)->name, u"TA-45-2 ");
    EXPECT_FLOAT_EQ(dgs.GetProbe(0)->range, 300.0f);
    EXPECT_FLOAT_EQ(dgs.GetProbe(1)->range, 100.0f);
    EXPECT_FLOAT_EQ(dgs.GetProbe(7)->range, 200.0f);
    EXPECT_FLOAT_EQ(dgs.GetProbe(7)->correction, -23.5f);
    EXPECT_FLOAT_EQ(dgs.GetProbe(17)->angle, 70.0f);
    // Every shipped name is 8 or 9 characters long and ends in a space. The list texts keep that
    // space, as ProbeListAndDiameterTexts shows.
    for (int i = 0; i < 18; ++i) {
        const size_t length = dgs.GetProbe(i)->name.size();
        EXPECT_TRUE(length == 8 || length == 9) << i;
        EXPECT_EQ(dgs.GetProbe(i)->name.back(), u' ') << i;
    }
}

TEST(DgsCatalogue, DefaultConstructorReadsBesideTheProgram)
{
    // The test program does not lie in the folder of the catalogue.
    EXPECT_EQ(std::filesystem::path(CDGSData::DefaultPath()).filename(), "dgs.bin");
    EXPECT_EQ(CDGSData().IsLoaded(), std::filesystem::exists(CDGSData::DefaultPath()) ? 1 : 0);
}

// Each case damages one part of an otherwise good 1440-byte catalogue. Every rejected case must
// leave no probes, and GetProbe(0) must return null.
TEST(DgsCatalogue, DamagedFilesAreNotLoaded)
{
    const CatalogueBytes good;
    const std::vector<uint8_t> whole = good.Encode();
    ASSERT_EQ(Load(whole)->IsLoaded(), 1);

    auto nameLength = [&](int16_t n) {
        std::vector<uint8_t> b = whole;
        // Bytes 1402 and 1403 hold the first probe's name length, straight after the 1400-byte
        // diagram and the 2-byte count.
        b[1402] = static_cast<uint8_t>(n & 0xFF);
        b[1403] = static_cast<uint8_t>((n >> 8) & 0xFF);
        return b;
    };
    auto withProbe = [&](auto change) {
        CatalogueBytes c = good;
        change(c.probes[0]);
        return c.Encode();
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The cuts at 1399 and 1400 bytes fall inside the diagram and just before the probe count.
    const Case cases[] = {
        {"empty", {}},
        {"diagram cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + 1399)},
        {"no probe count", std::vector<uint8_t>(whole.begin(), whole.begin() + 1400)},
        {"probe record cut short", std::vector<uint8_t>(whole.begin(), whole.end() - 1)},
        {"no probes", good.Encode(0)},
        {"negative probe count", good.Encode(-2)},
        {"more probes declared than stored", good.Encode(2)},
        {"negative name length", nameLength(-1)},
        {"name longer than the file", nameLength(0x7FFF)},
        {"NaN in a probe", withProbe([](auto& p) { p.frequency = std::nanf(""); })},
        {"zero delay velocity", withProbe([](auto& p) { p.delayVelocity = 0; })},
        {"negative material velocity", withProbe([](auto& p) { p.materialVelocity = -3250; })},
    };
    for (const Case& c : cases) {
        const auto dgs = Load(c.bytes);
        EXPECT_EQ(dgs->IsLoaded(), 0) << c.what;
        EXPECT_EQ(dgs->GetProbeCount(), 0) << c.what;
        EXPECT_EQ(dgs->GetProbe(0), nullptr) << c.what;
    }

    // A good catalogue replaced by a damaged one is dropped.
    auto dgs = Load(whole);
    EXPECT_FALSE(dgs->LoadFromBytes(whole.data(), whole.size() - 4));
    EXPECT_EQ(dgs->IsLoaded(), 0);
    EXPECT_EQ(CDGSData(std::string("/nonexistent/dgs.bin")).IsLoaded(), 0);
}

// A NUL inside the stored name ends it, so "AB\0CD" is read as "AB".
TEST(DgsCatalogue, NameEndsAtItsFirstNul)
{
    CatalogueBytes c;
    c.probes[0].name = std::u16string(u"AB\0CD", 5);
    const auto dgs = Load(c.Encode());
    ASSERT_EQ(dgs->IsLoaded(), 1);
    EXPECT_EQ(dgs->GetProbe(0)->name, u"AB");
}

// Without a catalogue, filling the lists clears nothing, the parameters stay disabled, there are
// no points, and the reflector gain is NaN.
TEST(DgsCatalogue, NothingHappensWithoutACatalogue)
{
    torvo::test::ScopedSettings settings;
    CDGSData dgs(std::string("/nonexistent/dgs.bin"));
    DgsParams params;
    params.Bind(dgs);
    FakeList probes, diameters;
    dgs.FillProbeCombo(&probes, &diameters);
    dgs.LoadLastChoice(u"PRB5-4");
    dgs.OnSelectionChanged();
    EXPECT_EQ(probes.clears + diameters.clears, 0);
    EXPECT_EQ(params.matAtten.GetFlags() & CKamselParam::kEnabled, 0u);
    EXPECT_EQ(dgs.GetPointCount(), 0);
    EXPECT_FLOAT_EQ(dgs.GetProbeRange(), 0.0f);
    EXPECT_TRUE(std::isnan(dgs.GetReflectorGainDb(1)));
}

// The order of set-up matters: texts and settings come first, then the parameters are bound, then
// the last choice is loaded, and finally the lists are filled and show that choice.
class ShippedDgs : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnsureLanguage();
        ASSERT_EQ(dgs.IsLoaded(), 1);
        dgs.SetTexts(texts);
        dgs.SetSettings(&settings.Store());
        params.Bind(dgs);
        dgs.LoadLastChoice(u"PRB5-4"); // no such group: probe 0, diameter 0, 40 dB/m
        dgs.FillProbeCombo(&probes, &diameters);
    }

    torvo::test::ScopedSettings settings;
    const LanguageTexts texts{torvo::LanguageDb()};
    CDGSData dgs{ShippedCatalogue()};
    DgsParams params;
    FakeList probes, diameters;
};

// Probe 0 with the largest diameter gives 19 points per curve. The times rise strictly, and every
// point has the same time in all three curves.
TEST_F(ShippedDgs, FirstProbeCurves)
{
    Choose(dgs, probes, diameters, 0, 0);
    ASSERT_EQ(dgs.GetPointCount(), 19); // columns 0 and 1 lie inside the wedge
    EXPECT_NEAR(dgs.GetProbeDelay(), 4.762f, 0.0005f);
    EXPECT_FLOAT_EQ(dgs.GetProbeRange(), 300.0f);
    EXPECT_FLOAT_EQ(dgs.GetProbeAngle(), 45.0f);
    EXPECT_FLOAT_EQ(dgs.GetProbeVelocity(), 3250.0f);
    EXPECT_FLOAT_EQ(dgs.GetProbeCorrectionDb(), 10.0f);

    for (int curve = 0; curve < 3; ++curve) {
        const DacPoint* p = dgs.GetPoints(curve);
        EXPECT_NEAR(p[0].time, 5.79f, 0.005f);
        // 1.68 mm deep: time = delay + 2000 d / 3250
        EXPECT_NEAR((p[0].time - dgs.GetProbeDelay()) * 3250.0f / 2000.0f, 1.68f, 0.005f);
        EXPECT_NEAR(p[18].time, 1099.0f, 1.0f);
        for (int i = 1; i < 19; ++i)
            EXPECT_GT(p[i].time, p[i - 1].time);
        EXPECT_FLOAT_EQ(p[5].gain, 0.0f);
    }
    // Only curves 0 to 2 exist; any other index returns null.
    EXPECT_EQ(dgs.GetPoints(3), nullptr);
    // The top of curves 0 and 1 stands at 80 % of the screen; the largest reflector at the
    // reference curve's scale lies level with it near the probe.
    int top0 = 0, top1 = 0;
    // 408 is the highest amplitude in curves 0 and 1. Curve 2 reaches it at its first point.
    for (int i = 0; i < 19; ++i) {
        top0 = std::max<int>(top0, dgs.GetPoints(0)[i].amplitude);
        top1 = std::max<int>(top1, dgs.GetPoints(1)[i].amplitude);
    }
    EXPECT_EQ(top0, 408);
    EXPECT_EQ(top1, 408);
    EXPECT_EQ(dgs.GetPoints(1)[0].amplitude, 408);
    EXPECT_EQ(dgs.GetPoints(2)[0].amplitude, 408);
    EXPECT_NEAR(dgs.GetReflectorGainDb(0), 0.0f, 0.05f);
}

TEST_F(ShippedDgs, ReflectorGainOfASmallReflector)
{
    Choose(dgs, probes, diameters, 0, 6);
    EXPECT_EQ(diameters.items[6], u"2.4 mm");
    EXPECT_NEAR(dgs.GetReflectorGainDb(0), 14.4f, 0.05f);
    EXPECT_NEAR(dgs.GetReflectorGainDb(1), 24.4f, 0.05f);
    params.transLoss.SetValue(3);
    EXPECT_NEAR(dgs.GetReflectorGainDb(0), 17.4f, 0.05f);
    EXPECT_NEAR(dgs.GetReflectorGainDb(0),
                20.0f * std::log10(dgs.GetReferenceMax() / dgs.GetReflectorMax()) + 3, 0.001f);

    // More material attenuation lowers the reflector curve further.
    params.matAtten.SetValue(100);
    dgs.OnDiameterChanged();
    EXPECT_GT(dgs.GetReflectorGainDb(0), 17.5f);
}

// The probe list keeps the names with their trailing space and is given a drop height of 20.
// Diameters are written with at most one decimal, and whole values drop the ".0", so 3.0 shows as
// "3 mm".
TEST_F(ShippedDgs, ProbeListAndDiameterTexts)
{
    ASSERT_EQ(probes.items.size(), 18u);
    EXPECT_EQ(probes.items[0], u"TA-45-2 ");
    EXPECT_EQ(probes.selection, 0);
    EXPECT_EQ(probes.dropHeight, 20);

    const std::vector<std::u16string> small = {u"9.9 mm", u"7.9 mm", u"5.9 mm", u"4.7 mm", u"3.9 mm",
                                               u"3 mm",   u"2.4 mm", u"2 mm",   u"1.5 mm", u"1.2 mm",
                                               u"1 mm",   u"0.8 mm", u"0.6 mm", u"0.5 mm"};
    EXPECT_EQ(diameters.items, small);
    EXPECT_EQ(diameters.selection, 0);

    const struct {
        int probe;
        std::vector<float> listed;
    } lists[] = {
        {6, {15.9f, 12.8f, 9.6f, 7.7f, 6.4f, 4.8f, 3.8f, 3.2f, 2.4f, 1.9f, 1.6f, 1.3f, 1.0f, 0.8f}},
        {12, {24.2f, 19.4f, 14.5f, 11.6f, 9.7f, 7.3f, 5.8f, 4.8f, 3.6f, 2.9f, 2.4f, 1.9f, 1.5f, 1.2f}},
    };
    // Each probe has its own 14 diameters, and refilling the diameter list keeps index 3 selected.
    for (const auto& l : lists) {
        Choose(dgs, probes, diameters, l.probe, 3);
        ASSERT_EQ(diameters.items.size(), 14u);
        for (int k = 0; k < 14; ++k)
            EXPECT_FLOAT_EQ(dgs.GetDiameter(k), l.listed[size_t(k)]) << l.probe << " " << k;
        EXPECT_EQ(diameters.selection, 3);
        if (l.probe == 6) {
            EXPECT_EQ(diameters.items[12], u"1 mm");
        }
    }
}

// A selection of -1 keeps the previous index. Indices 18 and 14 are past the 18 probes and 14
// diameters, so they fall back to 0.
TEST_F(ShippedDgs, SelectionsOutOfRangeOrMissing)
{
    Choose(dgs, probes, diameters, 4, 5);
    EXPECT_EQ(dgs.GetSelectedProbe(), 4);
    EXPECT_EQ(dgs.GetSelectedDiameter(), 5);

    // No selection keeps the index; an index outside the lists counts as 0.
    Choose(dgs, probes, diameters, -1, -1);
    EXPECT_EQ(dgs.GetSelectedProbe(), 4);
    EXPECT_EQ(dgs.GetSelectedDiameter(), 5);
    Choose(dgs, probes, diameters, 18, 14);
    EXPECT_EQ(dgs.GetSelectedProbe(), 0);
    EXPECT_EQ(dgs.GetSelectedDiameter(), 0);

    // A diameter change reads only the diameter list.
    probes.selection = 9;
    diameters.selection = 2;
    dgs.OnDiameterChanged();
    EXPECT_EQ(dgs.GetSelectedProbe(), 0);
    EXPECT_EQ(dgs.GetSelectedDiameter(), 2);
}

TEST_F(ShippedDgs, LastChoiceFromTheSettingsStore)
{
    // A set name containing "/" becomes a nested group in the store.
    auto& store = settings.Store();
    const std::string group = "DGS-Set/A"; // a "/" in the set name nests like a sub-key
    ASSERT_TRUE(store.SetInt(group, "LastDGSProbe", 7));
    ASSERT_TRUE(store.SetInt(group, "LastDGSDia", 13));
    // The texts are parsed for a leading number: "12.5 dB" reads as 12.5 and "  66" as 66.
    ASSERT_TRUE(store.SetString(group, "LastTransLoss", "12.5 dB"));
    ASSERT_TRUE(store.SetString(group, "LastMA", "  66"));
    // LastRA absent: 40

    params.refAtten.SetValue(1); // disabled: ignored
    dgs.LoadLastChoice(u"DGS-Set/A");
    EXPECT_EQ(dgs.GetSelectedProbe(), 7);
    EXPECT_EQ(dgs.GetSelectedDiameter(), 13);
    EXPECT_EQ(probes.selection, 7);
    EXPECT_EQ(diameters.selection, 13);
    EXPECT_FLOAT_EQ(params.transLoss.GetValue(), 12.5f);
    EXPECT_FLOAT_EQ(params.matAtten.GetValue(), 66.0f);
    EXPECT_FLOAT_EQ(params.refAtten.GetValue(), 40.0f);
    // Loading a stored choice enables all three parameters, whatever their state before.
    for (CKamselParam* p : {&params.refAtten, &params.matAtten, &params.transLoss})
        EXPECT_NE(p->GetFlags() & CKamselParam::kEnabled, 0u);

    // Out-of-range indices count as 0; a text without a number reads 0.
    ASSERT_TRUE(store.SetInt(group, "LastDGSProbe", 18));
    ASSERT_TRUE(store.SetInt(group, "LastDGSDia", -1));
    ASSERT_TRUE(store.SetString(group, "LastMA", "dB"));
    dgs.LoadLastChoice(u"DGS-Set/A");
    EXPECT_EQ(dgs.GetSelectedProbe(), 0);
    EXPECT_EQ(dgs.GetSelectedDiameter(), 0);
    EXPECT_FLOAT_EQ(params.matAtten.GetValue(), 0.0f);

    // Without the group: defaults, and the lists keep their selections.
    probes.selection = 5;
    diameters.selection = 4;
    params.matAtten.SetValue(90);
    dgs.LoadLastChoice(u"Other");
    EXPECT_EQ(dgs.GetSelectedProbe(), 0);
    EXPECT_EQ(dgs.GetSelectedDiameter(), 0);
    EXPECT_EQ(probes.selection, 5);
    EXPECT_EQ(diameters.selection, 4);
    EXPECT_FLOAT_EQ(params.transLoss.GetValue(), 0.0f);
    EXPECT_FLOAT_EQ(params.matAtten.GetValue(), 40.0f);
    EXPECT_FLOAT_EQ(params.refAtten.GetValue(), 40.0f);
    // ...which a later selection change reads again.
    dgs.OnSelectionChanged();
    EXPECT_EQ(dgs.GetSelectedProbe(), 5);
    EXPECT_EQ(dgs.GetSelectedDiameter(), 4);
}

// The file's first 350 floats are read directly. The reflector rows start at float 56, after 14
// sizes and 21 distances and 21 reference gains, and each row is 21 columns wide. Sizes run from
// large to small, so row r - 1 belongs to a larger reflector.
TEST(DgsCatalogue, ShippedDiagramIsConsistent)
{
    // Every reflector row rises by 40 dB from distance 10 to 100; a larger reflector never needs
    // more gain than a smaller one at the same distance.
    std::ifstream file(ShippedCatalogue(), std::ios::binary);
    std::vector<float> head(350);
    file.read(reinterpret_cast<char*>(head.data()), 350 * 4);
    ASSERT_TRUE(file);
    const float* rows = head.data() + 56;
    for (int r = 0; r < 14; ++r) {
        EXPECT_NEAR(rows[r * 21 + 20] - rows[r * 21 + 19], 40.0f, 0.001f) << r;
        for (int j = 0; r > 0 && j < 21; ++j)
            EXPECT_LE(rows[(r - 1) * 21 + j], rows[r * 21 + j]) << r << " " << j;
    }
}

// A diagram where the material distance equals 2 x the normalised distance (f = 2, D = 1, no wedge,
// delay velocity 250 m/s) and the material time equals that distance (2000 m/s).
class BuiltDgs : public ::testing::Test
{
  protected:
    // With distances of 100 j - 50, column 0 lies at -100 mm in the material and gives no point.
    // Columns 1 to 8 lie at 100 to 1500 mm, and column 9 at 1700 mm is past the 1500 limit.
    void SetUp() override
    {
        EnsureLanguage();
        for (int j = 0; j < 21; ++j)
            cat.distances[size_t(j)] = 100.0f * float(j) - 50.0f; // material: 200 j - 100 mm
        CatalogueBytes::Probe far; // the first column inside the material is 2000 µs away
        far.frequency = 40;
        cat.probes.push_back(far);
    }
    std::unique_ptr<CDGSData> Make()
    {
        auto dgs = Load(cat.Encode());
        dgs->FillProbeCombo(&probes, &diameters);
        return dgs;
    }

    CatalogueBytes cat;
    FakeList probes, diameters;
};

// Point 0 comes from column 1 at time 100, and the last point, index 7, sits exactly at 1500.
TEST_F(BuiltDgs, PointAtExactly1500IsKeptAndTheNextEndsTheCurve)
{
    const auto dgs = Make();
    Choose(*dgs, probes, diameters, 0, 0);
    ASSERT_EQ(dgs->GetPointCount(), 8); // columns 1..8, the last at 1500 mm / 1500 µs
    EXPECT_FLOAT_EQ(dgs->GetPoints(0)[0].time, 100.0f);
    EXPECT_FLOAT_EQ(dgs->GetPoints(0)[7].time, 1500.0f);
}

// Point i is column i + 1. Full height is 408, so 48 dB gives 1.6 and 46 dB gives 2.04, and every
// height below 2, including 0, is drawn as 2.
TEST_F(BuiltDgs, LowPointsAreDrawnAtTwo)
{
    // Reference gains by column: 0 dB at the top, then 60 dB (height 0), 48 dB (1.6), 46 dB (2.04).
    cat.reference[1] = 0;
    cat.reference[2] = 60;
    cat.reference[3] = 48;
    cat.reference[4] = 46;
    const auto dgs = Make();
    Choose(*dgs, probes, diameters, 0, 0);
    const DacPoint* ref = dgs->GetPoints(1);
    EXPECT_EQ(ref[0].amplitude, 408);
    EXPECT_EQ(ref[1].amplitude, 2);
    EXPECT_EQ(ref[2].amplitude, 2);
    EXPECT_EQ(ref[3].amplitude, 2);
    EXPECT_EQ(ref[4].amplitude, 408);
    // The reflector row stays at 0 dB: against the same reference maximum it lies at the top.
    EXPECT_EQ(dgs->GetPoints(2)[2].amplitude, 408);
}

// The second probe has no column within reach, so the count and both maxima become 0. The old
// table entries are kept, and the gain is not finite.
TEST_F(BuiltDgs, NoPointWithinReachLeavesTheTablesAndHasNoGain)
{
    const auto dgs = Make();
    Choose(*dgs, probes, diameters, 0, 0);
    ASSERT_EQ(dgs->GetPointCount(), 8);
    const DacPoint before = dgs->GetPoints(2)[3];

    Choose(*dgs, probes, diameters, 1, 0);
    EXPECT_EQ(dgs->GetPointCount(), 0);
    EXPECT_EQ(dgs->GetReferenceMax(), 0.0f);
    EXPECT_EQ(dgs->GetReflectorMax(), 0.0f);
    EXPECT_FLOAT_EQ(dgs->GetPoints(2)[3].time, before.time);
    EXPECT_EQ(dgs->GetPoints(2)[3].amplitude, before.amplitude);
    EXPECT_FALSE(std::isfinite(dgs->GetReflectorGainDb(0)));
    EXPECT_FALSE(std::isfinite(dgs->GetReflectorGainDb(1)));
}

// The rows are 120 dB above the reference, which would mean 408 times 10 to the 6th. The amplitude
// saturates at 32767, the 16-bit maximum, and the gain is -120 dB.
TEST_F(BuiltDgs, FarReflectorAboveTheReferenceSaturatesNotOverflows)
{
    // A reflector row 120 dB above the reference: table 2 would need a height of 4e8.
    std::fill(cat.reference.begin(), cat.reference.end(), 100.0f);
    std::fill(cat.rows.begin(), cat.rows.end(), -20.0f);
    const auto dgs = Make();
    Choose(*dgs, probes, diameters, 0, 0);
    ASSERT_EQ(dgs->GetPointCount(), 8);
    EXPECT_EQ(dgs->GetPoints(2)[0].amplitude, 32767);
    EXPECT_NEAR(dgs->GetReflectorGainDb(0), -120.0f, 0.01f);
}

namespace
{

// Factory handed to the model services: it binds the model's own reference attenuation, material
// attenuation and transfer loss parameters to a catalogue read from the test's folder.
std::unique_ptr<IDgsData> ShippedForModel(ModelParams& params, const ITextSource&)
{
    auto dgs = std::make_unique<CDGSData>(ShippedCatalogue());
    dgs->SetParams(params.Param(ParamId::RefAtten), params.Param(ParamId::MatAtten),
                   params.Param(ParamId::TransLoss));
    return dgs;
}

} // namespace

// The factory is set before NewModel, so the model's DGS part receives this catalogue. Material
// attenuation starts at 40.
TEST(DgsCatalogue, EveryModelGetsTheCatalogueThroughTheFactory)
{
    torvo::test::ScopedSettings settings;
    ModelServices services;
    services.SetDgsDataFactory(&ShippedForModel);
    auto model = NewModel(services, 0, MeasuringFamily::FlawDetection, 0);
    ASSERT_NE(model->Dgs().GetDgsData(), nullptr);
    ASSERT_EQ(model->Dgs().GetDgsData()->IsLoaded(), 1);
    EXPECT_FLOAT_EQ(model->Params().Param(ParamId::MatAtten)->GetValue(), 40.0f);

    // Applying the diameter copies probe 0's 19 points into DACPoints and its 45-degree angle into
    // Angle.
    model->Dgs().ApplyDGSDiameter();
    EXPECT_EQ(model->Dgs().GetDgsData()->GetPointCount(), 19);
    EXPECT_FLOAT_EQ(model->Params().Param(ParamId::DACPoints)->GetValue(), 19.0f);
    EXPECT_FLOAT_EQ(model->Params().Param(ParamId::Angle)->GetValue(), 45.0f);

    // The program's own factory reads the catalogue beside the running program.
    auto own = CDGSData::CreateForModel(model->Params(), services.Texts(), settings.Store());
    EXPECT_EQ(own->IsLoaded(), std::filesystem::exists(CDGSData::DefaultPath()) ? 1 : 0);
}
