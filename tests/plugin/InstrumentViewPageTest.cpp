// The rows of the instrument-settings page: what each field's value reads as, and which rows exist.
#include "InterpreterFixture.h"

#include "plugin/InstrumentViewPage.h"

#include <algorithm>

namespace plugintest
{
namespace
{

// The page's texts by the plug-in's numbers: English, with the rows' labels too.
class PageLanguage final : public ITextSource
{
  public:
    // GetText answers from the table below and falls back to the plug-in's own text source for any
    // number not listed. The page gets the English labels these tests match, and every other text
    // stays as the plug-in gives it.
    const std::u16string& GetText(int n) const override
    {
        // A function-local static is built on the first call and shared by every later one, so the
        // reference GetText returns stays valid after the call.
        static const std::map<int, std::u16string> labels = {
            {21, u"PRF"},          {22, u"Gain"},           {23, u"Filter"},      {24, u"US Velocity"},
            {25, u"Range"},        {27, u"Reject"},         {28, u"Probe Delay"}, {36, u"Meas Mode"},
            {44, u"Firing Level"}, {110, u"Curve 1"},       {111, u"Curve 2"},    {112, u"Curve 3"},
            {168, u"Delay"},       {170, u"0 to 1st"},      {171, u"Multi Echo"}, {194, u"Frequency"},
            {195, u"A Switch"},    {130, u"Rectification"}, {37, u"Angle"},       {39, u"DAC Mode"},
            {140, u"A Start"},
        };
        const auto it = labels.find(n);
        // The result is a reference, so base must live as long as this object; it does, as a
        // member.
        return it != labels.end() ? it->second : base.GetText(n);
    }
    PlugInLanguage base;
};

// Page wraps a built page with helpers that flatten it into UTF-8 strings, so a test can look for
// a row without knowing which band or column holds it.
struct Page {
    InstrumentViewPage page;
    // Every row of every column, in drawing order.
    std::vector<std::string> All() const
    {
        std::vector<std::string> rows;
        // Each band is a pair of sections and each section has a left and a right column. Rows are
        // read first section before second, left column before right.
        for (const auto& band : page)
            for (const auto* s : {&band.first, &band.second}) {
                for (const auto& r : s->left)
                    rows.push_back(Utf8(r));
                for (const auto& r : s->right)
                    rows.push_back(Utf8(r));
            }
        return rows;
    }
    bool Has(const std::string& row) const
    {
        // Has rebuilds the whole list on every call and needs an exact match, unit text included.
        const auto rows = All();
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    }
    // Rows that start with `label` + " =".
    int Count(const std::string& label) const
    {
        const auto rows = All();
        // rfind at position 0 only matches at the start of a row. Adding " =" keeps a label from
        // also counting a longer label that begins with it.
        return static_cast<int>(std::count_if(
            rows.begin(), rows.end(), [&](const std::string& r) { return r.rfind(label + " =", 0) == 0; }));
    }
};

// Build sets only the listed fields of a default record and builds the page in metric units unless
// imperial is set.
Page Build(std::initializer_list<std::pair<size_t, float>> fields, bool imperial = false)
{
    InstrumentViewRecord r;
    for (const auto& [n, v] : fields)
        r.Field(n) = v;
    // One label source is shared by every Build call, and its lifetime covers the returned page's
    // use.
    static const PageLanguage texts;
    return {BuildInstrumentViewPage(r, imperial, texts)};
}

// Values come from Field(12) for Range, Field(1) for Gain, Field(4) for US Velocity and Field(24)
// for A Start. A whole value drops its ".0" ("250 mm", "40 dB") while a fraction keeps one decimal
// ("40.5 dB"). A Start keeps two decimals even when whole ("1.00 in"). The imperial flag switches
// the unit text ("in", "in/ms").
TEST(InstrumentViewPage, NumbersAreFormattedAndTrimmed)
{
    EXPECT_TRUE(Build({{12, 3.5f}}, true).Has("Range = 3.5 in"));
    EXPECT_TRUE(Build({{12, 250.0f}}).Has("Range = 250 mm"));
    EXPECT_TRUE(Build({{12, 12.25f}}).Has("Range = 12.3 mm")); // halves away from zero
    EXPECT_TRUE(Build({{1, 40.0f}}).Has("Gain = 40 dB"));
    EXPECT_TRUE(Build({{1, 40.5f}}).Has("Gain = 40.5 dB"));
    EXPECT_TRUE(Build({{4, 5920.0f}}).Has("US Velocity = 5920 m/s"));
    EXPECT_TRUE(Build({{4, 233.1f}}, true).Has("US Velocity = 233.1 in/ms"));
    EXPECT_TRUE(Build({{24, 1.0f}}, true).Has("A Start = 1.00 in"));
}

TEST(InstrumentViewPage, RfDisplayHasNoRejectAndNoCurves)
{
    // With field 9 at 3 (RF) the reject reads 0 % although field 10 holds 30. All three curves
    // read OFF although fields 28 to 30 hold offsets.
    const Page rf = Build({{9, 3}, {10, 30}, {41, 1}, {28, -6}, {29, 6}, {30, 12}});
    EXPECT_TRUE(rf.Has("Reject = 0 %"));
    EXPECT_TRUE(rf.Has("Curve 1 = OFF"));
    EXPECT_TRUE(rf.Has("Curve 2 = OFF"));
    EXPECT_TRUE(rf.Has("Curve 3 = OFF"));
    EXPECT_TRUE(rf.Has("Rectification = RF"));

    // With field 9 at 0 the same fields show: reject 30 %, offsets with an explicit sign, and a
    // zero offset (field 29) as OFF.
    const Page dac = Build({{9, 0}, {10, 30}, {41, 1}, {28, -6}, {29, 0}, {30, 6}});
    EXPECT_TRUE(dac.Has("Reject = 30 %"));
    EXPECT_TRUE(dac.Has("Curve 1 = -6 dB"));
    EXPECT_TRUE(dac.Has("Curve 2 = OFF"));
    EXPECT_TRUE(dac.Has("Curve 3 = +6 dB"));
    EXPECT_TRUE(dac.Has("DAC Mode = DAC"));
    // A DAC mode number outside the listed ones leaves the text after "= " empty instead of
    // dropping the row.
    EXPECT_TRUE(Build({{41, 3}}).Has("DAC Mode = "));
}

TEST(InstrumentViewPage, FiringLevelAndAlarmShareAField)
{
    // Field 36 feeds two rows. At 31 the firing level reads 3 and the switch ON, at 30 the switch
    // is OFF, and at 9 no firing-level row is built at all. The switch row is checked at a fixed
    // place: first left row of the third band's second section.
    const Page on = Build({{36, 31}});
    EXPECT_TRUE(on.Has("Firing Level = 3"));
    EXPECT_EQ(on.page[2].second.left[0], u"A Switch = ON");
    EXPECT_EQ(Build({{36, 30}}).page[2].second.left[0], u"A Switch = OFF");
    EXPECT_EQ(Build({{36, 9}}).Count("Firing Level"), 0);
}

TEST(InstrumentViewPage, FilterAndFrequency)
{
    // Field 8 at 5 reads OFF and hides the frequency row. At 2 it reads ON with "3-5 MHz". At 7
    // the frequency row stays but its value is empty.
    const Page off = Build({{8, 5}});
    EXPECT_TRUE(off.Has("Filter = OFF"));
    EXPECT_EQ(off.Count("Frequency"), 0);
    const Page band = Build({{8, 2}});
    EXPECT_TRUE(band.Has("Filter = ON"));
    EXPECT_TRUE(band.Has("Frequency = 3-5 MHz"));
    EXPECT_TRUE(Build({{8, 7}}).Has("Frequency = "));
}

TEST(InstrumentViewPage, MeasureRowsFollowTheMeasuringKind)
{
    // Field 15 at 1 selects the delay row. Field 16 at 0 shows it as OFF and leaves the fourth
    // band's second section with one left row and an empty right column.
    const Page thickness = Build({{15, 1}, {16, 0}, {17, 2.5f}});
    EXPECT_TRUE(thickness.Has("Delay = OFF"));
    EXPECT_TRUE(thickness.page[3].second.right.empty());
    EXPECT_EQ(thickness.page[3].second.left.size(), 1u);
    // With field 16 at 1 the delay shows field 17 in µs with two decimals.
    EXPECT_TRUE(Build({{15, 1}, {16, 1}, {17, 2.5f}}).Has("Delay = 2.50 µs"));

    // Field 15 at 0 shows the probe delay (field 32), the mode from field 45 and the angle from
    // field 34 with a degree sign.
    const Page flaw = Build({{15, 0}, {32, 1.25f}, {45, 1}, {34, 45}});
    EXPECT_TRUE(flaw.Has("Probe Delay = 1.25 µs"));
    EXPECT_TRUE(flaw.Has("Meas Mode = Top"));
    EXPECT_TRUE(flaw.Has("Angle = 45°"));

    // With field 15 at 2, field 16 picks the mode text: 1 gives "0 to 1st", 0 gives "Multi Echo".
    const Page corrosion = Build({{15, 2}, {16, 1}});
    EXPECT_TRUE(corrosion.Has("Meas Mode = 0 to 1st"));
    EXPECT_TRUE(Build({{15, 2}, {16, 0}}).Has("Meas Mode = Multi Echo"));
    // An unlisted kind (7) leaves that section's left column empty.
    EXPECT_TRUE(Build({{15, 7}}).page[3].second.left.empty());
}

} // namespace
} // namespace plugintest
