/*
 * Builds the soft-key page table for one measuring family, stage and hardware variant. Each page
 * gets a parent page and up to eight keys. Each key is placed on a four-, three- or two-column
 * grid and is marked as a page link, a parameter edit, a fixed-value set or an action. Flaw
 * detection and the gauge families fill the table through separate builders. Parameter keys
 * without their own caption get a marker, which a final pass replaces with the catalogue's name
 * under the screen's conditions. Two helpers read a built key: its target page for the current
 * echo mode, and whether a set key's value matches the parameter.
 */
#include "screens/SoftKeyPages.h"

#include "model/ParamCatalogue.h"
#include "model/ParamId.h"

#include <cmath>
#include <limits>

namespace torvo
{

namespace
{
// These are the column edges in pixels for four, three and two keys per row; kRows holds the edges
// of the two key rows. A key spans from one edge to the next.
constexpr int32_t kCols4[] = {226, 370, 513, 657, 800};
constexpr int32_t kCols3[] = {226, 417, 608, 800};
constexpr int32_t kCols2[] = {226, 513, 800};
constexpr int32_t kRows[] = {434, 517, 600};

enum Grid { G4, G3, G2 };

// col must stay below the grid's column count and row at 0 or 1, because each reads the following
// edge.
SoftKeyRect Cell(Grid g, int col, int row)
{
    const int32_t* c = g == G4 ? kCols4 : g == G3 ? kCols3 : kCols2;
    return {c[col], kRows[row], c[col + 1], kRows[row + 1]};
}

// A tall key spans both rows, from the first row edge to the last.
SoftKeyRect Tall(Grid g, int col)
{
    const int32_t* c = g == G4 ? kCols4 : g == G3 ? kCols3 : kCols2;
    return {c[col], kRows[0], c[col + 1], kRows[2]};
}

// A key of a grid, numbered left to right, top row first.
SoftKeyRect At(Grid g, int k)
{
    // Example: At(G3, 4) is column 1 of the bottom row, from 417 to 608 across and 517 to 600
    // down.
    const int cols = g == G4 ? 4 : g == G3 ? 3 : 2;
    return Cell(g, k % cols, k / cols);
}

// A parameter key is captioned with its parameter's name from the catalogue; a row that shows
// something else says so with its own caption.
struct OwnCaption {
    int text;
};
// Stands for "the catalogue's name" until the table is built.
constexpr int32_t kCatalogueCaption = std::numeric_limits<int32_t>::min();

// Every key built here is enabled; fields not set here keep SoftKey's defaults.
SoftKey Key(int text, SoftKeyRect r, int kind)
{
    SoftKey k;
    k.enabled = 1;
    k.text = text;
    k.kind = kind;
    k.place = r;
    return k;
}
SoftKey Page(int text, SoftKeyRect r, int target)
{
    SoftKey k = Key(text, r, kKeyPage);
    k.target = target;
    return k;
}
// An own caption replaces the catalogue marker. The parameter is stored either way, so the key
// still edits it.
SoftKey Edit(SoftKeyRect r, ParamId parameter, std::optional<OwnCaption> own = std::nullopt)
{
    SoftKey k = Key(own ? own->text : kCatalogueCaption, r, kKeyEdit);
    k.parameter = parameter;
    return k;
}
// A set key holds the fixed value it writes, which SoftKeyValueMatches later compares with the
// parameter's current value.
SoftKey Set(SoftKeyRect r, ParamId parameter, float value, std::optional<OwnCaption> own = std::nullopt)
{
    SoftKey k = Key(own ? own->text : kCatalogueCaption, r, kKeySet);
    k.parameter = parameter;
    k.value = value;
    return k;
}
SoftKey Do(int text, SoftKeyRect r, int kind)
{
    return Key(text, r, kind);
}

void BasicsPage(SoftKeyPage& p, MeasuringFamily family)
{
    const bool flaw = family == MeasuringFamily::FlawDetection;
    p.parent = 0;
    p.keys[0] = Edit(At(G3, 0), ParamId::Gain);
    p.keys[1] = Edit(At(G3, 1), ParamId::USVelocity);
    p.keys[2] = Edit(At(G3, 2), ParamId::Reject);
    p.keys[3] = Edit(At(G3, 3), ParamId::Range);
    p.keys[4] = Edit(At(G3, 4), ParamId::DisplayDelay);
    // Only in flaw detection does the display-delay key carry the half-screen effect.
    if (flaw)
        p.keys[4].effect = SoftKeyEffect::HalfScreenDelay;
    // Calibration leads to the two-point page in flaw detection and to the calibration page in the
    // gauge families.
    p.keys[5] = Page(146, At(G3, 5), flaw ? kFlawTwoPointPage : kCalibrationPage);
    // Corrosion calibrates with one point while the echo mode is "Multi Echo".
    if (family == MeasuringFamily::Corrosion)
        p.keys[5].singleEchoTarget = kOnePointPage;
}

SoftKey WithEffect(SoftKey key, SoftKeyEffect effect)
{
    key.effect = effect;
    return key;
}

// Variants 2 and 3 count as reduced.
bool Reduced(int variant)
{
    return variant == 2 || variant == 3;
}

void FlawPages(SoftKeyPageTable& t, const SoftKeyTableOptions& o)
{
    {
        SoftKeyPage& p = t[kRootPage];
        p.parent = -1;
        const struct {
            int text;
            SoftKeyPageName page;
        } keys[] = {{96, kBasicsPage}, {97, kPulserPage}, {98, kFlawReceiverPage}, {99, kGateAPage},
                    {100, kGateBPage}, {71, kAlarmPage},  {57, kDacPage},          {101, kFlawMeasurePage}};
        // The flaw-detection root page holds eight page links on the four-column grid, with
        // captions and targets paired in the table above.
        for (int k = 0; k < kSoftKeysPerPage; ++k)
            p.keys[static_cast<size_t>(k)] = Page(keys[k].text, At(G4, k), keys[k].page);
    }
    BasicsPage(t[kBasicsPage], MeasuringFamily::FlawDetection);
    {
        SoftKeyPage& p = t[kPulserPage];
        p.parent = 0;
        // On the reduced variants the keys keep slots 1, 2, 4 and 5 while taking the two-column
        // places 0 to 3, so slots 0 and 3 stay empty.
        if (Reduced(o.variant)) {
            // No pulser-mode keys on the reduced variants; the rest close up on two columns.
            p.keys[1] = Edit(At(G2, 0), ParamId::PRF);
            p.keys[2] = Edit(At(G2, 1), ParamId::PulseWidth);
            p.keys[4] = Edit(At(G2, 2), ParamId::FiringLevel);
            p.keys[5] = Edit(At(G2, 3), ParamId::PulseShape);
        } else {
            // The two pulser-mode keys set the same parameter, one to 0 and one to 1.
            p.keys[0] = Set(At(G3, 0), ParamId::PulserMode, 0, OwnCaption{46});
            p.keys[1] = Edit(At(G3, 1), ParamId::PRF);
            p.keys[2] = Edit(At(G3, 2), ParamId::PulseWidth);
            p.keys[3] = Set(At(G3, 3), ParamId::PulserMode, 1, OwnCaption{47});
            p.keys[4] = Edit(At(G3, 4), ParamId::FiringLevel);
            p.keys[5] = Edit(At(G3, 5), ParamId::PulseShape);
        }
    }
    {
        SoftKeyPage& p = t[kFlawReceiverPage];
        p.parent = 0;
        p.keys[0] = Set(At(G2, 0), ParamId::PulserMode, 0, OwnCaption{46});
        p.keys[1] = Edit(At(G2, 1), ParamId::Filter);
        p.keys[2] = Set(At(G2, 2), ParamId::PulserMode, 1, OwnCaption{47});
        p.keys[3] = Edit(At(G2, 3), ParamId::Display);
    }
    // The gate A and gate B pages differ only in their parameter ids, their caption numbers offset
    // by the gate index, and the drag action.
    for (int gate = 0; gate < 2; ++gate) {
        SoftKeyPage& p = t[gate == 0 ? kGateAPage : kGateBPage];
        const GateParamIds g = GateParams(gate);
        p.parent = 0;
        p.keys[0] = Set(At(G3, 0), g.onOff, 1, OwnCaption{129 + gate});
        p.keys[1] = Edit(At(G3, 1), g.width);
        p.keys[2] = Edit(At(G3, 2), g.start);
        p.keys[3] = Set(At(G3, 3), g.onOff, 0, OwnCaption{131 + gate});
        p.keys[4] = Edit(At(G3, 4), g.threshold, OwnCaption{104 + gate});
        p.keys[5] = Do(106 + gate, At(G3, 5), gate == 0 ? kKeyDragGateA : kKeyDragGateB);
    }
    {
        SoftKeyPage& p = t[kAlarmPage];
        p.parent = 0;
        p.keys[0] = Edit(At(G2, 0), ParamId::AlarmSwitchA, OwnCaption{102});
        p.keys[1] = Edit(At(G2, 1), ParamId::AlarmLogicA);
        p.keys[2] = Edit(At(G2, 2), ParamId::AlarmSwitchB, OwnCaption{103});
        p.keys[3] = Edit(At(G2, 3), ParamId::AlarmLogicB);
    }
    {
        SoftKeyPage& p = t[kDacPage];
        p.parent = 0;
        p.keys[0] = Edit(At(G4, 0), ParamId::Gain);
        p.keys[1] = Edit(At(G4, 1), ParamId::Curve2);
        p.keys[2] = Edit(At(G4, 2), ParamId::DACMode);
        // The DAC-points edit also carries the effect that records a DAC point.
        p.keys[3] = WithEffect(Edit(At(G4, 3), ParamId::DACPoints), SoftKeyEffect::RecordDacPoint);
        p.keys[4] = Edit(At(G4, 4), ParamId::Curve1);
        p.keys[5] = Edit(At(G4, 5), ParamId::Curve3);
        p.keys[6] = Edit(At(G4, 6), ParamId::DBMM);
        p.keys[7] = Do(58, At(G4, 7), kKeyDgs);
    }
    {
        SoftKeyPage& p = t[kFlawMeasurePage];
        p.parent = 0;
        p.keys[0] = Edit(At(G3, 0), ParamId::MeasValue);
        p.keys[1] = Edit(At(G3, 1), ParamId::MeasMode);
        p.keys[2] = Page(133, At(G3, 2), kApiPage);
        p.keys[3] = Edit(At(G3, 3), ParamId::Angle);
        p.keys[4] = Edit(At(G3, 4), ParamId::ProbeDelay);
        p.keys[5] = Do(175, At(G3, 5), kKeyMisc);
    }
    {
        SoftKeyPage& p = t[kApiPage];
        p.parent = kFlawMeasurePage;
        p.keys[0] = Page(138, At(G2, 0), kApiReferencePage); // caption replaced by the K value when shown
        p.keys[1] = Do(136, At(G2, 1), kKeyApiEvaluate);
    }
    {
        SoftKeyPage& p = t[kApiReferencePage];
        p.parent = kApiPage;
        p.keys[0] = Edit(At(G2, 0), ParamId::APIDR);
        p.keys[1] = Do(135, At(G2, 1), kKeyApiDefine);
        // This blank key has no caption (-1) and spans both columns of the bottom row.
        p.keys[2] = Do(-1, {kCols2[0], kRows[1], kCols2[2], kRows[2]}, kKeyBlank);
    }
    {
        SoftKeyPage& p = t[kFlawTwoPointPage];
        p.parent = 0;
        p.keys[0] = Do(106, At(G3, 0), kKeyDragGateA);
        p.keys[1] = Edit(At(G3, 1), ParamId::S1);
        p.keys[2] = Do(151, At(G3, 2), kKeyTwoPointCalibration);
        p.keys[3] = Do(107, At(G3, 3), kKeyDragGateB);
        p.keys[4] = Edit(At(G3, 4), ParamId::S2);
        p.keys[5] = Do(-1, At(G3, 5), kKeyBlank);
    }
}

// The min/max and logger pages are shared by both stages of thickness and corrosion.
void MinMaxAndLoggerPages(SoftKeyPageTable& t)
{
    {
        SoftKeyPage& p = t[kMinMaxPage];
        p.parent = 0;
        // The start and end keys stack in a narrow left column; the page's frame covers the rest
        // of both rows, from x 400 to 800.
        p.keys[0] = Do(147, {226, 434, 400, 517}, kKeyMinMaxStart);
        p.keys[1] = Do(148, {226, 517, 400, 600}, kKeyMinMaxEnd);
        p.frame = {400, 434, 800, 600};
    }
    {
        SoftKeyPage& p = t[kLoggerPage];
        p.parent = 0;
        // Key k gets caption 160 + k and kind kKeyLoggerAxis0 + k, so the four axis kinds are
        // taken as consecutive values.
        for (int k = 0; k < 4; ++k)
            p.keys[static_cast<size_t>(k)] = Do(160 + k, At(G4, k), kKeyLoggerAxis0 + k);
        p.frame = {309, 517, 717, 600};
    }
}

void GaugePages(SoftKeyPageTable& t, const SoftKeyTableOptions& o)
{
    const bool corrosion = o.mode == MeasuringFamily::Corrosion;
    SoftKeyPage& root = t[kRootPage];
    root.parent = -1;
    // In the measurement stage the root holds only tall keys, and only the min/max and logger
    // pages are filled besides it.
    if (o.stage == 1) {
        // The reduced variants drop the logger key and put the other two keys, in slots 0 and 2,
        // on the two-column grid.
        if (Reduced(o.variant)) {
            root.keys[0] = Page(145, Tall(G2, 0), kMinMaxPage);
            root.keys[2] = Do(156, Tall(G2, 1), kKeyDD);
        } else {
            root.keys[0] = Page(145, Tall(G3, 0), kMinMaxPage);
            root.keys[1] = Page(117, Tall(G3, 1), kLoggerPage);
            root.keys[2] = Do(156, Tall(G3, 2), kKeyDD);
        }
        MinMaxAndLoggerPages(t);
        return;
    }
    root.keys[0] = Page(96, At(G4, 0), kBasicsPage);
    root.keys[1] = Page(97, At(G4, 1), kPulserPage);
    root.keys[2] = Edit(At(G4, 2), ParamId::Display, OwnCaption{144});
    root.keys[3] = Page(99, At(G4, 3), kGaugeGatePage);
    // In the calibration stage only variant 2 drops the logger key; variant 3 keeps all three
    // bottom keys. Slots 4 and 6 then take the bottom row of the two-column grid.
    if (o.variant == 2) {
        root.keys[4] = Page(145, At(G2, 2), kMinMaxPage);
        root.keys[6] = Page(101, At(G2, 3), kGaugeSetupPage);
    } else {
        root.keys[4] = Page(145, Cell(G3, 0, 1), kMinMaxPage);
        root.keys[5] = Page(117, Cell(G3, 1, 1), kLoggerPage);
        root.keys[6] = Page(101, Cell(G3, 2, 1), kGaugeSetupPage);
    }
    BasicsPage(t[kBasicsPage], o.mode);
    {
        SoftKeyPage& p = t[kPulserPage];
        p.parent = 0;
        p.keys[0] = Edit(At(G2, 0), ParamId::PRF);
        p.keys[1] = Edit(At(G2, 1), ParamId::PulseWidth);
        p.keys[2] = Edit(At(G2, 2), ParamId::FiringLevel);
        p.keys[3] = Edit(At(G2, 3), ParamId::PulseShape);
    }
    {
        SoftKeyPage& p = t[kGaugeGatePage];
        p.parent = 0;
        p.keys[0] = Edit(At(G2, 0), ParamId::aWidth);
        p.keys[1] = Edit(At(G2, 1), ParamId::aStart);
        p.keys[2] = Edit(At(G2, 2), ParamId::aThreshold, OwnCaption{104});
        p.keys[3] = Do(106, At(G2, 3), kKeyDragGateA);
    }
    MinMaxAndLoggerPages(t);
    // The set key sits at the right end of the top row, and the calibration frame fills the rest
    // of that row.
    const SoftKeyRect setKey{657, 434, 800, 517};
    const SoftKeyRect calFrame{226, 434, 657, 517};
    // Thickness gets auto-delay on and off keys and a calibration page holding only the set key;
    // corrosion continues below.
    if (!corrosion) {
        SoftKeyPage& setup = t[kGaugeSetupPage];
        setup.parent = 0;
        setup.keys[0] = WithEffect(Set({226, 434, 513, 517}, ParamId::AutoDelay, 0, OwnCaption{149}),
                                   SoftKeyEffect::AutoDelayCaption);
        setup.keys[1] = WithEffect(Set({226, 517, 513, 600}, ParamId::AutoDelay, 1, OwnCaption{150}),
                                   SoftKeyEffect::AutoDelayCaption);
        setup.frame = {513, 434, 800, 600};
        SoftKeyPage& calibration = t[kCalibrationPage];
        // The calibration pages name Basics as their parent, the page whose calibration key leads
        // to them.
        calibration.parent = kBasicsPage;
        calibration.keys[0] = Do(151, setKey, kKeyApplyCalibration);
        calibration.frame = calFrame;
        return;
    }
    SoftKeyPage& setup = t[kGaugeSetupPage];
    setup.parent = 0;
    setup.keys[0] = Edit(At(G2, 0), ParamId::USVelocity);
    setup.keys[1] = Edit(At(G2, 1), ParamId::ProbeDelay);
    setup.keys[2] =
        WithEffect(Set(At(G2, 2), ParamId::Multiecho, 1, OwnCaption{157}), SoftKeyEffect::EchoMode);
    setup.keys[3] =
        WithEffect(Set(At(G2, 3), ParamId::Multiecho, 0, OwnCaption{158}), SoftKeyEffect::EchoMode);
    SoftKeyPage& first = t[kCalibrationPage];
    first.parent = kBasicsPage;
    // Corrosion's two-point calibration spans two pages: the first advances to the second point,
    // which either applies the calibration or goes back to the first.
    first.keys[0] = Page(159, {226, 434, 800, 517}, kSecondPointPage);
    SoftKeyPage& second = t[kSecondPointPage];
    second.parent = kBasicsPage;
    second.keys[0] = Do(151, setKey, kKeyApplyCalibration);
    second.keys[1] = Page(8, {657, 517, 800, 600}, kCalibrationPage);
    second.frame = calFrame;
    SoftKeyPage& onePoint = t[kOnePointPage];
    onePoint.parent = kBasicsPage;
    // The one-point page is the single-echo target set in BasicsPage, and it applies the
    // calibration directly.
    onePoint.keys[0] = Do(151, setKey, kKeyApplyCalibration);
    onePoint.frame = calFrame;
}
// The name the catalogue gives `id` on this screen: the first row that applies, as the model
// defines it; -1 (no caption) when no row does.
int CatalogueCaption(ParamId id, const SoftKeyTableOptions& o)
{
    ParamCatalogue::Conditions c;
    c.units = o.imperial ? UnitSystem::Imperial : UnitSystem::Metric;
    c.model = o.mode;
    c.variant2 = o.variant == 2;
    c.variant3 = o.variant == 3;
    // A row applies when every condition bit it requires is among those that hold. With holds
    // 0b0101, a row with when 0b0100 applies and one with 0b0010 does not.
    const uint32_t holds = ParamCatalogue::ConditionBits(c);
    for (const ParamCatalogue::Row& r : ParamCatalogue::Rows())
        if (r.id == id && (r.when & ~holds) == 0)
            return static_cast<int>(r.name);
    return -1;
}
} // namespace

SoftKeyPageTable BuildSoftKeyPageTable(const SoftKeyTableOptions& options)
{
    SoftKeyPageTable t{};
    // Every page gets its number, including pages this family leaves empty.
    for (int i = 0; i < kSoftKeyPageCount; ++i)
        t[static_cast<size_t>(i)].number = i;
    if (options.mode == MeasuringFamily::FlawDetection)
        FlawPages(t, options);
    else
        GaugePages(t, options);
    // Captions are resolved only after all pages are built. A marker key without a parameter gets
    // no caption.
    for (SoftKeyPage& page : t)
        for (SoftKey& key : page.keys)
            if (key.text == kCatalogueCaption)
                key.text = key.parameter ? CatalogueCaption(*key.parameter, options) : -1;
    return t;
}

int SoftKeyTarget(const SoftKey& key, bool multiEcho)
{
    // The single-echo target applies only outside multi-echo mode and only when the key has one
    // that is non-negative; otherwise the key's usual target applies.
    return !multiEcho && key.singleEchoTarget >= 0 ? key.singleEchoTarget : key.target;
}

bool SoftKeyValueMatches(float keyValue, float paramValue)
{
    // A tolerance is used rather than exact equality: 1.00001 matches 1, but 1.001 does not.
    return std::fabs(keyValue - paramValue) < 0.0001f;
}

} // namespace torvo
